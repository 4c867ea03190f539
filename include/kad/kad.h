/* kad.h - the C interface of KaD.
 *
 * Compiles as C99 and as C++. Compiled as C, the handle types are opaque
 * (incomplete struct types); compiled as C++, they are the kad classes
 * themselves, so C++ callers pass KaD objects without casts.
 *
 * Errors: functions that take a KaErrorStatus* record failures there and do
 * not throw. Other functions raise KaD's exceptions (thrown as pointers to
 * kad::Exception) exactly as the C++ operation they wrap does; C callers
 * must only pass arguments for which the documentation promises no error.
 *
 * Sections below follow the subsystems; each function documents its
 * arguments, its result, who owns the result and what a null argument does.
 */
#ifndef KAD_KAD_H
#define KAD_KAD_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KAD_C_API __attribute__((visibility("default")))
#else
#define KAD_C_API
#endif

#ifdef __cplusplus
namespace kad {
class KaErrorStatus;
class Hashtable;
class KaDataType;
struct HostArray;
class KaInterface;
}  // namespace kad
using kad::Hashtable;
using kad::HostArray;
using kad::KaDataType;
using kad::KaErrorStatus;
using kad::KaInterface;
extern "C" {
#else
typedef struct KaErrorStatus KaErrorStatus;
typedef struct Hashtable Hashtable;
typedef struct KaDataType KaDataType;
typedef struct HostArray HostArray;
typedef struct KaInterface KaInterface;
#endif

/* ---- Error status ------------------------------------------------------ */

/** A new, empty error status. The caller owns it and destroys it with
 *  kaErrorStatusDestroy. Null when memory runs out. A null status may be
 *  passed wherever a status is taken: the details are then dropped. */
KAD_C_API KaErrorStatus* kaErrorStatusCreate(void);

/** Destroys `status` and every error recorded in it. Null is ignored. */
KAD_C_API void kaErrorStatusDestroy(KaErrorStatus* status);

/** The text of the newest error in `status`, copied into one process-wide
 *  buffer that the next call overwrites (copy it before calling again).
 *  Null when the status holds no error, and for a null `status`. An error
 *  that could not be stored for lack of memory reads "Out of memory". */
KAD_C_API const char* kaErrorStatusGetLastMessage(KaErrorStatus* status);

/** True when `status` holds at least one error (also one that could not be
 *  stored for lack of memory); false for a null `status`. */
KAD_C_API bool kaErrorStatusIsError(KaErrorStatus* status);

/* ---- Pointer-keyed hash tables ----------------------------------------- */

/* A null `table` is a caller error: the functions below then issue the
 * warning "KAD:core:PreconditionFailed", do nothing and return null. */

/** A new table with 50 buckets keyed by object pointers. There is no C
 *  function that destroys a table; the table lives until the process ends
 *  unless C++ code deletes it. Raises OutOfMemoryException when memory runs
 *  out. */
KAD_C_API Hashtable* hashtableCreate(void);

/** Stores `value` under the pointer `key`; returns the key's previous value,
 *  or null when the key was new. Neither key nor value is owned. Raises
 *  OutOfMemoryException when memory runs out (the table is unchanged). */
KAD_C_API void* hashtablePutObject(Hashtable* table, const void* key, const void* value);

/** The value stored under `key`, or null when there is none. */
KAD_C_API void* hashtableGetObject(Hashtable* table, const void* key);

/** Removes `key`; returns its value, or null when the key was absent. */
KAD_C_API void* hashtableRemoveObject(Hashtable* table, const void* key);

/* ---- Data types -------------------------------------------------------- */

/* Values are untyped pointers interpreted by their data type. A value made by
 * kadtCopy or kadtConvertFromTarsel belongs to the caller, who releases it
 * with kadtDestroy of the same type. Data types are process-wide objects
 * that are never destroyed. Every function below accepts a null `type` and
 * then does nothing and returns false, 0 or null. */

/** The data type registered as `name` ("double", "on/off", "string vector",
 *  ...), asking the host's type servers when the name is not registered.
 *  Names are case-sensitive. Null when no type has the name, or for a null
 *  `name`. Not owned by the caller. */
KAD_C_API KaDataType* kadGetDataType(const char* name);

/** True when values of `type` are single- or double-precision numbers. */
KAD_C_API bool kadtIsTypeDouble(KaDataType* type);

/** True when a value of `type` is the object itself (strings, lists,
 *  geometry, handles) rather than a cell holding a number. */
KAD_C_API bool kadtIsTypeObject(KaDataType* type);

/** True when `type` finds the two values equal. Null values are allowed;
 *  how they compare depends on the type. */
KAD_C_API bool kadtIsEqual(KaDataType* type, void* a, void* b);

/** The size of a value in bytes, or 0 when values of `type` have no fixed
 *  size. */
KAD_C_API int kadtGetStorageSize(KaDataType* type);

/** A new copy of `value`, owned by the caller (null for a null value of most
 *  types). Raises OutOfMemoryException when memory runs out. */
KAD_C_API void* kadtCopy(KaDataType* type, void* value);

/** Releases a value of `type` that the caller owns. Null is ignored. */
KAD_C_API void kadtDestroy(KaDataType* type, void* value);

/** A new host array holding `value`, made by the type's Tarsel conversion
 *  and owned by the caller. Null when the host has installed no conversion
 *  for the type. Raises whatever the conversion raises. */
KAD_C_API HostArray* kadtConvertToTarsel(KaDataType* type, void* value);

/** A new value of `type` made from `array` by the type's Tarsel conversion,
 *  owned by the caller. Null when the host has installed no conversion for
 *  the type. Raises whatever the conversion raises. */
KAD_C_API void* kadtConvertFromTarsel(KaDataType* type, HostArray* array);
/* ---- Instances --------------------------------------------------------- */

/* A KaInterface is the node of every object: instances, classes, descriptors,
 * databases and the library's containers. */

/** The number of nodes whose memory is currently allocated (ordinary nodes,
 *  stop nodes and containers alike). A node stays counted after its
 *  destruction for as long as references to it remain. */
KAD_C_API int kaGetInterfaceCount(void);

/** A new integer attachment key: 1 on the first call, then 2, 3, ...; the
 *  library takes keys from the same sequence for its own attachments, so
 *  a caller's keys never clash with them. */
KAD_C_API int kaiGetNextUniqueAttachmentKey(void);

/* ---- Listeners --------------------------------------------------------- */

/** Turns on or off the warning "TARSEL:listener:RecursionLimitExceeded"
 *  (argument: the listener's recursion allowance), issued whenever a nested
 *  delivery skips a listener because of its allowance. Off at load time. */
KAD_C_API void kadSetListenerRecursionWarning(bool on);

/* ---- Cycle collection ----------------------------------------------------- */

/* The host's cycle collector frees groups of nodes that only refer to each
 * other. It walks nodes through their reference managers and host arrays
 * through the function registered here. */

/** Registers with the host's class-object system the function that builds
 *  the collector's view of a host array (the nodes the array holds). Calling
 *  it again registers the same function again. */
KAD_C_API void kaRegisterVESHKaDInterface(void);

/** Installs `fcn`, which turns a host array into a new kad::Enumeration of
 *  the KaInterface* it holds (the caller of `fcn` deletes the enumeration).
 *  Replaces any earlier function; null uninstalls it, and host arrays then
 *  hold no nodes for the collector. */
KAD_C_API void kaSetGetInterfacesFromArrayFcn(void* (*fcn)(void* array));

/** Returns 0. */
KAD_C_API int kaiGetCycleCount(void);

/* ---- Self test --------------------------------------------------------- */

/** Returns 0. */
KAD_C_API int testKaD(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* KAD_KAD_H */
