/* kad_c_test_classes.h - the compiled class the C program reaches through kad.h.
 *
 * A host's compiled extension defines its classes in C++; these two
 * functions stand for that extension. */
#ifndef KAD_C_TEST_CLASSES_H
#define KAD_C_TEST_CLASSES_H

#include <kad/kad.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Creates the package "ctest" with its class "Gadget" and returns the class
 *  (owned by the package). Properties: "Width" (double), "Label" (string)
 *  and "Hidden" (double, readable by the internal client only). */
KaClass* kadCTestCreateGadgetClass(void);

/** Destroys the package and its class. */
void kadCTestDestroyPackage(void);

#ifdef __cplusplus
}
#endif

#endif
