// RecordingHost.cpp - the recording test host.
#include "support/RecordingHost.hpp"

#include "kad/host/MessageCatalog.hpp"

namespace kad::test {

// The three services are members, so they are fully constructed before this body hands out their
// addresses.
RecordingHost::RecordingHost() {
    setWarningService(&warnings_);
    vesh::setObjectSystem(&objectSystem_);
    // Memory allocated before the switch may be released through this
    // allocator; it forwards to the default allocator either way.
    setAllocator(&allocator_);
}

// This body runs before the members are destroyed, so KaD lets go of each service while it still
// exists.
RecordingHost::~RecordingHost() {
    setAllocator(nullptr);
    vesh::setObjectSystem(nullptr);
    setWarningService(nullptr);
}

std::size_t RecordingHost::warningCount(const std::string& id) const {
    std::size_t n = 0;
    for (const Warning& w : warnings_.entries)
        if (w.id == id) ++n;
    return n;
}

void RecordingHost::deleteObjectSystem() {
    // The callbacks run over a copy, with the real set already cleared, so a listener that calls
    // removeDeletionListener() from its callback cannot invalidate this loop.
    std::set<vesh::DeletionListener*> listeners = objectSystem_.listeners;
    objectSystem_.listeners.clear();
    for (vesh::DeletionListener* l : listeners) l->objectSystemDeleted(&objectSystem_);
}

void RecordingHost::RecordingWarnings::warning(const MessageId& id) noexcept {
    // Building or storing the entry can throw, and an exception leaving a noexcept function would
    // end the process; a warning that cannot be recorded is dropped instead.
    try {
        entries.push_back(Warning{id.fullId(), id, messageTextUtf8(id)});
    } catch (...) {}
}

void RecordingHost::RecordingObjectSystem::registerClass(const char* name, bool hostGlobal) {
    calls.push_back(std::string("register ") + name + " global=" + (hostGlobal ? "1" : "0"));
}
void RecordingHost::RecordingObjectSystem::setHostGlobalFlag(const char* name, bool hostGlobal) {
    calls.push_back(std::string("global ") + name + "=" + (hostGlobal ? "1" : "0"));
}
void RecordingHost::RecordingObjectSystem::unregisterClass(const char* name) {
    calls.push_back(std::string("unregister ") + name);
}
void RecordingHost::RecordingObjectSystem::addDeletionListener(vesh::DeletionListener* listener) {
    listeners.insert(listener);
}
void RecordingHost::RecordingObjectSystem::removeDeletionListener(
    vesh::DeletionListener* listener) {
    listeners.erase(listener);
}
void RecordingHost::RecordingObjectSystem::declareSuperclass(const char* className,
                                                             const char* superclassName) {
    calls.push_back(std::string("superclass ") + className + " < " + superclassName);
}
// Shares classId()'s table, so a name not seen before is given an id here too, and registration is
// not checked.
int RecordingHost::RecordingObjectSystem::registeredClassId(const char* name) {
    return classId(name);
}
int RecordingHost::RecordingObjectSystem::classId(const char* name) {
    // emplace() keeps an existing entry, so ids are stable: the first name gets 1, the second 2,
    // and asking for the first again returns 1. Unregistering leaves the table alone, so ids are
    // not reused.
    auto [it, inserted] = ids.emplace(name, static_cast<int>(ids.size()) + 1);
    return it->second;
}
void RecordingHost::RecordingObjectSystem::declareSuperior(int classId, int superiorId) {
    calls.push_back("superior " + std::to_string(classId) + " " + std::to_string(superiorId));
}
void RecordingHost::RecordingObjectSystem::declareInferior(int classId, int inferiorId) {
    calls.push_back("inferior " + std::to_string(classId) + " " + std::to_string(inferiorId));
}

void* RecordingHost::CountingAllocator::allocate(std::size_t size) noexcept {
    void* p = defaultAllocator().allocate(size);
    // A refused request returns null and leaves the count as it was.
    if (p) ++live;
    return p;
}
void* RecordingHost::CountingAllocator::allocateZeroed(std::size_t size) noexcept {
    void* p = defaultAllocator().allocateZeroed(size);
    if (p) ++live;
    return p;
}
void* RecordingHost::CountingAllocator::reallocate(void* p, std::size_t size) noexcept {
    void* q = defaultAllocator().reallocate(p, size);
    // Only a change in the number of blocks counts: null in and a block out adds one, size 0 for
    // an existing block takes one off. A resize, moved or refused, still leaves one block, so the
    // count stays.
    if (!p && q) ++live;
    if (p && size == 0) --live;
    return q;
}
void RecordingHost::CountingAllocator::release(void* p) noexcept {
    // Releasing null is allowed and gives back no block.
    if (p) --live;
    defaultAllocator().release(p);
}

}  // namespace kad::test
