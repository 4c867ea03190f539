// HandleTypes.hpp - the data types whose values are nodes: "handle", "handle vector" and their kin.
//
// A "handle" value is a KaInterface*; a "handle vector" value is a Vector of
// KaInterface* whose elements may be null. Values hold their nodes through
// the nodes' internal reference counts: copy() takes a reference, destroy()
// releases it. For every class there is a class-restricted handle type and
// handle vector type, made on first request and registered under the
// class's full name (and that name followed by " vector"); they accept only
// instances of the class and of classes derived from it.
//
// Instances are equal when they are the same node, or when they are
// distinct instances of the same value class (a class without the Handle
// flag) whose property values are equal. Comparing property values reads
// them through the nodes' property access and so runs getters and listeners.
#pragma once

#include "kad/foundation/Enumeration.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/types/FundamentalDataType.hpp"

namespace kad {

class KaClass;

/// The answers every handle type shares: category 7, no fixed size,
/// declaration name "KaInterface", no string conversion.
class KAD_API HandleDataType : public FundamentalDataType {
public:
    const char* getDeclarationName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;

protected:
    HandleDataType() = default;
};

/// "handle".
class KAD_API KaInterfaceType : public HandleDataType {
public:
    static KaInterfaceType* getType();
    /// The class-restricted handle type of `cls`, registered in the
    /// repository; the same object on every call.
    static KaDataType* getType(KaClass* cls);
    /// Takes the restricted type of `cls` out of the repository (it stays
    /// cached, and the next getType(cls) registers it again).
    static void clearType(KaClass* cls);

    const char* getName() override;
    /// Instance equality (see the file comment).
    bool isEqual(void* a, void* b) override;
    /// 0 when equal, else 2.
    int compare(void* a, void* b) override;
    /// 88.
    int getValueSizeInBytes(void* value) override;
    /// The same node with one more internal reference; null for null.
    void* copy(void* value) override;
    /// Releases one internal reference; null is ignored.
    void destroy(void* value) override;
    bool canContainKaInterfaces() override;
    /// A one-element enumeration of the node; null for null.
    Enumeration* getKaInterfaces(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;

    /// Whether two instances are equal: the same node, or instances of one
    /// value class with equal properties. Instances that refer to each other
    /// compare in finite time: a pair met again while it is being compared
    /// counts as equal, and the comparison further out decides.
    static bool areInstancesEqual(KaInterface* a, KaInterface* b);

protected:
    KaInterfaceType() = default;
};

/// The restricting class as the restricted types remember it: through a weak
/// reference to its meta-instance, and by name, so that a class destroyed
/// and defined again under the same name is found again.
class KAD_API RestrictingClass {
public:
    /// Throws OutOfMemoryException*.
    RestrictingClass(KaClass* cls, const char* typeName);
    ~RestrictingClass();
    RestrictingClass(const RestrictingClass&) = delete;
    RestrictingClass& operator=(const RestrictingClass&) = delete;

    /// The class, looked up by name when its meta-instance has gone; null
    /// when no such class exists now.
    KaClass* resolve();
    const char* getFullName() const { return fullName; }

    /// The type name of a class: "package.class", or the class name alone for
    /// a global class or one without package; `suffix` is appended. A new
    /// string from the host allocator; throws OutOfMemoryException*.
    static char* typeNameOf(KaClass* cls, const char* suffix);

private:
    WeakKaInterfaceRef classRef;  // the class's meta-instance; null once destroyed
    char* packageName;            // owned; null for a global class or one without package
    char* className;              // owned
    char* fullName;               // owned; the registered type name
};

/// The "handle" type of one class.
class KAD_API RestrictedKaInterfaceType final : public KaInterfaceType {
public:
    /// Throws OutOfMemoryException*.
    RestrictedKaInterfaceType(KaClass* cls, const char* typeName);
    const char* getName() override;
    /// Null, an instance of the class or of a derived class: acceptable.
    /// Otherwise a new WrongObjectTypeException* naming the class (or a
    /// nonexistent class, when the class cannot be found).
    Exception* checkValue(void* value) override;

private:
    RestrictingClass restriction;
};

/// "handle vector".
class KAD_API KaInterfaceVectorType : public HandleDataType {
public:
    static KaInterfaceVectorType* getType();
    static KaDataType* getType(KaClass* cls);
    static void clearType(KaClass* cls);

    const char* getName() override;
    /// Either null: the same pointer; else equal counts and equal instances in order.
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    /// 16 + 88 per element; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// A new vector with a new internal reference to each non-null element.
    void* copy(void* value) override;
    /// Releases each element's reference, then the vector.
    void destroy(void* value) override;
    bool canContainKaInterfaces() override;
    /// The vector's elements, null ones included; null for null.
    Enumeration* getKaInterfaces(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;

protected:
    KaInterfaceVectorType() = default;
};

/// The "handle vector" type of one class.
class KAD_API RestrictedKaInterfaceVectorType final : public KaInterfaceVectorType {
public:
    RestrictedKaInterfaceVectorType(KaClass* cls, const char* typeName);
    const char* getName() override;
    /// Null and empty vectors are acceptable; every non-null element must be
    /// an instance of the class or a derived class.
    Exception* checkValue(void* value) override;

private:
    RestrictingClass restriction;
};

/// Values compared by identity, with the handle's copy and destroy.
class KAD_API IdentityHandleType : public HandleDataType {
public:
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;

protected:
    IdentityHandleType() = default;
};

/// "KaInterfaceArray": a node that the host sees as an array.
class KAD_API KaInterfaceArrayType final : public IdentityHandleType {
public:
    static KaInterfaceArrayType* getType();
    const char* getName() override;
    bool canContainKaInterfaces() override;
    Enumeration* getKaInterfaces(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "KaInterfaceStruct": a node that the host sees as a structure. It reports
/// no nodes to the cycle collector.
class KAD_API KaInterfaceStructType final : public IdentityHandleType {
public:
    static KaInterfaceStructType* getType();
    const char* getName() override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// An enumeration of one element (nothing when it is null).
class KAD_API SingleEnumeration final : public Enumeration {
public:
    explicit SingleEnumeration(void* element) : element_(element) {}
    bool hasMoreElements() override { return element_ != nullptr; }
    void* nextElement() override {
        void* e = element_;
        element_ = nullptr;
        return e;
    }

private:
    void* element_;
};

}  // namespace kad
