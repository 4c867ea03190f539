// ExactStringHashtable.hpp - whole names mapped through a Hashtable, with or without case.
#pragma once

#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/StringDictionary.hpp"

namespace kad {

class KAD_API ExactStringHashtable final : public StringDictionary {
public:
    explicit ExactStringHashtable(bool caseSensitive);
    void* get(const char* name) override;
    /// Replaces; returns the previous object of the name.
    void* put(const char* name, void* object) override;
    void* remove(const char* name) override;
    bool containsKey(const char* name) override;
    Enumeration* elements() override;

private:
    Hashtable table_{50};
    bool caseSensitive_;
};

}  // namespace kad
