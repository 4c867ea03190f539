// The built-in value types: every registered name, text forms, ordering,
// hashing, list values and their memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "TypeTesting.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/FunctionTypes.hpp"
#include "kad/types/GeometryTypes.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "support/RecordingHost.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;
using kad::test::hostCopyOf;
using kad::test::Text;
using kad::test::textOf;
using kad::test::throwsOutOfMemory;
using kad::test::Value;

namespace {

// A host get or set function: a reference-like object that counts the live ones.
template <typename Base>
class FakeFunction final : public Base {
public:
    // The constructor and the destructor are the only places that touch the counter, and copy()
    // also goes through this constructor, so a copy that is never released leaves the count above
    // zero.
    explicit FakeFunction(int id) : id_(id) { ++live; }
    ~FakeFunction() override { --live; }
    void* invoke(KaInterface*, KaPropInfo*, void*) override { return nullptr; }
    // The copy carries the same id at a new address, so it equals the original through isEqual()
    // without being the same pointer. The table test checks both.
    Base* copy() override { return new FakeFunction(id_); }
    // The cast is unchecked, so the other object must be a FakeFunction of the same base.
    bool isEqual(Base* other) override { return static_cast<FakeFunction*>(other)->id_ == id_; }
    // There is no reference count: each object made by new or by copy() needs exactly one
    // release().
    void release() override { delete this; }

    // Each instantiation has its own counter, so get and set functions are counted apart. A test
    // that wants the total has to add the two.
    static inline int live = 0;

private:
    int id_;
};
using FakeGetFunction = FakeFunction<KaGetFunction>;
using FakeSetFunction = FakeFunction<KaSetFunction>;

char* hostString(const char* s) { return hostDuplicateString(s); }

void* makeColor() { return hostCopyOf(KaColor{0.1, 0.2, 0.3}); }
void* makePoint() { return hostCopyOf(KaPoint{3, -4}); }
void* makeRect() { return hostCopyOf(KaRect{1, 2, 30, 40}); }
void* makeRealPoint() { return hostCopyOf(KaRealPoint{1.5, -2.5}); }
void* makeRealPoint3() { return hostCopyOf(KaRealPoint3{1, 2, 3}); }
void* makeRealRect() { return hostCopyOf(KaRealRect{0, 0, 0.5, 0.25}); }
// The numbers go into one host block and the list structure pointing at them into a second. The
// local array may therefore go out of scope, and the list is built from the two blocks that the
// allocation test expects of a copy.
void* makeReals() {
    double values[] = {1.0, 2.5, -3.0};
    KaNReals list{3, static_cast<double*>(hostCopyOf(values))};
    return hostCopyOf(list);
}
void* makeInts() {
    std::int32_t values[] = {7, -8};
    KaNints list{2, static_cast<std::int32_t*>(hostCopyOf(values))};
    return hostCopyOf(list);
}
// The count is 2 whatever the arguments are. A null argument leaves a null slot instead of an
// empty string, which lets the list tests tell the two apart.
KaNStrings* makeStrings(const char* first, const char* second, std::int32_t extra) {
    auto strings = static_cast<char**>(hostAllocate(2 * sizeof(char*)));
    strings[0] = first ? hostString(first) : nullptr;
    strings[1] = second ? hostString(second) : nullptr;
    return static_cast<KaNStrings*>(hostCopyOf(KaNStrings{2, strings, extra}));
}
void* makeNStrings() { return makeStrings("ab", "c", 9); }
void* makeStringVector() {
    auto strings = new StringVector;
    strings->addElement("ab");
    strings->addElement("c");
    return strings;
}
void* makeChar() { return hostCopyOf(std::uint16_t{0xFFFF}); }
void* makeLong() { return hostCopyOf(std::int64_t{1} << 40); }
void* makeGetFunction() { return new FakeGetFunction(1); }
void* makeSetFunction() { return new FakeSetFunction(1); }

struct TypeCase {
    const char* name;
    KaDataType* type;
    // An alias is a type object of its own with its own name. The table test checks that it
    // differs from the main type in both respects.
    KaDataType* aliasOf;  // the main type of an alias, else null
    const char* declarationName;
    // Categories 0 to 6 are the plain scalars, from truth values through integers to float and
    // double. Category 7 covers structures, lists, texts and functions. Category 2 is shared by
    // the unsigned "char" and the signed "int16".
    int category;
    // The value is -1 where the type has no fixed size. In all other rows it is eight times the
    // bytes column, as with color: 24 bytes, 192 bits.
    int bits;
    // Types without a fixed size count differently. "string" includes the terminator ("hello"
    // gives 6), and so does each element of a string vector ("ab" and "c" give 3 + 2 = 5).
    // "ustring" counts two bytes a unit without terminator (5 units give 10). NReals and Nints
    // count only their elements (3 * 8 and 2 * 4). NStrings adds 24 fixed bytes, 8 per pointer and
    // the characters without terminators: 24 + 16 + 3.
    int bytes;         // getValueSizeInBytes of the sample value
    // Each row sets either this or make, never both and never neither, because the table test
    // calls make whenever text is null. The text must also be the exact form the type prints,
    // since it is parsed, printed and compared.
    const char* text;  // the sample's text, for types with a text form
    void* (*make)();   // makes the sample of types without one
};

// The table serves two tests: one checks each row, the other takes the type column as the list of
// names allowed in the repository. A newly registered built-in type therefore needs a row here,
// and so does each alias, being a separate object.
const TypeCase kTypes[] = {
    {"bool", BooleanDataType::getType(), nullptr, "bool", 0, 8, 1, "1", nullptr},
    {"int8", ByteDataType::getType(), nullptr, "int8_T", 1, 8, 1, "-5", nullptr},
    {"byte", OldByteType::getType(), ByteDataType::getType(), "int8_T", 1, 8, 1, "-5", nullptr},
    {"char", CharDataType::getType(), nullptr, "uint16_T", 2, 16, 2, nullptr, makeChar},
    {"color", ColorDataType::getType(), nullptr, "KaColor", 7, 192, 24, nullptr, makeColor},
    {"Color", OldColorType::getType(), ColorDataType::getType(), "KaColor", 7, 192, 24, nullptr,
     makeColor},
    {"double", DoubleDataType::getType(), nullptr, "double", 6, 64, 8, "0.25", nullptr},
    {"single", FloatDataType::getType(), nullptr, "float", 5, 32, 4, "0.1", nullptr},
    {"float", OldFloatType::getType(), FloatDataType::getType(), "float", 5, 32, 4, "0.1", nullptr},
    {"GetFunction", GetFunctionType::getType(), nullptr, "KaGetFunction", 7, -1, 8, nullptr,
     makeGetFunction},
    {"int32", IntDataType::getType(), nullptr, "int32_T", 3, 32, 4, "123456", nullptr},
    {"int", OldIntType::getType(), IntDataType::getType(), "int32_T", 3, 32, 4, "-123456", nullptr},
    {"long", LongDataType::getType(), nullptr, "long", 4, 64, 8, nullptr, makeLong},
    {"NReals", NRealsDataType::getType(), nullptr, "KaNReals", 7, -1, 24, nullptr, makeReals},
    {"NStrings", NStringsDataType::getType(), nullptr, "KaNStrings", 7, -1, 24 + 16 + 3, nullptr,
     makeNStrings},
    {"Nints", NintsDataType::getType(), nullptr, "KaNints", 7, -1, 8, nullptr, makeInts},
    {"on/off", OnOffBooleanType::getType(), nullptr, "char", 0, 8, 1, "on", nullptr},
    {"OnOffBoolean", OldOnOffBooleanType::getType(), OnOffBooleanType::getType(), "char", 0, 8, 1,
     "off", nullptr},
    {"point", PointDataType::getType(), nullptr, "KaPoint", 7, 32, 4, nullptr, makePoint},
    {"Point", OldPointType::getType(), PointDataType::getType(), "KaPoint", 7, 32, 4, nullptr,
     makePoint},
    {"real point3", Real_point3DataType::getType(), nullptr, "KaRealPoint3", 7, 192, 24, nullptr,
     makeRealPoint3},
    {"RealPoint3", OldRealPoint3Type::getType(), Real_point3DataType::getType(), "KaRealPoint3", 7,
     192, 24, nullptr, makeRealPoint3},
    {"real point", Real_pointDataType::getType(), nullptr, "KaRealPoint", 7, 128, 16, nullptr,
     makeRealPoint},
    {"RealPoint", OldRealPointType::getType(), Real_pointDataType::getType(), "KaRealPoint", 7, 128,
     16, nullptr, makeRealPoint},
    {"real rect", Real_rectDataType::getType(), nullptr, "KaRealRect", 7, 256, 32, nullptr,
     makeRealRect},
    {"RealRect", OldRealRectType::getType(), Real_rectDataType::getType(), "KaRealRect", 7, 256, 32,
     nullptr, makeRealRect},
    {"rect", RectDataType::getType(), nullptr, "KaRect", 7, 128, 16, nullptr, makeRect},
    {"Rect", OldRectType::getType(), RectDataType::getType(), "KaRect", 7, 128, 16, nullptr,
     makeRect},
    {"SetFunction", SetFunctionType::getType(), nullptr, "KaSetFunction", 7, -1, 8, nullptr,
     makeSetFunction},
    {"int16", ShortDataType::getType(), nullptr, "int16_T", 2, 16, 2, "-300", nullptr},
    {"short", OldShortType::getType(), ShortDataType::getType(), "int16_T", 2, 16, 2, "300",
     nullptr},
    {"string", StringType::getType(), nullptr, "char", 7, -1, 6, "hello", nullptr},
    {"String", OldStringType::getType(), StringType::getType(), "char", 7, -1, 1, "", nullptr},
    {"string vector", StringVectorType::getType(), nullptr, "StringVector", 7, -1, 5, nullptr,
     makeStringVector},
    {"StringVector", OldStringVectorType::getType(), StringVectorType::getType(), "StringVector", 7,
     -1, 5, nullptr, makeStringVector},
    {"ustring", UStringType::getType(), nullptr, "fl::uchar*", 7, -1, 10, "h\xc3\xa9llo", nullptr},
};

// These are the types expected to offer a regular expression comparison. The list is wider than
// the one for save format 2, which leaves out "ustring".
bool isStringType(const std::string& name) {
    return name == "string" || name == "String" || name == "ustring";
}

}  // namespace

TEST(BuiltInTypes, EveryRegisteredNameAnswersItsTable) {
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.name);
        KaDataType* type = KaTypeRepository::getType(c.name, false);
        // The lookup must return the very object that getType() returns, not just an equal one.
        // ASSERT leaves the whole test, so a name that fails here also keeps the later rows from
        // running.
        ASSERT_EQ(type, c.type);
        EXPECT_STREQ(type->getName(), c.name);
        EXPECT_STREQ(type->getDeclarationName(), c.declarationName);
        EXPECT_EQ(type->getStorageCategory(), c.category);
        EXPECT_EQ(type->getSizeInBits(), c.bits);
        EXPECT_STREQ(type->getCategoryName(), "Fundamental");
        EXPECT_EQ(type->convertFrom("double", nullptr), nullptr);
        EXPECT_FALSE(type->isArray());
        EXPECT_FALSE(type->isEnumeration());
        EXPECT_EQ(type->getSaveFormat(),
                  c.name == std::string("string") || c.name == std::string("String") ? 2 : 0);
        // The text column doubles as the expectation: a row with sample text says that the type
        // has a string conversion, a row without says that it has none.
        EXPECT_EQ(type->getStringConversion() != nullptr, c.text != nullptr);
        EXPECT_EQ(type->getRegexpComparison() != nullptr, isStringType(c.name));
        EXPECT_EQ(type->getTarselConversion(), nullptr);  // until the host fills the slots
        if (c.aliasOf) {
            EXPECT_NE(c.aliasOf, type);
            EXPECT_STRNE(c.aliasOf->getName(), c.name);
        }

        // The sample, its copy and the zero value belong to this pass of the loop and are given up
        // when it ends. The live count after the loop depends on that.
        Value value(type,
                    c.text ? type->getStringConversion()->convertFromString(c.text) : c.make());
        ASSERT_NE(value.get(), nullptr);
        EXPECT_EQ(type->getValueSizeInBytes(value.get()), c.bytes);
        Value copy(type, type->copy(value.get()));
        ASSERT_NE(copy.get(), nullptr);
        // Equality alone would not show a real copy, since a type that returned its argument would
        // pass. Two Value objects would then also hold the same memory.
        EXPECT_NE(copy.get(), value.get());
        EXPECT_TRUE(type->isEqual(value.get(), copy.get()));
        EXPECT_EQ(type->compare(value.get(), copy.get()), 0);
        // Equal values must hash alike, so the copy, at another address, must give the hash of the
        // original. A hash taken from the address would fail here.
        EXPECT_EQ(type->getHashCode(value.get()), type->getHashCode(copy.get()));
        if (c.text) {
            EXPECT_EQ(textOf(type, value.get()), c.text);
            EXPECT_EQ(textOf(type, copy.get()), c.text);
        }

        Value zero(type, type->getZeroValue());
        // Only the scalar categories below 7 have a zero value. Structures, lists, texts and
        // functions answer null.
        EXPECT_EQ(zero.get() != nullptr, c.category < 7);
        if (zero.get()) {
            EXPECT_EQ(type->getHashCode(zero.get()), 0u);
        }
    }
    // Both counters are summed after all rows are done, so a sample or copy of either function
    // type that was not released shows up here.
    EXPECT_EQ(FakeGetFunction::live + FakeSetFunction::live, 0);
}

// The comparison works in both directions: a registered type nobody expects and an expected type
// that is not registered both fail. Types are compared by address, so an alias counts separately
// from its main type.
TEST(BuiltInTypes, RepositoryHoldsExactlyTheBuiltInNames) {
    std::set<KaDataType*> expected;
    for (const TypeCase& c : kTypes) expected.insert(c.type);
    // The handle types, whose values are nodes, have their own suite.
    for (KaDataType* t : {static_cast<KaDataType*>(KaInterfaceArrayType::getType()),
                          static_cast<KaDataType*>(KaInterfaceStructType::getType()),
                          static_cast<KaDataType*>(KaInterfaceType::getType()),
                          static_cast<KaDataType*>(KaInterfaceVectorType::getType())})
        expected.insert(t);
    // So are the handle types of the classes of the built-in packages.
    for (KaApplication* package : {SchemaUtil::getSchemaApp(), HandleUtil::getHandleApp()}) {
        // The classes of a package form a chain of siblings: getLocalClasses() gives the first and
        // getRight() the next, until null.
        for (KaInterface* c = package->getLocalClasses(); c; c = c->getRight()) {
            auto* meta = static_cast<KaClass*>(c->getObject());
            // Every class contributes two types, one for a single handle and one for a vector of
            // handles.
            expected.insert(KaInterfaceType::getType(meta));
            expected.insert(KaInterfaceVectorType::getType(meta));
        }
    }
    std::set<KaDataType*> registered;
    Enumeration* all = KaTypeRepository::sDataTypes->elements();
    while (all->hasMoreElements()) registered.insert(static_cast<KaDataType*>(all->nextElement()));
    // The caller owns the enumeration that elements() returns. The types it listed stay with the
    // repository.
    delete all;
    // The set comparison below would report only addresses, so surplus types are named first. A
    // missing type is seen only in that comparison.
    for (KaDataType* t : registered)
        if (!expected.count(t)) ADD_FAILURE() << "unexpected " << t->getName();
    EXPECT_EQ(registered, expected);
}

TEST(BuiltInTypes, AliasesShareTheConversionSlotsOfTheirClass) {
    struct Conversion final : TarselConversion {
        void* convertFromTarsel(HostArray*) override { return nullptr; }
        HostArray* convertToTarsel(void*) override { return nullptr; }
    } conversion;
    // The slot is static and now points at a local object, so it must be cleared before the test
    // ends. The checks in between are EXPECT and not ASSERT, because a failing ASSERT would return
    // early and skip the reset.
    FloatDataType::fMc = &conversion;
    EXPECT_EQ(FloatDataType::getType()->getTarselConversion(), &conversion);
    EXPECT_EQ(OldFloatType::getType()->getTarselConversion(), &conversion);
    // Each main type has a slot of its own: filling the one for "single" must not show through
    // "double".
    EXPECT_EQ(DoubleDataType::getType()->getTarselConversion(), nullptr);
    // The table test expects this slot to be null, so a value left here would make its result
    // depend on the order of the tests.
    FloatDataType::fMc = nullptr;
}

// One third shows the digit limits: sixteen threes as a double, 0.33333334 as a float. Sixteen
// digits bring back the doubles listed here, but a double can need seventeen in general, so new
// cases must be chosen with the read-back check in mind.
TEST(BuiltInTypes, RealTextHasSixteenOrEightDigitsAndSpecialSpellings) {
    struct Case {
        double value;
        const char* doubleText;
        const char* singleText;
    } cases[] = {
        {0.1, "0.1", "0.1"},
        {1.0 / 3.0, "0.3333333333333333", "0.33333334"},
        {std::numeric_limits<double>::infinity(), "Inf", "Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf", "-Inf"},
        {std::nan(""), "NaN", "NaN"},
        {-2.5e-300, "-2.5e-300", "-0"},
        {1e21, "1e+21", "1e+21"},
    };
    KaDataType* doubleType = DoubleDataType::getType();
    KaDataType* singleType = FloatDataType::getType();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doubleText);
        Value d(doubleType, hostCopyOf(c.value));
        // The narrowing is part of the case. -2.5e-300 is too small for a float and becomes
        // negative zero, hence "-0". The float nearest to 1e21 is slightly larger, but the
        // difference lies beyond eight digits.
        Value f(singleType, hostCopyOf(static_cast<float>(c.value)));
        EXPECT_EQ(textOf(doubleType, d.get()), c.doubleText);
        EXPECT_EQ(textOf(singleType, f.get()), c.singleText);
        // The text reads back as the same number (NaN as NaN).
        Value back(doubleType, doubleType->getStringConversion()->convertFromString(c.doubleText));
        double v = back.as<double>();
        // NaN is unequal to itself, so it needs its own branch. A plain comparison would fail for
        // that case even when the text was read correctly.
        EXPECT_TRUE(v == c.value || (std::isnan(v) && std::isnan(c.value)));
    }
}

// A null pointer prints the same text as a zero value would, so for the truth type with words the
// answer is "off" and not "0".
TEST(BuiltInTypes, NullValuesPrintAsZeroOrEmpty) {
    struct Case {
        KaDataType* type;
        const char* text;
    } cases[] = {
        {BooleanDataType::getType(), "0"},    {ByteDataType::getType(), "0"},
        {ShortDataType::getType(), "0"},      {IntDataType::getType(), "0"},
        {DoubleDataType::getType(), "0"},     {FloatDataType::getType(), "0"},
        {OnOffBooleanType::getType(), "off"}, {StringType::getType(), ""},
        {UStringType::getType(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->getName());
        EXPECT_EQ(textOf(c.type, nullptr), c.text);
    }
}

// Numbers too large for the type lose their high bits: 300 - 256 = 44 for a byte, 70000 - 65536 =
// 4464 for 16 bits, and 2^32 + 1 leaves 1. "bool" does not cut bits but turns any nonzero number
// into 1. On/off accepts "on" in any letter case and reads everything else, null included, as 0.
TEST(BuiltInTypes, ScansReadLeadingNumbersAndKeepTheLowBits) {
    struct Case {
        KaDataType* type;
        const char* text;
        long long value;
    } cases[] = {
        {IntDataType::getType(), "12abc", 12},
        {IntDataType::getType(), "  -42", -42},
        {IntDataType::getType(), "abc", 0},
        {IntDataType::getType(), "4294967297", 1},  // wraps like a "%d" scan
        {IntDataType::getType(), nullptr, 0},
        {ByteDataType::getType(), "300", 44},
        {ByteDataType::getType(), "-1", -1},
        {ShortDataType::getType(), "70000", 4464},
        {BooleanDataType::getType(), "2", 1},
        {BooleanDataType::getType(), "0", 0},
        {BooleanDataType::getType(), "x", 0},
        {OnOffBooleanType::getType(), "ON", 1},
        {OnOffBooleanType::getType(), "On", 1},
        {OnOffBooleanType::getType(), "off", 0},
        {OnOffBooleanType::getType(), "yes", 0},
        {OnOffBooleanType::getType(), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type->getName()) + " " + (c.text ? c.text : "null"));
        Value v(c.type, c.type->getStringConversion()->convertFromString(c.text));
        long long read = 0;
        // The value has to be read at the width and sign of its storage. Category 2 is read as
        // signed, which is right only because "int16" is the one type of that category in the
        // cases; "char" would need an unsigned read.
        switch (c.type->getStorageCategory()) {
            case 0:
                read = v.as<std::uint8_t>();
                break;
            case 1:
                read = v.as<std::int8_t>();
                break;
            case 2:
                read = v.as<std::int16_t>();
                break;
            default:
                read = v.as<std::int32_t>();
                break;
        }
        EXPECT_EQ(read, c.value);
    }
    Value bad(DoubleDataType::getType(),
              DoubleDataType::getType()->getStringConversion()->convertFromString("none"));
    EXPECT_EQ(bad.as<double>(), 0.0);
    // The byte 7 is neither 0 nor 1. It prints as "on" because any nonzero byte counts as true.
    Value on(OnOffBooleanType::getType(), hostCopyOf(std::uint8_t{7}));
    EXPECT_EQ(textOf(OnOffBooleanType::getType(), on.get()), "on");
}

// compare() answers -1, 0 or 1 for ordered values and 2 when the values have no order. Callers
// must not take 2 for "greater".
TEST(BuiltInTypes, CompareOrdersBySignednessAndReportsTheIncomparable) {
    KaDataType* dbl = DoubleDataType::getType();
    Value one(dbl, hostCopyOf(1.0)), two(dbl, hostCopyOf(2.0));
    Value nan1(dbl, hostCopyOf(std::nan(""))), nan2(dbl, hostCopyOf(std::nan("")));
    EXPECT_EQ(dbl->compare(one.get(), two.get()), -1);
    EXPECT_EQ(dbl->compare(two.get(), one.get()), 1);
    EXPECT_EQ(dbl->compare(nan1.get(), nan2.get()), 2);
    // The same pointer is passed twice and the result is still false: for a double, identity must
    // not short-cut the comparison, or NaN would equal itself.
    EXPECT_FALSE(dbl->isEqual(nan1.get(), nan1.get()));
    EXPECT_EQ(dbl->compare(nullptr, nullptr), 0);
    // A null number is equal only to another null. It is not treated as zero, so against a real
    // value the result is 2 and not an order.
    EXPECT_EQ(dbl->compare(one.get(), nullptr), 2);
    EXPECT_TRUE(dbl->isEqual(nullptr, nullptr));
    EXPECT_FALSE(dbl->isEqual(one.get(), nullptr));

    // The same 16 bits: unsigned for "char", signed for "int16".
    Value high(CharDataType::getType(), hostCopyOf(std::uint16_t{0xFFFF}));
    Value low(CharDataType::getType(), hostCopyOf(std::uint16_t{1}));
    // 0xFFFF is 65535 as an unsigned value and so above 1, but -1 as a signed one and so below it.
    // Both types are given the same two blocks, which leaves signedness as the only difference.
    EXPECT_EQ(CharDataType::getType()->compare(high.get(), low.get()), 1);
    EXPECT_EQ(ShortDataType::getType()->compare(high.get(), low.get()), -1);

    // Truth values are equal or not comparable, never ordered.
    Value t1(BooleanDataType::getType(), hostCopyOf(std::uint8_t{1}));
    Value t2(BooleanDataType::getType(), hostCopyOf(std::uint8_t{2}));
    // Both bytes mean true, but the comparison looks at the stored bytes, so 1 and 2 are not equal
    // either.
    EXPECT_EQ(BooleanDataType::getType()->compare(t1.get(), t2.get()), 2);

    KaDataType* str = StringType::getType();
    char abc[] = "abc", abd[] = "abd", empty[] = "";
    EXPECT_EQ(str->compare(abc, abd), -1);
    EXPECT_EQ(str->compare(abd, abc), 1);
    // Strings treat null unlike numbers: it stands for the empty text, equals "" and sorts before
    // "abc".
    EXPECT_TRUE(str->isEqual(nullptr, empty));
    EXPECT_EQ(str->compare(nullptr, nullptr), 0);
    EXPECT_EQ(str->compare(nullptr, abc), -1);

    KaDataType* ustr = UStringType::getType();
    char16_t ua[] = u"a\u00e9", ub[] = u"b";
    EXPECT_EQ(ustr->compare(ua, ub), -1);
    EXPECT_EQ(ustr->compare(ub, ua), 1);
    EXPECT_TRUE(ustr->isEqual(nullptr, const_cast<char16_t*>(u"")));
    EXPECT_EQ(ustr->getValueSizeInBytes(nullptr), 0);
}

// Rectangles are the exception to the rule that two nulls are equal, for the integer and the real
// form alike. compare() must agree with isEqual(), so it answers 2 for them instead of 0.
TEST(BuiltInTypes, NullStructuresAreEqualExceptRectangles) {
    struct Case {
        KaDataType* type;
        bool nullEqualsNull;
    } cases[] = {
        {ColorDataType::getType(), true},      {PointDataType::getType(), true},
        {Real_pointDataType::getType(), true}, {Real_point3DataType::getType(), true},
        {RectDataType::getType(), false},      {Real_rectDataType::getType(), false},
        {NRealsDataType::getType(), true},     {NintsDataType::getType(), true},
        {NStringsDataType::getType(), true},   {StringVectorType::getType(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->getName());
        EXPECT_EQ(c.type->isEqual(nullptr, nullptr), c.nullEqualsNull);
        EXPECT_EQ(c.type->compare(nullptr, nullptr), c.nullEqualsNull ? 0 : 2);
    }
    Value rect(RectDataType::getType(), makeRect());
    // The exception concerns null only: a real rectangle equals itself.
    EXPECT_TRUE(RectDataType::getType()->isEqual(rect.get(), rect.get()));
    EXPECT_FALSE(RectDataType::getType()->isEqual(rect.get(), nullptr));
    EXPECT_EQ(RectDataType::getType()->copy(nullptr), nullptr);
}

TEST(BuiltInTypes, ComponentsDecideEqualityAndNaNComponentsNeverMatch) {
    KaDataType* type = Real_point3DataType::getType();
    Value a(type, hostCopyOf(KaRealPoint3{1, 2, 3}));
    Value b(type, hostCopyOf(KaRealPoint3{1, 2, 4}));
    Value c(type, hostCopyOf(KaRealPoint3{1, std::nan(""), 3}));
    Value d(type, type->copy(c.get()));
    EXPECT_FALSE(type->isEqual(a.get(), b.get()));
    // Structures have no order, so any difference gives 2, even where one component is plainly
    // larger.
    EXPECT_EQ(type->compare(a.get(), b.get()), 2);
    // A copy of a point with a NaN component is not equal to its source, because the components
    // are compared as numbers and NaN matches nothing.
    EXPECT_FALSE(type->isEqual(c.get(), d.get()));
    EXPECT_TRUE(type->isEqual(c.get(), c.get()));  // the same value

    Value p(PointDataType::getType(), hostCopyOf(KaPoint{1, 2}));
    Value q(PointDataType::getType(), hostCopyOf(KaPoint{1, 3}));
    EXPECT_FALSE(PointDataType::getType()->isEqual(p.get(), q.get()));
}

TEST(BuiltInTypes, HashCodesFollowTheStorageCategory) {
    Value one(DoubleDataType::getType(), hostCopyOf(1.0));
    // The bits of 1.0 are 0x3FF00000 in the high half and zero in the low half. 0x3FF00000 is
    // 1072693248, so here the hash equals the high half.
    EXPECT_EQ(DoubleDataType::getType()->getHashCode(one.get()), 1072693248u);
    Value minus(ShortDataType::getType(), hostCopyOf(std::int16_t{-1}));
    // The 16-bit value is widened with its sign, so -1 fills all 32 bits. Widening without the
    // sign would give 65535.
    EXPECT_EQ(ShortDataType::getType()->getHashCode(minus.get()), 0xFFFFFFFFu);
    Value byte(BooleanDataType::getType(), hostCopyOf(std::uint8_t{200}));
    // The byte is taken as unsigned and as stored: a signed reading would give 4294967240, and
    // reducing it to a truth value would give 1.
    EXPECT_EQ(BooleanDataType::getType()->getHashCode(byte.get()), 200u);
    EXPECT_EQ(DoubleDataType::getType()->getHashCode(nullptr), 0u);
    // 0.0 and -0.0 are equal values, so they hash alike.
    Value zero(DoubleDataType::getType(), hostCopyOf(0.0));
    // The two zeros differ in their sign bit, so a hash of the raw bits would tell them apart
    // although isEqual() does not.
    Value negativeZero(DoubleDataType::getType(), hostCopyOf(-0.0));
    ASSERT_TRUE(DoubleDataType::getType()->isEqual(zero.get(), negativeZero.get()));
    EXPECT_EQ(DoubleDataType::getType()->getHashCode(zero.get()),
              DoubleDataType::getType()->getHashCode(negativeZero.get()));
}

TEST(BuiltInTypes, EqualObjectValuesHashAlike) {
    // Content types hash their content, so equal values at different
    // addresses find each other in hash tables.
    char a[] = "same", b[] = "same", empty[] = "";
    EXPECT_EQ(StringType::getType()->getHashCode(a), StringType::getType()->getHashCode(b));
    // Null and "" are equal strings, so they must also share a hash.
    EXPECT_EQ(StringType::getType()->getHashCode(empty),
              StringType::getType()->getHashCode(nullptr));
    Value s1(StringVectorType::getType(), makeStringVector());
    Value s2(StringVectorType::getType(), makeStringVector());
    EXPECT_EQ(StringVectorType::getType()->getHashCode(s1.get()),
              StringVectorType::getType()->getHashCode(s2.get()));
    // The rule for signed zeros also holds inside a structure: the second component is -0.0 in one
    // rectangle and 0.0 in the other.
    Value r1(Real_rectDataType::getType(), hostCopyOf(KaRealRect{0, -0.0, 1, 1}));
    Value r2(Real_rectDataType::getType(), hostCopyOf(KaRealRect{0, 0.0, 1, 1}));
    ASSERT_TRUE(Real_rectDataType::getType()->isEqual(r1.get(), r2.get()));
    EXPECT_EQ(Real_rectDataType::getType()->getHashCode(r1.get()),
              Real_rectDataType::getType()->getHashCode(r2.get()));
}

TEST(BuiltInTypes, ListValuesCompareElementByElement) {
    KaDataType* nstrings = NStringsDataType::getType();
    Value a(nstrings, makeStrings("x", nullptr, 1));
    Value b(nstrings, makeStrings("x", "", 1));
    Value c(nstrings, makeStrings("x", "", 2));
    EXPECT_TRUE(nstrings->isEqual(a.get(), b.get()));   // a null string equals ""
    EXPECT_FALSE(nstrings->isEqual(b.get(), c.get()));  // only the third integer differs
    Value copyOfA(nstrings, nstrings->copy(a.get()));
    auto copied = static_cast<KaNStrings*>(copyOfA.get());
    // The copy keeps the null slot as null. Equality would not notice a change to "", so the
    // pointer is checked directly.
    EXPECT_EQ(copied->strings[1], nullptr);
    EXPECT_EQ(copied->extra, 1);
    // The null element still takes its 8-byte pointer slot but adds no characters, which leaves 1
    // for "x".
    EXPECT_EQ(nstrings->getValueSizeInBytes(a.get()), 24 + 16 + 1);

    // Copying a null NStrings value gives a new empty list and not null, unlike a string vector,
    // whose copy of null stays null.
    Value emptyCopy(nstrings, nstrings->copy(nullptr));
    auto empty = static_cast<KaNStrings*>(emptyCopy.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->strings, nullptr);
    EXPECT_EQ(empty->extra, 0);

    KaDataType* reals = NRealsDataType::getType();
    double nanValues[] = {std::nan("")};
    KaNReals withNaN{1, nanValues};
    // Lists of reals have no short cut for the same address, so a list holding NaN is unequal even
    // to itself. Real_point3 behaves the other way and accepts the same pointer.
    EXPECT_FALSE(reals->isEqual(&withNaN, &withNaN));
    KaNReals noArray{5, nullptr};  // a count without elements is an empty list
    Value fromNoArray(reals, reals->copy(&noArray));
    // The copy corrects the count from 5 to 0, so code that walks the copy never meets a count
    // without an array.
    EXPECT_EQ(static_cast<KaNReals*>(fromNoArray.get())->count, 0);
    EXPECT_EQ(reals->getValueSizeInBytes(&noArray), 0);

    KaDataType* vectors = StringVectorType::getType();
    StringVector none;
    EXPECT_TRUE(vectors->isEqual(nullptr, &none));
    Value two(vectors, makeStringVector());
    EXPECT_FALSE(vectors->isEqual(nullptr, two.get()));
    EXPECT_EQ(vectors->getValueSizeInBytes(nullptr), 0);
    EXPECT_EQ(vectors->copy(nullptr), nullptr);
}

TEST(BuiltInTypes, ListCopiesReturnAllMemoryWhenAnAllocationFails) {
    test::RecordingHost host;
    struct Case {
        KaDataType* type;
        void* (*make)();
        int allocations;  // allocations a copy of the sample makes
    } cases[] = {
        {NStringsDataType::getType(), makeNStrings, 4},
        {NRealsDataType::getType(), makeReals, 2},
        {NintsDataType::getType(), makeInts, 2},
    };
    for (const Case& c : cases) {
        Value sample(c.type, c.make());
        // Failing each allocation in turn covers every point where a copy can be half built. The
        // number must match exactly: too low leaves a point untested, too high lets the copy
        // succeed, and then the check for the exception fails.
        for (int n = 1; n <= c.allocations; ++n) {
            SCOPED_TRACE(std::string(c.type->getName()) + " failing allocation " +
                         std::to_string(n));
            // The count is taken once the sample exists, so the sample's own blocks are on both
            // sides of the comparison and only leftovers of the failed copy can make a difference.
            long before = host.liveBlocks();
            {
                // The inner block ends the failure before the memory check and the next steps, so
                // only the copy runs under it.
                AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
                EXPECT_TRUE(throwsOutOfMemory([&] { c.type->copy(sample.get()); }));
            }
            EXPECT_EQ(host.liveBlocks(), before);
        }
        // With allocation working again the copy must succeed and equal the sample, which shows
        // that the failed attempts left the sample unchanged.
        Value copy(c.type, c.type->copy(sample.get()));
        EXPECT_TRUE(c.type->isEqual(sample.get(), copy.get()));
    }
}

TEST(BuiltInTypes, OnOffOffersOffThenOn) {
    Enumeration* values = OnOffBooleanType::getType()->getPossibleValues();
    ASSERT_NE(values, nullptr);
    // This has to be ASSERT: nextElement() returns null at the end, and the next line dereferences
    // its result.
    ASSERT_TRUE(values->hasMoreElements());
    EXPECT_EQ(*static_cast<unsigned char*>(values->nextElement()), 0);
    ASSERT_TRUE(values->hasMoreElements());
    EXPECT_EQ(*static_cast<unsigned char*>(values->nextElement()), 1);
    EXPECT_FALSE(values->hasMoreElements());
    EXPECT_EQ(values->nextElement(), nullptr);
    delete values;
    // "bool" has the same storage category but offers no list of values, so callers must expect
    // null here.
    EXPECT_EQ(BooleanDataType::getType()->getPossibleValues(), nullptr);
}

TEST(BuiltInTypes, RegularExpressionsMatchAnywhereInTheValue) {
    RegexpComparison* ascii = StringType::getType()->getRegexpComparison();
    // The pattern may match any part of the value; an anchor is needed to tie it to the start or
    // the end.
    EXPECT_TRUE(ascii->isRegexpMatch("xabcx", "a.c"));
    EXPECT_FALSE(ascii->isRegexpMatch("xabcx", "^a"));
    EXPECT_TRUE(ascii->isRegexpMatch(nullptr, "^$"));  // a null value is ""
    // Null means different things on the two sides: a null value is an empty text, but a null
    // pattern matches nothing.
    EXPECT_FALSE(ascii->isRegexpMatch("abc", nullptr));

    RegexpComparison* wide = UStringType::getType()->getRegexpComparison();
    EXPECT_TRUE(wide->isRegexpMatch(u"one\ntwo", u"one.two"));  // dot matches a line break
    EXPECT_TRUE(wide->isRegexpMatch(u"caf\u00e9", u"\u00e9$"));
    EXPECT_FALSE(wide->isRegexpMatch(u"abc", u"d"));
    EXPECT_FALSE(wide->isRegexpMatch(u"abc", nullptr));
    EXPECT_FALSE(wide->isRegexpMatch(nullptr, u"a"));
    // A malformed pattern answers false like one that does not match, so the caller cannot tell
    // the two apart and no exception gets out.
    EXPECT_FALSE(wide->isRegexpMatch(u"abc", u"("));  // not a valid expression
}

TEST(BuiltInTypes, FunctionValuesAreKeptAndDroppedThroughTheHostObject) {
    KaDataType* type = GetFunctionType::getType();
    {
        Value f(type, new FakeGetFunction(1));
        Value same(type, type->copy(f.get()));
        Value other(type, new FakeGetFunction(2));
        // Three live objects show that copy() really asked the host object for a new one, instead
        // of sharing the pointer of f.
        EXPECT_EQ(FakeGetFunction::live, 3);
        // The pointers differ, so this can only be true if the type asks the host object's own
        // isEqual(), which compares ids.
        EXPECT_TRUE(type->isEqual(f.get(), same.get()));
        EXPECT_FALSE(type->isEqual(f.get(), other.get()));
        EXPECT_EQ(type->compare(f.get(), other.get()), 2);
        EXPECT_FALSE(type->isEqual(f.get(), nullptr));
        EXPECT_TRUE(type->isEqual(nullptr, nullptr));
        EXPECT_EQ(type->copy(nullptr), nullptr);
        // Destroying a null function value must do nothing, in keeping with copy(), which returns
        // null for null.
        type->destroy(nullptr);
    }
    // The check stands after the block because the three values are released only when it closes.
    EXPECT_EQ(FakeGetFunction::live, 0);

    struct Texts final : StringConversion {
        void* convertFromString(const char*) override { return nullptr; }
        char* convertToString(void*) override { return nullptr; }
    } texts;
    // The slot points at a local object and has to be cleared at the end, so the checks in between
    // must not leave the test early. The get and set types have separate slots.
    SetFunctionType::fSc = &texts;
    EXPECT_EQ(SetFunctionType::getType()->getStringConversion(), &texts);
    EXPECT_EQ(GetFunctionType::getType()->getStringConversion(), nullptr);
    SetFunctionType::fSc = nullptr;
}

TEST(BuiltInTypes, TextTypesCopyTheirText) {
    KaDataType* ustr = UStringType::getType();
    // Parsing null text gives a new empty string that the caller owns, while copying a null value
    // gives null. Both text types keep this difference.
    Value u(ustr, ustr->getStringConversion()->convertFromString(nullptr));
    ASSERT_NE(u.get(), nullptr);
    EXPECT_EQ(static_cast<char16_t*>(u.get())[0], u'\0');
    EXPECT_EQ(ustr->copy(nullptr), nullptr);
    Value s(StringType::getType(),
            StringType::getType()->getStringConversion()->convertFromString(nullptr));
    EXPECT_STREQ(static_cast<char*>(s.get()), "");
    EXPECT_EQ(StringType::getType()->copy(nullptr), nullptr);
}
