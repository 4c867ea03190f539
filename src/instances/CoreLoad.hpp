// CoreLoad.hpp - the steps by which the core (class model, nodes, events) sets itself up at load.
//
// Only the loader (src/capi/Loader.cpp) calls these, once each, in the order it
// documents. The install steps only fill upcall tables and hooks; they create
// nothing, so they may run in any order among themselves. The create steps
// build singletons and run after every table is filled.
#pragma once

namespace kad::loading {

// Install steps.
void installClassModelAnswers();      // node upcalls answered by classes, exception subjects
void installInternalClient();         // the client of the library's own accesses
void installPropertyAccessAnswers();  // factory values applied to new instances
void installDatabaseAnswers();        // class events delivered to databases
void installTypeInterfaces();         // the nodes that stand for data types
void installEventAnswers();           // event-data classes and class-instance events
void installRuntimeValues();          // initial values of copies stored into run-time properties

// Create steps.
void createFixedDescriptors();  // the fixed events of nodes, classes and property descriptors, the flag table

}  // namespace kad::loading
