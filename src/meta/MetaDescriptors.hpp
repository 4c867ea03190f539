// MetaDescriptors.hpp - the building blocks of the meta-classes' properties and methods.
//
// A meta-class property reads and writes the object behind a meta-object
// node (a package, a class). Its name is a literal of the library; only the
// access flags that differ from the defaults are given. Setting is ignored
// unless a descriptor says otherwise. Meta-class methods are public or
// private KaMethodInfo objects whose signatures the meta-class builds.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {
class ErrorIdException;
class InvalidArgumentException;
class StringVector;
}  // namespace kad

namespace kad::meta {

class MetaPropInfo : public KaPropInfoTemplate {
public:
    MetaPropInfo(const char* literalName, KaDataType* type,
                 std::initializer_list<StandardFlag> flagsOff) {
        setName(literalName, false);
        dataType = type;
        for (StandardFlag f : flagsOff) flags[f] = false;
    }
    void setValue(KaDatabaseClient*, KaInterface*, void*) override {}
};

/// A descriptor whose values are made anew on each read and destroyed on release.
class ComputedMetaPropInfo : public MetaPropInfo {
public:
    using MetaPropInfo::MetaPropInfo;
    void releaseValue(KaDatabaseClient*, KaInterface*, void* value) override {
        if (value && dataType) dataType->destroy(value);
    }
};

/// A descriptor whose values list nodes the cycle collector must not follow.
template <typename Base>
class NoNodesPropInfo : public Base {
public:
    using Base::Base;
    bool canContainKaInterfaces(KaInterface*) override { return false; }
};

class MetaMethodInfo : public KaMethodInfo {
public:
    MetaMethodInfo(const char* literalName, std::int32_t level) : KaMethodInfo(false) {
        setName(literalName, false);
        setAccessLevel(level);
    }
    /// Adds a signature with these inputs and, unless null, this output.
    void addSignature(std::initializer_list<KaDataType*> inputs, KaDataType* output) {
        auto* signature = new KaMethodSignature;
        try {
            for (KaDataType* t : inputs) signature->addArgument(t, nullptr);
            if (output) signature->addReturnType(output);
            addMethodSignature(signature);
        } catch (...) {
            delete signature;
            throw;
        }
    }
    /// The index of `signature` among this method's signatures, or -1.
    int signatureIndex(KaMethodSignature* signature);
};

/// The node of inputs[i], or null.
inline KaInterface* nodeArg(void** inputs, int count, int i) {
    return inputs && i < count ? static_cast<KaInterface*>(inputs[i]) : nullptr;
}

/// Whether `cls` is `base` or derives from it.
bool isKindOf(KaClass* cls, KaClass* base);

/// A new "bool" (or "on/off") value made with the type's copy.
void* newFlagValue(KaDataType* type, bool on);
/// The flag a "bool" or "on/off" value holds; false for null.
inline bool flagOf(void* value) { return value && *static_cast<const std::uint8_t*>(value) != 0; }

/// Delivers `value` as the single output.
inline void deliver(int* nOut, void** outputs, void* value) {
    if (outputs) outputs[0] = value;
    if (nOut) *nOut = 1;
}

/// The saved form of a class member: a new string vector of the class's
/// full name and the member's name.
StringVector* savedForm(KaClass* cls, const char* memberName);
/// The class a saved form (a string vector of exactly two elements in
/// inputs[0]) names, with the member's name in `*memberName`; null when the
/// form or the class is missing.
KaClass* savedClass(void** inputs, int count, const char** memberName);

/// Adds `m` to `cls`, which takes the creation reference of its node.
void addOwnedMethod(KaClass* cls, MetaMethodInfo* m);

/// A new "TARSEL:class:<key>" error.
ErrorIdException* classError(const char* key);
/// A new error for a first argument that is not a node of the class named
/// `expectedClass`.
InvalidArgumentException* firstArgumentError(const char* expectedClass);

/// Names `cls` with a literal and adds it to the schema package.
void addSchemaClass(KaClass* cls, const char* literalName);

/// Adds the saved-form methods of a meta-class: `saveobj` (a node of `cls`
/// -> `savedType`) and `loadobj` (`loadedFrom` -> a node of `cls`).
void addSaveLoadMethods(KaClass* cls, MetaMethodInfo* saveobj, KaDataType* savedType,
                        MetaMethodInfo* loadobj, KaDataType* loadedFrom);

/// The name of a meta-object node's class for ReadOnlyClassException, or "instance".
const char* classNameOfNode(KaInterface* node);

/// "saveobj" of a class member's node (an event, a method): the member's
/// saved form; nothing for a member without class.
template <typename Member, Member* (*memberOf)(KaInterface*)>
class MemberSaveobjMI final : public MetaMethodInfo {
public:
    MemberSaveobjMI() : MetaMethodInfo("saveobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        if (outputs) outputs[0] = nullptr;
        Member* member = memberOf(nodeArg(inputs, nIn, 0));
        KaClass* cls = member ? member->getClass() : nullptr;
        if (!cls) return;
        deliver(nOut, outputs, savedForm(cls, member->getName()));
    }
};

/// "loadobj" of a class member: a new reference to the node of the member a
/// saved form names, looked up with `find`; throws "TARSEL:class:<unknownKey>"
/// when the form names none.
class MemberLoadobjMI final : public MetaMethodInfo {
public:
    using Finder = KaInterface* (KaClass::*)(const char*);
    MemberLoadobjMI(Finder find, const char* unknownKey)
        : MetaMethodInfo("loadobj", kPrivate),
          find_(find),
          unknownKey_(unknownKey) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override;

private:
    Finder find_;
    const char* unknownKey_;
};

}  // namespace kad::meta
