// KaInterfaceCycleInfo.hpp - the views of nodes and host arrays that the host's cycle collector walks.
//
// The collector asks a node's cycle info for the objects reachable from the
// node, one at a time, until the answer is null: first the node's
// descendants, then the nodes and host objects held in the values of its
// class's properties, then those in its instance properties. Every answer is
// a new cycle info that the collector owns. Reading a property value runs the
// descriptor's getter, which is host or class code.
//
// Host objects held in values (a data type's or function object's
// getVeshInterfaces()) are the host's reference managers (vesh::RefManager*);
// the collector walks them through their own cycle infos.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/ClassObjectSystem.hpp"

namespace kad {

class KaDataType;
class KaInterface;
class KaPropInfo;

class KAD_API KaInterfaceCycleInfo final : public vesh::CycleInfo {
public:
    enum Phase : int { kSubtree = 0, kClassProperties = 1, kInstanceProperties = 2, kDone = 3 };

    /// The view of `node`; `forDescendant` when it is reported as a
    /// descendant of the node of `parent`.
    KaInterfaceCycleInfo(KaInterface* node, vesh::CycleInfo* parent, bool forDescendant);
    ~KaInterfaceCycleInfo() override;
    KaInterfaceCycleInfo(const KaInterfaceCycleInfo&) = delete;
    KaInterfaceCycleInfo& operator=(const KaInterfaceCycleInfo&) = delete;

    /// First pass: clears the cycle-check counters of the descendants as it
    /// passes them and reports the objects that may belong to a cycle.
    vesh::CycleInfo* nextReference() override;
    /// Second pass: reports the objects the collector has flagged.
    vesh::CycleInfo* nextReferenceSecondPass() override;
    vesh::RefManager* getRefManager() override;
    bool isRootInfo() const override { return !forDescendant; }
    vesh::CycleInfo* destroyAndReturnParent() override;

    KaInterface* getNode() const { return node; }
    Phase getPhase() const { return phase; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    vesh::CycleInfo* next(bool secondPass);
    /// The info of the first pending node or host object that the pass reports.
    vesh::CycleInfo* nextPending(bool secondPass);
    /// Notes the nodes and host objects held in the value of `prop` (class
    /// properties) or in the stored value of an instance property.
    void collectFromProperty(KaPropInfo* prop, bool instanceProperty);
    void collectFromValue(KaDataType* type, void* value);
    void collectHostObjects(Enumeration* objects);

    KaInterface* node;            // the node this info stands for
    KaInterface* nextDescendant;  // the next node of the subtree phase, or null
    KaInterface* nextProperty;    // the next property node of the property phases, or null
    // Nodes and host objects found in the value read last. They are copied out
    // of the value's enumerations because the value is handed back before
    // they are reported.
    Vector pendingNodes;        // of KaInterface*
    Vector pendingHostObjects;  // of vesh::RefManager*
    int pendingIndex = 0;       // into pendingNodes, then pendingHostObjects
    vesh::CycleInfo* parent;    // the info this one was created under, or null
    Phase phase = kSubtree;
    bool forDescendant;  // reported as a descendant of the parent's node
};

/// The collector's view of a host array: the nodes the array holds, as the
/// host's array-to-nodes function enumerates them.
class KAD_API KaDCycleInfoForVESH final : public vesh::ExtCycleInfo {
public:
    /// Asks the installed array-to-nodes function; no nodes when the array is
    /// null or no function is installed.
    explicit KaDCycleInfoForVESH(HostArray* array);
    ~KaDCycleInfoForVESH() override;
    KaDCycleInfoForVESH(const KaDCycleInfoForVESH&) = delete;
    KaDCycleInfoForVESH& operator=(const KaDCycleInfoForVESH&) = delete;

    /// A new info for the next node of the array (null elements are
    /// skipped), or null when there is none.
    vesh::CycleInfo* nextReference() override;
    bool hasMore() const override;

    /// Turns a host array into a new Enumeration of the nodes it holds.
    using GetInterfacesFromArrayFcn = void* (*)(void* array);
    static GetInterfacesFromArrayFcn sGetInterfacesFromArray;  // null until installed

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    Enumeration* nodes;  // owned; null without nodes
};

/// The elements of `first`, then those of `second`; owns both (either may be null).
class KAD_API CombinationEnum final : public Enumeration {
public:
    CombinationEnum(Enumeration* first, Enumeration* second) : first_(first), second_(second) {}
    ~CombinationEnum() override;
    CombinationEnum(const CombinationEnum&) = delete;
    CombinationEnum& operator=(const CombinationEnum&) = delete;
    bool hasMoreElements() override;
    void* nextElement() override;

private:
    Enumeration* first_;
    Enumeration* second_;
};

}  // namespace kad
