// MetaLoad.hpp - the steps by which the meta layer sets itself up at load.
//
// Only the loader (src/capi/Loader.cpp) calls these, once each, in the order it documents.
#pragma once

namespace kad::loading {

void createSchemaPackage();  // the schema package, whose meta-classes replace the plain ones

}  // namespace kad::loading
