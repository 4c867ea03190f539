// kad_c_test_classes.cpp - the compiled extension of the C program: a package and one class.
#include "kad_c_test_classes.h"

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "support/TestClasses.hpp"

namespace {
// Links the two functions: kadCTestCreateGadgetClass fills it and kadCTestDestroyPackage deletes
// through it. It is null while no package exists.
kad::KaApplication* gPackage = nullptr;
}

extern "C" KaClass* kadCTestCreateGadgetClass(void) {
    // Replaces the stored pointer, so each creation must be paired with a destroy before the next
    // one.
    gPackage = new kad::KaApplication("ctest", true);
    kad::KaClass* gadget = kad::test::TestClassBuilder("Gadget")
                               .property("Width", kadGetDataType("double"))
                               .property("Label", kadGetDataType("string"))
                               .property("Hidden", kadGetDataType("double"))
                               .build()
                               .release();
    auto* hidden = static_cast<kad::KaPropInfo*>(gadget->getProperty("Hidden", true)->getObject());
    // Moves Hidden's read access from public to private, so an external kaiGet is refused while an
    // internal one succeeds.
    hidden->setAccess("PublicGet", false);
    hidden->setAccess("PrivateGet", true);
    gadget->setBuiltIn(false);
    // The builder gave up the class with release(); from here the package owns it.
    gPackage->addLocalClass(gadget);
    return gadget;
}

extern "C" void kadCTestDestroyPackage(void) {
    delete gPackage;
    gPackage = nullptr;
}
