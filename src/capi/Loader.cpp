// Loader.cpp - everything loading the library sets up, in one explicit order.
//
// This is the library's only load-time initialiser: no other source file runs
// code when the library is loaded (the host layer's default services are
// constant-initialised), so the order below is the whole story and does not
// depend on link order.
//
//   0. What must exist before anything can run out of memory: the record an
//      error status shows for the errors it lost.
//   1. Upcall tables and hooks. Every layer fills the entries through which the
//      layers below it reach it. These steps create nothing, so every answer is
//      in place before the first object exists.
//   2. The global class list and the package registry.
//   3. The built-in data types, in the repository's fixed order.
//   4. The fixed event descriptors of nodes, classes and property descriptors
//      and the table of standard flag names.
//   5. The meta layer: the "schema.EnumType" meta-class (which brings up
//      "schema.type" and the "schema" package with its meta-classes), then
//      the "handle" package with its classes. From here every node of the
//      library has its real class.
//
// A failure here leaves the library unusable; it ends the process, as any
// exception escaping a load-time initialiser does.
#include "classmodel/PackagesLoad.hpp"
#include "foundation/FoundationLoad.hpp"
#include "instances/CoreLoad.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "meta/MetaLoad.hpp"

namespace kad {

namespace {

void loadLibrary() {
    // 0. Before any allocation can fail.
    loading::createLostErrorRecord();

    // 1. Tables, lowest layer first.
    loading::installTypeInterfaces();
    loading::installClassModelAnswers();
    loading::installInternalClient();
    loading::installPropertyAccessAnswers();
    loading::installDatabaseAnswers();
    loading::installEventAnswers();
    loading::installRuntimeValues();
    loading::installHandleClasses();
    loading::installPackageAnswers();

    // 2-5. Singletons.
    loading::createPackageRegistries();
    KaTypeRepository::initDataTypes();
    loading::createFixedDescriptors();
    loading::createBuiltInPackages();
}

struct Loader {
    Loader() { loadLibrary(); }
};

const Loader gLoader;

}  // namespace

}  // namespace kad
