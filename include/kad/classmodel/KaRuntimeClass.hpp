// KaRuntimeClass.hpp - classes defined while the host runs.
//
// KaRuntimeClass is a class without superclass: each instance's object is a
// Vector with one slot per run-time property. KaRuntimeSubClass derives from
// another class, compiled or run-time: the superclass builds the instance and
// the subclass keeps its own properties' values in a Vector attached to the
// node (one vector, shared by every run-time subclass level of the chain).
// New instances hold the zero values of the property types; createObject
// then applies the factory values.
//
// Both start mutable (not read-only, not built-in), so that their package's
// destroyClasses removes them once nothing uses them.
#pragma once

#include <cstdint>

#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

class KaDataType;

class KAD_API KaRuntimeClass : public KaClass {
public:
    /// A class named by a copy of `name`, with one empty constructor signature.
    explicit KaRuntimeClass(const char* name);
    /// Frees the description and drops the allowed parent and child classes.
    ~KaRuntimeClass() override;

    /// A new instance whose object is the value vector, below `parent` when given.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// The same; the arguments are not used.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    /// True while no allowed parents are set; otherwise true for the listed
    /// classes and their subclasses.
    bool canOtherClassContainThisClass(KaClass* other) override;
    /// The same test on the allowed children.
    bool canThisClassContainOtherClass(KaClass* other) override;
    /// Destroys each property's value, then the vector.
    void destroyObject(KaInterface* instance) override;
    const char* getDescription() override;
    void setDescription(const char* text) override;

    /// The lists themselves: class nodes, each held by a reference.
    virtual Vector* getAllowedParentClasses();
    /// Holds a reference on each node of `nodes` (null: none) and drops the old ones.
    virtual void setAllowedParentClasses(Vector* nodes);
    virtual Vector* getAllowedChildClasses();
    virtual void setAllowedChildClasses(Vector* nodes);

protected:
    Vector allowedParents;        // class nodes, referenced
    Vector allowedChildren;       // class nodes, referenced
    char* description = nullptr;  // owned

private:
    /// The zero value of one slot of a new instance: its number cell, or a
    /// fresh zero value of its type.
    struct ZeroSlot {
        std::int32_t slot;
        bool cell;
        KaDataType* type;
    };
    static constexpr int kPlannedSlots = 16;
    /// Works out the slots a new instance's zero values go into, once for
    /// the class's properties and their data types as they are now. False
    /// when they do not allow a plan (too many, or descriptors of kinds of
    /// their own); new instances then walk the properties.
    bool planZeroSlots();

    ZeroSlot zeroSlots[kPlannedSlots] = {};
    std::int32_t zeroSlotCount = -1;       // -1: no plan for the versions below
    std::uint32_t zeroPlanProperties = 0;  // the properties version it was made for
    std::uint32_t zeroPlanTypes = 0;       // the run-time data types version it was made for
    bool zeroPlanMade = false;
};

class KAD_API KaRuntimeSubClass : public KaClass {
public:
    /// A class named by a copy of `name` deriving from `superclass`, with
    /// copies of the superclass's constructor signatures.
    KaRuntimeSubClass(const char* name, KaClass* superclass);
    ~KaRuntimeSubClass() override;

    /// createClassSpecificObject(parent, null, 0).
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// The superclass's instance with the attached vector sized for this
    /// class and this class's zero values; the instance becomes this class's.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    /// The superclass's answers.
    bool canOtherClassContainThisClass(KaClass* other) override;
    bool canThisClassContainOtherClass(KaClass* other) override;
    /// Destroys this class's own values, lets the superclass destroy its
    /// part, then frees the attached vector once.
    void destroyObject(KaInterface* instance) override;
    const char* getDescription() override;
    void setDescription(const char* text) override;

protected:
    char* description = nullptr;  // owned
};

}  // namespace kad
