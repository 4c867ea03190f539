// HandleUtil.hpp - the "handle" package and the classes it holds.
//
// The package holds the classes through which the host sees databases
// ("Database"), transactions ("transaction"), operations ("Operation") and
// event objects (the six event-data classes). The package and each class
// are made on the first request and live for the whole process; KaD makes
// the first requests when it is loaded. A class requested before the
// package exists belongs to no package until the package is made.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;

class KAD_API HandleUtil {
public:
    HandleUtil() = delete;

    /// The package "handle": made after the "schema" package, with setup,
    /// then its nine classes are made and registered in it, in this order:
    /// Operation, transaction, Database and the event-data classes.
    static KaApplication* getHandleApp();
    static KaClass* getClassOfOperation();
    static KaClass* getClassOfTransaction();
    static KaClass* getClassOfDatabase();
    static KaClass* getClassOfEventData();
    static KaClass* getClassOfClassEventData();
    static KaClass* getClassOfChildEventData();
    static KaClass* getClassOfParentEventData();
    static KaClass* getClassOfPropertyEventData();
    static KaClass* getClassOfPropertySetEventData();
};

}  // namespace kad
