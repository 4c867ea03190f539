// KaClassManager.hpp - a list of classes found by exact name: a package's local classes or the
// global ones.
//
// The class nodes are children of the manager's root node, in the order the
// classes were added. The manager holds its root through an external
// reference; the class nodes stay the classes' own (each class holds its
// node's creation reference), the tree only keeps them in order. Destroying
// the manager destroys its root and with it every class node still below it,
// which deletes those classes through their meta-class.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;
class KaExactNameSpaceManager;
class KaInterface;

class KAD_API KaClassManager {
public:
    /// Throws OutOfMemoryException*.
    KaClassManager();
    virtual ~KaClassManager();
    KaClassManager(const KaClassManager&) = delete;
    KaClassManager& operator=(const KaClassManager&) = delete;

    /// The class node registered under exactly `name`, or null.
    virtual KaInterface* getClass(const char* name);
    /// Registers the class under its name and puts its node below the root
    /// (unless the node has a parent already). Throws ClassRedefinedException*
    /// when the name is taken.
    virtual void addClass(KaClass* cls);
    /// Unregisters the class and takes its node out of the list (a node
    /// below another list stays there); nothing when the class is not the
    /// one registered under its name.
    virtual void removeClass(KaClass* cls);

    /// The first class node, or null.
    KaInterface* getClasses() const;
    /// A class of `package` registered here whose node is no longer in the
    /// list (an undone creation keeps the node for a redo), or null. Such a
    /// class is not deleted with the list and must forget the package first.
    KaClass* findDetachedClass(const KaApplication* package) const;

private:
    KaExactNameSpaceManager* names;  // class name -> class node; null while being destroyed
    KaInterface* root;               // held through an external reference
};

}  // namespace kad
