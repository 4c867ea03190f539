// PropInfoKaClass.cpp - "schema.prop" and "AccessFlags": descriptor nodes, their properties, property construction.
#include "kad/meta/PropInfoKaClass.hpp"

#include <strings.h>
#include <iterator>

#include "classmodel/ClassModelUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/FunctionTypes.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaDescriptors.hpp"

namespace kad {

namespace {

using meta::ComputedMetaPropInfo;
using meta::MetaMethodInfo;
using meta::MetaPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Publishes property descriptors as nodes of the class "prop" and makes an "AccessFlags" class for
// each owner the class model asks about. A node's object is its KaPropInfo, so the small property
// classes here fetch it with descriptorOf and pass reads and writes on to it. Reading
// "AccessFlags" yields a separate view node, which borrows the same descriptor and holds a
// reference to the descriptor's node; its AccessFlagPI fields check that node before they touch
// the descriptor. Construction adds either a runtime property to a class or an instance property
// to another node. Ownership follows one pattern throughout: a NodeRef holds the creation
// reference until a container has taken it.
PropInfoKaClass* gClassOfProp = nullptr;
KaPropInfo* gAccessFlagsProp = nullptr;  // "AccessFlags" of "prop": the owner of every flag

// The cast is unchecked, so the node must be a descriptor node or an access-flags view, whose
// object is the descriptor as well. Null comes back for a null node and for a node whose object
// has been cleared.
KaPropInfo* descriptorOf(KaInterface* node) {
    return node ? static_cast<KaPropInfo*>(node->getObject()) : nullptr;
}

// An access-flags view keeps a reference to its descriptor's node under this
// key, so that a view the host keeps finds out when the descriptor has gone.
int viewKey() {
    // The static is initialised once, on the first call, so setting, reading and clearing the
    // attachment all use the same key.
    static const int key = KaInterface::nextUniqueAttachmentKey();
    return key;
}

/// The descriptor behind an access-flags view (or a descriptor node), or
/// null once the descriptor's node is destroyed.
KaPropInfo* liveDescriptorOf(KaInterface* node) {
    // The attachment must be looked at before the object: a view only borrows its descriptor, and
    // after destroyObject has deleted that descriptor the view's object pointer would dangle. A
    // plain descriptor node has nothing under this key and goes straight to descriptorOf.
    if (!node) return nullptr;
    if (auto* described = static_cast<KaInterface*>(node->getAttachment(viewKey())))
        if (described->isDestroyed()) return nullptr;
    return descriptorOf(node);
}

/// Refuses a change to a descriptor whose class is read-only.
void checkWritable(KaInterface* node, KaPropInfo* prop) {
    // The descriptor must not be null. The node serves only to name the class in the exception.
    if (prop->isReadOnly()) throw new ReadOnlyClassException(meta::classNameOfNode(node));
}

using meta::classError;

// ---- Properties of "prop" ----------------------------------------------------------------

class PropInfoNamePI final : public MetaPropInfo {
public:
    PropInfoNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        // The descriptor's own string is passed out, not a copy; the cast is there because the
        // interface returns void*.
        return prop ? const_cast<char*>(prop->getName()) : nullptr;
    }
};

class PropInfoDescriptionPI final : public MetaPropInfo {
public:
    PropInfoDescriptionPI() : MetaPropInfo("Description", StringType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        return prop ? const_cast<char*>(prop->getDescription()) : nullptr;
    }
    // The read-only check comes before the change, so a refused write leaves the old description
    // in place. A node without a descriptor is ignored silently.
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaPropInfo* prop = descriptorOf(node)) {
            checkWritable(node, prop);
            prop->setDescription(static_cast<const char*>(value));
        }
    }
};

class PropInfoDataTypePI final : public MetaPropInfo {
public:
    PropInfoDataTypePI() : MetaPropInfo("DataType", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        // The type is asked for without a node, and what is reported is its name, not the type
        // itself. A descriptor without a type reads as null.
        KaDataType* type = prop ? prop->getDataType(nullptr) : nullptr;
        return type ? const_cast<char*>(type->getName()) : nullptr;
    }
};

/// The factory value, typed by the described descriptor.
class PropInfoFactoryValuePI final : public MetaPropInfo {
public:
    PropInfoFactoryValuePI()
        : MetaPropInfo("FactoryValue", nullptr, {Flag::kInit, Flag::kAbortSet}) {}
    // The type depends on the node, which is why the constructor passes null as the fixed type.
    // When the node describes FactoryValue itself, prop is this very object, and asking it for its
    // type with the same node would call this method again without end; that case is therefore
    // answered before the general one.
    KaDataType* getDataType(KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return nullptr;
        // This descriptor's own node describes a value of any host type.
        if (prop == this) return KaTypeRepository::getType("TARSEL array", true);
        return prop->getDataType(node);
    }
    // The result has one of two owners. A stored factory default is returned as the descriptor's
    // own pointer, while a descriptor without one gives a zero value made by its type.
    // releaseValue has to tell the two apart.
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return nullptr;
        if (void* factory = prop->getFactoryDefault()) return factory;
        KaDataType* type = getDataType(node);
        return type ? type->getZeroValue() : nullptr;
    }
    void releaseValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaPropInfo* prop = descriptorOf(node);
        // Pointer identity decides: a value equal to the stored default belongs to the descriptor
        // and must survive, and destroying it here would leave the descriptor with a dead pointer.
        // Anything else came from getZeroValue.
        if (!prop || !value || value == prop->getFactoryDefault()) return;
        if (KaDataType* type = getDataType(node)) type->destroy(value);  // a fresh zero value
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return;
        if (!prop->isReadOnly()) {
            // Runtime and instance properties each store a factory default of their own, without a
            // common setter used here, so the kind has to be found first.
            if (KaRuntimePropInfo* runtime = prop->asRuntimeProperty()) {
                runtime->setFactoryDefault(value);
                return;
            }
            if (auto* own = dynamic_cast<KaInstancePropInfo*>(prop)) {
                own->setFactoryDefault(value);
                return;
            }
        }
        // Two cases end here: a read-only descriptor, and a writable one that is neither a runtime
        // nor an instance property.
        throw new ReadOnlyClassException(meta::classNameOfNode(node));
    }
};

/// The node through which the descriptor's access flags are read and written.
class PropInfoAccessFlagsPI final : public MetaPropInfo {
public:
    PropInfoAccessFlagsPI()
        : MetaPropInfo("AccessFlags", KaInterfaceStructType::getType(),
                       {Flag::kPublicSet, Flag::kInit}) {}
    // Each read makes a new view node whose object is the descriptor itself, so writes through the
    // view act on the real flags. flagsClassFor returns null when there is no descriptor, so
    // descriptorOf cannot be null once the class is known.
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* flags = flagsClassFor(node);
        if (!flags) return nullptr;
        NodeRef view =
            NodeRef::adopt(new KaInterface(descriptorOf(node), flags, nullptr, kSubTypeLibrary));
        view->setNoCycleDetectionFlag(true);
        // The attachment is set before the extra reference is taken. If setting it throws, the
        // half-made view is dropped without an attachment, and destroyObject then releases
        // nothing; taking the reference first would leak it.
        view->setAttachment(viewKey(), node);
        node->getReference();  // released with the view (AccessFlagsKaClass::destroyObject)
        // The creation reference passes to the caller, and releaseValue below gives it back.
        return view.release();
    }
    void releaseValue(KaDatabaseClient*, KaInterface*, void* value) override {
        KaInterface::releaseReference(static_cast<KaInterface*>(value));
    }
    KaClass* getSubPropertyClass(KaInterface* node) override {
        // Without a node, the fields are those every access-flags class has.
        return node ? flagsClassFor(node) : gClassOfProp->getAccessFlagsClass();
    }
    bool canContainKaInterfaces(KaInterface*) override { return false; }

private:
    /// The access-flags class of the descriptor's class, or of the node's.
    static KaClass* flagsClassFor(KaInterface* node) {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return nullptr;
        // A descriptor that names no class falls back on the class of its node. Null from either
        // step means there is no flags class, and getValue then reports null.
        KaClass* cls = prop->getClass();
        if (!cls) cls = node->getDatabaseClass();
        return cls ? cls->getAccessFlagsClass() : nullptr;
    }
};

class PropInfoVisiblePI final : public ComputedMetaPropInfo {
public:
    PropInfoVisiblePI()
        : ComputedMetaPropInfo("Visible", OnOffBooleanType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        // The flag is wrapped in a newly made value of this property's type, so the result is not
        // storage of the descriptor.
        return prop ? meta::newFlagValue(dataType, prop->isVisible()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return;
        // Visibility can be read from any descriptor but set only on a KaPropInfoTemplate. Other
        // kinds are refused with the same exception as a read-only one.
        auto* templ = dynamic_cast<KaPropInfoTemplate*>(prop);
        if (!templ || prop->isReadOnly())
            throw new ReadOnlyClassException(meta::classNameOfNode(node));
        templ->setVisible(meta::flagOf(value));
    }
};

class PropInfoGetFunctionPI final : public MetaPropInfo {
public:
    PropInfoGetFunctionPI()
        : MetaPropInfo("GetFunction", GetFunctionType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        return prop ? prop->getGetFunction() : nullptr;
    }
    // The pointer is handed on as it came, null included, and the descriptor decides what to do
    // with it. A node without a descriptor is ignored.
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaPropInfo* prop = descriptorOf(node))
            prop->setGetFunction(static_cast<KaGetFunction*>(value));
    }
};

class PropInfoSetFunctionPI final : public MetaPropInfo {
public:
    PropInfoSetFunctionPI()
        : MetaPropInfo("SetFunction", SetFunctionType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        return prop ? prop->getSetFunction() : nullptr;
    }
    // Works like the setter of GetFunction: a null value still reaches the descriptor, while a
    // node without one is ignored.
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaPropInfo* prop = descriptorOf(node))
            prop->setSetFunction(static_cast<KaSetFunction*>(value));
    }
};

// Only a KaInstancePropInfo has this setting. Other descriptors read as off and ignore writes
// without an error, so callers may treat all descriptors alike.
class PropInfoCaseSensitivePI final : public ComputedMetaPropInfo {
public:
    PropInfoCaseSensitivePI()
        : ComputedMetaPropInfo("CaseSensitive", OnOffBooleanType::getType(), {Flag::kInit}) {
        setVisible(false);
    }
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = descriptorOf(node);
        if (!prop) return nullptr;
        auto* own = dynamic_cast<KaInstancePropInfo*>(prop);
        return meta::newFlagValue(dataType, own && own->isCaseSensitive());
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        // dynamic_cast of a null pointer gives null, so this one test covers both a missing
        // descriptor and a descriptor of another kind.
        if (auto* own = dynamic_cast<KaInstancePropInfo*>(descriptorOf(node)))
            own->setCaseSensitive(meta::flagOf(value));
    }
};

// ---- Methods of "prop" ---------------------------------------------------------------------

class PropInfoSaveobjMI final : public MetaMethodInfo {
public:
    PropInfoSaveobjMI() : MetaMethodInfo("saveobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        // Cleared first, so that an early return or an exception leaves a defined null in the
        // output.
        if (outputs) outputs[0] = nullptr;
        KaPropInfo* prop = descriptorOf(meta::nodeArg(inputs, nIn, 0));
        // A descriptor that belongs to no class has no class name to be saved under; the method
        // then returns with the output still null.
        KaClass* cls = prop ? prop->getClass() : nullptr;
        if (!cls) return;
        // The list starts as class name and property name, and each enclosing property goes in at
        // index 1, which puts the outermost first. For a field c inside b inside a, of class K, it
        // grows from [K, c] to [K, b, c] and then to [K, a, b, c].
        auto* saved = new StringVector;
        try {
            saved->addElement(cls->getFullName());
            saved->addElement(prop->getName());
            // A field is saved with the names of the properties it lies in.
            for (KaPropInfo* super = prop->getSuperProperty(); super;
                 super = super->getSuperProperty())
                saved->insertElementAt(super->getName(), 1);
        } catch (...) {
            // The vector is still owned here until deliver takes it, so a failure while adding
            // names must free it.
            delete saved;
            throw;
        }
        meta::deliver(nOut, outputs, saved);
    }
};

class PropInfoLoadobjMI final : public MetaMethodInfo {
public:
    PropInfoLoadobjMI() : MetaMethodInfo("loadobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        if (outputs) outputs[0] = nullptr;
        auto* saved = nIn > 0 && inputs ? static_cast<StringVector*>(inputs[0]) : nullptr;
        // Stays null when the input, the class or the property is missing, so the single throw
        // below reports all of these.
        KaInterface* found = nullptr;
        if (saved && saved->count == 2) {
            KaInterface* classNode = KaApplication::getClassFromFullName(saved->elementAt(0));
            auto* cls = classNode ? static_cast<KaClass*>(classNode->getObject()) : nullptr;
            if (cls) found = cls->getProperty(saved->elementAt(1), false);
        }
        if (!found) throw classError("UnknownProperty");
        // The output gets a reference of its own, since the node found goes on belonging to the
        // class.
        meta::deliver(nOut, outputs, found->getReference());
    }
};

// ---- Properties of "AccessFlags" -----------------------------------------------------------

class AccessFlagPI final : public ComputedMetaPropInfo {
public:
    // One class serves all the flags. The flag supplies the property's name and the member pointer
    // supplies the test that reads it, so the two must belong together: reads go through the
    // query, whereas writes go by name.
    AccessFlagPI(Flag flag, bool (KaPropInfo::*query)())
        : ComputedMetaPropInfo(KaPropInfoTemplate::standardFlagName(flag),
                               KaTypeRepository::getType("OnOffBoolean", false), {}),
          query_(query) {}
    // The node may be a view or a descriptor node. When a view outlives its descriptor the flag
    // reads as null instead of touching freed memory.
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaPropInfo* prop = liveDescriptorOf(node);
        return prop ? meta::newFlagValue(dataType, (prop->*query_)()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaPropInfo* prop = liveDescriptorOf(node);
        if (!prop) return;
        if (prop->isReadOnly()) throw new ReadOnlyClassException("AccessFlags");
        // The property's name doubles as the key for setAccess, so it has to stay the standard
        // flag name given in the constructor. A null value changes nothing.
        if (value) prop->setAccess(getName(), meta::flagOf(value));
    }
    /// A flag is a field of the descriptor's "AccessFlags", so a descriptor
    /// node accepts it as one of its own properties.
    KaPropInfo* getSuperProperty() override { return gAccessFlagsProp; }

private:
    bool (KaPropInfo::*query_)();
};

// The class model calls this through the upcall set in the PropInfoKaClass constructor. The
// reference returned is an additional one, for the caller.
KaInterface* createAccessFlagsClass(KaClass* owner) {
    auto* cls = new AccessFlagsKaClass(owner);
    return cls->getInterface()->getReference();
}

}  // namespace

// ---- PropInfoKaClass ---------------------------------------------------------------------------

PropInfoKaClass* PropInfoKaClass::getInstance() {
    // A nested call during construction already finds the pointer set, so it gets the unfinished
    // class instead of starting a second one.
    if (!gClassOfProp) new PropInfoKaClass;  // the constructor stores itself
    return gClassOfProp;
}

// The order matters: the global is set, the class is registered, the flags factory is installed,
// and only then are the descriptors made and added.
PropInfoKaClass::PropInfoKaClass() {
    // Stored first: the nodes of the descriptors made below take this class.
    gClassOfProp = this;
    meta::addSchemaClass(this, "prop");
    classModelUpcalls().createAccessFlagsClass = createAccessFlagsClass;

    auto* accessFlags = new PropInfoAccessFlagsPI;
    // Kept separately because AccessFlagPI::getSuperProperty must return this one descriptor as
    // the parent of the flags, whichever class they were made for.
    gAccessFlagsProp = accessFlags;
    KaPropInfo* properties[] = {
        new PropInfoNamePI,
        new PropInfoDescriptionPI,
        new PropInfoDataTypePI,
        new PropInfoFactoryValuePI,
        accessFlags,
        new PropInfoVisiblePI,
        new PropInfoGetFunctionPI,
        new PropInfoSetFunctionPI,
        new PropInfoCaseSensitivePI,
    };
    addProperties(properties, static_cast<int>(std::size(properties)));

    meta::addSaveLoadMethods(this, new PropInfoSaveobjMI, StringVectorType::getType(),
                             new PropInfoLoadobjMI, StringVectorType::getType());

    // The three arguments are the parent node, the property name and the name of the data type, in
    // the order in which createClassSpecificObject reads them.
    auto* signature = new KaMethodSignature;
    signature->addArgument(KaInterfaceType::getType(), nullptr);
    signature->addArgument(StringType::getType(), nullptr);
    signature->addArgument(StringType::getType(), nullptr);
    addConstructorSignature(signature);
}

// A property cannot be made without a parent, a name and a type, so the form without arguments is
// refused.
KaInterface* PropInfoKaClass::createClassSpecificObject(KaInterface*) {
    throw classError("PropConstructorArgs");
}

// Checks the arguments, then takes one of two routes by the kind of parent: a class node gets a
// runtime property on its class, and any other node gets an instance property of its own. Both
// routes return a new reference for the caller, separate from the one the container keeps.
KaInterface* PropInfoKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    if (nargs < 3 || !args) throw classError("PropConstructorArgs");
    auto* parent = static_cast<KaInterface*>(args[0]);
    if (!parent) throw classError("PropInvalidParentClass");
    // Must precede the questions about the parent's class and object below, which need a live
    // node.
    if (parent->isDestroyed()) throw new InvalidHandleObjectException;
    KaDataType* type = KaTypeRepository::getType(static_cast<const char*>(args[2]), true);
    if (!type) throw classError("PropInvalidDataType");
    auto* name = static_cast<const char*>(args[1]);
    // A null name and an empty one are refused alike, before either route makes a descriptor.
    if (!name || !*name) throw classError("EmptyPropName");

    if (meta::isKindOf(parent->getDatabaseClass(), SchemaUtil::getClassOfSchemaClass()) &&
        parent->getObject()) {
        auto* cls = static_cast<KaClass*>(parent->getObject());
        if (cls->isReadOnly()) throw new ReadOnlyClassException(cls->getName());
        KaInterface* existing = nullptr;
        // The lookup may match a prefix, so a hit alone proves no clash; the full names are
        // compared below without regard to case. With "Color" present, "Col" may find it and is
        // still allowed, while "color" is refused as in use.
        try {
            existing = cls->getProperty(name, true);
        } catch (Exception* e) {
            // Exceptions are thrown as pointers here, so the handler that swallows one must also
            // free it.
            delete e;  // an ambiguous prefix is no clash
        }
        auto* existingProp = descriptorOf(existing);
        if (existingProp && strcasecmp(existingProp->getName(), name) == 0)
            throw classError("PropNameInUse");
        // Read before the property is added, so it is the next free index: a class with three
        // runtime properties, numbered 0 to 2, gives the new one 3.
        const int index = cls->getNumberOfRuntimeProperties();
        KaRuntimePropInfo* prop = cls->getSuperClass() ? new KaRuntimeSubClassPropInfo(name, index)
                                                       : new KaRuntimePropInfo(name, index);
        // Until the class takes it, the creation reference is ours: dropping
        // it deletes the descriptor.
        NodeRef created = NodeRef::adopt(prop->getInterface());
        // The type is set before the class sees the property, so the class never holds one without
        // a type.
        prop->setDataType(type);
        try {
            cls->addProperty(prop);
        } catch (...) {
            // The container took the creation reference if the node got in.
            if (prop->getClass()) (void)created.release();
            throw;
        }
        (void)created.release();  // the class's container holds it now
        // The container's reference keeps the descriptor alive after the release above, so prop
        // can still be used here.
        return prop->getInterface()->getReference();
    }

    // The parent is not a usable class node, so the property belongs to this one instance. The
    // creation reference is guarded in the same way until the parent has taken it.
    auto* prop = new KaInstancePropInfo(name);
    NodeRef created = NodeRef::adopt(prop->getInterface());
    prop->setDataType(type);
    parent->addInstanceProperty(prop);
    (void)created.release();  // the instance's property container holds it now
    return prop->getInterface()->getReference();
}

// Descriptors of a read-only class must stay. A node that no longer has a descriptor has nothing
// to protect and may go.
bool PropInfoKaClass::isOkToDestroy(KaDatabaseClient*, KaInterface* node) {
    KaPropInfo* prop = descriptorOf(node);
    return !prop || !prop->isReadOnly();
}

// The node owns its descriptor, unlike an access-flags view. Deleting null does nothing, so an
// empty node passes through. Views still held elsewhere notice through isDestroyed.
void PropInfoKaClass::destroyObject(KaInterface* node) { delete descriptorOf(node); }

// ---- AccessFlagsKaClass ------------------------------------------------------------------------

AccessFlagsKaClass::AccessFlagsKaClass(KaClass* owner) : owner_(owner) {
    setName("AccessFlags", false);
    setReadOnly(false);  // global and host-global are off from the start
    setHandle(false);
    // Each row ties a flag to the query that reads it. With the first row, reading calls
    // isExternalSetAccess and writing calls setAccess with the standard name of kPublicSet; a
    // mismatched row would read one access and write another.
    static constexpr struct {
        Flag flag;
        bool (KaPropInfo::*query)();
    } kFlags[] = {
        {Flag::kPublicSet, &KaPropInfo::isExternalSetAccess},
        {Flag::kPublicGet, &KaPropInfo::isExternalGetAccess},
        {Flag::kPrivateSet, &KaPropInfo::isInternalSetAccess},
        {Flag::kPrivateGet, &KaPropInfo::isInternalGetAccess},
        {Flag::kInit, &KaPropInfo::isInitAccess},
        {Flag::kDefault, &KaPropInfo::isDefaultAccess},
        {Flag::kReset, &KaPropInfo::isResetAccess},
        {Flag::kSerialize, &KaPropInfo::isSerializeAccess},
        {Flag::kCopy, &KaPropInfo::isCopyAccess},
        {Flag::kListener, &KaPropInfo::isListenerAccess},
        {Flag::kAbortSet, &KaPropInfo::isAbortSetAccess},
    };
    // One flag at a time, each deleted with its creation reference until the
    // class holds it: running out of memory half-way leaves none behind.
    for (const auto& f : kFlags) {
        auto* prop = new AccessFlagPI(f.flag, f.query);
        NodeRef created = NodeRef::adopt(prop->getInterface());
        try {
            addProperty(prop);
        } catch (...) {
            // A set class means the container already owns the creation reference, and dropping it
            // here as well would release it twice. Otherwise created deletes the descriptor while
            // the exception travels on.
            if (prop->getClass()) (void)created.release();  // the container took it
            throw;
        }
        (void)created.release();
    }
}

void AccessFlagsKaClass::destroyObject(KaInterface* node) {
    // The view borrows its descriptor; it only lets go of the descriptor's node.
    auto* described = static_cast<KaInterface*>(node->getAttachment(viewKey()));
    // No attachment means that the view was never completed or has already been taken apart, so
    // there is no reference to give back.
    if (!described) return;
    // Both links are cut before the release, which may drop the last reference and destroy the
    // descriptor; the view must not point at it by then.
    node->setAttachment(viewKey(), nullptr);
    node->setObject(nullptr);
    KaInterface::releaseReference(described);
}

// Both forms refuse, because a view is meaningful only with a descriptor behind it; views come
// from PropInfoAccessFlagsPI::getValue.
KaInterface* AccessFlagsKaClass::createClassSpecificObject(KaInterface*) {
    throw classError("SubPropNoConstruct");
}

KaInterface* AccessFlagsKaClass::createClassSpecificObject(KaInterface*, void**, int) {
    throw classError("SubPropNoConstruct");
}

}  // namespace kad
