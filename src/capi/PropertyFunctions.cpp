// PropertyFunctions.cpp - the C functions that read, write and announce properties.
#include "capi/CApiSupport.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/kad.h"

using kad::kadCheck;
using kad::capi::checkLiveInstance;
using kad::capi::clientFor;

namespace {

/// Records a missing node; false when there is one. The node itself refuses
/// the rest (a destroyed node, a null or foreign descriptor, a stop node).
bool refuseAccess(KaInterface* node, KaErrorStatus* status) {
    if (node) [[likely]]
        return false;
    if (status) kad::recordError(status, new kad::InvalidHandleObjectException);
    return true;
}

/// Whether `prop` is a property of `node`: of its class or an ancestor, or
/// one of the node's own instance properties.
bool describes(KaInterface* node, KaPropInfo* prop) {
    if (kad::KaClass* declaring = prop->getClass()) {
        for (kad::KaClass* c = node->getDatabaseClass(); c; c = c->getSuperClass())
            if (c == declaring) return true;
        return false;
    }
    KaInterface* own = node->getInstanceProperty(prop->getName());
    return own && own->getObject() == prop;
}

/// Delivers a property event that the caller's own store announces.
void announce(KaInterface* node, KaPropInfo* prop, kad::KaEventInfo* info, bool isSet, void* value,
              bool internal) {
    // Listeners may release the node: it stays valid until the event is done.
    kad::ExternalRefHold hold(node);
    kad::KaDatabaseClient* client = clientFor(internal);
    if (isSet) {
        kad::KaPropertySetEvent event(prop, node, info, value);
        node->notifyPropEvent(client, prop, info, &event);
    } else {
        kad::KaPropertyEvent event(prop, node, info);
        node->notifyPropEvent(client, prop, info, &event);
    }
}

bool checkAnnounce(KaInterface* node, KaPropInfo* prop, const char* function) {
    return checkLiveInstance(node, function) &&
           kadCheck(prop != nullptr, function, "prop != NULL") &&
           kadCheck(describes(node, prop), function, "prop is a property of node");
}

}  // namespace

extern "C" {

KAD_C_API void* kaiGet(KaInterface* node, KaPropInfo* prop, bool internal, KaErrorStatus* status) {
    if (refuseAccess(node, status)) return nullptr;
    return node->getE(clientFor(internal), prop, status);
}

KAD_C_API void kaiSet(KaInterface* node, KaPropInfo* prop, void* value, bool internal,
                      KaErrorStatus* status) {
    if (refuseAccess(node, status)) return;
    node->setE(clientFor(internal), prop, value, status);
}

KAD_C_API void kaiRelease(KaInterface* node, KaPropInfo* prop, void* value, bool internal) {
    if (!kadCheck(node != nullptr, "kaiRelease", "node != NULL")) return;
    if (!value) return;                               // nothing was handed out, nothing is locked
    node->release(clientFor(internal), prop, value);  // refuses null and foreign descriptors
}

KAD_C_API KaPropInfo* kaiGetPropertyByName(KaInterface* node, const char* name) {
    if (!kadCheck(node != nullptr, "kaiGetPropertyByName", "node != NULL") ||
        !kadCheck(name != nullptr, "kaiGetPropertyByName", "name != NULL"))
        return nullptr;
    KaInterface* found = node->getProperty(name, false);
    return found ? static_cast<KaPropInfo*>(found->getObject()) : nullptr;
}

KAD_C_API void kaiSendPropertyPreSetEvent(KaInterface* node, KaPropInfo* prop, void* value,
                                          bool internal) {
    if (!checkAnnounce(node, prop, "kaiSendPropertyPreSetEvent")) return;
    announce(node, prop, kad::KaPropInfo::propertyPreSetEvent(), true, value, internal);
}

KAD_C_API void kaiSendPropertyPostSetEvent(KaInterface* node, KaPropInfo* prop, void* value,
                                           bool internal) {
    if (!checkAnnounce(node, prop, "kaiSendPropertyPostSetEvent")) return;
    announce(node, prop, kad::KaPropInfo::propertyPostSetEvent(), true, value, internal);
}

KAD_C_API void kaiSendPropertyPreGetEvent(KaInterface* node, KaPropInfo* prop, bool internal) {
    if (!checkAnnounce(node, prop, "kaiSendPropertyPreGetEvent")) return;
    announce(node, prop, kad::KaPropInfo::propertyPreGetEvent(), false, nullptr, internal);
}

KAD_C_API void kaiSendPropertyPostGetEvent(KaInterface* node, KaPropInfo* prop, bool internal) {
    if (!checkAnnounce(node, prop, "kaiSendPropertyPostGetEvent")) return;
    announce(node, prop, kad::KaPropInfo::propertyPostGetEvent(), false, nullptr, internal);
}

}  // extern "C"
