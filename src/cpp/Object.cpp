// Object.cpp - the cold and text paths of the node view: lookups, failures, conversions.
#include "kad/cpp/Object.hpp"

#include <memory>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad::cpp_detail {

namespace {

// Finds a node's properties by name and carries their values to and from text. getText and setText
// both start at textOf, so a property without a string conversion fails before its value is read
// or written. Exceptions are heap objects thrown by pointer, and whoever catches one deletes it.
const char* classNameOf(KaInterface* node) {
    KaClass* cls = node->getDatabaseClass();
    return cls && cls->getName() ? cls->getName() : "?";
}

// Asks for the data type with the node, because a descriptor may answer differently per node, and
// hands it back through `type` so setText can destroy the value with the same type.
StringConversion* textOf(KaInterface* node, KaPropInfo* prop, KaDataType*& type) {
    type = prop->getDataType(node);
    StringConversion* text = type ? type->getStringConversion() : nullptr;
    if (!text) {
        std::string message = std::string("The property '") + prop->getName() + "' of '" +
                              classNameOf(node) + "' holds '" + (type ? type->getName() : "?") +
                              "' values, which have no text form.";
        throw new ErrorIdException("KAD:cpp:NoTextForm", message.c_str());
    }
    return text;
}

}  // namespace

void throwInvalidHandle() { throw new InvalidHandleObjectException; }

void throwNullProperty() { throw new InvalidArgumentException("first", "schema.prop"); }

KaPropInfo* propertyNamed(KaInterface* node, const char* name) {
    KaInterface* propNode = name ? node->getProperty(name, false) : nullptr;
    if (!propNode) throw new InvalidPropertyException(name ? name : "", classNameOf(node));
    return static_cast<KaPropInfo*>(propNode->getObject());
}

std::string getText(KaInterface* node, KaPropInfo* prop, KaDatabaseClient* client) {
    KaDataType* type;
    StringConversion* text = textOf(node, prop, type);
    ValueRead value(node, prop, client);
    std::unique_ptr<char, void (*)(char*)> converted(text->convertToString(value.get()),
                                                     [](char* s) { hostRelease(s); });
    // Copies the text before the value is handed back. A null conversion result becomes an empty
    // string.
    std::string result = converted ? converted.get() : "";
    value.release();
    return result;
}

void setText(KaInterface* node, KaPropInfo* prop, const char* text, KaDatabaseClient* client) {
    KaDataType* type;
    StringConversion* conversion = textOf(node, prop, type);
    void* value = conversion->convertFromString(text ? text : "");
    // The converted value stays owned here: it is destroyed whether set returns or throws, and a
    // null value is passed on but not destroyed.
    struct Destroy {
        KaDataType* type;
        void* value;
        ~Destroy() {
            if (value) type->destroy(value);
        }
    } owned{type, value};
    node->set(client, prop, value);
}

}  // namespace kad::cpp_detail
