// Exceptions.cpp - the message ids of the named exceptions.
#include "kad/foundation/Exceptions.hpp"

#include "foundation/ExceptionSubjects.hpp"
#include "kad/host/MessageCatalog.hpp"
#include "kad/host/Text.hpp"

namespace kad {

// Gives each named exception its message and id. A constructor builds a MessageId from a
// component, a key and the values for the text, and ErrorIdException looks the text up and, unless
// an id is passed as well, derives one as component:key. A key therefore serves twice: changing it
// changes both the text that is looked up and the id that handlers may compare. Names of
// properties and classes given as descriptors come from exceptionSubjects(), so this code needs
// nothing from the class model. The text is fixed at construction.
AmbiguousEnumValueException::AmbiguousEnumValueException(const char* value)
    : ErrorIdException(makeMessageId(kClassComponent, "AmbiguousEnumValue", value)) {}

// The key keeps the ending "Exception", as do those for ambiguous names and properties; the other
// keys here drop it. The derived id ends the same way, so the keys must not be made uniform.
AmbiguousEventException::AmbiguousEventException(const char* name, const char* className)
    : ErrorIdException(makeMessageId(kClassComponent, "AmbiguousEventException", name, className)) {
}

AmbiguousNameException::AmbiguousNameException()
    : ErrorIdException(makeMessageId(kClassComponent, "AmbiguousNameException")) {}

AmbiguousPropertyException::AmbiguousPropertyException(const char* name, const char* className)
    : ErrorIdException(
          makeMessageId(kClassComponent, "AmbiguousPropertyException", name, className)) {}

ApplicationRedefinedException::ApplicationRedefinedException(const char* packageName)
    : ErrorIdException(makeMessageId(kClassComponent, "ApplicationRedefined", packageName)) {}

BadParamValuePairsException::BadParamValuePairsException()
    : ErrorIdException(makeMessageId(kClassComponent, "BadParamValuePairs")) {}

ClassInstancesExistException::ClassInstancesExistException(const char* classFullName)
    : ErrorIdException(makeMessageId(kClassComponent, "ClassInstancesExist", classFullName)) {}

ClassRedefinedException::ClassRedefinedException(const char* className)
    : ErrorIdException(makeMessageId(kClassComponent, "ClassRedefined", className)) {}

ConstructionArgumentException::ConstructionArgumentException(const char* text)
    : ErrorIdException(makeMessageId(kClassComponent, "ConstructionArgument", text)) {}

// The class name goes before the missing argument, the same order as the parameters.
ConstructorMissingArgException::ConstructorMissingArgException(const char* className,
                                                               const char* missingArgument)
    : ErrorIdException(
          makeMessageId(kClassComponent, "ConstructorMissingArg", className, missingArgument)) {}

DatabaseRedefinedException::DatabaseRedefinedException(const char* databaseName)
    : ErrorIdException(makeMessageId(kClassComponent, "DatabaseRedefined", databaseName)) {}

DefaultAccessException::DefaultAccessException(const char* propertyName)
    : ErrorIdException(makeMessageId(kClassComponent, "DefaultAccess", propertyName)) {}

EmptyParamCellException::EmptyParamCellException()
    : ErrorIdException(makeMessageId(kClassComponent, "EmptyParamCell")) {}

FactorySetException::FactorySetException()
    : ErrorIdException(makeMessageId(kClassComponent, "FactorySet")) {}

FactoryValueUndefinedException::FactoryValueUndefinedException(const char* text)
    : ErrorIdException(makeMessageId(kClassComponent, "FactoryValueUndefined", text)) {}

// Both names are fetched here as strings, so the exception keeps no pointer to the property and
// its text outlives the descriptor. Until the class model installs its functions, the property
// name is "" and the class name is "instance".
GetDeniedException::GetDeniedException(const KaPropInfo* property)
    : ErrorIdException(makeMessageId(kClassComponent, "GetDenied",
                                     exceptionSubjects().propertyName(property),
                                     exceptionSubjects().propertyClassName(property))) {}

// The unnamed bool is ignored: true and false give the same message and id.
IllegalPropertyNameException::IllegalPropertyNameException(bool)
    : ErrorIdException(makeMessageId(kClassComponent, "IllegalPropertyName")) {}

ImproperOperationException::ImproperOperationException()
    : ErrorIdException(makeMessageId(kClassComponent, "ImproperOperation")) {}

// The values go in the reverse order of the parameters: name "Items" with index 7 passes 7 first
// and then "Items".
IndexRangeException::IndexRangeException(const char* name, int index)
    : ErrorIdException(makeMessageId(kClassComponent, "IndexRange", index, name)) {}

IndexedAccessException::IndexedAccessException(const char* text)
    : ErrorIdException(makeMessageId(kClassComponent, "IndexedAccess", text)) {}

InterfaceLockedException::InterfaceLockedException()
    : ErrorIdException(makeMessageId(kClassComponent, "InterfaceLocked")) {}

// The id is passed explicitly because the text's key is the shorter "InvalidArg"; a derived id
// would end in that instead of "InvalidArgument".
InvalidArgumentException::InvalidArgumentException(const char* ordinal,
                                                   const char* expectedClassName)
    : ErrorIdException("TARSEL:class:InvalidArgument",
                       makeMessageId(kClassComponent, "InvalidArg", ordinal, expectedClassName)) {}

// The value is turned from UTF-8 into UTF-16 before it enters the message, and null becomes an
// empty string first. AmbiguousEnumValueException hands its pointer on as it is.
InvalidEnumValueException::InvalidEnumValueException(const char* value)
    : ErrorIdException(
          makeMessageId(kClassComponent, "InvalidEnumValue", utf8ToUtf16(value ? value : ""))) {}

InvalidEventException::InvalidEventException(const char* first, const char* second)
    : ErrorIdException(makeMessageId(kClassComponent, "InvalidEvent", first, second)) {}

// KaInterface::send throws this for a destroyed node, while sendE stores it in the status it was
// given.
InvalidHandleObjectException::InvalidHandleObjectException()
    : ErrorIdException(makeMessageId(kClassComponent, "InvalidHandle")) {}

InvalidPropertyException::InvalidPropertyException(const char* first, const char* second)
    : ErrorIdException(makeMessageId(kClassComponent, "InvalidProperty", first, second)) {}

InvalidTraversalException::InvalidTraversalException()
    : ErrorIdException(makeMessageId(kClassComponent, "InvalidTraversal")) {}

InvalidTypeException::InvalidTypeException(const char* typeName)
    : ErrorIdException(makeMessageId(kClassComponent, "InvalidType", typeName)) {}

// Used when there is no type name to report. The text comes from another component under the key
// "DataTypeNeeded", so the id is passed explicitly; it ends in "InvalidType", like the one derived
// by the constructor that takes a name.
InvalidTypeException::InvalidTypeException()
    : ErrorIdException("TARSEL:class:InvalidType",
                       makeMessageId(kClassTextComponent, "DataTypeNeeded")) {}

JavaConversionException::JavaConversionException(const char* text)
    : ErrorIdException(makeMessageId(kClassComponent, "JavaConversion", text)) {}

// Takes the name of a type, where JavaConversionException takes a free text.
TarselConversionException::TarselConversionException(const char* typeName)
    : ErrorIdException(makeMessageId(kClassComponent, "TarselConversion", typeName)) {}

NoSuchElementException::NoSuchElementException()
    : ErrorIdException(makeMessageId(kClassComponent, "NoSuchElement")) {}

NonCurrentCommitException::NonCurrentCommitException()
    : ErrorIdException(makeMessageId(kClassComponent, "NonCurrentCommit")) {}

OverrideTypeNotFoundException::OverrideTypeNotFoundException(const char* overrideTypeName)
    : ErrorIdException(makeMessageId(kClassComponent, "OverrideTypeNotFound", overrideTypeName)) {}

ParamValueCellMismatchException::ParamValueCellMismatchException()
    : ErrorIdException(makeMessageId(kClassComponent, "ParamValueCellMismatch")) {}

// Takes the class name as text, so exceptionSubjects() is not asked.
ReadOnlyClassException::ReadOnlyClassException(const char* className)
    : ErrorIdException(makeMessageId(kClassComponent, "ReadOnlyClass", className)) {}

// The class is given separately and not read from the property, so the message can name a class
// other than the property's own. A null class gives an empty name.
ReservedPropertyException::ReservedPropertyException(const KaPropInfo* property, const KaClass* cls)
    : ErrorIdException(makeMessageId(kClassComponent, "ReservedProperty",
                                     exceptionSubjects().propertyName(property),
                                     exceptionSubjects().classFullName(cls))) {}

// Gathers its values just as GetDeniedException does; only the key differs, so handlers can tell a
// refused set from a refused get by the id.
SetDeniedException::SetDeniedException(const KaPropInfo* property)
    : ErrorIdException(makeMessageId(kClassComponent, "SetDenied",
                                     exceptionSubjects().propertyName(property),
                                     exceptionSubjects().propertyClassName(property))) {}

StructSetException::StructSetException()
    : ErrorIdException(makeMessageId(kClassComponent, "StructSet")) {}

TypeRedefinedException::TypeRedefinedException(const char* typeName)
    : ErrorIdException(makeMessageId(kClassComponent, "TypeRedefined", typeName)) {}

// Carries no values, so the message cannot say which cell or what dimensions were involved.
ValueCellDimensionException::ValueCellDimensionException()
    : ErrorIdException(makeMessageId(kClassComponent, "ValueCellDimension")) {}

ValueCellValueException::ValueCellValueException()
    : ErrorIdException(makeMessageId(kClassComponent, "ValueCellValue")) {}

// A null class is not passed to classFullName, which would give an empty name. The catalog text
// for "NonExistentClass" is looked up instead and put where the class name would stand, so one
// message becomes a value inside another. Only the chosen branch is evaluated, so the extra lookup
// happens for null alone.
WrongObjectTypeException::WrongObjectTypeException(const KaClass* expectedClass)
    : ErrorIdException(makeMessageId(
          kClassComponent, "WrongObjectType",
          expectedClass
              ? exceptionSubjects().classFullName(expectedClass)
              : messageTextUtf8(makeMessageId(kClassTextComponent, "NonExistentClass")))) {}

}  // namespace kad
