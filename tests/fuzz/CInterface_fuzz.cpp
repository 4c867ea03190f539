// CInterface_fuzz.cpp - random sequences of C-interface calls, misuse included.
//
// A pool of instances made with kacCreateObject is worked on through the kai*,
// kac* and kap* functions with handles the input picks: live nodes, destroyed
// nodes (still held, so they read as destroyed), stop nodes, a class's
// property node, NULL; properties of the class, of another class, NULL;
// attachment keys handed out, reserved, never handed out. C listeners the
// input installs destroy, move and detach nodes while they are told of a
// write or a destruction. After every call the documented results must
// hold: a refused call changes nothing, a failed read or write shows in its
// status, a destroyed node shows no parent and no class. At the end every
// value read is handed back, every listener destroyed and every reference
// given up: the node count is back where it started.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/types/KaTypeRepository.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"

using kad::KaInterface;
using kad::KaPropInfo;
using kad::fuzz::check;
using kad::fuzz::FuzzInput;

namespace {

constexpr int kPool = 6;
constexpr int kMaxListeners = 8;
constexpr int kMaxHeld = 8;

kad::KaDataType* int32Type() { return kad::KaTypeRepository::getType("int32", false); }

/// The classes the calls work on: "Widget" with "A" and "B", and "Gadget"
/// whose "C" no widget has.
struct Classes {
    std::unique_ptr<kad::test::TestClass> widget = kad::test::TestClassBuilder("Widget")
                                                       .property("A", int32Type())
                                                       .property("B", int32Type())
                                                       .build();
    std::unique_ptr<kad::test::TestClass> gadget =
        kad::test::TestClassBuilder("Gadget").property("C", int32Type()).build();
    KaPropInfo* prop(kad::KaClass* cls, const char* name) {
        return static_cast<KaPropInfo*>(cls->getProperty(name, true)->getObject());
    }
    KaPropInfo* a = prop(widget.get(), "A");
    KaPropInfo* b = prop(widget.get(), "B");
    KaPropInfo* c = prop(gadget.get(), "C");
    int key = kaiGetNextUniqueAttachmentKey();
};

Classes* gClasses = nullptr;

/// One run: the pool, the values read and not yet handed back, the listeners.
struct Run {
    KaInterface* nodes[kPool] = {};  // each held by the run from start to end
    struct Held {
        KaInterface* node;
        KaPropInfo* prop;
        void* value;
        bool internal;
    };
    std::vector<Held> held;
    std::vector<kad::KaListener*> listeners;
    int callbacksLeft = 0;  // listener actions allowed in the current call
    int actions = 0;        // listener actions that ran in the current call
};

Run* gRun = nullptr;

/// What a C listener does when it is called; its data names the action and two pool slots.
struct ListenerAction {
    enum Kind { Watch, Destroy, MoveBelow, Detach, kKinds } kind;
    int x, y;
};

void act(const ListenerAction& action) {
    if (!gRun || gRun->callbacksLeft <= 0) return;
    --gRun->callbacksLeft;
    KaInterface* x = gRun->nodes[action.x];
    KaInterface* y = gRun->nodes[action.y];
    ++gRun->actions;
    switch (action.kind) {
        case ListenerAction::Watch:
            break;
        case ListenerAction::Destroy:
            kaiDestroy(kaiGetReference(x));
            break;
        case ListenerAction::MoveBelow:
            // A move below a descendant is refused by raising; a C listener
            // must not raise, so it only moves where the move is allowed.
            for (KaInterface* up = y; up; up = kaiGetParent(up))
                if (up == x) return;
            kaiSetParent(x, y);
            break;
        case ListenerAction::Detach:
            kaiSetParent(x, nullptr);
            break;
        default:
            break;
    }
}

void onWrite(KaInterface*, KaPropInfo*, void* data) { act(*static_cast<ListenerAction*>(data)); }
void onDestroy(KaInterface*, void* data) { act(*static_cast<ListenerAction*>(data)); }

ListenerAction gActions[kMaxListeners];

/// Pool slot i (live or destroyed), a stop node, NULL or, where the call
/// only reads, a class's property node, as the input says.
KaInterface* pickNode(FuzzInput& in, bool reading = false) {
    const unsigned choice = in.below(reading ? kPool + 3 : kPool + 2);
    if (choice < kPool) return gRun->nodes[choice];
    if (choice == kPool) return nullptr;
    if (choice == kPool + 1) {
        KaInterface* stop = kaiGetChildren(gRun->nodes[in.below(kPool)]);
        return stop ? stop : gRun->nodes[0];
    }
    return kacGetFirstPropertyInterface(gClasses->widget.get());
}

KaPropInfo* pickProp(FuzzInput& in) {
    switch (in.below(5)) {
        case 0:
            return gClasses->a;
        case 1:
            return gClasses->b;
        case 2:
            return gClasses->c;  // a property widgets do not have
        case 3:
            return nullptr;
        default:
            return gClasses->a;
    }
}

int pickKey(FuzzInput& in) {
    switch (in.below(5)) {
        case 0:
            return gClasses->key;
        case 1:
            return 0;
        case 2:
            return -1;
        case 3:
            return kaiGetNextUniqueAttachmentKey() + 1000;  // never handed out
        default:
            return gClasses->key;
    }
}

bool isInstance(KaInterface* node) {
    for (KaInterface* n : gRun->nodes)
        if (n == node) return true;
    return false;
}

bool isHeld(KaInterface* node) {
    for (const Run::Held& h : gRun->held)
        if (h.node == node) return true;
    return false;
}

void releaseHeld(std::size_t i) {
    Run::Held h = gRun->held[i];
    gRun->held.erase(gRun->held.begin() + static_cast<std::ptrdiff_t>(i));
    kaiRelease(h.node, h.prop, h.value, h.internal);
}

void countSiblings(KaInterface* node, void* a, void*) {
    check(node != nullptr, "a sibling walk visited NULL");
    ++*static_cast<int*>(a);
}
void countObjects(void*, void* a, void*) { ++*static_cast<int*>(a); }
void countDepthFirst(void*, void* a) { ++*static_cast<int*>(a); }

/// The structural facts every node of the pool must show after every call.
void checkPool() {
    for (KaInterface* n : gRun->nodes) {
        if (kaiIsDestroyed(n)) {
            check(kaiGetParent(n) == nullptr, "a destroyed node shows a parent");
            check(kaiGetDatabaseClass(n) == nullptr, "a destroyed node shows a class");
            continue;
        }
        check(kaiGetDatabaseClass(n) == gClasses->widget.get(), "a live instance lost its class");
        KaInterface* parent = kaiGetParent(n);
        if (parent) {
            check(!kaiIsDestroyed(parent), "a live node has a destroyed parent");
            check(kaiIsElementInSiblings(n, kaiGetNextSibling(kaiGetChildren(parent))) ||
                      kaiGetNextSibling(kaiGetChildren(parent)) == nullptr,
                  "a node is not among its parent's children");
        }
    }
}

void call(FuzzInput& in, unsigned op, KaInterface* node);

void step(FuzzInput& in) {
    gRun->callbacksLeft = 2;
    gRun->actions = 0;
    const unsigned op = in.below(22);
    // Descriptor nodes belong to their class: only calls that read or are
    // refused for them get them.
    static constexpr bool kReads[22] = {true,  true, false, false, false, false, false, false,
                                        false, true, true,  false, false, false, true,  true,
                                        false, true, true,  true,  true,  true};
    KaInterface* node = pickNode(in, kReads[op]);
    try {
        call(in, op, node);
    } catch (kad::Exception* e) {
        delete e;  // raised by an operation a call forwards to, as documented
    }
    checkPool();
}

void call(FuzzInput& in, unsigned op, KaInterface* node) {
    switch (op) {
        case 0: {  // write, then read back what was written
            KaPropInfo* prop = pickProp(in);
            std::int32_t value = static_cast<std::int32_t>(in.byte());
            const bool internal = in.below(2) != 0;
            const bool valid = isInstance(node) && !kaiIsDestroyed(node) &&
                               (prop == gClasses->a || prop == gClasses->b);
            KaErrorStatus* status = kaErrorStatusCreate();
            kaiSet(node, prop, &value, internal, status);
            const bool failed = kaErrorStatusIsError(status);
            kaErrorStatusDestroy(status);
            if (!valid) check(failed, "a write to a bad handle or property was not refused");
            if (!failed && gRun->actions == 0 && !kaiIsDestroyed(node)) {
                void* back = kaiGet(node, prop, true, nullptr);
                check(back && *static_cast<std::int32_t*>(back) == value,
                      "a write did not read back");
                kaiRelease(node, prop, back, true);
            }
            break;
        }
        case 1: {  // read and keep the value, which locks the node
            KaPropInfo* prop = pickProp(in);
            const bool internal = in.below(2) != 0;
            KaErrorStatus* status = kaErrorStatusCreate();
            void* value = kaiGet(node, prop, internal, status);
            check(value || kaErrorStatusIsError(status), "a read gave nothing and showed no error");
            if (value) check(isInstance(node), "a read of a bad handle gave a value");
            kaErrorStatusDestroy(status);
            if (value && gRun->held.size() < kMaxHeld)
                gRun->held.push_back({node, prop, value, internal});
            else if (value)
                kaiRelease(node, prop, value, internal);
            break;
        }
        case 2:
            if (!gRun->held.empty())
                releaseHeld(in.below(static_cast<unsigned>(gRun->held.size())));
            break;
        case 3: {  // destroy: gives up the reference taken for it
            KaInterface* ref = kaiGetReference(node);
            const bool locked = isHeld(node);
            kaiDestroy(ref);
            if (isInstance(node) && !locked && gRun->actions == 0)
                check(kaiIsDestroyed(node), "an unlocked instance survived kaiDestroy");
            break;
        }
        case 4: {
            KaInterface* parent = pickNode(in);
            try {
                kaiSetParent(node, parent);
            } catch (kad::Exception* e) {
                delete e;  // a move below the node itself or a descendant
            }
            break;
        }
        case 5:
        case 6:
        case 7: {
            KaInterface* sibling = pickNode(in);
            try {
                if (op == 5)
                    kaiInsertAfterSibling(node, sibling);
                else if (op == 6)
                    kaiInsertBeforeSibling(node, sibling);
                else
                    kaiAddSibling(node, sibling);
            } catch (kad::Exception* e) {
                delete e;  // a sibling without parent, a move below oneself
            }
            break;
        }
        case 8:
            kaiMoveInFrontOfSiblings(node);
            break;
        case 9: {
            int count = 0;
            const int siblings = kaiGetNumberOfSiblings(node);
            kaiToEachSibling(node, countSiblings, &count, nullptr);
            if (node && !kaiIsDestroyed(node) && !kaiGetChildren(kaiGetParent(node)))
                check(count <= siblings, "a sibling walk visited more nodes than there are");
            kaiToEachSiblingBackward(node, countSiblings, &count, nullptr);
            kaiToEachSiblingObject(node, countObjects, &count, nullptr);
            kaiToEachSiblingObjectBackward(node, countObjects, &count, nullptr);
            kaiToEachSibling(node, nullptr, nullptr, nullptr);
            break;
        }
        case 10: {
            int count = 0;
            kaiExecuteDepthFirst(node, in.below(4) ? countDepthFirst : nullptr, &count);
            break;
        }
        case 11: {
            const int key = pickKey(in);
            void* value = in.below(3) ? &gActions[in.below(kMaxListeners)] : nullptr;
            kaiSetAttachment(node, key, value);
            void* back = kaiGetAttachment(node, key);
            if (isInstance(node) && !kaiIsDestroyed(node) && key == gClasses->key)
                check(back == value, "an attachment did not read back");
            if (key != gClasses->key) check(back == nullptr, "a bad key found a value");
            break;
        }
        case 12:
            if (gRun->listeners.size() < kMaxListeners) {
                const int n = static_cast<int>(in.below(4)) - 1;
                KaPropInfo* props[3] = {pickProp(in), pickProp(in), pickProp(in)};
                ListenerAction* data = &gActions[gRun->listeners.size()];
                *data = {static_cast<ListenerAction::Kind>(in.below(ListenerAction::kKinds)),
                         static_cast<int>(in.below(kPool)), static_cast<int>(in.below(kPool))};
                KaListener* l =
                    in.below(2)
                        ? kaiCreatePropertyListener(node, in.below(4) ? props : nullptr, n,
                                                    in.below(8) ? onWrite : nullptr, data)
                        : kaiCreateDestroyListener(node, in.below(8) ? onDestroy : nullptr, data);
                if (l) gRun->listeners.push_back(l);
            }
            break;
        case 13:
            if (!gRun->listeners.empty()) {
                const std::size_t i = in.below(static_cast<unsigned>(gRun->listeners.size()));
                kaiDestroyListener(gRun->listeners[i]);
                gRun->listeners.erase(gRun->listeners.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case 14: {
            KaPropInfo* prop = pickProp(in);
            std::int32_t value = 1;
            switch (in.below(4)) {
                case 0:
                    kaiSendPropertyPreSetEvent(node, prop, &value, in.below(2));
                    break;
                case 1:
                    kaiSendPropertyPostSetEvent(node, prop, &value, in.below(2));
                    break;
                case 2:
                    kaiSendPropertyPreGetEvent(node, prop, in.below(2));
                    break;
                default:
                    kaiSendPropertyPostGetEvent(node, prop, in.below(2));
                    break;
            }
            break;
        }
        case 15: {
            const std::string name = in.name("ABab?", 3);
            try {
                KaPropInfo* found =
                    kaiGetPropertyByName(node, in.below(5) ? name.c_str() : nullptr);
                if (found && isInstance(node))
                    check(found == gClasses->a || found == gClasses->b, "a name found a stranger");
            } catch (kad::Exception* e) {
                delete e;  // an ambiguous prefix
            }
            break;
        }
        case 16:
            kaiActivate(node);
            break;
        case 17: {  // the class and descriptor readers, with NULL
            KaPropInfo* prop = pickProp(in);
            kacGetName(in.below(2) ? gClasses->widget.get() : nullptr);
            kapiGetName(prop);
            kapiGetDataType(prop);
            kapiGetFactoryValue(prop);
            kapiGetExternalSetAccess(prop);
            kapiGetExternalGetAccess(prop);
            kapiGetSerializeAccess(prop);
            kacGetFirstPropertyInterface(nullptr);
            kaiGetObject(node);
            kaiGetDatabaseClass(node);
            break;
        }
        case 18:
            kaiGetPreviousSibling(node);
            kaiGetNextSibling(node);
            kaiIsElementInSiblings(in.below(4) ? node : nullptr, pickNode(in));
            break;
        case 19:
            kaiReleaseReference(kaiGetReference(node));
            break;
        case 20:
            kaiRelease(node, pickProp(in), nullptr, in.below(2));
            break;
        default:
            kaiIsDestroyed(node);
            kaiGetParent(node);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Classes classes;
    gClasses = &classes;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int before = kaGetInterfaceCount();
    {
        kad::test::RecordingHost host;
        Run run;
        gRun = &run;
        for (KaInterface*& n : run.nodes) n = kacCreateObject(gClasses->widget.get(), true);
        FuzzInput in(data, size);
        for (int steps = 0; steps < 200 && !in.empty(); ++steps) step(in);
        // The listeners stop acting; every value goes back, every listener
        // and every reference goes.
        run.callbacksLeft = 0;
        while (!run.held.empty()) releaseHeld(run.held.size() - 1);
        for (KaListener* l : run.listeners) kaiDestroyListener(l);
        for (KaInterface* n : run.nodes) kaiDestroy(n);
        gRun = nullptr;
    }
    check(kaGetInterfaceCount() == before, "the run left nodes behind");
    return 0;
}
