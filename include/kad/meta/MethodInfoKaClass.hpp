// MethodInfoKaClass.hpp - "schema.method" and "schema.signature", the meta-classes of methods and their signatures.
//
// Every method descriptor's node has the class "method". Constructing it
// with a class handle and a method name finds that method (and with the
// option "static" marks it static). Its "Signature" is a new node of class
// "signature" over a copy of the method's first signature; writing the
// copy's types writes them to the method's own signature while the method
// lives.
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KAD_API MethodInfoKaClass final : public KaClass {
public:
    static MethodInfoKaClass* getInstance();

    /// As the argument form without arguments.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (class node, name[, "static"]): a new reference to the node of the
    /// class's method of that name, or null when it has none. Throws
    /// ErrorIdException* "TARSEL:class:" + MethodNeedsName,
    /// InvalidMethodParent or InvalidMethodOption.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    bool isOkToDestroy(KaDatabaseClient* client, KaInterface* node) override;
    /// Deletes the method behind the node.
    void destroyObject(KaInterface* node) override;

private:
    MethodInfoKaClass();
};

class KAD_API MethodSignatureKaClass final : public KaClass {
public:
    static MethodSignatureKaClass* getInstance();

    /// Both forms create nothing: signature nodes come from "Signature".
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    bool isOkToDestroy(KaDatabaseClient*, KaInterface*) override { return true; }
    /// Deletes the copied signature behind the node (never the method's own).
    void destroyObject(KaInterface* node) override;

    /// A new node of this class over a copy of `method`'s first signature
    /// (an empty one without signature), remembering the method weakly.
    static KaInterface* createSignatureNode(KaMethodInfo* method);

private:
    MethodSignatureKaClass();
};

}  // namespace kad
