// KaNameSpaceManager.cpp - name-space managers over the two dictionaries.
#include "kad/foundation/KaNameSpaceManager.hpp"

#include "kad/foundation/ExactStringHashtable.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"

namespace kad {

KaNameSpaceManager::~KaNameSpaceManager() = default;

// Allocating a name already taken changes nothing and does not tell the caller; to bind it to
// another object, call deallocateName first.
void KaAbstractNameSpaceManager::allocateName(const char* name, void* object) {
    if (isAllocated(name)) return;  // the first object keeps the name
    dictionary_->put(name, object);
}

// Returns nothing, so a caller that still needs the object must fetch it with getNamedObject
// beforehand.
void KaAbstractNameSpaceManager::deallocateName(const char* name) { dictionary_->remove(name); }
bool KaAbstractNameSpaceManager::isAllocated(const char* name) {
    return dictionary_->containsKey(name);
}
void* KaAbstractNameSpaceManager::getNamedObject(const char* name) {
    return dictionary_->get(name);
}
Enumeration* KaAbstractNameSpaceManager::elements() { return dictionary_->elements(); }

// The base works through the dictionary made here, while this class keeps the duty of deleting it.
KaExactNameSpaceManager::KaExactNameSpaceManager(bool caseSensitive)
    : KaAbstractNameSpaceManager(new ExactStringHashtable(caseSensitive)) {}
KaExactNameSpaceManager::~KaExactNameSpaceManager() { delete dictionary_; }

KaPartialMatchNameSpaceManager::KaPartialMatchNameSpaceManager()
    : KaAbstractNameSpaceManager(new PartialStringMatchTable) {}
// Pairs with the table made in the constructor, as in the exact manager.
KaPartialMatchNameSpaceManager::~KaPartialMatchNameSpaceManager() { delete dictionary_; }

}  // namespace kad
