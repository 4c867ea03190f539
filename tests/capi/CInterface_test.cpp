// The C functions over classes, properties, nodes, siblings and listeners,
// driven as a C host drives them.
#include <algorithm>
#include <string>
#include <vector>

#include "capi/CapiFixture.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/instances/KaInterface.hpp"
#include "support/NodeFixtures.hpp"

namespace kad::test {
namespace {

using Log = std::vector<std::string>;

// A property is itself a node whose object is its KaPropInfo, so the name takes two steps:
// kaiGetObject yields the descriptor as an untyped pointer, and the cast makes it usable by
// kapiGetName.
std::string nameOfProperty(KaInterface* propertyNode) {
    return kapiGetName(static_cast<KaPropInfo*>(kaiGetObject(propertyNode)));
}

TEST_F(CapiTest, ClassAndDescriptorsReadThroughTheirFunctions) {
    EXPECT_STREQ(kacGetName(cls.get()), "Thing");
    std::vector<std::string> names;
    // Starts at the first property itself, not at a stop node, and ends when the last sibling
    // answers null. The names must come in the order in which the fixture's builder added them.
    for (KaInterface* p = kacGetFirstPropertyInterface(cls.get()); p; p = kaiGetNextSibling(p))
        names.push_back(nameOfProperty(p));
    EXPECT_EQ(names, (std::vector<std::string>{"Size", "Other", "Secret"}));
    EXPECT_EQ(kapiGetDataType(size), &type);
    EXPECT_TRUE(kapiGetExternalGetAccess(size));
    EXPECT_FALSE(kapiGetExternalGetAccess(secret));
    EXPECT_TRUE(kapiGetExternalSetAccess(secret));
    EXPECT_EQ(kaiGetDatabaseClass(node), cls.get());
}

TEST_F(CapiTest, FactoryValueIsTheDescriptorsOwnNotACopy) {
    // The descriptor takes over the value made here: the test never destroys it, yet the fixture's
    // destructor demands that no counted value is left.
    static_cast<TestPropInfo*>(size)->setFactoryValue(type.make(7));
    // Taken after the factory value exists, so that value is already in the count and a copy made
    // by kapiGetFactoryValue would show up as live + 1.
    const int live = type.live();
    void* factory = kapiGetFactoryValue(size);
    EXPECT_EQ(CountingType::valueOf(factory), 7);
    EXPECT_EQ(factory, kapiGetFactoryValue(size));
    EXPECT_EQ(type.live(), live) << "no copy is made for the caller";
}

TEST_F(CapiTest, SetThenGetHandsTheCallerAValueItReleases) {
    setCounted(node, size, 5);
    const int live = type.live();
    void* value = kaiGet(node, size, false, nullptr);
    EXPECT_EQ(CountingType::valueOf(value), 5);
    EXPECT_EQ(type.live(), live + 1) << "the caller owns a value of its own";

    // While the value is out, the node refuses writes.
    Status status;
    // The refused write leaves no value behind, because setCounted destroys the one it made
    // whatever kaiSet answers. That is why the count at the release below can be compared with the
    // one taken before the read.
    setCounted(node, size, 6, status);
    EXPECT_EQ(lastErrorId(status), "TARSEL:class:InterfaceLocked");

    // Ends the lock and destroys the caller's value in one call. The last argument repeats the
    // client kind given to kaiGet, as the other get and release pairs do.
    kaiRelease(node, size, value, false);
    EXPECT_EQ(type.live(), live);
    setCounted(node, size, 6);
    EXPECT_EQ(readCounted(node, size), 6);
}

// The boolean argument of kaiGet picks the client: false is external, true internal. The fixture
// switched PublicGet off and PrivateGet on for "Secret", so the same read fails one way and
// succeeds the other.
TEST_F(CapiTest, InternalOnlyPropertyIsDeniedToTheExternalClient) {
    Status status;
    EXPECT_EQ(kaiGet(node, secret, false, status), nullptr);
    EXPECT_TRUE(kaErrorStatusIsError(status));
    EXPECT_EQ(lastErrorId(status), "TARSEL:class:GetDenied");
    EXPECT_NE(kaErrorStatusGetLastMessage(status), nullptr);

    // A fresh status, so that the error left by the denied read cannot be mistaken for one of the
    // internal read.
    Status internal;
    void* value = kaiGet(node, secret, true, internal);
    EXPECT_NE(value, nullptr);
    EXPECT_FALSE(kaErrorStatusIsError(internal));
    kaiRelease(node, secret, value, true);
}

TEST_F(CapiTest, PropertyByNameTakesPrefixesAndIgnoresCase) {
    EXPECT_EQ(kaiGetPropertyByName(node, "Size"), size);
    // Tests both rules at once: "sec" is shorter than "Secret" and differs in case. It is also
    // long enough to be unique, since "Size" shares only the first letter.
    EXPECT_EQ(kaiGetPropertyByName(node, "sec"), secret);
    EXPECT_EQ(kaiGetPropertyByName(node, "Missing"), nullptr);
}

TEST_F(CapiTest, SendFunctionsAnnounceWithoutWriting) {
    Log log;
    RecordingListener listener(&log);
    // One listener is registered for all four events and writes to one log, so the log shows the
    // order of the announcements as well as their presence.
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent(),
          KaPropInfo::propertyPreGetEvent(), KaPropInfo::propertyPostGetEvent()})
        node->addListener(&listener, size, info);
    void* value = type.make(9);
    kaiSendPropertyPreSetEvent(node, size, value, false);
    kaiSendPropertyPostSetEvent(node, size, value, true);
    kaiSendPropertyPreGetEvent(node, size, false);
    kaiSendPropertyPostGetEvent(node, size, true);
    // The send functions only borrow the value. The test made it and must destroy it, or the
    // fixture's final count would not be zero.
    type.destroy(value);
    EXPECT_EQ(log, (Log{"PropertyPreSet", "PropertyPostSet", "PropertyPreGet", "PropertyPostGet"}));
    EXPECT_EQ(readCounted(node, size), 0) << "announcing stores nothing";
}

TEST_F(CapiTest, DestroyDestroysAndGivesUpTheCallersReference) {
    // Counted before the new node is made, so the fixture's own nodes are included and only a
    // leftover from this test can change the result.
    const int baseline = kaGetInterfaceCount();
    KaInterface* thing = newThing();
    kaiDestroy(thing);
    EXPECT_EQ(kaGetInterfaceCount(), baseline) << "the creator's reference went with it";

    // With a reference of its own the caller still reads the node as destroyed.
    thing = newThing();
    // The node now has two references, the creator's and this one. kaiDestroy uses up the
    // creator's, so the node's memory lasts until kept is released, and only then does the count
    // return to the baseline.
    KaInterface* kept = kaiGetReference(thing);
    kaiDestroy(thing);
    EXPECT_TRUE(kaiIsDestroyed(kept));
    EXPECT_EQ(kaiGetObject(kept), nullptr);
    EXPECT_EQ(kaiGetDatabaseClass(kept), nullptr);
    kaiReleaseReference(kept);
    EXPECT_EQ(kaGetInterfaceCount(), baseline);
}

TEST_F(CapiTest, DestroyGivesUpTheReferenceWhenAListenerThrows) {
    const int baseline = kaGetInterfaceCount();
    KaInterface* thing = newThing();
    RecordingListener thrower(nullptr);
    // Exceptions here are thrown as pointers to heap objects, so whoever catches one owns it and
    // has to delete it, as the handler below does.
    thrower.onEvent = [](KaEvent*) -> bool { throw new InvalidHandleObjectException; };
    thing->addListener(&thrower, thing, KaInterface::objectBeingDestroyedEvent());
    try {
        kaiDestroy(thing);
        ADD_FAILURE() << "the listener's exception does not reach the caller";
    } catch (Exception* e) {
        delete e;
    }
    EXPECT_EQ(kaGetInterfaceCount(), baseline) << "destroyed and released all the same";
}

TEST_F(CapiTest, FirstActivationBelowAParentAnnouncesTheInsertion) {
    OwnedNode parent("parent");
    auto* child = new KaInterface(const_cast<char*>("child"), nullptr, nullptr, kSubTypeLibrary);
    // Puts the node in the constructed state by hand, so that the test can observe its first
    // activation separately from its creation.
    child->setState(KaInterface::kConstructed);
    Log log;
    RecordingListener listener(&log);
    parent->addListener(&listener, parent, KaInterface::objectChildAddedEvent());
    child->addListener(&listener, child, KaInterface::objectParentChangedEvent());
    kaiSetParent(child, parent);
    // Drops whatever linking the child announced. What is logged from here on comes from the
    // activation alone.
    log.clear();

    // Linking must not have activated the child; otherwise kaiActivate would find it active
    // already and the expected announcements would not come.
    ASSERT_EQ(child->getState(), KaInterface::kConstructed);
    kaiActivate(child);
    EXPECT_EQ(log, (Log{"ObjectChildAdded", "ObjectParentChanged"}));
    EXPECT_EQ(child->getState(), KaInterface::kActive);
    log.clear();
    kaiActivate(child);
    EXPECT_TRUE(log.empty()) << "an active node is announced once";
    kaiReleaseReference(child);
}

TEST_F(CapiTest, SetParentMakesTheNodeTheFirstChild) {
    OwnedNode parent("p"), a("a"), b("b");
    kaiSetParent(a, parent);
    kaiSetParent(b, parent);
    // kaiGetChildren returns a stop node that heads the list, not the first child. Its next
    // sibling is the first child and its previous sibling the last, here b and a, and it is left
    // out of the sibling count.
    KaInterface* stop = kaiGetChildren(parent);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(kaiGetNextSibling(stop), b.get());
    EXPECT_EQ(kaiGetPreviousSibling(stop), a.get());
    EXPECT_EQ(kaiGetParent(a), parent.get());
    EXPECT_EQ(kaiGetNumberOfSiblings(stop), 2);

    kaiSetParent(b, nullptr);
    EXPECT_EQ(kaiGetParent(b), nullptr);
    EXPECT_EQ(kaiGetNumberOfSiblings(kaiGetChildren(parent)), 1);
}

/// Parent "p" with children a, b, c in that order.
class SiblingsTest : public CapiTest {
public:
    SiblingsTest() {
        // Linked in reverse because kaiSetParent puts a node first: the list grows as c, then bc,
        // then abc. Node d stays without a parent for the tests that need a detached one.
        for (OwnedNode* n : {&c, &b, &a}) kaiSetParent(*n, parent);
    }
    // Joins the children's names from first to last, stepping over the stop node before the loop.
    // The walk relies on the last child having a null next sibling.
    std::string order() {
        std::string s;
        for (KaInterface* n = kaiGetNextSibling(kaiGetChildren(parent)); n;
             n = kaiGetNextSibling(n))
            s += nameOf(n);
        return s;
    }
    // Members are destroyed in reverse order of declaration, so the children go before the parent,
    // and all of them before the base fixture's node and class.
    OwnedNode parent{"p"}, a{"a"}, b{"b"}, c{"c"}, d{"d"};
};

TEST_F(SiblingsTest, CountsAndMembershipSeeTheWholeList) {
    // The count does not depend on where it starts: a middle child and the stop node both give 3.
    // A detached node counts itself, and null counts as 0.
    EXPECT_EQ(kaiGetNumberOfSiblings(b), 3);
    EXPECT_EQ(kaiGetNumberOfSiblings(kaiGetChildren(parent)), 3);
    EXPECT_EQ(kaiGetNumberOfSiblings(d), 1);
    EXPECT_EQ(kaiGetNumberOfSiblings(nullptr), 0);
    EXPECT_TRUE(kaiIsElementInSiblings(a, c));
    EXPECT_TRUE(kaiIsElementInSiblings(c, a));
    EXPECT_TRUE(kaiIsElementInSiblings(b, b));
    EXPECT_FALSE(kaiIsElementInSiblings(d, b));
    EXPECT_FALSE(kaiIsElementInSiblings(a, nullptr));
}

TEST_F(SiblingsTest, InsertionsPlaceTheNodeWhereAsked) {
    struct Case {
        const char* name;
        void (*move)(SiblingsTest& t);
        const char* expected;
    } cases[] = {
        {"after", [](SiblingsTest& t) { kaiInsertAfterSibling(t.d, t.a); }, "adbc"},
        {"before", [](SiblingsTest& t) { kaiInsertBeforeSibling(t.d, t.c); }, "abdc"},
        {"add in front of the list", [](SiblingsTest& t) { kaiAddSibling(t.d, t.c); }, "dabc"},
        {"move in front", [](SiblingsTest& t) { kaiMoveInFrontOfSiblings(t.c); }, "cab"},
        {"first stays first", [](SiblingsTest& t) { kaiMoveInFrontOfSiblings(t.a); }, "abc"},
        {"remove and put back",
         [](SiblingsTest& t) {
             // Leaves the list as a, c while b still names its parent. Inserting b after c then
             // gives "acb".
             kaiRemoveSibling(t.b);
             EXPECT_EQ(kaiGetParent(t.b), t.parent.get()) << "the parent link stays";
             kaiInsertAfterSibling(t.b, t.c);
         },
         "acb"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SiblingsTest* t = this;
        k.move(*t);
        EXPECT_EQ(order(), k.expected);
        // Back to a, b, c (d detached) for the next case.
        kaiSetParent(d, nullptr);
        // Relies on kaiSetParent moving a node to the front even when its parent does not change.
        // After "cab", for example, c leaves cab, b gives bca and a gives abc.
        for (OwnedNode* n : {&c, &b, &a}) kaiSetParent(*n, parent);
    }
}

TEST_F(SiblingsTest, InsertingNextToANodeWithoutParentRaises) {
    OwnedNode lonely("lonely");
    try {
        kaiInsertAfterSibling(d, lonely);
        ADD_FAILURE() << "no exception";
    } catch (Exception* e) {
        // Takes ownership first, because a failing ASSERT_NE below returns from the test at once
        // and would skip a plain delete.
        std::unique_ptr<Exception> owned(e);
        auto* id = dynamic_cast<ErrorIdException*>(e);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->getId(), "TARSEL:class:ConnectRequireParent");
    }
}

void appendName(KaInterface* n, void* log, void*) { *static_cast<std::string*>(log) += nameOf(n); }

// Valid only for nodes whose object is a C string, as with the fixture's OwnedNode members. An
// instance of Thing in the walked list would break the cast.
void appendObject(void* object, void* log, void*) {
    *static_cast<std::string*>(log) += static_cast<const char*>(object);
}

TEST_F(SiblingsTest, SiblingWalksVisitInBothDirections) {
    std::string log;
    kaiToEachSibling(kaiGetChildren(parent), appendName, &log, nullptr);
    EXPECT_EQ(log, "-abc") << "a stop node is visited first";
    log.clear();
    // Walks start at the node they are given and run to the end of the list in their direction.
    // Going backward from c ends at a, without a visit to the stop node; starting at b gives "bc"
    // or "ba".
    kaiToEachSiblingBackward(c, appendName, &log, nullptr);
    EXPECT_EQ(log, "cba");
    log.clear();
    kaiToEachSiblingObject(b, appendObject, &log, nullptr);
    EXPECT_EQ(log, "bc");
    log.clear();
    kaiToEachSiblingObjectBackward(b, appendObject, &log, nullptr);
    EXPECT_EQ(log, "ba");
}

TEST_F(SiblingsTest, SiblingWalkSurvivesACallbackThatDestroysItsNode) {
    // Each visited node is destroyed; the walk holds it, so it is never freed under the walk.
    KaInterface* extra = kacCreateObject(cls.get(), false);
    // Puts extra in front of a, so the walk that begins there would go on to a, b and c if its
    // node were not destroyed.
    kaiSetParent(extra, parent);
    kaiReleaseReference(extra);  // the tree keeps it
    std::string log;
    kaiToEachSibling(
        extra,
        [](KaInterface* n, void* log, void*) {
            *static_cast<std::string*>(log) += "x";
            // kaiDestroy uses up a reference, and the callback was handed none of its own. It
            // takes one first, so that the references held by the tree and the walk are not spent
            // here.
            kaiDestroy(kaiGetReference(n));
        },
        &log, nullptr);
    EXPECT_EQ(log, "x") << "a destroyed node has no next sibling: the walk ends";
    EXPECT_EQ(order(), "abc");
}

TEST_F(SiblingsTest, DepthFirstVisitsSubtreesThenFollowingSiblings) {
    OwnedNode a1("a1"), a2("a2"), b1("b1");
    kaiSetParent(a2, a);
    // a1 is linked after a2 and so comes before it. The tree is a with a1 and a2, b with b1, then
    // c, and each node is visited before its children.
    kaiSetParent(a1, a);
    kaiSetParent(b1, b);
    std::string log;
    kaiExecuteDepthFirst(
        a,
        [](void* object, void* log) {
            *static_cast<std::string*>(log) += static_cast<const char*>(object);
        },
        &log);
    EXPECT_EQ(log, "aa1a2bb1c");
}

TEST_F(CapiTest, AttachmentsTakeOnlyKeysHandedOutToCallers) {
    int key = kaiGetNextUniqueAttachmentKey();
    int data = 0;
    kaiSetAttachment(node, key, &data);
    EXPECT_EQ(kaiGetAttachment(node, key), &data);
    kaiSetAttachment(node, key, nullptr);
    EXPECT_EQ(kaiGetAttachment(node, key), nullptr);

    // The library's own keys and keys never handed out are refused.
    const int linkKey = KaInterface::getLinkKey();
    for (int bad : {0, -1, key + 1000, linkKey}) {
        SCOPED_TRACE(bad);
        // Read anew for every key, since warnings add up over the whole test. The refused set and
        // the refused get report one warning each, hence the + 2.
        const std::size_t warnings = host.warningCount(kPreconditionFailed);
        kaiSetAttachment(node, bad, &data);
        EXPECT_EQ(kaiGetAttachment(node, bad), nullptr);
        EXPECT_EQ(host.warningCount(kPreconditionFailed), warnings + 2);
    }
    EXPECT_EQ(node->getLink(), nullptr) << "the link slot is untouched";
}

// ---- Listeners -------------------------------------------------------------------------------

struct Heard {
    std::vector<std::pair<KaInterface*, KaPropInfo*>> calls;
};

void recordProperty(KaInterface* object, KaPropInfo* prop, void* data) {
    static_cast<Heard*>(data)->calls.push_back({object, prop});
}

TEST_F(CapiTest, PropertyListenerHearsEachWriteOfItsProperties) {
    Heard heard;
    KaPropInfo* props[] = {size, other};
    // Registers for two properties of one node. The write to secret and the write to the other
    // instance's size must both go unheard, which leaves two recorded calls out of four writes.
    KaListener* listener = kaiCreatePropertyListener(node, props, 2, recordProperty, &heard);
    setCounted(node, size, 1);
    setCounted(node, other, 2);
    setCounted(node, secret, 3);
    KaInterface* otherThing = newThing();
    setCounted(otherThing, size, 4);
    kaiDestroy(otherThing);
    using Call = std::pair<KaInterface*, KaPropInfo*>;
    EXPECT_EQ(heard.calls, (std::vector<Call>{{node, size}, {node, other}}));

    kaiDestroyListener(listener);
    setCounted(node, size, 5);
    EXPECT_EQ(heard.calls.size(), 2u);

    // Fewer than one property: made, but registered nowhere.
    listener = kaiCreatePropertyListener(node, nullptr, 0, recordProperty, &heard);
    ASSERT_NE(listener, nullptr);
    setCounted(node, size, 6);
    EXPECT_EQ(heard.calls.size(), 2u);
    kaiDestroyListener(listener);
}

struct DestroyCount {
    KaInterface* source = nullptr;
    int calls = 0;
};

void countDestruction(KaInterface* source, void* data) {
    auto* d = static_cast<DestroyCount*>(data);
    d->source = source;
    ++d->calls;
}

TEST_F(CapiTest, DestroyListenerIsCalledOnceUnlessDestroyedBefore) {
    DestroyCount count;
    KaInterface* thing = newThing();
    KaListener* listener = kaiCreateDestroyListener(thing, countDestruction, &count);
    kaiDestroy(thing);
    EXPECT_EQ(count.calls, 1);
    // Compares addresses only. The creator's reference went with kaiDestroy, so thing must not be
    // dereferenced any more.
    EXPECT_EQ(count.source, thing);
    kaiDestroyListener(listener);  // outlives its node

    DestroyCount none;
    thing = newThing();
    kaiDestroyListener(kaiCreateDestroyListener(thing, countDestruction, &none));
    kaiDestroy(thing);
    EXPECT_EQ(none.calls, 0);
}

/// A listener that, when first called, removes itself and registers a successor.
struct Relay {
    KaListener* self = nullptr;
    KaListener* successor = nullptr;
    KaPropInfo* prop = nullptr;
    Heard heard;
};

// Runs inside the dispatch of the very listener it destroys. Its state is in the test's Relay
// object, not in the listener, so r stays valid after kaiDestroyListener. Clearing self lets the
// test see that the callback ran.
void relay(KaInterface* object, KaPropInfo* prop, void* data) {
    auto* r = static_cast<Relay*>(data);
    kaiDestroyListener(r->self);
    r->self = nullptr;
    KaPropInfo* props[] = {r->prop};
    r->successor = kaiCreatePropertyListener(object, props, 1, recordProperty, &r->heard);
    (void)prop;
}

TEST_F(CapiTest, ListenerRemovesItselfAndRegistersAnotherInItsCallback) {
    Relay r;
    r.prop = size;
    KaPropInfo* props[] = {size};
    // self has to be set before the first write, because the callback reads it to know which
    // listener to destroy.
    r.self = kaiCreatePropertyListener(node, props, 1, relay, &r);
    setCounted(node, size, 1);
    EXPECT_EQ(r.self, nullptr);
    ASSERT_NE(r.successor, nullptr);
    setCounted(node, size, 2);
    // The first write calls relay, which registers the successor too late to hear that same write.
    // The second reaches recordProperty once, so one call is recorded.
    EXPECT_EQ(r.heard.calls.size(), 1u) << "the successor hears the next write, the relay none";
    kaiDestroyListener(r.successor);
}

TEST_F(CapiTest, ListenerDestroysItsSourceDuringTheWrite) {
    const int baseline = kaGetInterfaceCount();
    KaInterface* thing = newThing();
    DestroyCount destroyed;
    KaListener* onDestroy = kaiCreateDestroyListener(thing, countDestruction, &destroyed);
    KaPropInfo* props[] = {size};
    // The callback takes over the creator's reference and destroys the node.
    KaListener* destroyer = kaiCreatePropertyListener(
        thing, props, 1, [](KaInterface* object, KaPropInfo*, void*) { kaiDestroy(object); },
        nullptr);
    Status status;
    // The node is destroyed while kaiSet is still working on it; the write must nevertheless
    // finish without an error. The test does not destroy thing itself, since the callback has
    // already spent the creator's reference.
    setCounted(thing, size, 3, status);
    EXPECT_FALSE(kaErrorStatusIsError(status));
    EXPECT_EQ(destroyed.calls, 1);
    kaiDestroyListener(destroyer);
    kaiDestroyListener(onDestroy);
    EXPECT_EQ(kaGetInterfaceCount(), baseline);
}

// ---- Handle converters --------------------------------------------------------------------

// The converter lists live as long as the process: the converters consult what the test set.
KaInterface* gHandleTarget = nullptr;
int gToHandleCalls = 0;

KaInterface* handleToNode(double handle) { return handle == 42.0 ? gHandleTarget : nullptr; }
// Counts its calls so that a converter registered twice can be told from one registered once: the
// returned handle would be the same in both cases.
double nodeToHandle(KaInterface* node) {
    ++gToHandleCalls;
    return node == gHandleTarget ? 42.0 : -1.0;
}

TEST_F(CapiTest, HandleConvertersAnswerInOrderAndAreAddedOnce) {
    gHandleTarget = node;
    kaiSetHandleToKaInterfaceConverter(handleToNode);
    kaiSetKaInterfaceToHandleConverter(nodeToHandle);
    kaiSetKaInterfaceToHandleConverter(nodeToHandle);
    gToHandleCalls = 0;
    EXPECT_EQ(kaiConvertKaInterfaceToHandle(node), 42.0);
    EXPECT_EQ(gToHandleCalls, 1) << "added twice, asked once";
    EXPECT_EQ(kaiConvertHandleToKaInterface(42.0), node);
    EXPECT_EQ(kaiConvertHandleToKaInterface(7.0), nullptr);
    KaInterface* stranger = newThing();
    // The converter is asked about a node it does not know and answers -1.0, the same value that a
    // null node yields below.
    EXPECT_EQ(kaiConvertKaInterfaceToHandle(stranger), -1.0);
    kaiDestroy(stranger);
    EXPECT_EQ(kaiConvertKaInterfaceToHandle(nullptr), -1.0);
    // The converters stay registered after this test, while the fixture is about to release node.
    // Without the reset they would go on handing out its stale address.
    gHandleTarget = nullptr;
}

}  // namespace
}  // namespace kad::test
