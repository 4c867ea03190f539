// StringDictionary.hpp - the interface of KaD's name dictionaries.
//
// Dictionaries store the caller's name pointers, not copies, and do not own
// the objects.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/HostAllocated.hpp"

namespace kad {

class Enumeration;

class KAD_API StringDictionary : public HostAllocated {
public:
    virtual ~StringDictionary();
    virtual void* get(const char* name) = 0;
    virtual void* put(const char* name, void* object) = 0;
    virtual void* remove(const char* name) = 0;
    virtual bool containsKey(const char* name) = 0;
    /// A new enumeration over the stored objects; the caller deletes it.
    virtual Enumeration* elements() = 0;
};

}  // namespace kad
