/* kad_c_test.c - the C interface, used from a C99 program. */
#include <kad/kad.h>

#include <stdio.h>
#include <string.h>

#include "kad_c_test_classes.h"

/* Failed checks are counted here instead of ending the run, so one failure does not hide later
   ones. `main` turns the count into the exit status. */
static int failures = 0;
/* Kept in a global: no C function destroys a table, and a reachable table is no leak. */
static Hashtable* table;

/* The do/while form makes the macro a single statement, usable after an `if` without braces. The
   condition is evaluated once, so calls with side effects may stand inside it. Execution goes on
   after a failure. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

/* ---- Objects of a compiled class, driven from C ------------------------ */

static KaPropInfo* property(KaInterface* node, const char* name) {
    /* A missing property is recorded as a failure but NULL is still returned to the caller. */
    KaPropInfo* prop = kaiGetPropertyByName(node, name);
    CHECK(prop != NULL);
    return prop;
}

static void setWidth(KaInterface* node, double width, KaErrorStatus* status) {
    /* The value goes in by address, as a pointer to a double. `false` makes this an external
       write, subject to the property's public access. */
    kaiSet(node, kaiGetPropertyByName(node, "Width"), &width, false, status);
}

/* Copies the number out before kaiRelease, because the cell must not be read afterwards. A failed
   read gives -1.0, a width the scenario never sets. */
static double getWidth(KaInterface* node) {
    KaPropInfo* prop = kaiGetPropertyByName(node, "Width");
    double* value = (double*)kaiGet(node, prop, false, NULL);
    double width = value ? *value : -1.0;
    kaiRelease(node, prop, value, false);
    return width;
}

static void printWrite(KaInterface* object, KaPropInfo* prop, void* data) {
    /* `data` points to the caller's counter, which must outlive the listener. The tests check the
       count, while the printed text is only for the reader. */
    int* count = (int*)data;
    ++*count;
    printf("  listener: %s of a %s written\n", kapiGetName(prop),
           kacGetName(kaiGetDatabaseClass(object)));
}

static void printDestroyed(KaInterface* source, void* data) {
    int* count = (int*)data;
    ++*count;
    printf("  listener: a %s is being destroyed\n", kacGetName(kaiGetDatabaseClass(source)));
}

/* Takes over the reference the test made the node with and destroys it. */
static void destroySource(KaInterface* object, KaPropInfo* prop, void* data) {
    (void)prop;
    (void)data;
    printf("  listener: destroying the object it listens to\n");
    /* kaiDestroy uses up a reference, here the one kacCreateObject gave the test. The test must
       therefore not touch or release the node after the write that triggers this. */
    kaiDestroy(object);
}

/* Removes itself and registers a successor that prints, from its own callback. */
struct Relay {
    /* Set to NULL by `relay`, which is how the test sees that the callback ran. */
    KaListener* self;
    KaListener* successor;
    int successorCalls;
};

static void relay(KaInterface* object, KaPropInfo* prop, void* data) {
    struct Relay* r = (struct Relay*)data;
    KaPropInfo* props[1];
    props[0] = prop;
    /* The listener is destroyed while its own callback is still running. The successor goes onto
       the same object and property, inside the same write. */
    kaiDestroyListener(r->self);
    r->self = NULL;
    r->successor = kaiCreatePropertyListener(object, props, 1, printWrite, &r->successorCalls);
    printf("  listener: replaced itself\n");
}

/* Appends the node's label to the string at `a`, using the attachment key at `b`. The buffer must
   already be terminated and have room; nodes without a label add nothing. */
static void appendLabel(KaInterface* node, void* a, void* b) {
    char* out = (char*)a;
    int* key = (int*)b;
    const char* label = (const char*)kaiGetAttachment(node, *key);
    if (label) strcat(out, label);
}

static void countObject(void* object, void* data) {
    (void)object;
    ++*(int*)data;
}

/* The one node the two converters below know. It maps to 7.0 and back; another node gives -1.0 and
   another handle gives NULL. */
static KaInterface* gConverted = NULL;
static double nodeToHandle(KaInterface* node) { return node == gConverted ? 7.0 : -1.0; }
static KaInterface* handleToNode(double handle) { return handle == 7.0 ? gConverted : NULL; }

static void* constructor(void* target, int nargs, void* args, KaErrorStatus* status) {
    (void)args;
    /* Echoes the target only when a status arrives. The test passes NULL for the status and still
       expects the target back, so the library has to supply a status of its own. */
    return status != NULL && nargs == 1 ? target : NULL;
}

/* Runs the scenario; with `checkCounts` the node count must come back to
 * where it started. The first run of a process also brings up the
 * library's process-wide objects made on first use (event descriptors,
 * event-data classes), which live until exit. */
static void testObjects(int checkCounts) {
    /* Two counts are taken: this one before the class exists and `withClass` after it. The end of
       the scenario returns to them in reverse order, first without the objects, then without the
       class. */
    int baseline = kaGetInterfaceCount();
    KaClass* gadget = kadCTestCreateGadgetClass();
    int withClass = kaGetInterfaceCount();
    KaErrorStatus* status = kaErrorStatusCreate();
    KaInterface* g;
    KaPropInfo* width;
    KaPropInfo* label;
    KaPropInfo* hidden;

    CHECK(gadget != NULL);
    CHECK(strcmp(kacGetName(gadget), "Gadget") == 0);
    CHECK(kaGetTypeClass() != NULL);
    CHECK(strcmp(kacGetName(kaGetTypeClass()), "type") == 0);
    {
        int n = 0;
        KaInterface* p;
        /* Descriptors are chained as siblings, so the walk ends at NULL after Width, Label and
           Hidden. */
        for (p = kacGetFirstPropertyInterface(gadget); p; p = kaiGetNextSibling(p)) ++n;
        CHECK(n == 3);
    }

    g = kacCreateObject(gadget, false);
    CHECK(g != NULL);
    CHECK(!kaiIsDestroyed(g));
    CHECK(kaiGetDatabaseClass(g) == gadget);
    width = property(g, "Width");
    label = property(g, "label"); /* names ignore case */
    hidden = property(g, "Hidden");
    CHECK(kadtIsTypeDouble(kapiGetDataType(width)));
    CHECK(kapiGetExternalSetAccess(width) && kapiGetExternalGetAccess(width));
    CHECK(!kapiGetExternalGetAccess(hidden));

    /* Set and get: the value read is the caller's until it is released. */
    setWidth(g, 2.5, status);
    CHECK(!kaErrorStatusIsError(status));
    CHECK(getWidth(g) == 2.5);
    {
        char text[] = "gadget one";
        char* got;
        kaiSet(g, label, text, false, status);
        got = (char*)kaiGet(g, label, false, status);
        /* `got != text` shows that the value read is not the caller's own array. */
        CHECK(got != NULL && got != text && strcmp(got, "gadget one") == 0);
        {
            /* A copy the caller makes is its own, released through the type. */
            void* copy = kadtCopy(kapiGetDataType(label), got);
            CHECK(kadtIsEqual(kapiGetDataType(label), copy, got));
            kadtDestroy(kapiGetDataType(label), copy);
        }
        kaiRelease(g, label, got, false);
    }
    /* An external read of Hidden must give NULL and leave an error in `status`, whose message is
       printed next. */
    CHECK(kaiGet(g, hidden, false, status) == NULL);
    CHECK(kaErrorStatusIsError(status));
    printf("  external read of Hidden: %s\n", kaErrorStatusGetLastMessage(status));
    {
        /* The same property read as the internal client succeeds. The release passes the same
           `true` as the read. */
        void* value = kaiGet(g, hidden, true, NULL);
        CHECK(value != NULL);
        kaiRelease(g, hidden, value, true);
    }

    /* Listeners that print; one replaces itself from inside its callback. */
    {
        int writes = 0, destroyed = 0;
        KaPropInfo* props[2];
        KaListener* printer;
        KaListener* onDestroy;
        struct Relay r;
        props[0] = width;
        props[1] = label;
        printer = kaiCreatePropertyListener(g, props, 2, printWrite, &writes);
        onDestroy = kaiCreateDestroyListener(g, printDestroyed, &destroyed);
        /* A count of 1 makes this listener watch Width alone. The remaining fields of `r` can be
           filled in afterwards because no write happens before then. */
        r.self = kaiCreatePropertyListener(g, props, 1, relay, &r);
        r.successor = NULL;
        r.successorCalls = 0;
        /* The first write reaches the printer once and makes the relay swap itself for its
           successor. */
        setWidth(g, 3.0, NULL);
        CHECK(writes == 1);
        CHECK(r.self == NULL && r.successor != NULL);
        {
            /* Whether the successor already hears the write during which it was registered is left
               open. Counting from here checks just that the next write reaches it once. */
            int before = r.successorCalls;
            setWidth(g, 4.0, NULL);
            CHECK(writes == 2);
            CHECK(r.successorCalls == before + 1);
        }
        /* `relay` has already destroyed the first listener, so the successor and the printer are
           what remains. The next write must then leave `writes` at 2. */
        kaiDestroyListener(r.successor);
        kaiDestroyListener(printer);
        setWidth(g, 5.0, NULL);
        CHECK(writes == 2);

        /* A listener that destroys its own source in the middle of a write. */
        {
            KaInterface* doomed = kacCreateObject(gadget, false);
            KaListener* destroyer =
                kaiCreatePropertyListener(doomed, props, 1, destroySource, NULL);
            KaListener* doomedDestroyed =
                kaiCreateDestroyListener(doomed, printDestroyed, &destroyed);
            /* `doomed` is gone when this returns. The count is 1 because `onDestroy`, which shares
               the counter, watches `g`, and `g` is still alive. */
            setWidth(doomed, 1.0, status);
            CHECK(destroyed == 1);
            /* Listeners outlive their source as handles, so both still have to be destroyed here. */
            kaiDestroyListener(destroyer);
            kaiDestroyListener(doomedDestroyed);
        }
        /* Must happen before `g` is destroyed below: the listener writes to `destroyed`, which
           goes out of scope with this block. */
        kaiDestroyListener(onDestroy);
    }

    /* Siblings, attachments and references. */
    {
        KaInterface* kids[3];
        /* Room for three one-letter labels and the terminator. */
        char labels[4] = "";
        int key = kaiGetNextUniqueAttachmentKey();
        int i, objects = 0;
        static const char* names[3] = {"a", "b", "c"};
        KaInterface* kept;
        /* Parents the nodes from "c" down to "a". The order "abc" checked below therefore means
           that a newly parented node goes to the front. */
        for (i = 2; i >= 0; --i) {
            kids[i] = kacCreateObject(gadget, false);
            kaiSetAttachment(kids[i], key, (void*)names[i]);
            kaiSetParent(kids[i], g);
            kaiReleaseReference(kids[i]); /* the tree keeps them */
        }
        CHECK(kaiGetParent(kids[1]) == g);
        CHECK(kaiGetNumberOfSiblings(kids[1]) == 3);
        CHECK(kaiGetNumberOfSiblings(kaiGetChildren(g)) == 3);
        CHECK(kaiIsElementInSiblings(kids[0], kids[2]));
        /* kaiGetChildren returns the stop node of the sibling list, so its next sibling is the
           first child. The later walks start at the stop node itself and must visit the same
           children. */
        kaiToEachSibling(kaiGetNextSibling(kaiGetChildren(g)), appendLabel, labels, &key);
        CHECK(strcmp(labels, "abc") == 0);

        /* Moving "c" to the front turns "abc" into "cab"; placing it after "b" then restores
           "abc". The buffer is emptied before each walk because appendLabel adds to what is there. */
        kaiMoveInFrontOfSiblings(kids[2]);
        labels[0] = '\0';
        kaiToEachSibling(kaiGetChildren(g), appendLabel, labels, &key);
        CHECK(strcmp(labels, "cab") == 0);
        kaiInsertAfterSibling(kids[2], kids[1]);
        labels[0] = '\0';
        kaiToEachSibling(kaiGetChildren(g), appendLabel, labels, &key);
        CHECK(strcmp(labels, "abc") == 0);

        /* The walk includes its root: `g` and three children make 4. */
        kaiExecuteDepthFirst(g, countObject, &objects);
        CHECK(objects == 4);

        /* A reference keeps a destroyed node readable. */
        kept = kaiGetReference(kids[1]);
        /* kaiDestroy uses up a reference, so it gets an extra one and `kept` stays valid. The
           destroyed node leaves the sibling list at once, although a reference remains. */
        kaiDestroy(kaiGetReference(kids[1]));
        CHECK(kaiIsDestroyed(kept));
        CHECK(kaiGetNumberOfSiblings(kids[0]) == 2);
        kaiReleaseReference(kept);
    }

    /* Converters between host handles and nodes. */
    CHECK(kaiConvertKaInterfaceToHandle(g) == -1.0);
    gConverted = g;
    kaiSetKaInterfaceToHandleConverter(nodeToHandle);
    kaiSetHandleToKaInterfaceConverter(handleToNode);
    CHECK(kaiConvertKaInterfaceToHandle(g) == 7.0);
    CHECK(kaiConvertHandleToKaInterface(7.0) == g);
    /* The converters stay installed after this run. With no node set, nodeToHandle answers -1.0
       for `g`, which is what the next run's first converter check expects. */
    gConverted = NULL;

    /* Host hooks. */
    CHECK(kaCallTarselConstructor(g, 1, NULL, NULL) == NULL);
    kaSetCallTarselConstructorFcn(constructor);
    CHECK(kaCallTarselConstructor(g, 1, NULL, NULL) == g);
    /* Uninstalls the hook, since the next run again expects NULL before it installs one. */
    kaSetCallTarselConstructorFcn(NULL);

    kaiDestroy(g); /* with its children */
    CHECK(!checkCounts || kaGetInterfaceCount() == withClass);
    kaErrorStatusDestroy(status);
    kadCTestDestroyPackage();
    CHECK(!checkCounts || kaGetInterfaceCount() == baseline);
}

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
    /* Both keys hold 0, yet `key2` finds nothing: keys are told apart by address, not by content. */
    CHECK(hashtableGetObject(table, &key2) == NULL);
    /* Replacing an entry returns the value it displaced, here `value1`. Removal likewise returns
       the stored value, then NULL once the key is gone. */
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
        /* Types stored as objects report a size of 0, while a double reports its 8 bytes. */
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
        /* Keys are handed out in sequence, so nothing else may request one between these two
           calls. */
        CHECK(kaiGetNextUniqueAttachmentKey() == first + 1);
    }
    kadSetListenerRecursionWarning(true);
    kadSetListenerRecursionWarning(false);

    CHECK(kaiGetCycleCount() == 0);
    CHECK(kadtIsTypeObject(kadGetDataType("handle")));
    CHECK(kadGetDataType("handle vector") != NULL);
    kaSetGetInterfacesFromArrayFcn(NULL);
    kaRegisterVESHKaDInterface();

    /* The order matters: the first run creates the objects that live until exit, and only then can
       the second run compare node counts. */
    testObjects(0);
    testObjects(1);

    if (failures == 0) printf("C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
