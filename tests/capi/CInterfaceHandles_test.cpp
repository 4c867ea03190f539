// The C functions given null, destroyed and wrong-kind handles and keys out of range.
#include <functional>
#include <string>

#include "capi/CapiFixture.hpp"
#include "kad/kad.h"

namespace kad::test {
namespace {

/// The fixture's instance, plus a destroyed instance the test still holds a
/// reference to, and the stop node that closes the children of `parent`.
class BadHandleTest : public CapiTest {
public:
    // Sets up the handles the table misuses. `node`, `size`, `type` and `host` come from the base
    // fixture, and the members added here are the destroyed, stop and foreign variants.
    BadHandleTest() {
        destroyed = newThing();
        // kaiDestroy uses up a reference, so it is given an extra one. The reference from newThing
        // remains, which keeps `destroyed` a readable handle to a dead node.
        kaiDestroy(kaiGetReference(destroyed));
        parent = newThing();
        child = newThing();
        // The tree takes its own hold on the child, and the test keeps the reference newThing gave
        // it. The destructor accounts for both.
        kaiSetParent(child, parent);
        // Asking for the children gives the stop node, not `child`; the child is the stop node's
        // next sibling.
        stop = kaiGetChildren(parent);
        // Has the same name and data type as Thing's "Size" but belongs to Stranger, so a refusal
        // can only come from the class it belongs to.
        foreign = static_cast<KaPropInfo*>(otherClass->getProperty("Size", true)->getObject());
    }
    ~BadHandleTest() override {
        // Ends the life of the descriptor `foreign` points to, so that pointer must not be used
        // from here on.
        otherClass.reset();
        kaiReleaseReference(destroyed);
        // Drops just the test's reference. The child itself goes when its parent is destroyed on
        // the next line.
        kaiReleaseReference(child);
        kaiDestroy(parent);
    }

    KaInterface* destroyed = nullptr;
    KaInterface* parent = nullptr;
    KaInterface* child = nullptr;
    KaInterface* stop = nullptr;
    // Member initialisers run before the constructor body, so the class exists when the body looks
    // up its "Size". `type` belongs to the base class and is constructed earlier still.
    std::unique_ptr<TestClass> otherClass =
        TestClassBuilder("Stranger").property("Size", &type).build();
    KaPropInfo* foreign = nullptr;  // "Size" of Stranger, not of Thing
};

// Callbacks that do nothing. Rows testing a bad node pass one of these, so that the callback is
// valid and the node is the only thing to refuse.
void noSibling(KaInterface*, void*, void*) {}
void noObject(void*, void*, void*) {}
void noProperty(KaInterface*, KaPropInfo*, void*) {}
void noDestroy(KaInterface*, void*) {}

/// One call with a bad argument: `call` runs it and says whether the result
/// is the documented one; `warns` whether the call is refused with a warning.
struct Case {
    // This and `argument` do not affect the call; they name the row in a failure message.
    const char* function;
    const char* argument;
    bool warns;
    // Gets the fixture as a parameter because the table's lambdas capture nothing from the test.
    // Rows whose function returns nothing either return true, leaving the verdict to the loop's
    // checks, or look at the tree afterwards.
    std::function<bool(BadHandleTest&)> call;
};

/// A kaiGet or kaiSet refused with `id` in its status, and no value handed out.
bool recordsInStatus(const char* id, const std::function<void*(KaErrorStatus*)>& call) {
    // A fresh status for each call, so an error left by an earlier row cannot satisfy the check.
    Status status;
    void* value = call(status);
    // Both parts must hold: no value came back and the status carries exactly this identifier. For
    // kaiSet the first part is always true, since those rows return nullptr themselves.
    return value == nullptr && CapiTest::lastErrorId(status) == id;
}

// The three identifiers split the refusals by cause: this one for a null or destroyed node,
// InvalidArgument for a null property, and WrongObjectType for a stop node or a property of
// another class.
constexpr const char* kInvalidHandle = "TARSEL:class:InvalidHandle";
constexpr const char* kInvalidArgument = "TARSEL:class:InvalidArgument";
constexpr const char* kWrongObjectType = "TARSEL:class:WrongObjectType";

// Each row makes one bad call, and the loop at the end applies the same checks to all of them.
// Refusals take three forms: a warning through the host, an error in the status for kaiGet and
// kaiSet, or a quiet neutral answer such as null, 0 or -1.0. For example, kaiGetParent on null
// answers null without a warning, while kaiSetParent on a destroyed node warns and leaves the tree
// alone. A new row has to state which form applies through `warns`.
TEST_F(BadHandleTest, EveryFunctionHasItsDocumentedAnswer) {
    using T = BadHandleTest;
    // The rows run in order on one fixture, so each must leave it as it found it. Several depend
    // on that: `node` must stay without a parent, and `child` must stay the single child of
    // `parent`, which is why its sibling count is expected to be 1. A row that attached `node` for
    // good would make later rows fail.
    const Case cases[] = {
        // Classes and descriptors.
        {"kacGetName", "null", true, [](T&) { return kacGetName(nullptr) == nullptr; }},
        {"kacCreateObject", "null", true, [](T&) { return kacCreateObject(nullptr, true) == nullptr; }},
        {"kacGetFirstPropertyInterface", "null", true,
         [](T&) { return kacGetFirstPropertyInterface(nullptr) == nullptr; }},
        {"kapiGetName", "null", true, [](T&) { return kapiGetName(nullptr) == nullptr; }},
        {"kapiGetDataType", "null", true, [](T&) { return kapiGetDataType(nullptr) == nullptr; }},
        {"kapiGetFactoryValue", "null", true, [](T&) { return kapiGetFactoryValue(nullptr) == nullptr; }},
        {"kapiGetExternalSetAccess", "null", true, [](T&) { return !kapiGetExternalSetAccess(nullptr); }},
        {"kapiGetExternalGetAccess", "null", true, [](T&) { return !kapiGetExternalGetAccess(nullptr); }},
        {"kapiGetSerializeAccess", "null", true, [](T&) { return !kapiGetSerializeAccess(nullptr); }},

        // Property access: refusals go to the status.
        {"kaiGet", "null node", false,
         [](T& t) { return recordsInStatus(kInvalidHandle, [&](KaErrorStatus* s) { return kaiGet(nullptr, t.size, false, s); }); }},
        {"kaiGet", "null property", false,
         [](T& t) { return recordsInStatus(kInvalidArgument, [&](KaErrorStatus* s) { return kaiGet(t.node, nullptr, false, s); }); }},
        {"kaiGet", "destroyed node", false,
         [](T& t) { return recordsInStatus(kInvalidHandle, [&](KaErrorStatus* s) { return kaiGet(t.destroyed, t.size, true, s); }); }},
        {"kaiGet", "stop node", false,
         [](T& t) { return recordsInStatus(kWrongObjectType, [&](KaErrorStatus* s) { return kaiGet(t.stop, t.size, true, s); }); }},
        {"kaiGet", "property of another class", false,
         [](T& t) { return recordsInStatus(kWrongObjectType, [&](KaErrorStatus* s) { return kaiGet(t.node, t.foreign, true, s); }); }},
        {"kaiGet", "null node, null status", false, [](T& t) { return kaiGet(nullptr, t.size, false, nullptr) == nullptr; }},
        {"kaiSet", "null node", false,
         [](T& t) {
             // kaiSet returns nothing, so the lambda supplies the null pointer that
             // recordsInStatus expects from a call.
             return recordsInStatus(kInvalidHandle, [&](KaErrorStatus* s) { kaiSet(nullptr, t.size, nullptr, false, s); return nullptr; });
         }},
        {"kaiSet", "null property", false,
         [](T& t) {
             // The node is valid here, so the missing property alone decides the identifier.
             return recordsInStatus(kInvalidArgument, [&](KaErrorStatus* s) { kaiSet(t.node, nullptr, nullptr, false, s); return nullptr; });
         }},
        {"kaiSet", "destroyed node", false,
         [](T& t) {
             return recordsInStatus(kInvalidHandle, [&](KaErrorStatus* s) {
                 // A proper value of the property's type, so that the destroyed node is what gets
                 // the call refused. The row made the value and destroys it itself, whatever
                 // kaiSet answers.
                 void* v = t.type.make(1);
                 kaiSet(t.destroyed, t.size, v, true, s);
                 t.type.destroy(v);
                 return nullptr;
             });
         }},
        {"kaiSet", "stop node", false,
         [](T& t) {
             // `true` makes the call as the internal client, so external access rights play no
             // part in the refusal.
             return recordsInStatus(kWrongObjectType, [&](KaErrorStatus* s) { kaiSet(t.stop, t.size, nullptr, true, s); return nullptr; });
         }},
        {"kaiSet", "property of another class", false,
         [](T& t) {
             return recordsInStatus(kWrongObjectType, [&](KaErrorStatus* s) {
                 // The value suits both properties, since Stranger's "Size" is built on this same
                 // type. That leaves the property's class as the reason for the refusal.
                 void* v = t.type.make(1);
                 kaiSet(t.node, t.foreign, v, true, s);
                 t.type.destroy(v);
                 return nullptr;
             });
         }},
        {"kaiSet", "null node, null status", false, [](T& t) { kaiSet(nullptr, t.size, nullptr, false, nullptr); return true; }},
        {"kaiRelease", "null node", true, [](T& t) { kaiRelease(nullptr, t.size, nullptr, false); return true; }},
        {"kaiRelease", "null property", true,
         [](T& t) {
             // A null value is accepted without a warning, as the "null value" row shows, so this
             // row needs some address that is not null. It points to the stack, so the call must
             // be refused before anything tries to free it.
             int unused = 0;
             kaiRelease(t.node, nullptr, &unused, false);
             return true;
         }},
        {"kaiRelease", "property of another class", true,
         [](T& t) {
             // Again just an address that is not null; the foreign property has to be noticed
             // before the value is touched.
             int unused = 0;
             kaiRelease(t.node, t.foreign, &unused, false);
             return true;
         }},
        {"kaiRelease", "null value", false, [](T& t) { kaiRelease(t.node, t.size, nullptr, false); return !t.node->isLocked(); }},
        {"kaiRelease", "destroyed node", false, [](T& t) { kaiRelease(t.destroyed, t.size, nullptr, false); return true; }},
        {"kaiGetPropertyByName", "null node", true, [](T&) { return kaiGetPropertyByName(nullptr, "Size") == nullptr; }},
        {"kaiGetPropertyByName", "null name", true, [](T& t) { return kaiGetPropertyByName(t.node, nullptr) == nullptr; }},
        {"kaiGetPropertyByName", "destroyed node", false,
         [](T& t) { return kaiGetPropertyByName(t.destroyed, "Size") == nullptr; }},
        {"kaiSendPropertyPreSetEvent", "null node", true,
         [](T& t) { kaiSendPropertyPreSetEvent(nullptr, t.size, nullptr, false); return true; }},
        {"kaiSendPropertyPostSetEvent", "null property", true,
         [](T& t) { kaiSendPropertyPostSetEvent(t.node, nullptr, nullptr, false); return true; }},
        {"kaiSendPropertyPreGetEvent", "destroyed node", true,
         [](T& t) { kaiSendPropertyPreGetEvent(t.destroyed, t.size, false); return true; }},
        {"kaiSendPropertyPostGetEvent", "stop node", true,
         [](T& t) { kaiSendPropertyPostGetEvent(t.stop, t.size, false); return true; }},
        {"kaiSendPropertyPostSetEvent", "property of another class", true,
         [](T& t) { kaiSendPropertyPostSetEvent(t.node, t.foreign, nullptr, false); return true; }},

        // Nodes.
        {"kaiGetDatabaseClass", "null", false, [](T&) { return kaiGetDatabaseClass(nullptr) == nullptr; }},
        {"kaiGetDatabaseClass", "destroyed node", false, [](T& t) { return kaiGetDatabaseClass(t.destroyed) == nullptr; }},
        {"kaiGetObject", "null", false, [](T&) { return kaiGetObject(nullptr) == nullptr; }},
        {"kaiGetObject", "destroyed node", false, [](T& t) { return kaiGetObject(t.destroyed) == nullptr; }},
        {"kaiGetReference", "null", false, [](T&) { return kaiGetReference(nullptr) == nullptr; }},
        {"kaiReleaseReference", "null", false, [](T&) { kaiReleaseReference(nullptr); return true; }},
        {"kaiDestroy", "null", false, [](T&) { kaiDestroy(nullptr); return true; }},
        {"kaiDestroy", "destroyed node", false,
         [](T& t) { kaiDestroy(kaiGetReference(t.destroyed)); return kaiIsDestroyed(t.destroyed); }},
        {"kaiDestroy", "stop node", true,
         [](T& t) { kaiDestroy(kaiGetReference(t.stop)); return kaiGetNextSibling(t.stop) == t.child; }},
        {"kaiIsDestroyed", "null", true, [](T&) { return !kaiIsDestroyed(nullptr); }},
        {"kaiIsDestroyed", "destroyed node", false, [](T& t) { return kaiIsDestroyed(t.destroyed); }},
        {"kaiActivate", "null", false, [](T&) { kaiActivate(nullptr); return true; }},
        {"kaiActivate", "destroyed node", true, [](T& t) { kaiActivate(t.destroyed); return kaiIsDestroyed(t.destroyed); }},
        {"kaiSetAttachment", "null", true, [](T&) { kaiSetAttachment(nullptr, kaiGetNextUniqueAttachmentKey(), nullptr); return true; }},
        {"kaiSetAttachment", "destroyed node", true,
         [](T& t) {
             // The refusal matters beyond the warning: a stored pointer would dangle as soon as
             // this lambda returns.
             int data = 0;
             kaiSetAttachment(t.destroyed, kaiGetNextUniqueAttachmentKey(), &data);
             return true;
         }},
        {"kaiSetAttachment", "key out of range", true, [](T& t) { kaiSetAttachment(t.node, -5, nullptr); return true; }},
        {"kaiGetAttachment", "null", true, [](T&) { return kaiGetAttachment(nullptr, kaiGetNextUniqueAttachmentKey()) == nullptr; }},
        {"kaiGetAttachment", "destroyed node", false,
         [](T& t) { return kaiGetAttachment(t.destroyed, kaiGetNextUniqueAttachmentKey()) == nullptr; }},
        {"kaiGetAttachment", "key out of range", true, [](T& t) { return kaiGetAttachment(t.node, 1 << 30) == nullptr; }},

        // Tree and siblings.
        {"kaiGetParent", "null", false, [](T&) { return kaiGetParent(nullptr) == nullptr; }},
        {"kaiGetParent", "destroyed node", false, [](T& t) { return kaiGetParent(t.destroyed) == nullptr; }},
        {"kaiGetParent", "destroyed child", false,
         [](T& t) {
             // Unlike the row before it, this node had a parent when it was destroyed. The row
             // shows that the parent is no longer reported even while a reference keeps the node
             // readable.
             KaInterface* doomed = t.newThing();
             kaiSetParent(doomed, t.parent);
             // The extra reference is the one kaiDestroy uses up; the one from newThing keeps
             // `doomed` valid for the next line.
             kaiDestroy(kaiGetReference(doomed));
             // The answer is stored first because the handle may not be used after the release
             // below.
             const bool hidden = kaiGetParent(doomed) == nullptr;
             // Gives up the last reference, so the node count is back where it was when the loop
             // compares it.
             kaiReleaseReference(doomed);
             return hidden;
         }},
        {"kaiSetParent", "null node", false, [](T& t) { kaiSetParent(nullptr, t.parent); return true; }},
        {"kaiSetParent", "destroyed node", true,
         [](T& t) { kaiSetParent(t.destroyed, t.parent); return kaiGetParent(t.destroyed) == nullptr; }},
        {"kaiSetParent", "destroyed parent", true,
         [](T& t) { kaiSetParent(t.node, t.destroyed); return kaiGetParent(t.node) == nullptr; }},
        {"kaiSetParent", "stop node", true, [](T& t) { kaiSetParent(t.stop, t.node); return kaiGetParent(t.stop) == t.parent; }},
        {"kaiSetParent", "stop node as parent", true,
         [](T& t) { kaiSetParent(t.node, t.stop); return kaiGetParent(t.node) == nullptr; }},
        {"kaiGetChildren", "null", false, [](T&) { return kaiGetChildren(nullptr) == nullptr; }},
        {"kaiGetNextSibling", "null", false, [](T&) { return kaiGetNextSibling(nullptr) == nullptr; }},
        {"kaiGetPreviousSibling", "null", false, [](T&) { return kaiGetPreviousSibling(nullptr) == nullptr; }},
        {"kaiInsertAfterSibling", "null node", true, [](T& t) { kaiInsertAfterSibling(nullptr, t.child); return true; }},
        {"kaiInsertAfterSibling", "null sibling", true,
         [](T& t) { kaiInsertAfterSibling(t.node, nullptr); return kaiGetParent(t.node) == nullptr; }},
        {"kaiInsertAfterSibling", "destroyed node", true,
         [](T& t) { kaiInsertAfterSibling(t.destroyed, t.child); return kaiGetNumberOfSiblings(t.child) == 1; }},
        {"kaiInsertBeforeSibling", "destroyed sibling", true,
         [](T& t) { kaiInsertBeforeSibling(t.node, t.destroyed); return kaiGetParent(t.node) == nullptr; }},
        {"kaiInsertBeforeSibling", "stop node", true,
         [](T& t) { kaiInsertBeforeSibling(t.stop, t.child); return kaiGetNumberOfSiblings(t.child) == 1; }},
        {"kaiAddSibling", "null sibling", true, [](T& t) { kaiAddSibling(t.node, nullptr); return kaiGetParent(t.node) == nullptr; }},
        {"kaiAddSibling", "destroyed node", true,
         [](T& t) { kaiAddSibling(t.destroyed, t.child); return kaiGetNumberOfSiblings(t.child) == 1; }},
        {"kaiRemoveSibling", "null", false, [](T&) { kaiRemoveSibling(nullptr); return true; }},
        {"kaiRemoveSibling", "stop node", true,
         [](T& t) { kaiRemoveSibling(t.stop); return kaiGetNextSibling(t.stop) == t.child; }},
        {"kaiMoveInFrontOfSiblings", "null", false, [](T&) { kaiMoveInFrontOfSiblings(nullptr); return true; }},
        {"kaiMoveInFrontOfSiblings", "destroyed node", true, [](T& t) { kaiMoveInFrontOfSiblings(t.destroyed); return true; }},
        {"kaiMoveInFrontOfSiblings", "stop node", true,
         [](T& t) { kaiMoveInFrontOfSiblings(t.stop); return kaiGetNextSibling(t.stop) == t.child; }},
        {"kaiIsElementInSiblings", "null node", true, [](T& t) { return !kaiIsElementInSiblings(nullptr, t.child); }},
        {"kaiIsElementInSiblings", "null sibling", false, [](T& t) { return !kaiIsElementInSiblings(t.child, nullptr); }},
        {"kaiGetNumberOfSiblings", "null", false, [](T&) { return kaiGetNumberOfSiblings(nullptr) == 0; }},
        {"kaiToEachSibling", "null node", false, [](T&) { kaiToEachSibling(nullptr, noSibling, nullptr, nullptr); return true; }},
        {"kaiToEachSibling", "null callback", true, [](T& t) { kaiToEachSibling(t.child, nullptr, nullptr, nullptr); return true; }},
        {"kaiToEachSiblingBackward", "null callback", true,
         [](T& t) { kaiToEachSiblingBackward(t.child, nullptr, nullptr, nullptr); return true; }},
        {"kaiToEachSiblingObject", "null node", false,
         [](T&) { kaiToEachSiblingObject(nullptr, noObject, nullptr, nullptr); return true; }},
        {"kaiToEachSiblingObjectBackward", "null callback", true,
         [](T& t) { kaiToEachSiblingObjectBackward(t.child, nullptr, nullptr, nullptr); return true; }},
        {"kaiExecuteDepthFirst", "null node", false,
         [](T&) { kaiExecuteDepthFirst(nullptr, [](void*, void*) {}, nullptr); return true; }},
        {"kaiExecuteDepthFirst", "null callback", true, [](T& t) { kaiExecuteDepthFirst(t.parent, nullptr, nullptr); return true; }},

        // Listeners.
        {"kaiCreatePropertyListener", "null node", true,
         [](T& t) { return kaiCreatePropertyListener(nullptr, &t.size, 1, noProperty, nullptr) == nullptr; }},
        {"kaiCreatePropertyListener", "destroyed node", true,
         [](T& t) { return kaiCreatePropertyListener(t.destroyed, &t.size, 1, noProperty, nullptr) == nullptr; }},
        {"kaiCreatePropertyListener", "null callback", true,
         [](T& t) { return kaiCreatePropertyListener(t.node, &t.size, 1, nullptr, nullptr) == nullptr; }},
        {"kaiCreatePropertyListener", "count without array", true,
         [](T& t) { return kaiCreatePropertyListener(t.node, nullptr, 2, noProperty, nullptr) == nullptr; }},
        {"kaiCreatePropertyListener", "negative count", false,
         [](T& t) {
             // A negative count is accepted even with a null array and yields a listener, whereas
             // the row above, with a count of 2 and no array, is refused.
             KaListener* l = kaiCreatePropertyListener(t.node, nullptr, -3, noProperty, nullptr);
             // Removes the listener again so that `node` goes to the later rows without one. If
             // creation had failed, this call would get null, which kaiDestroyListener accepts
             // quietly.
             kaiDestroyListener(l);
             return l != nullptr;
         }},
        {"kaiCreateDestroyListener", "null node", true, [](T&) { return kaiCreateDestroyListener(nullptr, noDestroy, nullptr) == nullptr; }},
        {"kaiCreateDestroyListener", "destroyed node", true,
         [](T& t) { return kaiCreateDestroyListener(t.destroyed, noDestroy, nullptr) == nullptr; }},
        {"kaiCreateDestroyListener", "null callback", true,
         [](T& t) { return kaiCreateDestroyListener(t.node, nullptr, nullptr) == nullptr; }},
        {"kaiDestroyListener", "null", false, [](T&) { kaiDestroyListener(nullptr); return true; }},

        // Converters.
        {"kaiSetHandleToKaInterfaceConverter", "null", true, [](T&) { kaiSetHandleToKaInterfaceConverter(nullptr); return true; }},
        {"kaiSetKaInterfaceToHandleConverter", "null", true, [](T&) { kaiSetKaInterfaceToHandleConverter(nullptr); return true; }},
        {"kaiConvertKaInterfaceToHandle", "null", false, [](T&) { return kaiConvertKaInterfaceToHandle(nullptr) == -1.0; }},
    };
    // The checks below are EXPECTs, so a failing row is reported and the remaining rows still run.
    for (const Case& c : cases) {
        // Adds the row to each failure message, for instance "kaiSetParent with stop node";
        // without it, the failures would all point to the same few lines.
        SCOPED_TRACE(std::string(c.function) + " with " + c.argument);
        // The host's count keeps growing across rows, so it is read before each call and only the
        // difference is judged.
        const std::size_t warnings = host.warningCount(kPreconditionFailed);
        // Taken right before the call, so nodes made by the fixture or by earlier rows do not
        // matter.
        const int nodes = kaGetInterfaceCount();
        EXPECT_TRUE(c.call(*this)) << "not the documented result";
        // The match is exact in both directions: a row with `warns` set must add one warning, not
        // two, and a row without it must add none. A kaiGet refused through its status therefore
        // fails here if it also warns.
        EXPECT_EQ(host.warningCount(kPreconditionFailed), warnings + (c.warns ? 1 : 0));
        // Holds for rows that make something themselves, too: they have to clean up before
        // returning, as the "destroyed child" row does.
        EXPECT_EQ(kaGetInterfaceCount(), nodes) << "a node was made or freed";
        // A refused or empty access must not leave the fixture's node locked, which would carry
        // over into the next row.
        EXPECT_FALSE(node->isLocked());
    }
}

}  // namespace
}  // namespace kad::test
