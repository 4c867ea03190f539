// Override types: the host's answers first, the base type for the rest,
// found by name when first needed.
#include "kad/types/KaOverrideType.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TypeTesting.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"

using namespace kad;
using kad::test::hostCopyOf;
using kad::test::NamedIntType;
using kad::test::textOf;
using kad::test::Value;

namespace {

// Rejects negative numbers and may supply a Tarsel conversion.
class NonNegative final : public KaOverrideType {
public:
    // Null passes as valid, and any other value is read as a double, so this override fits only
    // types whose base stores a double. The exception is returned, not thrown, and the caller must
    // delete it.
    Exception* checkValue(void* value) override {
        if (value && *static_cast<double*>(value) < 0) return new InvalidTypeException("negative");
        return nullptr;
    }
    TarselConversion* getTarselConversion() override { return conversion; }

    // Not owned. The type must ask for it on each call, since a test sets it and clears it again
    // on the same type.
    TarselConversion* conversion = nullptr;
};

// Converts nothing; the tests compare only its address.
struct Conversion final : TarselConversion {
    void* convertFromTarsel(HostArray*) override { return nullptr; }
    HostArray* convertToTarsel(void*) override { return nullptr; }
};

using TypePtr = std::unique_ptr<KaDataType>;

// True when `f` throws OverrideTypeNotFoundException naming `baseName`.
template <typename F>
bool baseNotFound(F&& f, const char* baseName) {
    // KaD throws pointers, so the handler catches a pointer and must delete it, after the message
    // has been searched. An exception of another type passes through and fails the test.
    try {
        f();
    } catch (OverrideTypeNotFoundException* e) {
        bool named = std::string(e->getMessage()).find(baseName) != std::string::npos;
        delete e;
        return named;
    }
    return false;
}

}  // namespace

TEST(KaOverrideType, OverrideAnswersFirstAndTheBaseTypeDoesTheRest) {
    NonNegative override;
    // The caller owns the created type. The override is declared first, so it outlives the type
    // that calls it.
    TypePtr type(override.createDataType("test.length", "double"));
    EXPECT_STREQ(type->getName(), "test.length");
    EXPECT_STREQ(type->getDeclarationName(), "double");
    EXPECT_EQ(type->getStorageCategory(), 6);
    EXPECT_EQ(KaTypeRepository::getType("test.length", false), nullptr);  // not registered

    Value minusOne(type.get(), hostCopyOf(-1.0));
    Value one(type.get(), hostCopyOf(1.0));
    std::unique_ptr<Exception> rejected(type->checkValue(minusOne.get()));
    EXPECT_NE(rejected, nullptr);
    EXPECT_EQ(type->checkValue(one.get()), nullptr);

    Value copy(type.get(), type->copy(one.get()));
    EXPECT_TRUE(type->isEqual(copy.get(), one.get()));
    EXPECT_EQ(type->compare(minusOne.get(), one.get()), -1);
    // The bits of 1.0 are 0x3FF0000000000000: the upper half, 0x3FF00000, is 1072693248 and the
    // lower half is 0.
    EXPECT_EQ(type->getHashCode(one.get()), 1072693248u);
    // Stops the test on a mismatch, because the next check converts through this object.
    ASSERT_EQ(type->getStringConversion(), DoubleDataType::getType()->getStringConversion());
    EXPECT_EQ(textOf(type.get(), copy.get()), "1");
    EXPECT_EQ(type->getRegexpComparison(), nullptr);  // never forwarded

    EXPECT_EQ(KaOverrideType::getKaOverrideType(type.get()), &override);
    EXPECT_EQ(KaOverrideType::getKaOverrideType(DoubleDataType::getType()), nullptr);
    EXPECT_EQ(KaOverrideType::getKaOverrideType(nullptr), nullptr);
}

TEST(KaOverrideType, BaseTypeRegisteredLaterIsFoundByTheSameType) {
    NonNegative override;
    // Creating the type does not look for its base; the missing name shows only when an answer is
    // needed.
    TypePtr type(override.createDataType("test.later", "test.laterBase"));
    // Three failures in a row, and yet the same type finds its base further down: a failed search
    // must not be remembered.
    EXPECT_TRUE(baseNotFound([&] { type->copy(nullptr); }, "test.laterBase"));
    EXPECT_TRUE(baseNotFound([&] { type->getStorageCategory(); }, "test.laterBase"));
    EXPECT_TRUE(baseNotFound([&] { type->getPossibleValues(); }, "test.laterBase"));

    // An answer of the override object needs no base type.
    Conversion conversion;
    override.conversion = &conversion;
    EXPECT_EQ(type->getTarselConversion(), &conversion);
    override.conversion = nullptr;

    NamedIntType base("test.laterBase");
    KaTypeRepository::addType(&base);
    EXPECT_EQ(type->getStorageCategory(), 3);
    EXPECT_STREQ(type->getDeclarationName(), "int32_T");
    // Only the registration ends here; the base object itself lives on in this test.
    KaTypeRepository::removeType(&base);
    EXPECT_EQ(type->getSizeInBits(), 32);  // kept once found
}

TEST(KaOverrideType, BaseTypeThatLeadsBackIsNotFound) {
    NonNegative override;
    TypePtr self(override.createDataType("test.self", "test.self"));
    TypePtr a(override.createDataType("test.a", "test.b"));
    TypePtr b(override.createDataType("test.b", "test.a"));
    // The search goes c, a, b and then a again. It never returns to c, so comparing with the
    // starting type alone would not end it.
    TypePtr c(override.createDataType("test.c", "test.a"));  // reaches a loop it is not in
    KaTypeRepository::addType(self.get());
    KaTypeRepository::addType(a.get());
    KaTypeRepository::addType(b.get());
    EXPECT_TRUE(baseNotFound([&] { self->copy(nullptr); }, "test.self"));
    EXPECT_TRUE(baseNotFound([&] { a->getSizeInBits(); }, "test.b"));
    EXPECT_TRUE(baseNotFound([&] { b->getSizeInBits(); }, "test.a"));
    EXPECT_TRUE(baseNotFound([&] { c->getSizeInBits(); }, "test.a"));
    // These registrations must end before the owning pointers delete the types.
    KaTypeRepository::removeType(self.get());
    KaTypeRepository::removeType(a.get());
    KaTypeRepository::removeType(b.get());

    // A chain of override types over a real type is fine.
    TypePtr top(override.createDataType("test.top", "test.middle"));
    // Registered after "test.top" was made. The search then goes from top to middle to "on/off",
    // which gives 8 bits.
    TypePtr middle(override.createDataType("test.middle", "on/off"));
    KaTypeRepository::addType(middle.get());
    EXPECT_EQ(top->getSizeInBits(), 8);
    Enumeration* values = top->getPossibleValues();  // the override has none: the base's
    ASSERT_NE(values, nullptr);
    delete values;
    KaTypeRepository::removeType(middle.get());
}

TEST(KaOverrideType, BaseTypeMayComeFromATypeServer) {
    struct Server final : KaTypeServer {
        KaDataType* findType(const char* name) override {
            return std::string(name) == "test.served" ? StringType::getType() : nullptr;
        }
    } server;
    // Used as it is, without overriding anything, so the answers come from the string type.
    KaOverrideType plain;
    TypePtr type(plain.createDataType("test.text", "test.served"));
    KaTypeRepository::addTypeServer(&server);
    EXPECT_EQ(type->getSaveFormat(), 2);
    // The category check that follows is answered without the server, from the base found by the
    // call before.
    KaTypeRepository::removeTypeServer(&server);
    EXPECT_EQ(type->getStorageCategory(), 7);
    EXPECT_EQ(type->checkValue(nullptr), nullptr);
}
