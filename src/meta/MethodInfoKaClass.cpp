// MethodInfoKaClass.cpp - "schema.method" and "schema.signature": method nodes, signature nodes, method lookup.
#include "kad/meta/MethodInfoKaClass.hpp"

#include <strings.h>
#include <iterator>
#include <memory>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/meta/SchemaUtil.hpp"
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
using meta::NoNodesPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Exposes methods and their signatures as nodes with readable and partly writable properties.
// Reading a method's "Signature" makes a new signature node that holds a copy of the method's
// first signature and a weak link to the method's node. Writes through that node go to the
// method's own signature if it can still be reached, and the copy is then rebuilt to match;
// otherwise they change the copy alone. The two meta-classes are single instances kept in the
// pointers below and created on first use. Constructing a "method" looks up an existing method of
// a class and never creates one.
MethodInfoKaClass* gClassOfMethod = nullptr;
MethodSignatureKaClass* gClassOfSignature = nullptr;

// The cast is unchecked, so the node must be a method node. A null node, or one without an object,
// gives null, which callers treat as "no method".
KaMethodInfo* methodOf(KaInterface* node) {
    return node ? static_cast<KaMethodInfo*>(node->getObject()) : nullptr;
}

using meta::classError;

// Signature nodes deal with index 0 only: for a method with three signatures, the second and third
// are neither shown nor changed through them.
KaMethodSignature* firstSignature(KaMethodInfo* method) {
    Vector* all = method ? method->getMethodSignatures() : nullptr;
    return all && all->count > 0 ? static_cast<KaMethodSignature*>(all->elementData[0]) : nullptr;
}

/// The copy behind a signature node: it follows the method's node weakly,
/// so that writes reach the method's own signature while the method lives.
class MetaSignatureRef final : public KaMethodSignatureRef {
public:
    MetaSignatureRef(const KaMethodSignature& source, KaInterface* method)
        : KaMethodSignatureRef(source, method),
          weakMethod(method) {}
    explicit MetaSignatureRef(KaInterface* method)
        : KaMethodSignatureRef(method),
          weakMethod(method) {}
    // Null once the method's node is gone, so callers need a fallback.
    KaInterface* liveMethodNode() const { return weakMethod.get(); }

private:
    WeakKaInterfaceRef weakMethod;
};

// The downcast holds because createSignatureNode and refresh, which fill these nodes, store only
// MetaSignatureRef objects. It gives null after destroyObject has cleared the node.
MetaSignatureRef* copyOf(KaInterface* node) {
    return node ? static_cast<MetaSignatureRef*>(node->getObject()) : nullptr;
}

/// Where a write through a signature node lands: the method's own first
/// signature while the method lives and has one, else the node's copy.
KaMethodSignature* writeTarget(MetaSignatureRef* copy) {
    KaInterface* methodNode = copy ? copy->liveMethodNode() : nullptr;
    // Null passes through the whole chain: a dead method node gives no method, no method gives no
    // signature, and the write then falls back to the copy.
    if (KaMethodSignature* own = firstSignature(methodOf(methodNode))) return own;
    return copy;
}

/// After a write to the method's signature, the node's copy shows it too.
void refresh(KaInterface* node, KaMethodSignature* target) {
    MetaSignatureRef* old = copyOf(node);
    // Equal pointers mean the write landed in the node's own copy, so there is nothing to bring up
    // to date.
    if (target == old) return;
    // The replacement is built and installed before the old copy is deleted, so the node never
    // points to freed memory. Pointers to the old copy that a caller still holds are invalid
    // afterwards, which is why refresh comes last in the setters.
    auto* fresh = new MetaSignatureRef(*target, old->liveMethodNode());
    node->setObject(fresh);
    delete old;
}

// ---- Properties of "method" ----------------------------------------------------------------

class MethodInfoNamePI final : public MetaPropInfo {
public:
    // Serves both "Name" and "Description", which therefore read the same string.
    MethodInfoNamePI(const char* literalName)
        : MetaPropInfo(literalName, StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaMethodInfo* method = methodOf(node);
        // This hands out the method's own string, not a new one. The class therefore derives from
        // MetaPropInfo and not from ComputedMetaPropInfo, whose release would destroy the value.
        return method ? const_cast<char*>(method->getName()) : nullptr;
    }
};

class MethodInfoSignaturePI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    explicit MethodInfoSignaturePI(KaDataType* type)
        : NoNodesPropInfo("Signature", type, {Flag::kPublicSet, Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaMethodInfo* method = methodOf(node);
        // Each read makes a separate node with its own copy, so two reads of the same method give
        // two different nodes.
        return method ? MethodSignatureKaClass::createSignatureNode(method) : nullptr;
    }
    void releaseValue(KaDatabaseClient*, KaInterface*, void* value) override {
        // Gives up the reference that came with the node made in getValue.
        KaInterface::releaseReference(static_cast<KaInterface*>(value));
    }
};

class MethodInfoFlagPI final : public ComputedMetaPropInfo {
public:
    // One class covers two flags: "FirstArgDispatch" keeps public setting, while "Static" has it
    // switched off.
    MethodInfoFlagPI(const char* literalName, bool dispatch)
        : ComputedMetaPropInfo(literalName, OnOffBooleanType::getType(),
                               dispatch
                                   ? std::initializer_list<Flag>{Flag::kInit}
                                   : std::initializer_list<Flag>{Flag::kPublicSet, Flag::kInit}),
          dispatch_(dispatch) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaMethodInfo* method = methodOf(node);
        if (!method) return nullptr;
        return meta::newFlagValue(dataType,
                                  dispatch_ ? method->isFirstArgDispatch() : method->isStatic());
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaMethodInfo* method = methodOf(node);
        if (!dispatch_ || !method) return;  // "Static" is set by construction only
        // Checked before the change, so a read-only method keeps its dispatch flag and the caller
        // gets an error naming the node's class.
        if (method->isReadOnly()) throw new ReadOnlyClassException(meta::classNameOfNode(node));
        method->setFirstArgDispatch(meta::flagOf(value));
    }

private:
    bool dispatch_;
};

// ---- Properties of "signature" -------------------------------------------------------------

/// "InputTypes" and "OutputTypes": the names of the signature's types.
class SignatureTypesPI final : public ComputedMetaPropInfo {
public:
    SignatureTypesPI(const char* literalName, bool inputs)
        : ComputedMetaPropInfo(literalName, StringVectorType::getType(), {Flag::kAbortSet}),
          inputs_(inputs) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        MetaSignatureRef* copy = copyOf(node);
        if (!copy) return nullptr;
        auto names = std::make_unique<StringVector>();
        if (inputs_) {
            for (int i = 0; i < copy->getNumberOfArguments(); ++i)
                names->addElement(nameOf(copy->getArgumentType(i)));
        } else {
            // A negative count marks variable outputs: -1 runs the loop once and lists the type at
            // index 0, 0 gives an empty list, and 2 gives two names.
            const int n = copy->getNumberOfReturnArgs();
            // Variable outputs: the type of the first stands for all.
            for (int i = 0; i < (n < 0 ? 1 : n); ++i)
                names->addElement(nameOf(copy->getReturnType(i)));
        }
        // Ownership passes to the caller, and ComputedMetaPropInfo::releaseValue destroys the
        // vector.
        return names.release();
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        MetaSignatureRef* copy = copyOf(node);
        if (!copy) return;
        // Every name resolves before anything changes.
        auto* names = static_cast<StringVector*>(value);
        // Types are collected here first. With two names of which the second is unknown, the
        // exception leaves the loop before either clear call, and the signature keeps its old
        // types. A null value yields an empty list and so removes all types.
        std::vector<KaDataType*> types;
        for (int i = 0; names && i < names->count; ++i) {
            const char* name = names->elementAt(i);
            KaDataType* type = KaTypeRepository::getType(name, true);
            if (!type) throw new InvalidTypeException(name);
            // A known type is not enough: it must also have a Tarsel conversion to be accepted in
            // a signature.
            if (!type->getTarselConversion()) throw new TarselConversionException(name);
            types.push_back(type);
        }
        // May be the method's own signature, in which case the new types apply to the method
        // itself and not just to this node.
        KaMethodSignature* target = writeTarget(copy);
        if (inputs_) {
            // Cleared first, so that the new list replaces the old one; only the side this
            // descriptor stands for is touched.
            target->clearInputArguments();
            for (KaDataType* t : types) target->addArgument(t, nullptr);
        } else {
            target->clearReturnTypes();
            for (KaDataType* t : types) target->addReturnType(t);
        }
        // Must follow the last change, because it copies the target as it is now and may delete
        // the object that the local copy points to.
        refresh(node, target);
    }

private:
    static const char* nameOf(KaDataType* type) { return type ? type->getName() : nullptr; }
    bool inputs_;
};

class SignatureVarargPI final : public ComputedMetaPropInfo {
public:
    SignatureVarargPI(const char* literalName, bool outputs)
        : ComputedMetaPropInfo(literalName, OnOffBooleanType::getType(),
                               outputs ? std::initializer_list<Flag>{Flag::kPublicSet}
                                       : std::initializer_list<Flag>{}),
          outputs_(outputs) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        MetaSignatureRef* copy = copyOf(node);
        if (!copy) return nullptr;
        // The two flags are stored differently: "Varargout" is derived from a negative output
        // count, "Varargin" from a positive varargin setting.
        return meta::newFlagValue(
            dataType, outputs_ ? copy->getNumberOfReturnArgs() < 0 : copy->getVarargin() > 0);
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        MetaSignatureRef* copy = copyOf(node);
        // "Varargout" has no state of its own to set, so a write to it is ignored, in line with
        // its public setting being switched off.
        if (outputs_ || !copy) return;
        KaMethodSignature* target = writeTarget(copy);
        target->setVarargin(meta::flagOf(value) ? 1 : 0);
        refresh(node, target);
    }

private:
    bool outputs_;
};

}  // namespace

// ---- MethodInfoKaClass -----------------------------------------------------------------------

MethodInfoKaClass* MethodInfoKaClass::getInstance() {
    if (!gClassOfMethod) new MethodInfoKaClass;  // the constructor stores itself
    return gClassOfMethod;
}

MethodInfoKaClass::MethodInfoKaClass() {
    // Stored before the rest of the constructor, so a getInstance call made during construction
    // finds this object and does not start a second one.
    gClassOfMethod = this;
    meta::addSchemaClass(this, "method");
    // Building this list also creates the "signature" class if it does not exist yet, since the
    // type of the "Signature" property is a handle to it.
    KaPropInfo* properties[] = {
        new MethodInfoNamePI("Name"),
        new MethodInfoNamePI("Description"),
        new MethodInfoSignaturePI(KaInterfaceType::getType(MethodSignatureKaClass::getInstance())),
        new MethodInfoFlagPI("Static", false),
        new MethodInfoFlagPI("FirstArgDispatch", true),
    };
    addProperties(properties, static_cast<int>(std::size(properties)));
    meta::addSaveLoadMethods(
        this, new meta::MemberSaveobjMI<KaMethodInfo, methodOf>, StringVectorType::getType(),
        new meta::MemberLoadobjMI(&KaClass::getMethod, "UnknownMethod"), StringType::getType());
    // Two passes give two constructor forms: handle and name, then handle, name and option.
    for (bool withOption : {false, true}) {
        auto* signature = new KaMethodSignature;
        signature->addArgument(KaInterfaceType::getType(), nullptr);
        signature->addArgument(StringType::getType(), nullptr);
        if (withOption) signature->addArgument(StringType::getType(), nullptr);
        addConstructorSignature(signature);
    }
}

KaInterface* MethodInfoKaClass::createClassSpecificObject(KaInterface* parent) {
    // With no arguments the overload below throws "MethodNeedsName", so a method node cannot be
    // made from a parent alone.
    return createClassSpecificObject(parent, nullptr, 0);
}

KaInterface* MethodInfoKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    if (nargs < 2 || !args) throw classError("MethodNeedsName");
    auto* classNode = static_cast<KaInterface*>(args[0]);
    // The checks run left to right, so the class is examined only for a node that has an object.
    // Passing them is what makes the cast to KaClass below valid.
    if (!classNode || !classNode->getObject() ||
        !meta::isKindOf(classNode->getDatabaseClass(), SchemaUtil::getClassOfSchemaClass()))
        throw classError("InvalidMethodParent");
    auto* cls = static_cast<KaClass*>(classNode->getObject());
    auto* name = static_cast<const char*>(args[1]);
    KaInterface* found = name ? cls->getMethod(name) : nullptr;
    // A null or unknown name gives null and no exception. This comes before the option check, so
    // an unknown method with a bad option also returns null.
    if (!found) return nullptr;
    if (nargs > 2) {
        auto* option = static_cast<const char*>(args[2]);
        // The comparison ignores case, so "static" and "STATIC" are both accepted.
        if (strcasecmp(option ? option : "", "static") != 0)
            throw classError("InvalidMethodOption");
        // Changes the class's existing method, so the effect is not limited to the node returned
        // here.
        if (KaMethodInfo* method = methodOf(found)) method->setStatic(true);
    }
    // The caller gets a reference of its own to the class's existing node.
    return found->getReference();
}

// Read-only methods refuse destruction; a node without a method has nothing to protect and may go.
bool MethodInfoKaClass::isOkToDestroy(KaDatabaseClient*, KaInterface* node) {
    KaMethodInfo* method = methodOf(node);
    return !method || !method->isReadOnly();
}

void MethodInfoKaClass::destroyObject(KaInterface* node) { delete methodOf(node); }

// ---- MethodSignatureKaClass ------------------------------------------------------------------

MethodSignatureKaClass* MethodSignatureKaClass::getInstance() {
    if (!gClassOfSignature) new MethodSignatureKaClass;  // the constructor stores itself
    return gClassOfSignature;
}

MethodSignatureKaClass::MethodSignatureKaClass() {
    // Set first for the same reason as in the method class: construction must not lead to a second
    // instance.
    gClassOfSignature = this;
    meta::addSchemaClass(this, "signature");
    KaPropInfo* properties[] = {
        new SignatureTypesPI("InputTypes", true),
        new SignatureTypesPI("OutputTypes", false),
        new SignatureVarargPI("Varargout", true),
        new SignatureVarargPI("Varargin", false),
    };
    addProperties(properties, static_cast<int>(std::size(properties)));
}

// Both overloads return null: signature nodes come from createSignatureNode, which needs a method
// to copy from.
KaInterface* MethodSignatureKaClass::createClassSpecificObject(KaInterface*) { return nullptr; }

KaInterface* MethodSignatureKaClass::createClassSpecificObject(KaInterface*, void**, int) {
    return nullptr;
}

void MethodSignatureKaClass::destroyObject(KaInterface* node) {
    delete copyOf(node);
    // Clearing the pointer makes copyOf return null, so later property reads give null and writes
    // do nothing instead of using the deleted copy.
    node->setObject(nullptr);
}

KaInterface* MethodSignatureKaClass::createSignatureNode(KaMethodInfo* method) {
    KaInterface* methodNode = method->getInterface();
    // A method without signatures still gets a node. Its copy starts from the method's node alone,
    // and writes stay in that copy as long as the method has no signature of its own.
    KaMethodSignature* own = firstSignature(method);
    auto copy = std::unique_ptr<MetaSignatureRef>(own ? new MetaSignatureRef(*own, methodNode)
                                                      : new MetaSignatureRef(methodNode));
    // The unique pointer still owns the copy during this call, so the copy is freed if creating
    // the node throws. It is released only once the node is set up.
    auto* node = new KaInterface(copy.get(), getInstance(), nullptr, kSubTypeLibrary);
    node->setDatabase(nullptr);
    (void)copy.release();  // the node's class deletes it
    return node;
}

}  // namespace kad
