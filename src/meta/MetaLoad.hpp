// MetaLoad.hpp - the steps by which the meta layer sets itself up at load.
//
// Only the loader (src/capi/Loader.cpp) calls these, once each, in the order it documents.
#pragma once

namespace kad::loading {

// Install step.
void installHandleClasses();  // classes of database, operation and transaction nodes

// Create step.
void createBuiltInPackages();  // the type meta-classes, the schema package and the handle package

}  // namespace kad::loading
