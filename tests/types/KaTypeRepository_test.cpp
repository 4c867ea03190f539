// The type repository, type servers, meta-instances and the C functions on types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypeTesting.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/kad.h"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"

using namespace kad;
using kad::test::hostCopyOf;
using kad::test::NamedIntType;
using kad::test::Value;

namespace {

// A type server that records the names it is asked for.
class RecordingServer final : public KaTypeServer {
public:
    // Keeps the plain pointers it is given, so the log and the answer must outlive the server.
    RecordingServer(std::vector<std::string>* log, const char* label, KaDataType* answer)
        : log_(log),
          label_(label),
          answer_(answer) {}
    KaDataType* findType(const char* name) override {
        // The label goes in front of the name, as in "none:test.served", so one log shared by
        // several servers shows who was asked and in what order.
        log_->push_back(std::string(label_) + ":" + name);
        return answer_;
    }

private:
    std::vector<std::string>* log_;
    const char* label_;
    KaDataType* answer_;
};

// Registers a type for one test and removes it on every way out.
class Registration {
public:
    // Declare it after the type it registers, so that the type is removed before it is destroyed.
    explicit Registration(KaDataType* type) : type_(type) { KaTypeRepository::addType(type); }
    ~Registration() { KaTypeRepository::removeType(type_); }

private:
    KaDataType* type_;
};

}  // namespace

TEST(KaTypeRepository, NamesAreExactAndCaseSensitive) {
    EXPECT_EQ(KaTypeRepository::getType("double", false), DoubleDataType::getType());
    EXPECT_EQ(KaTypeRepository::getType("Double", false), nullptr);
    EXPECT_EQ(KaTypeRepository::getType("doubl", false), nullptr);
    // A null name finds nothing, even when servers may be asked.
    EXPECT_EQ(KaTypeRepository::getType(nullptr, true), nullptr);

    KaDataType* alias = KaTypeRepository::getType("int", false);
    KaDataType* main = KaTypeRepository::getType("int32", false);
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(main, nullptr);
    // The alias is a type object of its own: it differs in name, while its size, category and
    // declaration name agree with "int32".
    EXPECT_NE(alias, main);
    EXPECT_STREQ(alias->getName(), "int");
    EXPECT_STREQ(main->getName(), "int32");
    for (KaDataType* type : {alias, main}) {
        EXPECT_EQ(type->getStorageCategory(), 3);
        EXPECT_EQ(type->getSizeInBits(), 32);
        EXPECT_STREQ(type->getDeclarationName(), "int32_T");
    }
}

TEST(KaTypeRepository, ANameKeepsItsFirstType) {
    KaTypeRepository::addType(DoubleDataType::getType());  // the holder again: no effect
    EXPECT_EQ(KaTypeRepository::getType("double", false), DoubleDataType::getType());

    // A second object of the same class answers with the same name, "double", but is not the
    // registered one.
    DoubleDataType impostor;
    try {
        KaTypeRepository::addType(&impostor);
        ADD_FAILURE() << "a second type under a taken name was accepted";
    } catch (TypeRedefinedException* e) {
        EXPECT_NE(std::string(e->getMessage()).find("double"), std::string::npos)
            << e->getMessage();
        // The exception was thrown as a pointer, so the handler has to free it.
        delete e;
    }
    // Removal goes by the object and not only by its name; otherwise the real "double" would be
    // missing from here on.
    KaTypeRepository::removeType(&impostor);  // not the holder: left alone
    EXPECT_EQ(KaTypeRepository::getType("double", false), DoubleDataType::getType());
}

TEST(KaTypeRepository, RemovedTypesCanBeRegisteredAgain) {
    NamedIntType first("test.count"), second("test.count");
    KaTypeRepository::addType(&first);
    EXPECT_EQ(KaTypeRepository::getType("test.count", false), &first);
    KaTypeRepository::removeType(&first);
    EXPECT_EQ(KaTypeRepository::getType("test.count", false), nullptr);
    Registration registered(&second);
    EXPECT_EQ(KaTypeRepository::getType("test.count", false), &second);
}

TEST(KaTypeRepository, ServersAnswerUnknownNamesInOrderOfAddition) {
    std::vector<std::string> log;
    // Never registered: it can be reached only through the server that hands it out.
    NamedIntType found("test.served");
    RecordingServer none(&log, "none", nullptr), some(&log, "some", &found),
        late(&log, "late", IntDataType::getType());
    KaTypeRepository::addTypeServer(&none);
    KaTypeRepository::addTypeServer(&some);
    KaTypeRepository::addTypeServer(&late);
    // A null server is ignored, both here and on removal.
    KaTypeRepository::addTypeServer(nullptr);

    // With false as second argument the servers are not asked, so the log stays empty.
    EXPECT_EQ(KaTypeRepository::getType("test.served", false), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(KaTypeRepository::getType("test.served", true), &found);
    EXPECT_EQ(KaTypeRepository::getType("test.served", true),
              &found);  // not registered: asked again
    // Two lookups ask two servers each, which makes four entries. "late" is absent because the
    // search stops at the first answer that is not null.
    EXPECT_EQ(log, (std::vector<std::string>{"none:test.served", "some:test.served",
                                             "none:test.served", "some:test.served"}));
    EXPECT_EQ(KaTypeRepository::getType("double", true), DoubleDataType::getType());
    EXPECT_EQ(log.size(), 4u);  // registered names never reach the servers

    // With this server gone, "none" still gives null and "late" answers with the int type. The
    // name of the answer is not compared with the name asked for.
    KaTypeRepository::removeTypeServer(&some);
    KaTypeRepository::removeTypeServer(nullptr);
    EXPECT_EQ(KaTypeRepository::getType("test.served", true), IntDataType::getType());
    // The servers are locals, so they must leave the repository before the test returns.
    KaTypeRepository::removeTypeServer(&none);
    KaTypeRepository::removeTypeServer(&late);
    log.clear();
    EXPECT_EQ(KaTypeRepository::getType("test.served", true), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(DataTypeFunctions, AnswerFromTheType) {
    EXPECT_EQ(kadGetDataType("double"), DoubleDataType::getType());
    EXPECT_EQ(kadGetDataType("no such type"), nullptr);
    EXPECT_EQ(kadGetDataType(nullptr), nullptr);

    // Sizes are in bytes here, unlike getSizeInBits: "int32" gives 4, not 32.
    struct Case {
        const char* name;
        int storageSize;
        bool isDouble;
        bool isObject;
    } cases[] = {
        {"double", 8, true, false}, {"single", 4, true, false}, {"int32", 4, false, false},
        {"bool", 1, false, false},  {"char", 2, false, false},  {"string", 0, false, true},
        {"color", 24, false, true}, {"NReals", 0, false, true},
    };
    for (const Case& c : cases) {
        // Adds the type's name to a failure, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        KaDataType* type = kadGetDataType(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(kadtGetStorageSize(type), c.storageSize);
        EXPECT_EQ(kadtIsTypeDouble(type), c.isDouble);
        EXPECT_EQ(kadtIsTypeObject(type), c.isObject);
    }

    KaDataType* dbl = kadGetDataType("double");
    double half = 0.5;
    // The copy belongs to the caller and goes back through the type that made it.
    void* copy = kadtCopy(dbl, &half);
    EXPECT_TRUE(kadtIsEqual(dbl, copy, &half));
    kadtDestroy(dbl, copy);

    // Without a type nothing happens.
    EXPECT_FALSE(kadtIsTypeDouble(nullptr));
    EXPECT_FALSE(kadtIsTypeObject(nullptr));
    EXPECT_FALSE(kadtIsEqual(nullptr, &half, &half));
    EXPECT_EQ(kadtGetStorageSize(nullptr), 0);
    EXPECT_EQ(kadtCopy(nullptr, &half), nullptr);
    // `half` lives on the stack, so this call must leave it alone when there is no type.
    kadtDestroy(nullptr, &half);
    EXPECT_EQ(kadtConvertToTarsel(nullptr, &half), nullptr);
    EXPECT_EQ(kadtConvertFromTarsel(nullptr, nullptr), nullptr);
}

TEST(DataTypeFunctions, TarselConversionsNeedTheHostsConversion) {
    // The host's conversion; it records what it was given.
    struct Conversion final : TarselConversion {
        void* convertFromTarsel(HostArray* array) override {
            from = array;
            // Returned in host memory, so that the Value made from it can be destroyed through the
            // double type.
            return hostCopyOf(2.0);
        }
        HostArray* convertToTarsel(void* value) override {
            to = value;
            // Only an address to compare with; it is never read as an array.
            return reinterpret_cast<HostArray*>(&marker);
        }
        HostArray* from = nullptr;
        void* to = nullptr;
        char marker = 0;
    } conversion;
    KaDataType* dbl = kadGetDataType("double");
    double one = 1.0;
    // Until the host has set a conversion, both directions answer null.
    EXPECT_EQ(kadtConvertToTarsel(dbl, &one), nullptr);
    EXPECT_EQ(kadtConvertFromTarsel(dbl, nullptr), nullptr);

    // A static field shared by the double types, pointing at a local object. It must be null again
    // before the test ends; the checks in between are EXPECTs, which do not return early, so the
    // reset is reached.
    DoubleDataType::fMc = &conversion;
    auto array = reinterpret_cast<HostArray*>(&conversion.marker);
    EXPECT_EQ(kadtConvertToTarsel(dbl, &one), array);
    EXPECT_EQ(conversion.to, &one);
    Value made(dbl, kadtConvertFromTarsel(dbl, array));
    EXPECT_EQ(conversion.from, array);
    EXPECT_EQ(made.as<double>(), 2.0);
    DoubleDataType::fMc = nullptr;
}
