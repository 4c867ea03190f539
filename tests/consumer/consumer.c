/* consumer.c - a C99 program built against an installed KaD with pkg-config. */
#include <kad/kad.h>

#include <stdio.h>

/* Checks from C that a status can be created, that the double type has 8-byte storage and copies
   to an equal value, and that an unknown type name gives null; any failure makes the exit code 1. */
int main(void) {
    int failures = 0;
    KaErrorStatus* status = kaErrorStatusCreate();
    KaDataType* dbl = kadGetDataType("double");
    double half = 0.5;
    void* copy = NULL;

    if (status == NULL || kaErrorStatusIsError(status)) ++failures;
    if (dbl == NULL || !kadtIsTypeDouble(dbl) || kadtGetStorageSize(dbl) != 8) ++failures;
    /* A failed lookup is already counted above, so the copy checks are skipped. */
    if (dbl != NULL) {
        copy = kadtCopy(dbl, &half);
        if (copy == NULL || !kadtIsEqual(dbl, copy, &half)) ++failures;
        kadtDestroy(dbl, copy);
    }
    if (kadGetDataType("no such type") != NULL) ++failures;
    kaErrorStatusDestroy(status);

    printf("consumer (C, pkg-config): %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
