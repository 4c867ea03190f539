// HandleTypes.cpp - the handle types: values that are nodes, and the class-restricted variants.
//
// Handle types are the one type family whose values are instances, so this
// file works with nodes and classes directly, the only part of the type
// system that does.
#include "kad/types/HandleTypes.hpp"

#include <cstdio>
#include <cstring>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

namespace {

// Implements values that refer to nodes: copying takes a reference, destroying releases it, and
// equality depends on the class of the node. Unrestricted types are single shared objects, while
// types tied to one class are built on demand by restrictedTypeOf, registered in the repository
// and kept in a cache by name. Their checkValue finds the class again through
// RestrictingClass::resolve and then walks the superclass chain of the node. Equality of value
// objects goes through their properties and may re-enter itself, so the running comparisons are
// linked from gComparisons.
constexpr int kHandleValueSize = 88;
constexpr int kVectorHeaderSize = 16;
// The leading space belongs to the name, since the suffix is appended directly to the class name.
// Creating and clearing a type both use this constant and so arrive at the same key.
constexpr const char* kVectorSuffix = " vector";

KaInterface* asNode(void* value) { return static_cast<KaInterface*>(value); }

// Gives null for a global class, for a class without a package and when no packageName upcall is
// set. Type names are then built without a prefix.
const char* packageNameOf(KaClass* cls) {
    auto name = classModelUpcalls().packageName;
    return !cls->isGlobal() && cls->getPackage() && name ? name(cls->getPackage()) : nullptr;
}

/// Whether `cls` is `base` or derives from it.
bool isKindOf(KaClass* cls, KaClass* base) {
    // The walk starts at cls itself, so a class counts as its own kind. A null cls skips the loop
    // and gives false.
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c == base) return true;
    return false;
}

/// The caches of restricted types, by full name; created on first use and
/// never emptied, so a type survives leaving the repository.
Hashtable* restrictedCache(bool vector) {
    // Both tables are allocated once and are not deleted, so the types they hold stay reachable
    // until the program ends.
    static Hashtable* handles = new Hashtable(51);
    static Hashtable* vectors = new Hashtable(51);
    return vector ? vectors : handles;
}

template <typename Restricted>
KaDataType* restrictedTypeOf(KaClass* cls, bool vector) {
    char* name = RestrictingClass::typeNameOf(cls, vector ? kVectorSuffix : "");
    // Releases the name on each way out, including the early returns and a throw. The new type is
    // not affected because RestrictingClass keeps its own copy.
    struct Freed {
        char* p;
        ~Freed() { hostRelease(p); }
    } freed{name};
    // The repository has the first say: a type already registered under this name is returned as
    // it is, without a look at the cache.
    if (KaDataType* known = KaTypeRepository::getType(name, false)) return known;
    Hashtable* cache = restrictedCache(vector);
    // Reached after clearType has taken the type out of the repository. Registering the same
    // object again keeps pointers held from earlier equal to the one returned now.
    if (auto* cached = static_cast<KaDataType*>(cache->get(name))) {
        KaTypeRepository::addType(cached);
        return cached;
    }
    auto* type = new Restricted(cls, name);
    // A type that cannot be registered or cached is dropped again; one in the
    // cache is never freed, as the repository may hand it out.
    try {
        KaTypeRepository::addType(type);
        // The key is the type's own name, which lives as long as the type. The local name is
        // released when this function returns.
        cache->put(type->getName(), type);
    } catch (...) {
        // The repository entry has to go before the delete, or the repository could hand out a
        // dead pointer. This also runs when addType itself was the call that failed.
        KaTypeRepository::removeType(type);
        delete type;
        throw;
    }
    return type;
}

// Runs while a class is being torn down, so it needs no memory for the
// type's name unless the name is unusually long.
void clearRestrictedType(KaClass* cls, bool vector) {
    const char* suffix = vector ? kVectorSuffix : "";
    const char* package = packageNameOf(cls);
    const char* className = cls->getName() ? cls->getName() : "";
    char onStack[256];
    // snprintf returns the length the full text needs, without the terminator, even when it had to
    // cut the text short. The next test relies on that.
    const int length =
        package ? std::snprintf(onStack, sizeof onStack, "%s.%s%s", package, className, suffix)
                : std::snprintf(onStack, sizeof onStack, "%s%s", className, suffix);
    char* name = onStack;
    // Names of up to 255 characters fit the buffer together with their terminator. A length of 256
    // or more, or a formatting error, switches to an allocated name.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof onStack)
        name = RestrictingClass::typeNameOf(cls, suffix);
    KaDataType* known = KaTypeRepository::getType(name, true);
    // The name may be the stack buffer, which must not be passed to hostRelease.
    if (name != onStack) hostRelease(name);
    // Removes the registration but does not delete the type. The cache still holds it, so existing
    // users keep a valid pointer and restrictedTypeOf can register it again.
    if (known) KaTypeRepository::removeType(known);
}

// ---- Instance equality --------------------------------------------------------------------

/// The comparisons in progress, innermost first; lives on the stack.
struct ComparisonFrame {
    KaInterface* a;
    KaInterface* b;
    const ComparisonFrame* outer;
};
// Null while no comparison is running. Each nested areInstancesEqual call puts its frame in front
// and takes it off again. This is a plain global, so comparisons must not run on two threads at
// once.
const ComparisonFrame* gComparisons = nullptr;

bool isBeingCompared(KaInterface* a, KaInterface* b) {
    // Equality has no direction, so a running comparison of A with B also covers a request for B
    // with A.
    for (const ComparisonFrame* f = gComparisons; f; f = f->outer)
        if ((f->a == a && f->b == b) || (f->a == b && f->b == a)) return true;
    return false;
}

/// The value of `prop` on `node` as the internal client reads it, or
/// nothing (false) when the read reports an error.
struct ReadValue {
    ReadValue(KaInterface* n, KaPropInfo* p) : node(n), prop(p) {
        KaErrorStatus status;
        value = node->getE(internalClient(), prop, &status);
        // A read counts as good when no error was recorded. A null value without errors is
        // therefore a valid result and takes part in the comparison.
        ok = status.getNumberOfErrors() == 0;
    }
    ~ReadValue() {
        // Gives the value back with the same client and property it was read with. Nothing is
        // released after a failed read or for null.
        if (ok && value) node->release(internalClient(), prop, value);
    }
    // A copy would release the same value a second time in its destructor, so copying is ruled
    // out.
    ReadValue(const ReadValue&) = delete;
    ReadValue& operator=(const ReadValue&) = delete;
    KaInterface* node;
    KaPropInfo* prop;
    void* value = nullptr;
    bool ok = false;
};

/// Compares one property of two instances; a first read with errors skips it.
bool propertyValuesEqual(KaInterface* a, KaPropInfo* propA, KaInterface* b, KaPropInfo* propB,
                         KaDataType* type) {
    ReadValue first(a, propA);
    if (!first.ok) return true;
    ReadValue second(b, propB);
    if (!second.ok) return false;
    // Both values stay held until this returns, because the two ReadValue objects release them on
    // leaving the function. For a property of a handle type the call leads back into
    // areInstancesEqual, which is how nested comparisons arise.
    return type->isEqual(first.value, second.value);
}

KaPropInfo* descriptorOf(KaInterface* propNode) {
    return propNode ? static_cast<KaPropInfo*>(propNode->getObject()) : nullptr;
}

bool valueInstancesEqual(KaInterface* a, KaInterface* b, KaClass* cls) {
    // Both nodes have the same class here, so one descriptor serves to read either of them.
    // Properties without a descriptor or a data type are passed over.
    for (KaInterface* p = cls->getProperties(); p; p = p->getRight()) {
        KaPropInfo* prop = descriptorOf(p);
        KaDataType* type = prop ? prop->getDataType(a) : nullptr;
        if (type && !propertyValuesEqual(a, prop, b, prop, type)) return false;
    }
    // The loop below visits the instance properties of a alone. Without this count, an a with {x}
    // and a b with {x, y} would pass, since y would not be looked at.
    if (a->getNumberOfInstanceProperties() != b->getNumberOfInstanceProperties()) return false;
    for (KaInterface* p = a->getInstanceProperties(); p; p = p->getRight()) {
        KaPropInfo* propA = descriptorOf(p);
        if (!propA) continue;
        // Instance properties belong to each node separately, so the partner is found by name and
        // not by its position in the list.
        KaPropInfo* propB = descriptorOf(b->getInstanceProperty(propA->getName()));
        if (!propB) return false;
        KaDataType* type = propA->getDataType(a);
        // Types are compared by pointer, which works because a type is a shared object. Two null
        // types pass this test and the values are then not compared.
        if (type != propB->getDataType(b)) return false;
        if (type && !propertyValuesEqual(a, propA, b, propB, type)) return false;
    }
    return true;
}

// Null elements are accepted and an empty vector passes. The vector itself must not be null.
bool elementsAreInstancesOf(Vector* v, KaClass* cls) {
    for (int i = 0; i < v->count; ++i) {
        KaInterface* n = asNode(v->elementData[i]);
        if (n && !isKindOf(n->getDatabaseClass(), cls)) return false;
    }
    return true;
}

}  // namespace

// ---- Shared answers ---------------------------------------------------------------------------

const char* HandleDataType::getDeclarationName() { return "KaInterface"; }
int HandleDataType::getStorageCategory() { return kStorageObject; }
// A negative width stands in place of a fixed number of bits. Callers that need a size have to use
// getValueSizeInBytes.
int HandleDataType::getSizeInBits() { return -1; }

// ---- "handle" ------------------------------------------------------------------------------------

TarselConversion* KaInterfaceType::fMc = nullptr;
JavaConversion* KaInterfaceType::fJc = nullptr;

KaInterfaceType* KaInterfaceType::getType() {
    static KaInterfaceType* type = new KaInterfaceType;
    return type;
}

// Repeated calls for the same class give the same object as long as its full name stays the same,
// because lookup goes by name.
KaDataType* KaInterfaceType::getType(KaClass* cls) {
    return restrictedTypeOf<RestrictedKaInterfaceType>(cls, false);
}

void KaInterfaceType::clearType(KaClass* cls) { clearRestrictedType(cls, false); }

const char* KaInterfaceType::getName() { return "handle"; }

bool KaInterfaceType::areInstancesEqual(KaInterface* a, KaInterface* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    KaClass* cls = a->getDatabaseClass();
    // The classes must be identical, so an instance of a subclass does not equal an instance of
    // its base class even when all shared properties match.
    if (!cls || cls != b->getDatabaseClass()) return false;
    // Instances of such classes are equal by identity alone, and the pointer test above has
    // already found these two to be different nodes.
    if (cls->isHandle()) return false;
    // Value objects may refer to each other. A pair met again inside its own
    // comparison is taken as equal; the comparison already running for it
    // still checks every other property, so the answer is decided there.
    if (isBeingCompared(a, b)) return true;
    // Suppose A refers to itself and B to itself. Comparing A with B reads that property, asks for
    // A with B again and finds this frame, so the inner call answers true and the outer one goes
    // on to the remaining properties.
    ComparisonFrame frame{a, b, gComparisons};
    gComparisons = &frame;
    // Takes the frame off the chain even when reading a property throws. Otherwise gComparisons
    // would keep pointing into a stack frame that no longer exists.
    struct Restore {
        const ComparisonFrame* outer;
        ~Restore() { gComparisons = outer; }
    } restore{frame.outer};
    return valueInstancesEqual(a, b, cls);
}

bool KaInterfaceType::isEqual(void* a, void* b) { return areInstancesEqual(asNode(a), asNode(b)); }

int KaInterfaceType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }

int KaInterfaceType::getValueSizeInBytes(void*) { return kHandleValueSize; }

// Does not duplicate the node: the copy is a further reference to it, which destroy must release.
// Changes to the node therefore show through both.
void* KaInterfaceType::copy(void* value) { return value ? asNode(value)->getReference() : nullptr; }

void KaInterfaceType::destroy(void* value) { KaInterface::releaseReference(asNode(value)); }

bool KaInterfaceType::canContainKaInterfaces() { return true; }

// A null value gives a null pointer and not an empty enumeration, so callers have to test the
// result before using it.
Enumeration* KaInterfaceType::getKaInterfaces(void* value) {
    return value ? new SingleEnumeration(value) : nullptr;
}

TarselConversion* KaInterfaceType::getTarselConversion() { return fMc; }
JavaConversion* KaInterfaceType::getJavaConversion() { return fJc; }

// ---- The restricting class ------------------------------------------------------------------

char* RestrictingClass::typeNameOf(KaClass* cls, const char* suffix) {
    const char* package = packageNameOf(cls);
    const char* name = cls->getName() ? cls->getName() : "";
    // Counts the terminator and, with a package, the dot. For package "app", class "Item" and
    // suffix " vector" that is 4 + 7 + 1 + 3 + 1 = 16 bytes, which holds the 15 characters of
    // "app.Item vector". The caller owns the text.
    std::size_t length =
        std::strlen(name) + std::strlen(suffix) + 1 + (package ? std::strlen(package) + 1 : 0);
    auto* text = static_cast<char*>(allocateOrThrow(length));
    if (package)
        std::snprintf(text, length, "%s.%s%s", package, name, suffix);
    else
        std::snprintf(text, length, "%s%s", name, suffix);
    return text;
}

RestrictingClass::RestrictingClass(KaClass* cls, const char* typeName)
    : classRef(cls->getInterface()),
      packageName(nullptr),
      className(nullptr),
      fullName(nullptr) {
    try {
        packageName = duplicateText(packageNameOf(cls));
        className = duplicateText(cls->getName() ? cls->getName() : "");
        fullName = duplicateText(typeName);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the copies made
        // so far are released here. fullName is copied last and therefore holds nothing yet when a
        // copy fails.
        hostRelease(packageName);
        hostRelease(className);
        throw;
    }
}

RestrictingClass::~RestrictingClass() {
    hostRelease(packageName);
    hostRelease(className);
    hostRelease(fullName);
}

KaClass* RestrictingClass::resolve() {
    if (KaInterface* meta = classRef.get()) return static_cast<KaClass*>(meta->getObject());
    // The class's meta-instance has gone: find the class again by name.
    KaInterface* found = nullptr;
    // The stored names are copies and remain usable after the class has gone. A null package name
    // means that the class is searched among the global ones.
    if (packageName) {
        KaInterface* packageNode = KaApplicationManager::getApplication(packageName);
        auto* package =
            packageNode ? static_cast<KaApplication*>(packageNode->getObject()) : nullptr;
        found = package ? package->getLocalClass(className) : nullptr;
    } else {
        found = KaApplication::getGlobalClass(className);
    }
    auto* cls = found ? static_cast<KaClass*>(found->getObject()) : nullptr;
    // Remembers the class that was found, so the next call takes the short way at the top. After a
    // failed search classRef is left alone and a later call searches again.
    if (cls) classRef = found;
    return cls;
}

// ---- Restricted "handle" --------------------------------------------------------------------

RestrictedKaInterfaceType::RestrictedKaInterfaceType(KaClass* cls, const char* typeName)
    : restriction(cls, typeName) {}

const char* RestrictedKaInterfaceType::getName() { return restriction.getFullName(); }

Exception* RestrictedKaInterfaceType::checkValue(void* value) {
    if (!value) return nullptr;
    KaClass* cls = restriction.resolve();
    // Without the class nothing can be verified, so a value that is not null is refused. The
    // exception is returned and not thrown, and its null argument reflects that no class was
    // found.
    if (!cls) return new WrongObjectTypeException(nullptr);
    if (isKindOf(asNode(value)->getDatabaseClass(), cls)) return nullptr;
    return new WrongObjectTypeException(cls);
}

// ---- "handle vector" --------------------------------------------------------------------------

TarselConversion* KaInterfaceVectorType::fMc = nullptr;
JavaConversion* KaInterfaceVectorType::fJc = nullptr;

KaInterfaceVectorType* KaInterfaceVectorType::getType() {
    static KaInterfaceVectorType* type = new KaInterfaceVectorType;
    return type;
}

KaDataType* KaInterfaceVectorType::getType(KaClass* cls) {
    return restrictedTypeOf<RestrictedKaInterfaceVectorType>(cls, true);
}

void KaInterfaceVectorType::clearType(KaClass* cls) { clearRestrictedType(cls, true); }

const char* KaInterfaceVectorType::getName() { return "handle vector"; }

bool KaInterfaceVectorType::isEqual(void* a, void* b) {
    auto* va = static_cast<Vector*>(a);
    auto* vb = static_cast<Vector*>(b);
    // Two null vectors are equal, and a null vector differs from an empty one.
    if (!va || !vb) return va == vb;
    if (va->count != vb->count) return false;
    // Elements are compared position by position, so the same nodes in another order make a
    // different vector unless they are equal value objects.
    for (int i = 0; i < va->count; ++i)
        if (!KaInterfaceType::areInstancesEqual(asNode(va->elementData[i]),
                                                asNode(vb->elementData[i])))
            return false;
    return true;
}

int KaInterfaceVectorType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }

int KaInterfaceVectorType::getValueSizeInBytes(void* value) {
    // Three elements give 16 + 88 * 3 = 280 bytes. Null elements count in full, and a null vector
    // gives 0.
    return value ? kVectorHeaderSize + kHandleValueSize * static_cast<Vector*>(value)->count : 0;
}

void* KaInterfaceVectorType::copy(void* value) {
    if (!value) return nullptr;
    auto* source = static_cast<Vector*>(value);
    auto* result = new Vector;
    try {
        // The size is set before any reference is taken. If this throws, the new vector holds no
        // references and a plain delete is enough.
        result->setSize(source->count);
    } catch (...) {
        delete result;
        throw;
    }
    // Each node gains one reference owned by the new vector. Null elements are skipped, so their
    // slots keep what setSize left in them.
    for (int i = 0; i < source->count; ++i)
        if (KaInterface* n = asNode(source->elementData[i]))
            result->elementData[i] = n->getReference();
    return result;
}

void KaInterfaceVectorType::destroy(void* value) {
    auto* v = static_cast<Vector*>(value);
    if (!v) return;
    // The references belong to the vector and must be released before it is deleted, as the
    // element pointers are read from it.
    for (int i = 0; i < v->count; ++i) KaInterface::releaseReference(asNode(v->elementData[i]));
    delete v;
}

bool KaInterfaceVectorType::canContainKaInterfaces() { return true; }

Enumeration* KaInterfaceVectorType::getKaInterfaces(void* value) {
    return value ? static_cast<Vector*>(value)->elements() : nullptr;
}

TarselConversion* KaInterfaceVectorType::getTarselConversion() { return fMc; }
JavaConversion* KaInterfaceVectorType::getJavaConversion() { return fJc; }

// ---- Restricted "handle vector" -------------------------------------------------------------

RestrictedKaInterfaceVectorType::RestrictedKaInterfaceVectorType(KaClass* cls, const char* typeName)
    : restriction(cls, typeName) {}

const char* RestrictedKaInterfaceVectorType::getName() { return restriction.getFullName(); }

Exception* RestrictedKaInterfaceVectorType::checkValue(void* value) {
    if (!value) return nullptr;
    KaClass* cls = restriction.resolve();
    // The class is looked up once for the whole vector and before any element is examined, so even
    // an empty vector is refused when the class cannot be found.
    if (!cls) return new WrongObjectTypeException(nullptr);
    return elementsAreInstancesOf(static_cast<Vector*>(value), cls)
               ? nullptr
               : new WrongObjectTypeException(cls);
}

// ---- Identity handles --------------------------------------------------------------------------

bool IdentityHandleType::isEqual(void* a, void* b) { return a == b; }
// Compares pointers without looking at properties, so two separate value objects with equal
// contents differ here. As elsewhere, 2 expresses a difference and no order.
int IdentityHandleType::compare(void* a, void* b) { return a == b ? 0 : 2; }
int IdentityHandleType::getValueSizeInBytes(void*) { return kHandleValueSize; }
// Equality ignores reference counts, so a copy, being one more reference to a node, is held apart
// from its source only by the release it owes through destroy.
void* IdentityHandleType::copy(void* value) {
    return value ? asNode(value)->getReference() : nullptr;
}
void IdentityHandleType::destroy(void* value) { KaInterface::releaseReference(asNode(value)); }

TarselConversion* KaInterfaceArrayType::fMc = nullptr;
JavaConversion* KaInterfaceArrayType::fJc = nullptr;

KaInterfaceArrayType* KaInterfaceArrayType::getType() {
    static KaInterfaceArrayType* type = new KaInterfaceArrayType;
    return type;
}

const char* KaInterfaceArrayType::getName() { return "KaInterfaceArray"; }
bool KaInterfaceArrayType::canContainKaInterfaces() { return true; }
Enumeration* KaInterfaceArrayType::getKaInterfaces(void* value) {
    return value ? new SingleEnumeration(value) : nullptr;
}
TarselConversion* KaInterfaceArrayType::getTarselConversion() { return fMc; }
JavaConversion* KaInterfaceArrayType::getJavaConversion() { return fJc; }

TarselConversion* KaInterfaceStructType::fMc = nullptr;
JavaConversion* KaInterfaceStructType::fJc = nullptr;

KaInterfaceStructType* KaInterfaceStructType::getType() {
    static KaInterfaceStructType* type = new KaInterfaceStructType;
    return type;
}

const char* KaInterfaceStructType::getName() { return "KaInterfaceStruct"; }
TarselConversion* KaInterfaceStructType::getTarselConversion() { return fMc; }
JavaConversion* KaInterfaceStructType::getJavaConversion() { return fJc; }

}  // namespace kad
