// PlainMetaClasses.cpp - plain meta-classes for the nodes of classes and descriptors.
//
// The node of a class, property, event or method descriptor owns its object:
// the node's class (its meta-class) deletes the object when the node is
// destroyed. Until the meta layer installs "schema.class", "schema.prop",
// "schema.event" and "schema.method", these plain ones do that job, so that a
// descriptor removed from its class (replaced, disconnected, destroyed) is
// freed. They have no properties and cannot be constructed. Packages have
// no plain meta-class: their nodes stay without class until the meta layer.
#include "classmodel/PlainMetaClasses.hpp"

#include <iterator>
#include <new>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/CoreLoad.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

class PlainMetaClass final : public KaClass {
public:
    PlainMetaClass(const char* className, MetaClassKind kind) : kind_(kind) {
        setName(className, false);
    }

    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    /// A class node refuses while instances or subclasses use its class.
    bool isOkToDestroy(KaDatabaseClient*, KaInterface* node) override {
        auto* described = static_cast<KaClass*>(node->getObject());
        return kind_ != MetaClassKind::kClass || !described || !described->isInUse();
    }
    void destroyObject(KaInterface* node) override {
        void* object = node->getObject();
        if (!object) return;
        switch (kind_) {
            case MetaClassKind::kClass:
                KaClass::dispose(static_cast<KaClass*>(object));
                break;
            case MetaClassKind::kProperty:
                delete static_cast<KaPropInfo*>(object);
                break;
            case MetaClassKind::kEvent:
                delete static_cast<KaEventInfo*>(object);
                break;
            case MetaClassKind::kMethod:
                delete static_cast<KaMethodInfo*>(object);
                break;
            case MetaClassKind::kPackage:
                break;  // never made: packages have no plain meta-class
        }
    }

private:
    MetaClassKind kind_;
};

KaClass* makeMetaClass(const char* className, MetaClassKind kind) {
    auto* cls = new (std::nothrow) PlainMetaClass(className, kind);
    OutOfMemoryException::check(cls == nullptr);
    return cls;
}

// Process-wide, never destroyed; made at load so that no caller is charged
// for their nodes.
KaClass* kMetaClasses[4] = {};

}  // namespace

KaClass* plainMetaClass(MetaClassKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kMetaClasses) ? kMetaClasses[index] : nullptr;
}

// Installed unless the meta layer has put its classes in already.
void loading::createPlainMetaClasses() {
    kMetaClasses[0] = makeMetaClass("class", MetaClassKind::kClass);
    kMetaClasses[1] = makeMetaClass("prop", MetaClassKind::kProperty);
    kMetaClasses[2] = makeMetaClass("event", MetaClassKind::kEvent);
    kMetaClasses[3] = makeMetaClass("method", MetaClassKind::kMethod);
    if (!metaClassLookup()) setMetaClassLookup(plainMetaClass);
}

}  // namespace kad
