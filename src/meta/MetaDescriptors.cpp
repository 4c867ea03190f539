// MetaDescriptors.cpp - helpers shared by the meta-classes' descriptors.
#include "meta/MetaDescriptors.hpp"

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/MessageCatalog.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/HandleTypes.hpp"

namespace kad::meta {

// Supplies the plumbing that meta-classes share: class ancestry tests, flag values, errors,
// registration in the schema package, and the saved form of a class member. Saving writes a
// class's full name and a member name into a string vector; loading resolves the class from the
// first element and then looks the member up on it. The helpers keep no state of their own and
// hand new objects to their callers.
int MetaMethodInfo::signatureIndex(KaMethodSignature* signature) {
    Vector* all = getMethodSignatures();
    return all && signature ? all->indexOf(signature, 0) : -1;
}

bool isKindOf(KaClass* cls, KaClass* base) {
    if (!base) return false;
    // The walk starts at the class itself, so a class is a kind of itself; a null class skips the
    // loop and gives false.
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c == base) return true;
    return false;
}

void* newFlagValue(KaDataType* type, bool on) {
    std::uint8_t flag = on ? 1 : 0;
    // The flag is a local byte, so the caller must get the type's copy and not its address.
    // ComputedMetaPropInfo later gives such a value back through the type's destroy.
    return type->copy(&flag);
}

StringVector* savedForm(KaClass* cls, const char* memberName) {
    auto* saved = new StringVector;
    try {
        saved->addElement(cls->getFullName());
        saved->addElement(memberName);
    } catch (...) {
        // Until it is returned, the vector belongs to this function, so a failure while adding a
        // name must free it here.
        delete saved;
        throw;
    }
    return saved;
}

KaClass* savedClass(void** inputs, int count, const char** memberName) {
    auto* saved = count > 0 && inputs ? static_cast<StringVector*>(inputs[0]) : nullptr;
    // On this exit the member name is not written, so callers initialise it beforehand.
    if (!saved || saved->count != 2) return nullptr;
    KaInterface* classNode = KaApplication::getClassFromFullName(saved->elementAt(0));
    *memberName = saved->elementAt(1);
    return classNode ? static_cast<KaClass*>(classNode->getObject()) : nullptr;
}

void addOwnedMethod(KaClass* cls, MetaMethodInfo* m) {
    NodeRef node = NodeRef::share(m->getInterface());
    cls->addMethod(m);
}

void MemberLoadobjMI::invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                                   void** inputs) {
    if (outputs) outputs[0] = nullptr;
    const char* name = nullptr;
    KaClass* cls = savedClass(inputs, nIn, &name);
    // A missing class and a missing member both leave null here and end in the same error. The
    // finder is a KaClass member pointer, for example getMethod for method nodes.
    KaInterface* found = cls ? (cls->*find_)(name) : nullptr;
    if (!found) throw classError(unknownKey_);
    deliver(nOut, outputs, found->getReference());
}

ErrorIdException* classError(const char* key) {
    return new ErrorIdException(makeMessageId(kClassComponent, key));
}

InvalidArgumentException* firstArgumentError(const char* expectedClass) {
    return new InvalidArgumentException(
        messageTextUtf8(makeMessageId(kClassTextComponent, "first")).c_str(), expectedClass);
}

void addSchemaClass(KaClass* cls, const char* literalName) {
    cls->setName(literalName, false);
    SchemaUtil::getSchemaApp()->addLocalClass(cls);
}

void addSaveLoadMethods(KaClass* cls, MetaMethodInfo* saveobj, KaDataType* savedType,
                        MetaMethodInfo* loadobj, KaDataType* loadedFrom) {
    KaDataType* handle = KaInterfaceType::getType(cls);
    saveobj->addSignature({handle}, savedType);
    addOwnedMethod(cls, saveobj);
    loadobj->addSignature({loadedFrom}, handle);
    addOwnedMethod(cls, loadobj);
}

const char* classNameOfNode(KaInterface* node) {
    KaClass* cls = node ? node->getDatabaseClass() : nullptr;
    return cls && cls->getName() ? cls->getName() : "instance";
}

}  // namespace kad::meta
