// KaNameSpaceManager.hpp - the registries' way to give names to objects and find them.
//
// KaExactNameSpaceManager maps whole names (with or without case);
// KaPartialMatchNameSpaceManager also resolves unique prefixes and throws
// AmbiguousNameException* for a prefix several names share. allocateName
// neither fails nor replaces: the first object keeps a taken name.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/HostAllocated.hpp"

namespace kad {

class Enumeration;
class StringDictionary;

class KAD_API KaNameSpaceManager : public HostAllocated {
public:
    virtual ~KaNameSpaceManager();
    virtual void allocateName(const char* name, void* object) = 0;
    virtual void deallocateName(const char* name) = 0;
    virtual bool isAllocated(const char* name) = 0;
    virtual void* getNamedObject(const char* name) = 0;
    /// A new enumeration over the objects; the caller deletes it.
    virtual Enumeration* elements() = 0;
};

class KAD_API KaAbstractNameSpaceManager : public KaNameSpaceManager {
public:
    void allocateName(const char* name, void* object) override;
    void deallocateName(const char* name) override;
    bool isAllocated(const char* name) override;
    void* getNamedObject(const char* name) override;
    Enumeration* elements() override;

protected:
    explicit KaAbstractNameSpaceManager(StringDictionary* dictionary) : dictionary_(dictionary) {}
    StringDictionary* dictionary_;  // owned; released by the subclass's destructor
};

class KAD_API KaExactNameSpaceManager final : public KaAbstractNameSpaceManager {
public:
    explicit KaExactNameSpaceManager(bool caseSensitive);
    ~KaExactNameSpaceManager() override;
};

class KAD_API KaPartialMatchNameSpaceManager final : public KaAbstractNameSpaceManager {
public:
    KaPartialMatchNameSpaceManager();
    ~KaPartialMatchNameSpaceManager() override;
};

}  // namespace kad
