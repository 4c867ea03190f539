// ExactStringHashtable.cpp - whole-name dictionaries and the dictionary base.
#include "kad/foundation/ExactStringHashtable.hpp"

namespace kad {

// Forwards the operations of a whole-name dictionary to one table, choosing the plain or the _i
// form of each keyed call by the flag given at construction. All four keyed calls test the same
// flag, so an entry is stored, found and removed under one case rule.
StringDictionary::~StringDictionary() = default;

ExactStringHashtable::ExactStringHashtable(bool caseSensitive) : caseSensitive_(caseSensitive) {}

void* ExactStringHashtable::get(const char* name) {
    return caseSensitive_ ? table_.get(name) : table_.get_i(name);
}

void* ExactStringHashtable::put(const char* name, void* object) {
    return caseSensitive_ ? table_.put(name, object) : table_.put_i(name, object);
}

void* ExactStringHashtable::remove(const char* name) {
    return caseSensitive_ ? table_.remove(name) : table_.remove_i(name);
}

bool ExactStringHashtable::containsKey(const char* name) {
    return caseSensitive_ ? table_.containsKey(name) : table_.containsKey_i(name);
}

// Looks up no name, so the case flag plays no part.
Enumeration* ExactStringHashtable::elements() { return table_.elements(); }

}  // namespace kad
