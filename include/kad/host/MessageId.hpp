// MessageId.hpp - the identity of a message: component, key and typed arguments.
//
// A MessageId is what KaD hands to the host message catalog and to the
// warning service. Arguments are ordered; each is a 64-bit integer, an 8-bit
// (UTF-8) string or a 16-bit (UTF-16) string, and the catalog substitutes them
// by position.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kad/Export.hpp"

namespace kad {

using MessageArg = std::variant<std::int64_t, std::string, std::u16string>;

struct KAD_API MessageId {
    std::string component;  // for example "TARSEL:class" or "TARSEL:ClassText"
    std::string key;        // for example "SetDenied"
    std::vector<MessageArg> args;

    /// "component:key", the form used for ids and for matching warnings.
    std::string fullId() const { return component + ":" + key; }
};

namespace detail {
inline void appendArg(std::vector<MessageArg>& out, const char* s) {
    // A null text is a caller error; keep going with an empty argument.
    out.emplace_back(std::string(s ? s : ""));
}
inline void appendArg(std::vector<MessageArg>& out, const std::string& s) { out.emplace_back(s); }
inline void appendArg(std::vector<MessageArg>& out, const std::u16string& s) {
    out.emplace_back(s);
}
inline void appendArg(std::vector<MessageArg>& out, int v) { out.emplace_back(std::int64_t{v}); }
inline void appendArg(std::vector<MessageArg>& out, long v) { out.emplace_back(std::int64_t{v}); }
inline void appendArg(std::vector<MessageArg>& out, long long v) {
    out.emplace_back(static_cast<std::int64_t>(v));
}
}  // namespace detail

/// Builds a MessageId; `const char*` and std::string arguments become 8-bit
/// strings, integers 64-bit integers, std::u16string 16-bit strings.
template <typename... Args>
MessageId makeMessageId(const char* component, const char* key, const Args&... args) {
    MessageId id{component, key, {}};
    id.args.reserve(sizeof...(Args));
    (detail::appendArg(id.args, args), ...);
    return id;
}

/// The usual component of the library's own messages.
inline constexpr const char* kClassComponent = "TARSEL:class";
/// The component of the short texts that messages embed ("first", "DataTypeNeeded").
inline constexpr const char* kClassTextComponent = "TARSEL:ClassText";

}  // namespace kad
