// FoundationLoad.hpp - the steps by which the foundation sets itself up at load.
//
// Only the loader (src/capi/Loader.cpp) calls these, once each, in the order it documents.
#pragma once

namespace kad::loading {

void createLostErrorRecord();  // what an error status shows for errors it lost to lack of memory

}  // namespace kad::loading
