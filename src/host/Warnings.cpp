// Warnings.cpp - the default warning service: a bounded in-memory log.
#include "kad/host/Warnings.hpp"

#include "kad/host/MessageCatalog.hpp"

namespace kad {

WarningService::~WarningService() = default;

void WarningService::inexactPropertyName(const char* requested, const char* matched) noexcept {
    try {
        warning(makeMessageId(kClassComponent, "InexactPropertyName", requested ? requested : "",
                              matched ? matched : ""));
    } catch (...) {
        // A warning that cannot even be formed is dropped.
    }
}

void WarningLog::warning(const MessageId& id) noexcept {
    try {
        Warning entry{id.fullId(), id, messageTextUtf8(id)};
        if (capacity_ == 0) return;
        while (entries_.size() >= capacity_) entries_.pop_front();
        entries_.push_back(std::move(entry));
        if (callback_) callback_(entries_.back());
    } catch (...) {
        // Warnings never throw into the library; a failing callback is ignored.
    }
}

std::size_t WarningLog::count(const std::string& id) const {
    std::size_t n = 0;
    for (const Warning& w : entries_)
        if (w.id == id) ++n;
    return n;
}

void WarningLog::setCapacity(std::size_t capacity) {
    capacity_ = capacity;
    while (entries_.size() > capacity_) entries_.pop_front();
}

namespace {
// Null means the default log. The log itself is built on first use so that
// other modules may warn during static initialisation.
WarningService* gWarnings = nullptr;
}  // namespace

WarningLog& warningLog() {
    static WarningLog* log = new WarningLog;  // never destroyed: usable until exit
    return *log;
}
WarningService& warningService() { return gWarnings ? *gWarnings : warningLog(); }
void setWarningService(WarningService* service) { gWarnings = service; }
void issueWarning(const MessageId& id) noexcept { warningService().warning(id); }

}  // namespace kad
