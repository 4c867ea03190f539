// TestMetaClasses.cpp - the stand-in meta-classes of classes and descriptors.
#include "support/TestMetaClasses.hpp"

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad::test {

namespace {

/// A meta-class whose instances are the nodes of one kind of object; it
/// deletes the object when such a node is destroyed.
class StandInMetaClass final : public KaClass {
public:
    StandInMetaClass(const char* className, MetaClassKind kind) : kind_(kind) {
        setName(className, false);
    }

    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* node) override {
        void* object = node->getObject();
        if (!object) return;
        switch (kind_) {
            case MetaClassKind::kClass:
                delete static_cast<KaClass*>(object);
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
        }
    }

private:
    MetaClassKind kind_;
};

ScopedTestMetaClasses* gInstalled = nullptr;

}  // namespace

ScopedTestMetaClasses::ScopedTestMetaClasses()
    : saved_(metaClassLookup()), savedScope_(gInstalled) {
    classes_[0].reset(new StandInMetaClass("class", MetaClassKind::kClass));
    classes_[1].reset(new StandInMetaClass("prop", MetaClassKind::kProperty));
    classes_[2].reset(new StandInMetaClass("event", MetaClassKind::kEvent));
    classes_[3].reset(new StandInMetaClass("method", MetaClassKind::kMethod));
    gInstalled = this;
    setMetaClassLookup([](MetaClassKind kind) { return gInstalled->metaClass(kind); });
}

ScopedTestMetaClasses::~ScopedTestMetaClasses() {
    setMetaClassLookup(saved_);
    gInstalled = savedScope_;
    // The class meta-class goes last: the others' nodes may be its instances.
    for (int i = 3; i >= 0; --i) classes_[i].reset();
}

KaClass* ScopedTestMetaClasses::metaClass(MetaClassKind kind) const {
    return classes_[static_cast<int>(kind)].get();
}

}  // namespace kad::test
