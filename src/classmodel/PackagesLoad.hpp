// PackagesLoad.hpp - the steps by which the package layer sets itself up at load.
//
// Only the loader (src/capi/Loader.cpp) calls these, once each, in the order it documents.
#pragma once

namespace kad::loading {

void installPackageAnswers();  // package names, databases and registries for classes and databases
void createPackageRegistries();  // the global class list and the package registry

}  // namespace kad::loading
