// Warnings.hpp - the host service through which KaD issues warnings.
//
// KaD writes no log and prints nothing. It issues warnings by message id
// ("TARSEL:listener:MaximumRecursion", "TARSEL:class:InexactPropertyName", ...)
// to the installed service. The default service, WarningLog, keeps the most
// recent warnings in a bounded in-memory log that a host or a test reads and
// clears, and optionally forwards each one to a callback.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "kad/Export.hpp"
#include "kad/host/MessageId.hpp"

namespace kad {

class KAD_API WarningService {
public:
    virtual ~WarningService();
    /// Issues a warning. Returns normally and never throws.
    virtual void warning(const MessageId& id) noexcept = 0;
    /// The warning for a property found by a name that differs from its own;
    /// the default forms "TARSEL:class:InexactPropertyName" (requested, matched).
    virtual void inexactPropertyName(const char* requested, const char* matched) noexcept;
};

/// One logged warning.
struct KAD_API Warning {
    std::string id;  // "component:key"
    MessageId message;
    std::string text;  // the catalog text, UTF-8
};

/// The default warning service: a bounded log of the newest warnings.
class KAD_API WarningLog final : public WarningService {
public:
    static constexpr std::size_t kDefaultCapacity = 256;

    void warning(const MessageId& id) noexcept override;

    const std::deque<Warning>& entries() const { return entries_; }
    /// How many logged warnings have the id "component:key".
    std::size_t count(const std::string& id) const;
    void clear() { entries_.clear(); }
    /// Oldest entries are dropped once the log holds `capacity` warnings.
    void setCapacity(std::size_t capacity);
    std::size_t capacity() const { return capacity_; }
    /// Called with every warning after it is logged; an empty function removes it.
    void setCallback(std::function<void(const Warning&)> callback) {
        callback_ = std::move(callback);
    }

private:
    std::deque<Warning> entries_;
    std::size_t capacity_ = kDefaultCapacity;
    std::function<void(const Warning&)> callback_;
};

/// KaD's default service (reachable even while a host's service is installed).
KAD_API WarningLog& warningLog();
/// The installed service.
KAD_API WarningService& warningService();
/// Installs `service` (not owned); null restores the default log.
KAD_API void setWarningService(WarningService* service);
/// Issues `id` through the installed service.
KAD_API void issueWarning(const MessageId& id) noexcept;

}  // namespace kad
