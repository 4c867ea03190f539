// Exception.cpp - the exception root, message-id exceptions and their texts.
#include "kad/foundation/Exception.hpp"

#include <cstring>

#include "kad/host/MessageCatalog.hpp"
#include "kad/host/Text.hpp"

namespace kad {

namespace {
// Copies `text` into a buffer of ErrorIdException::kBufferSize bytes, cut at 8191.
void copyCut(char* dest, const char* text) {
    // Null text counts as empty.
    std::size_t n = text ? std::strlen(text) : 0;
    // One byte is kept for the terminator: a text of 9000 bytes keeps its first 8191, and the zero
    // goes to index 8191.
    if (n > ErrorIdException::kBufferSize - 1) n = ErrorIdException::kBufferSize - 1;
    // Skipped for empty text, since memcpy must not get a null pointer even for zero bytes.
    if (n) std::memcpy(dest, text, n);
    dest[n] = '\0';
}
void copyCut(char* dest, const std::string& text) { copyCut(dest, text.c_str()); }

// One buffer for all exceptions: the next getTempStaticMessage call, on whichever exception,
// overwrites the text returned before.
char gTempStaticMessage[ErrorIdException::kBufferSize];
}  // namespace

Exception::~Exception() = default;

char* Exception::getTempStaticMessage() const {
    copyCut(gTempStaticMessage, getMessage());
    return gTempStaticMessage;
}

ErrorIdException::ErrorIdException() {
    message_[0] = '\0';
    id_[0] = '\0';
}

ErrorIdException::ErrorIdException(const char* id, const char* message) {
    copyCut(message_, message);
    copyCut(id_, id);
}

ErrorIdException::ErrorIdException(const MessageId& message) {
    setMessage(message);
    copyCut(id_, deriveId(message));
}

ErrorIdException::ErrorIdException(const char* id, const MessageId& message) {
    setMessage(message);
    copyCut(id_, id);
}

// The UTF-16 text is kept whole, while its UTF-8 form is cut to the buffer.
ErrorIdException::ErrorIdException(const char* id, const std::u16string& text)
    : unicodeMessage_(text) {
    copyCut(message_, utf16ToUtf8(text));
    copyCut(id_, id);
}

ErrorIdException::~ErrorIdException() = default;

void ErrorIdException::setMessage(const MessageId& message) {
    unicodeMessage_ = messageText(message);
    copyCut(message_, utf16ToUtf8(unicodeMessage_));
}

std::string ErrorIdException::deriveId(const MessageId& message) {
    static constexpr const char* kLegacy = "TARSEL:legacy_two_part";
    // The conditional yields a temporary string, and binding it to the reference keeps it alive
    // until the function returns.
    const std::string& base =
        message.component == kLegacy ? std::string("TARSEL") : message.component;
    // Component "TARSEL:listener" with key "MaximumRecursion" gives
    // "TARSEL:listener:MaximumRecursion". The legacy component shrinks to its first part, so key
    // "K" gives "TARSEL:K".
    return base + ":" + message.key;
}

std::u16string ErrorIdException::getUnicodeMessage() {
    // Exceptions built from plain text have no UTF-16 form yet; it is made from the UTF-8 message
    // on first request and then kept.
    if (unicodeMessage_.empty()) unicodeMessage_ = utf8ToUtf16(getMessage());
    return unicodeMessage_;
}

GenericException::GenericException(const char* message) {
    copyCut(message_, message);
    std::size_t n = std::strlen(message_);
    // Drops a single final period from the copy: "Failed." becomes "Failed", while "Wait..." keeps
    // two.
    if (n > 0 && message_[n - 1] == '.') message_[n - 1] = '\0';
}

void OutOfMemoryException::check(bool failed) {
    // Throws a pointer, so a handler must catch a pointer type; one that catches by reference
    // would not match.
    if (failed) throw new OutOfMemoryException;
}

}  // namespace kad
