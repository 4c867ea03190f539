// MessageCatalog.cpp - KaD's default English message catalog.
//
// Each template names its arguments by position ({0}, {1}, ...). Ids the
// catalog does not know become "component:key" followed by the arguments.
#include "kad/host/MessageCatalog.hpp"

#include <cstring>

#include "kad/host/Text.hpp"

namespace kad {

// Turns a message id and its arguments into text. The default catalog finds a template by
// component and key, fills in the arguments as UTF-8 and converts the finished text to UTF-16
// last; an id without a template still gets a text built from its own parts. messageText() and
// messageTextUtf8() ask whichever catalog gCatalog points to, so setMessageCatalog() redirects
// both at once. The templates are constant, which leaves that pointer as the state that changes
// here.
MessageCatalog::~MessageCatalog() = default;

namespace {

// One row of the table. The members point at string literals, so rows copy nothing and a text
// handed out by findTemplate() stays valid for the whole run.
struct Template {
    const char* component;
    const char* key;
    // Placeholders may stand in any order: errorParsingClass names {1} before {0}, so the
    // arguments p, c and x give "Error while loading class 'c' of package 'p': x".
    const char* text;
};

// Also the component that findTemplate() maps the legacy names to. The match is by exact text,
// case included, so an id must spell it the same way.
constexpr const char* kClass = "TARSEL:class";
// substitute() does not look arguments up. To get "first" into "The {0} argument must be a '{1}'
// object.", the caller has to pass the finished word, not its key.
constexpr const char* kText = "TARSEL:ClassText";
constexpr const char* kListener = "TARSEL:listener";

// clang-format off
const Template kTemplates[] = {
    // Exceptions with their own classes.
    {kClass, "AmbiguousEnumValue", "The enumeration value '{0}' is ambiguous."},
    {kClass, "AmbiguousEventException", "The event name '{0}' is ambiguous in class '{1}'."},
    {kClass, "AmbiguousNameException", "The name is ambiguous: it begins several names and identifies none of them."},
    {kClass, "AmbiguousPropertyException", "The property name '{0}' is ambiguous in class '{1}'."},
    {kClass, "ApplicationRedefined", "A package named '{0}' already exists."},
    {kClass, "BadParamValuePairs", "Property names and values must be given in pairs."},
    {kClass, "ClassInstancesExist", "The class '{0}' cannot be destroyed while instances of it exist."},
    {kClass, "ClassRedefined", "A class named '{0}' already exists."},
    {kClass, "ConstructionArgument", "Invalid construction argument: {0}."},
    {kClass, "ConstructorMissingArg", "The constructor of class '{0}' needs a {1}."},
    {kClass, "DatabaseRedefined", "A database named '{0}' already exists."},
    {kClass, "DefaultAccess", "The property '{0}' does not allow default values."},
    {kClass, "EmptyParamCell", "The parameter cell array is empty."},
    {kClass, "FactorySet", "The factory value cannot be set."},
    {kClass, "FactoryValueUndefined", "No factory value is defined: {0}."},
    {kClass, "GetDenied", "The property '{0}' of class '{1}' cannot be read."},
    {kClass, "IllegalPropertyName", "Property names must begin with a letter and contain only letters, digits and underscores."},
    {kClass, "ImproperOperation", "The operation is not allowed here."},
    {kClass, "IndexRange", "Index {0} is out of range for '{1}'."},
    {kClass, "IndexedAccess", "Indexed access is not supported: {0}."},
    {kClass, "InterfaceLocked", "The object is locked: a value read from it has not been released."},
    {kClass, "InvalidArg", "The {0} argument must be a '{1}' object."},
    {kClass, "InvalidArgument", "The {0} argument must be a '{1}' object."},
    {kClass, "InvalidEnumValue", "'{0}' is not a valid enumeration value."},
    {kClass, "InvalidEvent", "Invalid event '{0}' for '{1}'."},
    {kClass, "InvalidHandle", "Invalid or deleted object."},
    {kClass, "InvalidProperty", "Invalid property '{0}' for '{1}'."},
    {kClass, "InvalidTraversal", "Unknown traversal kind."},
    {kClass, "InvalidType", "'{0}' is not a known data type."},
    {kClass, "JavaConversion", "The value cannot be converted to Java: {0}."},
    {kClass, "TarselConversion", "The value cannot be converted to or from type '{0}'."},
    {kClass, "NoSuchElement", "The enumeration has no more elements."},
    {kClass, "NonCurrentCommit", "Only the current transaction can be committed."},
    {kClass, "OverrideTypeNotFound", "The base type of the override type '{0}' cannot be found."},
    {kClass, "ParamValueCellMismatch", "The parameter and value cell arrays do not match."},
    {kClass, "ReadOnlyClass", "The class '{0}' is read-only."},
    {kClass, "ReservedProperty", "The name '{0}' is reserved in class '{1}'."},
    {kClass, "SetDenied", "The property '{0}' of class '{1}' cannot be set."},
    {kClass, "StructSet", "A structure value cannot be set this way."},
    {kClass, "TypeRedefined", "A data type named '{0}' already exists."},
    {kClass, "ValueCellDimension", "The value cell array has the wrong dimensions."},
    {kClass, "ValueCellValue", "The value cell array holds an invalid value."},
    {kClass, "WrongObjectType", "The object must be an instance of '{0}'."},
    // Keys raised as plain message-id exceptions.
    {kClass, "SetOpNoConstruct", "Set operations cannot be constructed directly."},
    {kClass, "InvalidEnumString", "The text is not a valid, unambiguous enumeration name."},
    {kClass, "SubPropNoConstruct", "Access-flag objects cannot be constructed directly."},
    {kClass, "PackageNeedsName", "A package needs a name."},
    {kClass, "ClassNeedsName", "A class needs a name."},
    {kClass, "InvalidSuperclass", "The superclass is not a valid class."},
    {kClass, "InvalidPackageHandle", "The package argument is not a valid package."},
    {kClass, "TooManyClassArgs", "A class takes at most three construction arguments."},
    {kClass, "EmptyClass", "The class has no definition."},
    {kClass, "UnknownProp", "Unknown package."},
    {kClass, "EmptyPropName", "A property needs a name."},
    {kClass, "PropInvalidDataType", "The property's data type is not valid."},
    {kClass, "PropInvalidParentClass", "The property's parent is not a valid class."},
    {kClass, "PropNameInUse", "A property of that name already exists."},
    {kClass, "PropConstructorArgs", "A property needs a parent class, a name and a data type."},
    {kClass, "UnknownProperty", "Unknown class or property."},
    {kClass, "NonUniqueEnum", "Enumeration names must be unique."},
    {kClass, "EmptyEnum", "Enumeration names must not be empty."},
    {kClass, "EventNeedsName", "An event needs a name."},
    {kClass, "InvalidEventParent", "The event's parent is not a valid class."},
    {kClass, "UnknownEvent", "Unknown event."},
    {kClass, "MethodNeedsName", "A method needs a name."},
    {kClass, "InvalidMethodParent", "The method's parent is not a valid class."},
    {kClass, "InvalidMethodOption", "The only method option is 'static'."},
    {kClass, "UnknownMethod", "Unknown method."},
    {kClass, "UnknownType", "Unknown data type."},
    {kClass, "SaveobjInvalidObj", "The object cannot be saved."},
    {kClass, "CannotConstruct", "Instances of this class cannot be constructed here."},
    {kClass, "ModifyGet", "The get function of this property cannot be changed."},
    {kClass, "ModifySet", "The set function of this property cannot be changed."},
    {kClass, "errorParsingClass", "Error while loading class '{1}' of package '{0}': {2}"},
    {kClass, "InvalidEventName", "The source has no event of that name."},
    {kClass, "ConnectRightEmpty", "The object to connect to on the right is empty."},
    {kClass, "ConnectLeftEmpty", "The object to connect to on the left is empty."},
    {kClass, "ConnectRequireParent", "The object to connect to has no parent."},
    {kClass, "ConnectToDescendant", "An object cannot be placed below itself or one of its descendants."},
    {kClass, "CannotCopyObj", "The object could not be copied."},
    {kClass, "MustCommitBeforeUndo", "Commit the current transaction before undoing it."},
    {kClass, "MustCommitBeforeRedo", "Commit the current transaction before redoing it."},
    // Warnings.
    {kClass, "InexactPropertyName", "The property name '{0}' was matched to the property '{1}'; use the exact name."},
    {kListener, "MaximumRecursion", "Listener delivery stopped: more than 200 nested deliveries."},
    {kListener, "RecursionLimitExceeded", "A listener was skipped: it is already running more than {0} time(s)."},
    // KaD's own warnings.
    {"KAD:core", "FailureDropped", "A failure could not be reported to any caller and was dropped: {0}"},
    {"KAD:core", "PreconditionFailed", "{0}: the precondition '{1}' does not hold; the call was refused."},
    // Texts that other messages embed.
    {kText, "first", "first"},
    {kText, "second", "second"},
    {kText, "third", "third"},
    {kText, "DataTypeNeeded", "A data type is needed."},
    {kText, "NonExistentClass", "a class that does not exist"},
};
// clang-format on

std::string argumentText(const MessageArg& arg) {
    // get_if returns null when the argument holds another type, so the alternatives are tried in
    // turn. An integer becomes plain decimal digits.
    if (auto* i = std::get_if<std::int64_t>(&arg)) return std::to_string(*i);
    // Passed on unchanged and read as UTF-8 when getText() converts the whole message.
    if (auto* s = std::get_if<std::string>(&arg)) return *s;
    // Reached by elimination. A further type added to MessageArg needs its own branch above, since
    // std::get throws when the variant holds something else.
    return utf16ToUtf8(std::get<std::u16string>(arg));
}

// Works in one pass from left to right and does not scan inserted text again, so an argument that
// itself contains {1} appears as written.
std::string substitute(const char* text, const std::vector<MessageArg>& args) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The tests stop at the first mismatch, so a brace at the very end reads the terminator
        // but nothing beyond it. Just one digit is accepted: {10} fails at the third character and
        // is copied literally, which limits a template to ten arguments, {0} to {9}.
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
            std::size_t index = static_cast<std::size_t>(p[1] - '0');
            // A missing argument leaves a gap instead of failing: "Invalid property '{0}' for
            // '{1}'." with the single argument Color becomes "Invalid property 'Color' for ''."
            // Surplus arguments are ignored.
            if (index < args.size()) out += argumentText(args[index]);
            // Skips the digit and the closing brace; the loop's own increment steps past the
            // opening one.
            p += 2;
        } else {
            // Copying byte by byte keeps UTF-8 intact, since no byte of a multibyte character
            // equals an ASCII brace.
            out += *p;
        }
    }
    return out;
}

DefaultMessageCatalog gDefaultCatalog;
// Stays non-null, because setMessageCatalog() turns null into the default; the functions below
// dereference it without a test.
MessageCatalog* gCatalog = &gDefaultCatalog;

}  // namespace

const char* DefaultMessageCatalog::findTemplate(const char* component, const char* key) {
    // strcmp needs real strings, so a null part counts as an unknown id.
    if (!component || !key) return nullptr;
    // Messages of the legacy two-part component share the class texts.
    if (std::strcmp(component, "TARSEL") == 0 ||
        std::strcmp(component, "TARSEL:legacy_two_part") == 0)
        component = kClass;
    // A linear search in which the first matching row wins; a second row with the same component
    // and key would not be reached.
    for (const Template& t : kTemplates)
        if (std::strcmp(t.component, component) == 0 && std::strcmp(t.key, key) == 0) return t.text;
    return nullptr;
}

std::u16string DefaultMessageCatalog::getText(const MessageId& id) const {
    try {
        // For example, component KAD:core, key PreconditionFailed and the arguments kaiGetParent
        // and node != NULL give "kaiGetParent: the precondition 'node != NULL' does not hold; the
        // call was refused."
        if (const char* text = findTemplate(id.component.c_str(), id.key.c_str()))
            return utf8ToUtf16(substitute(text, id.args));
        // An unknown id stays recognizable: component KAD:core, key Foo and the arguments 3 and
        // bar give "KAD:core:Foo (3, bar)".
        std::string joined = id.component + ":" + id.key;
        for (std::size_t i = 0; i < id.args.size(); ++i)
            joined += (i == 0 ? " (" : ", ") + argumentText(id.args[i]);
        // The opening parenthesis comes with the first argument, so it is closed only when there
        // was one; without arguments the text is just component and key.
        if (!id.args.empty()) joined += ")";
        return utf8ToUtf16(joined);
    } catch (...) {
        // Failures end here, running out of memory included, so code that is already reporting an
        // error does not get a second exception from this method. The caller sees an empty text
        // instead.
        return {};
    }
}

MessageCatalog& messageCatalog() { return *gCatalog; }
// Stores the bare pointer without taking ownership, so the catalog has to outlive its use here or
// be replaced first, for instance by passing null.
void setMessageCatalog(MessageCatalog* catalog) { gCatalog = catalog ? catalog : &gDefaultCatalog; }

std::u16string messageText(const MessageId& id) { return gCatalog->getText(id); }
// Converts the UTF-16 result back, so a replacement catalog has to supply only getText() to serve
// both forms.
std::string messageTextUtf8(const MessageId& id) { return utf16ToUtf8(gCatalog->getText(id)); }

}  // namespace kad
