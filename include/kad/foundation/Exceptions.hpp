// Exceptions.hpp - the named exceptions of KaD, one message id each.
//
// Every class derives directly from ErrorIdException and only builds its
// message id: "TARSEL:class:" and a key, with the arguments in the order the
// catalog substitutes them. A few are never raised by KaD itself and exist
// for callers (for example AmbiguousEnumValueException).
#pragma once

#include "kad/foundation/Exception.hpp"

namespace kad {

// Gives each failure its own type for catch blocks, while all behaviour stays in ErrorIdException.
// A constructor turns its arguments into a message for the base, which holds text and id in two
// 8192-byte buffers of its own, so one object takes more than 16 KB. A handler may name the exact
// pointer type, or take ErrorIdException* or Exception* and tell failures apart by getId(); the
// specific handler must come first, because the first match wins. The classes add no fields, so an
// argument survives only as far as the message carries it.
class KaPropInfo;
class KaClass;

class KAD_API AmbiguousEnumValueException final : public ErrorIdException {
public:
    // explicit, here and on the other one-argument constructors, keeps a plain string or pointer
    // from turning into an exception object unnoticed.
    explicit AmbiguousEnumValueException(const char* value);
};

class KAD_API AmbiguousEventException final : public ErrorIdException {
public:
    AmbiguousEventException(const char* name, const char* className);
};

class KAD_API AmbiguousNameException final : public ErrorIdException {
public:
    // Raised by PartialStringMatchTable::get() for a prefix that several names share: with "Alpha"
    // and "Alpine" stored, "alp" throws while "alph" finds the first. The prefix is not a
    // parameter, so a handler that wants to show it must know it from its own call.
    AmbiguousNameException();
};

class KAD_API AmbiguousPropertyException final : public ErrorIdException {
public:
    // Both parameters are const char*, so a call with the two swapped still compiles and only the
    // message shows the mistake.
    AmbiguousPropertyException(const char* name, const char* className);
};

class KAD_API ApplicationRedefinedException final : public ErrorIdException {
public:
    explicit ApplicationRedefinedException(const char* packageName);
};

class KAD_API BadParamValuePairsException final : public ErrorIdException {
public:
    BadParamValuePairsException();
};

class KAD_API ClassInstancesExistException final : public ErrorIdException {
public:
    explicit ClassInstancesExistException(const char* classFullName);
};

class KAD_API ClassRedefinedException final : public ErrorIdException {
public:
    explicit ClassRedefinedException(const char* className);
};

class KAD_API ConstructionArgumentException final : public ErrorIdException {
public:
    explicit ConstructionArgumentException(const char* text);
};

class KAD_API ConstructorMissingArgException final : public ErrorIdException {
public:
    ConstructorMissingArgException(const char* className, const char* missingArgument);
};

class KAD_API DatabaseRedefinedException final : public ErrorIdException {
public:
    explicit DatabaseRedefinedException(const char* databaseName);
};

class KAD_API DefaultAccessException final : public ErrorIdException {
public:
    explicit DefaultAccessException(const char* propertyName);
};

class KAD_API EmptyParamCellException final : public ErrorIdException {
public:
    EmptyParamCellException();
};

class KAD_API FactorySetException final : public ErrorIdException {
public:
    FactorySetException();
};

class KAD_API FactoryValueUndefinedException final : public ErrorIdException {
public:
    explicit FactoryValueUndefinedException(const char* text);
};

class KAD_API GetDeniedException final : public ErrorIdException {
public:
    // The base has no field for the pointer, so the property need not outlive the exception,
    // however long a KaErrorStatus keeps it.
    explicit GetDeniedException(const KaPropInfo* property);
};

class KAD_API IllegalPropertyNameException final : public ErrorIdException {
public:
    explicit IllegalPropertyNameException(bool unused);
};

class KAD_API ImproperOperationException final : public ErrorIdException {
public:
    ImproperOperationException();
};

class KAD_API IndexRangeException final : public ErrorIdException {
public:
    // The index is signed, so a negative one such as -1 can be reported unchanged. The permitted
    // range is not passed and has to come from elsewhere.
    IndexRangeException(const char* name, int index);
};

class KAD_API IndexedAccessException final : public ErrorIdException {
public:
    explicit IndexedAccessException(const char* text);
};

class KAD_API InterfaceLockedException final : public ErrorIdException {
public:
    InterfaceLockedException();
};

class KAD_API InvalidArgumentException final : public ErrorIdException {
public:
    // The ordinal is text, not a number: an int variable does not compile here, but a literal 0
    // does, as a null pointer.
    InvalidArgumentException(const char* ordinal, const char* expectedClassName);
};

class KAD_API InvalidEnumValueException final : public ErrorIdException {
public:
    explicit InvalidEnumValueException(const char* value);
};

class KAD_API InvalidEventException final : public ErrorIdException {
public:
    InvalidEventException(const char* first, const char* second);
};

class KAD_API InvalidHandleObjectException final : public ErrorIdException {
public:
    InvalidHandleObjectException();
};

class KAD_API InvalidPropertyException final : public ErrorIdException {
public:
    InvalidPropertyException(const char* first, const char* second);
};

class KAD_API InvalidTraversalException final : public ErrorIdException {
public:
    InvalidTraversalException();
};

class KAD_API InvalidTypeException final : public ErrorIdException {
public:
    explicit InvalidTypeException(const char* typeName);
    // For places with no type name to give. Passing nullptr does not lead here; it selects the
    // const char* overload with a null name.
    InvalidTypeException();
};

class KAD_API JavaConversionException final : public ErrorIdException {
public:
    explicit JavaConversionException(const char* text);
};

class KAD_API TarselConversionException final : public ErrorIdException {
public:
    explicit TarselConversionException(const char* typeName);
};

class KAD_API NoSuchElementException final : public ErrorIdException {
public:
    NoSuchElementException();
};

class KAD_API NonCurrentCommitException final : public ErrorIdException {
public:
    NonCurrentCommitException();
};

class KAD_API OverrideTypeNotFoundException final : public ErrorIdException {
public:
    explicit OverrideTypeNotFoundException(const char* overrideTypeName);
};

class KAD_API ParamValueCellMismatchException final : public ErrorIdException {
public:
    ParamValueCellMismatchException();
};

class KAD_API ReadOnlyClassException final : public ErrorIdException {
public:
    explicit ReadOnlyClassException(const char* className);
};

class KAD_API ReservedPropertyException final : public ErrorIdException {
public:
    // The two pointer types differ, so swapped arguments are rejected by the compiler, unlike in
    // the two-string constructors.
    ReservedPropertyException(const KaPropInfo* property, const KaClass* cls);
};

class KAD_API SetDeniedException final : public ErrorIdException {
public:
    explicit SetDeniedException(const KaPropInfo* property);
};

class KAD_API StructSetException final : public ErrorIdException {
public:
    StructSetException();
};

class KAD_API TypeRedefinedException final : public ErrorIdException {
public:
    explicit TypeRedefinedException(const char* typeName);
};

class KAD_API ValueCellDimensionException final : public ErrorIdException {
public:
    ValueCellDimensionException();
};

class KAD_API ValueCellValueException final : public ErrorIdException {
public:
    // Takes neither the value nor its cell, so a handler cannot learn from the exception which one
    // failed.
    ValueCellValueException();
};

class KAD_API WrongObjectTypeException final : public ErrorIdException {
public:
    // Only the expected class is passed; the class of the object actually met is not available to
    // the message.
    explicit WrongObjectTypeException(const KaClass* expectedClass);
};

}  // namespace kad
