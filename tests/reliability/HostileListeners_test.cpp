// HostileListeners_test.cpp - listeners at every level that destroy, unregister, re-enter and throw.
//
// One table: listener level (instance, class, database) x event (pre-set,
// post-set, destruction) x what the listener does. Each case builds a small
// tree (a root with the sender and another instance, both in a database),
// fires the event once, and checks that nothing crashed or leaked and that
// the tree is still a tree that can be used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "reliability/ReliabilitySupport.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// Builds a fresh tree for each combination of level, event and act, with three listeners
// registered alike, the first of which misbehaves. The test constructs a HostileCase, calls
// fire(), which sets off the event and swallows what escapes, and then checkConsistent(), which
// walks the children and writes to the survivors. react() runs inside the delivery and works
// through the same node references as the checks, so those references have to keep destroyed nodes
// readable until the case ends. The node count before and after a case shows whether its teardown
// released everything.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::CallbackListener;
using test::internalClient;

// The nameOf() overloads index their tables by these values, so an enumerator added or moved here
// needs the same change there.
enum class Level { Instance, Class, Database };
enum class Fired { PreSet, PostSet, Destruction };
// forEachCase() counts from zero up to ThrowForeign, so a new act has to stand before it to be run
// at all.
enum class Act {
    DestroySender,
    DestroyReceiver,
    DestroyAnother,
    RemoveSelf,
    RemoveNext,
    RemoveAll,
    AddListeners,
    ReenterToBound,
    ReenterPastBound,
    ThrowKad,
    ThrowForeign,
};

const char* nameOf(Level l) {
    static const char* const names[] = {"instance", "class", "database"};
    return names[static_cast<int>(l)];
}
const char* nameOf(Fired f) {
    static const char* const names[] = {"pre-set", "post-set", "destruction"};
    return names[static_cast<int>(f)];
}
const char* nameOf(Act a) {
    static const char* const names[] = {
        "destroy sender",      "destroy receiver", "destroy another", "remove self",
        "remove next",         "remove all",       "add listeners",   "re-enter to bound",
        "re-enter past bound", "throw KaD",        "throw foreign"};
    return names[static_cast<int>(a)];
}

constexpr std::int16_t kAllowance = 3;  // nested deliveries a re-entering listener is allowed

/// A fault the table finds that is being fixed elsewhere: the case is skipped
/// with this reason until then.
const char* knownFault(Level, Fired, Act) {
    // A text returned here makes the main test pass over the case unless runKnownFaults() allows
    // it, and makes CasesWaitingForAFix list it.
    return nullptr;  // none at the moment
}

/// One case: the class, the database and the tree, torn down in order.
class HostileCase {
public:
    HostileCase(Level level, Fired fired, Act act) : level_(level), fired_(fired), act_(act) {
        cls_ = test::TestClassBuilder("Hostile").property("X", test::int32Type()).build();
        // getProperty() gives a node and the property is the object behind it. The pointer is
        // borrowed from cls_ and is good only as long as the class.
        x_ = static_cast<KaPropInfo*>(cls_->getProperty("X", true)->getObject());
        db_ = new KaDatabase("hostile", nullptr);
        dbNode_ = NodeRef::adopt(db_->getInterface());  // the creation reference
        for (NodeRef* n : {&sender_, &another_}) {
            *n = NodeRef::adopt(cls_->createObject(internalClient(), nullptr));
            (*n)->setDatabase(db_);
            (*n)->addBelow(root_);
        }
        hostile_.setAllowance(
            act == Act::ReenterToBound || act == Act::ReenterPastBound ? kAllowance : 0);
        hostile_.onEvent = [this](KaEvent*) { react(); };
        // All three share one receiver, source and event, so RemoveNext and RemoveAll change the
        // very registrations that the running delivery is going through.
        for (CallbackListener* l : {&hostile_, &next_, &third_}) listenOn(l);
    }

    // Works from the instances up: survivors leave the database, the references go, the root
    // destroys what still hangs below it, and only then is the class freed, since the instances
    // are made from it. The listeners, the database reference and the root follow as members.
    ~HostileCase() {
        for (NodeRef* n : {&sender_, &another_})
            if (*n && !(*n)->isDestroyed()) (*n)->setDatabase(nullptr);
        sender_.reset();
        another_.reset();
        root_.get()->destroyTree();
        cls_.reset();
    }

    // KaD failures are thrown as pointers, which the catcher has to delete, while foreign ones
    // arrive by reference, so each form needs its own handler. The throwing acts may send theirs
    // out through here, and that does not fail the case.
    void fire() {
        try {
            if (fired_ == Fired::Destruction) {
                sender_->destroy(internalClient());
            } else {
                test::writeInt(sender_.get(), x_, 5);
            }
        } catch (Exception* e) {
            delete e;
        } catch (const std::exception&) {}
    }

    /// The tree below the root is a consistent ring of live children, and
    /// whatever still lives can be written and read.
    void checkConsistent() {
        KaInterface* root = root_.get();
        KaInterface* previous = nullptr;
        int children = 0;
        // Goes right and compares each left link with the node just passed, so a node unlinked on
        // one side only shows up. previous starts as null because the first child must have no
        // left neighbour.
        for (KaInterface* c = root->getFirstDown(); c; c = c->getRight()) {
            // The case puts only two instances below the root, so a count of 10 means the links
            // run in a circle. The assertion then leaves the method instead of looping on.
            ASSERT_LT(++children, 10) << "the children do not end";
            EXPECT_EQ(c->getUp(), root);
            EXPECT_EQ(c->getLeft(), previous);
            EXPECT_FALSE(c->isDestroyed()) << "a destroyed node is still in the tree";
            previous = c;
        }
        // Holds for an empty tree as well: previous is still null and the last child must be null
        // too.
        EXPECT_EQ(root->getLastDown(), previous);
        for (NodeRef* n : {&sender_, &another_}) {
            if ((*n)->isDestroyed()) {
                EXPECT_EQ((*n)->getUp(), nullptr) << "a destroyed node keeps its parent";
                continue;
            }
            EXPECT_EQ((*n)->getUp(), root);
            // It stays cleared for the destructor, where destroyTree() may destroy a survivor
            // after sender_ has been reset; react() would then go through an empty reference.
            hostile_.onEvent = nullptr;  // the check itself is not attacked
            try {
                test::writeInt(n->get(), x_, 9);
                EXPECT_EQ(test::readInt(n->get(), x_), 9);
            } catch (Exception* e) {
                std::unique_ptr<Exception> owned(e);
                ADD_FAILURE() << "a surviving instance cannot be used: " << e->getMessage();
            }
        }
    }

    /// Deliveries the hostile listener has had.
    int calls() const { return hostile_.calls; }

private:
    KaListenerManagerHost* receiver() {
        switch (level_) {
            case Level::Instance:
                return sender_.get();
            case Level::Class:
                return cls_.get();
            case Level::Database:
                return db_;
        }
        return nullptr;
    }
    // Set events come from the property at both instance and class level. Destruction comes from
    // the dying instance at instance level and from its class at class level.
    const KaEventSource* source() {
        if (level_ == Level::Database) return nullptr;  // a database hears every source
        if (fired_ != Fired::Destruction) return x_;
        switch (level_) {
            case Level::Instance:
                return sender_.get();
            case Level::Class:
                return cls_.get();
            case Level::Database:
                return nullptr;
        }
        return nullptr;
    }
    const KaEventInfo* info() {
        switch (fired_) {
            case Fired::PreSet:
                return KaPropInfo::propertyPreSetEvent();
            case Fired::PostSet:
                return KaPropInfo::propertyPostSetEvent();
            case Fired::Destruction:
                return level_ == Level::Instance ? KaInterface::objectBeingDestroyedEvent()
                                                 : KaClass::classInstanceBeingDestroyedEvent();
        }
        return nullptr;
    }
    void listenOn(CallbackListener* l) { receiver()->addListener(l, source(), info()); }
    // Removal has to name the same receiver, source and event as the registration. Both are worked
    // out from level_ and fired_, which do not change after construction.
    void stopListening(CallbackListener* l) { receiver()->removeListener(l, source(), info()); }

    // The node to destroy for DestroyReceiver, where receiver() gives the object that takes
    // registrations. At instance level both are the sender, so that act then does the same as
    // DestroySender.
    KaInterface* receiverNode() {
        switch (level_) {
            case Level::Instance:
                return sender_.get();
            case Level::Class:
                return cls_->getInterface();
            case Level::Database:
                return dbNode_.get();
        }
        return nullptr;
    }

    void react() {
        switch (act_) {
            case Act::DestroySender:
                // When the event is the sender's destruction, this asks for it a second time while
                // the first is still under way.
                sender_->destroy(internalClient());
                break;
            case Act::DestroyReceiver:
                receiverNode()->destroy(internalClient());
                break;
            case Act::DestroyAnother:
                another_->destroy(internalClient());
                break;
            case Act::RemoveSelf:
                stopListening(&hostile_);
                break;
            case Act::RemoveNext:
                stopListening(&next_);
                break;
            case Act::RemoveAll:
                for (CallbackListener* l : {&hostile_, &next_, &third_}) stopListening(l);
                break;
            case Act::AddListeners:
                // Both join the receiver while its listeners are being told of the event.
                for (CallbackListener* l : {&added_, &addedToo_}) listenOn(l);
                break;
            case Act::ReenterToBound:
            case Act::ReenterPastBound: {
                // The limit is 3 or 4, and the listener acts again while calls is no greater.
                // To-bound therefore stops by itself once calls is 4, whereas past-bound tries
                // once more at 4 and has to be held back by the allowance; for set events the test
                // expects 4 deliveries either way.
                const int limit = act_ == Act::ReenterToBound ? kAllowance : kAllowance + 1;
                if (hostile_.calls > limit) break;
                if (fired_ == Fired::Destruction)
                    sender_->destroy(internalClient());
                else
                    test::writeInt(sender_.get(), x_, 5 + hostile_.calls);
                break;
            }
            case Act::ThrowKad:
                throw new GenericException("hostile listener");
            case Act::ThrowForeign:
                throw std::runtime_error("hostile listener");
        }
    }

    Level level_;
    Fired fired_;
    Act act_;
    // Declared ahead of the class and the node references, so this and the root are made before
    // them and destroyed after them.
    test::ScopedTestMetaClasses meta_;
    test::TreeRoot root_;
    std::unique_ptr<test::TestClass> cls_;
    KaPropInfo* x_ = nullptr;
    KaDatabase* db_ = nullptr;
    NodeRef dbNode_;
    NodeRef sender_, another_;
    // Listeners outlive the nodes above (members are destroyed in reverse).
    CallbackListener hostile_, next_, third_, added_, addedToo_;
};

/// Calls `each` with every case of the table and its name (only those whose
/// name contains $KAD_HOSTILE_CASE when it is set, to chase one case).
template <typename Each>
void forEachCase(Each each) {
    const char* only = std::getenv("KAD_HOSTILE_CASE");
    for (Level level : {Level::Instance, Level::Class, Level::Database})
        for (Fired fired : {Fired::PreSet, Fired::PostSet, Fired::Destruction})
            for (int a = 0; a <= static_cast<int>(Act::ThrowForeign); ++a) {
                const Act act = static_cast<Act>(a);
                const std::string name =
                    std::string(nameOf(level)) + " / " + nameOf(fired) + " / " + nameOf(act);
                if (!only || name.find(only) != std::string::npos) each(level, fired, act, name);
            }
}

TEST(HostileListeners, NoCrashNoLeakAndAConsistentTreeWhateverAListenerDoes) {
    forEachCase([](Level level, Fired fired, Act act, const std::string& name) {
        if (knownFault(level, fired, act) && !test::runKnownFaults()) return;
        SCOPED_TRACE(name);
        const int nodes = kaGetInterfaceCount();
        {
            // The block ends before the second count, so the destructor has already run when the
            // nodes are compared.
            HostileCase c(level, fired, act);
            c.fire();
            EXPECT_GE(c.calls(), 1) << "the listener never heard the event: the case tests nothing";
            if ((act == Act::ReenterToBound || act == Act::ReenterPastBound) &&
                fired != Fired::Destruction) {
                // Destruction is left out because destroying a sender that is already going need
                // not raise the event again.
                EXPECT_EQ(c.calls(), kAllowance + 1) << "the allowance decides the nesting";
            }
            c.checkConsistent();
        }
        EXPECT_EQ(kaGetInterfaceCount(), nodes) << "the case left nodes behind";
    });
}

TEST(HostileListeners, CasesWaitingForAFix) {
    std::string waiting;
    forEachCase([&](Level level, Fired fired, Act act, const std::string& name) {
        if (const char* fault = knownFault(level, fired, act))
            waiting += "\n  " + name + ": " + fault;
    });
    if (!waiting.empty()) GTEST_SKIP() << "not run until their fault is fixed:" << waiting;
}

}  // namespace
}  // namespace kad
