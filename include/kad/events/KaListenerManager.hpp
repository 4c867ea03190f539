// KaListenerManager.hpp - the table of listener lists of one host.
//
// The table maps (source, event descriptor) pairs to lists. Most hosts have
// listeners for one pair only: that list is kept on its own, and the hash
// table is made when a second pair gets listeners. The table exists only
// while at least one list does.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/events/KaListenerList.hpp"

namespace kad {

class Hashtable;
class KaEventInfo;
class KaEventSource;
struct KaListenerList;

class KAD_API KaListenerManager {
public:
    static constexpr int kBucketCount = 50;

    KaListenerManager() = default;
    /// Destroys every list, then the table.
    ~KaListenerManager();
    KaListenerManager(const KaListenerManager&) = delete;
    KaListenerManager& operator=(const KaListenerManager&) = delete;

    /// The list for the pair, or null. Inline: every property access with a
    /// manager present asks, and most managers hold one list.
    KaListenerList* getList(const KaEventSource* source, const KaEventInfo* info) const {
        if (single) return single->source == source && single->info == info ? single : nullptr;
        return table ? findInTable(source, info) : nullptr;
    }
    /// The list for the pair, created (with the table) when missing.
    /// Throws OutOfMemoryException*.
    KaListenerList* checkList(const KaEventSource* source, const KaEventInfo* info);
    /// Forgets the list; deletes the table when it becomes empty.
    void removeList(KaListenerList* list) noexcept;

    bool isEmpty() const;
    /// The hash table, made once a second pair had listeners; null before.
    Hashtable* getTable() const { return table; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    KaListenerList* findInTable(const KaEventSource* source, const KaEventInfo* info) const;

    KaListenerList* single = nullptr;  // the one list while there is no table
    Hashtable* table = nullptr;        // (source, info) -> KaListenerList*; null while empty
};

}  // namespace kad
