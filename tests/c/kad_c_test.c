/* kad_c_test.c - the C interface, used from a C99 program. */
#include <kad/kad.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;
/* Kept in a global: no C function destroys a table, and a reachable table is no leak. */
static Hashtable* table;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

int main(void) {
    KaErrorStatus* status = kaErrorStatusCreate();
    table = hashtableCreate();
    int key1 = 0, key2 = 0;
    static const char value1[] = "one";

    CHECK(testKaD() == 0);

    CHECK(status != NULL);
    CHECK(!kaErrorStatusIsError(status));
    CHECK(kaErrorStatusGetLastMessage(status) == NULL);
    kaErrorStatusDestroy(status);
    kaErrorStatusDestroy(NULL);

    CHECK(table != NULL);
    CHECK(hashtablePutObject(table, &key1, value1) == NULL);
    CHECK(hashtableGetObject(table, &key1) == value1);
    CHECK(hashtableGetObject(table, &key2) == NULL);
    CHECK(hashtablePutObject(table, &key1, &key2) == value1);
    CHECK(hashtableRemoveObject(table, &key1) == &key2);
    CHECK(hashtableRemoveObject(table, &key1) == NULL);
    /* No C function destroys a table; an empty one is left to the process. */

    {
        KaDataType* dbl = kadGetDataType("double");
        double half = 0.5;
        void* copy;
        CHECK(dbl != NULL);
        CHECK(kadGetDataType("no such type") == NULL);
        CHECK(kadtIsTypeDouble(dbl));
        CHECK(!kadtIsTypeObject(dbl));
        CHECK(kadtIsTypeObject(kadGetDataType("string")));
        CHECK(kadtGetStorageSize(dbl) == 8);
        CHECK(kadtGetStorageSize(kadGetDataType("string")) == 0);
        copy = kadtCopy(dbl, &half);
        CHECK(copy != NULL && kadtIsEqual(dbl, copy, &half));
        kadtDestroy(dbl, copy);
        CHECK(kadtConvertToTarsel(dbl, &half) == NULL); /* no host conversion installed */
    }
    CHECK(kaGetInterfaceCount() >= 0);
    {
        int first = kaiGetNextUniqueAttachmentKey();
        CHECK(first >= 1);
        CHECK(kaiGetNextUniqueAttachmentKey() == first + 1);
    }
    kadSetListenerRecursionWarning(true);
    kadSetListenerRecursionWarning(false);

    CHECK(kaiGetCycleCount() == 0);
    CHECK(kadtIsTypeObject(kadGetDataType("handle")));
    CHECK(kadGetDataType("handle vector") != NULL);
    kaSetGetInterfacesFromArrayFcn(NULL);
    kaRegisterVESHKaDInterface();

    if (failures == 0) printf("C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
