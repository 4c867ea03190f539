// Exception.hpp - the root of KaD's exceptions and the message-id exception.
//
// Exceptions are created with new and thrown as pointers; whoever catches one
// owns it and either deletes it or hands it to a KaErrorStatus.
#pragma once

#include <string>

#include "kad/Export.hpp"
#include "kad/host/MessageId.hpp"

namespace kad {

class KAD_API Exception {
public:
    virtual ~Exception();
    /// The message text, UTF-8.
    virtual const char* getMessage() const = 0;
    /// No KaD exception asks the host to quit.
    virtual bool isDbquit() const { return false; }

    /// Copies getMessage() into one process-wide buffer (8191 bytes at most)
    /// and returns it; the next call overwrites the buffer.
    char* getTempStaticMessage() const;

protected:
    Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
};

/// An exception identified by a message id such as "TARSEL:class:InvalidType",
/// with the text the host catalog gives for it.
class KAD_API ErrorIdException : public Exception {
public:
    static constexpr int kBufferSize = 8192;  // texts are cut at 8191 bytes

    ErrorIdException();
    ErrorIdException(const char* id, const char* message);
    explicit ErrorIdException(const MessageId& message);
    ErrorIdException(const char* id, const MessageId& message);
    ErrorIdException(const char* id, const std::u16string& text);
    ~ErrorIdException() override;

    const char* getMessage() const override { return message_; }
    virtual const char* getId() const { return id_; }
    const char* toString() const { return getMessage(); }

    /// The UTF-16 text; computed from getMessage() on first use and kept.
    std::u16string getUnicodeMessage();

    /// The id for a message id: "component:key", where the legacy component
    /// "TARSEL:legacy_two_part" stands for "TARSEL".
    static std::string deriveId(const MessageId& message);

private:
    void setMessage(const MessageId& message);

    char message_[kBufferSize];
    std::u16string unicodeMessage_;
    char id_[kBufferSize];
};

/// An exception with a text and no id. A single final full stop is dropped.
class KAD_API GenericException : public Exception {
public:
    explicit GenericException(const char* message);
    const char* getMessage() const override { return message_; }
    const char* toString() const { return getMessage(); }

private:
    char message_[ErrorIdException::kBufferSize];
};

/// Raised when the host allocator has no memory. Its text is "Out of memory".
class KAD_API OutOfMemoryException : public Exception {
public:
    OutOfMemoryException() = default;
    const char* getMessage() const override { return "Out of memory"; }
    const char* toString() const { return getMessage(); }
    /// Throws a new OutOfMemoryException when `failed` is true.
    static void check(bool failed);
};

}  // namespace kad
