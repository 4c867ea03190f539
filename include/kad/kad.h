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
class KaClass;
class KaPropInfo;
class KaListener;
}  // namespace kad
using kad::Hashtable;
using kad::HostArray;
using kad::KaClass;
using kad::KaDataType;
using kad::KaErrorStatus;
using kad::KaInterface;
using kad::KaListener;
using kad::KaPropInfo;
extern "C" {
#else
typedef struct KaErrorStatus KaErrorStatus;
typedef struct Hashtable Hashtable;
typedef struct KaDataType KaDataType;
typedef struct HostArray HostArray;
typedef struct KaInterface KaInterface;
typedef struct KaClass KaClass;
typedef struct KaPropInfo KaPropInfo;
typedef struct KaListener KaListener;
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

/** The class "schema.type", the meta-class of every data-type node (the node
 *  a data type stands for in instance trees). Never null; a process-wide
 *  class that is never destroyed and not owned by the caller. */
KAD_C_API KaClass* kaGetTypeClass(void);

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

/* ==== Instances, classes, properties and listeners ======================= */

/* Handles. A KaInterface* is a node (an instance, a class's or descriptor's
 * node, a stop node closing a ring of children); a KaClass* a class; a
 * KaPropInfo* a property descriptor; a KaListener* a listener made by one of
 * the listener functions below.
 *
 * References. A node returned by kacCreateObject or kaiGetReference carries
 * one internal reference that the caller owns and gives up with
 * kaiReleaseReference or kaiDestroy. Every other node returned below is
 * borrowed: it stays valid only while something else holds it. A node the
 * caller holds a reference to is never freed under it: once destroyed, it
 * reads as destroyed (kaiIsDestroyed) and the functions refuse to change it.
 *
 * Refusals. Where a function is not documented to accept a null handle, a
 * null handle, a destroyed node that would be changed, a stop node where an
 * instance is needed, or a key or count out of range is refused: the
 * function issues the warning "KAD:core:PreconditionFailed" (naming the
 * function and the failed condition), does nothing and returns NULL, false,
 * 0 or -1.0. A function that takes a KaErrorStatus* records the refusal
 * there instead.
 *
 * Exceptions. The functions run listeners, which may destroy anything; they
 * hold what they use while listeners run. An exception raised by the
 * operation a function forwards to (a listener's, a refused tree change such
 * as "TARSEL:class:ConnectRequireParent", a class that cannot be
 * constructed) propagates to a C++ caller as it would from that operation;
 * only kaiGet and kaiSet record failures in their status instead. A C
 * caller must not let such exceptions reach C frames: it installs only
 * listeners and classes that do not raise them. */

/** The callback of a destroy listener: `source` is the node being destroyed. */
typedef void (*KaiDestroyCallback)(KaInterface* source, void* data);
/** The callback of a property listener: `object` is the instance whose
 *  property `prop` was written. */
typedef void (*KaiPropertyCallback)(KaInterface* object, KaPropInfo* prop, void* data);
/** The callback of kaiToEachSibling and kaiToEachSiblingBackward. */
typedef void (*KaiSiblingCallback)(KaInterface* node, void* a, void* b);
/** The callback of kaiToEachSiblingObject and kaiToEachSiblingObjectBackward. */
typedef void (*KaiSiblingObjectCallback)(void* object, void* a, void* b);
/** The callback of kaiExecuteDepthFirst. */
typedef void (*KaiDepthFirstCallback)(void* object, void* data);
/** Turns a host handle into the node it stands for, or NULL. */
typedef KaInterface* (*KaiHandleToInterfaceFcn)(double handle);
/** Turns a node into the host handle that stands for it, or -1.0. */
typedef double (*KaiInterfaceToHandleFcn)(KaInterface* node);

/* ---- Classes and property descriptors ---------------------------------- */

/**
 * The name of a class, without its package.
 *
 * @param cls the class; NULL is refused
 * @return the class's own name, borrowed from the class (valid while the
 *         class lives), or NULL
 */
KAD_C_API const char* kacGetName(KaClass* cls);

/**
 * Creates an instance of a class, without parent, in the default database of
 * the class's package: factory values applied, activated, and
 * "ClassInstanceCreated" sent to the database's and the class chain's
 * listeners.
 *
 * @param cls the class; NULL is refused
 * @param internal true to create as the internal client, false as the
 *        external (host) client
 * @return the new node with one internal reference owned by the caller, who
 *         gives it up with kaiReleaseReference (the instance lives on while a
 *         parent holds it) or kaiDestroy; NULL when the class makes no
 *         object. Raises "TARSEL:class:CannotConstruct" when the class
 *         refuses the client.
 */
KAD_C_API KaInterface* kacCreateObject(KaClass* cls, bool internal);

/**
 * The node of the first property of a class; walk the others with
 * kaiGetNextSibling, and read each descriptor with kaiGetObject.
 *
 * @param cls the class; NULL is refused
 * @return the property node, borrowed from the class, or NULL when the class
 *         has no property
 */
KAD_C_API KaInterface* kacGetFirstPropertyInterface(KaClass* cls);

/**
 * The name of a property descriptor.
 *
 * @param prop the descriptor; NULL is refused
 * @return the name, borrowed from the descriptor, or NULL
 */
KAD_C_API const char* kapiGetName(KaPropInfo* prop);

/**
 * The data type of a property's values (for no particular instance).
 *
 * @param prop the descriptor; NULL is refused
 * @return the process-wide data type (never freed), or NULL when the
 *         property has none
 */
KAD_C_API KaDataType* kapiGetDataType(KaPropInfo* prop);

/**
 * The factory value of a property.
 *
 * @param prop the descriptor; NULL is refused
 * @return the value itself, not a copy: it belongs to the descriptor and the
 *         caller must not destroy it (copy it with kadtCopy to keep it);
 *         NULL when there is none
 */
KAD_C_API void* kapiGetFactoryValue(KaPropInfo* prop);

/**
 * Whether the host (the external client) may write the property.
 *
 * @param prop the descriptor; NULL is refused (false)
 * @return the flag
 */
KAD_C_API bool kapiGetExternalSetAccess(KaPropInfo* prop);

/**
 * Whether the host (the external client) may read the property.
 *
 * @param prop the descriptor; NULL is refused (false)
 * @return the flag
 */
KAD_C_API bool kapiGetExternalGetAccess(KaPropInfo* prop);

/**
 * Whether the property is saved and loaded with its instance.
 *
 * @param prop the descriptor; NULL is refused (false)
 * @return the flag
 */
KAD_C_API bool kapiGetSerializeAccess(KaPropInfo* prop);

/* ---- Property access ----------------------------------------------------- */

/**
 * Reads a property of an instance, with the pre-get event to the listeners
 * of the instance, the declaring class and the database.
 *
 * @param node the instance; NULL or a destroyed node is recorded as
 *        "TARSEL:class:InvalidHandle"
 * @param prop the property, of the instance's class (or an ancestor) or of
 *        the instance itself; NULL is recorded as "TARSEL:class:InvalidArgument",
 *        a property the node does not have (a stop node has none) as
 *        "TARSEL:class:WrongObjectType"
 * @param internal true to read as the internal client, false as the
 *        external client
 * @param status receives the failure ("TARSEL:class:GetDenied", a refused
 *        argument, the descriptor's or a listener's error); may be NULL, and
 *        the failure is then dropped
 * @return a new value owned by the caller, or NULL on failure. A non-null
 *         value locks the node against writes and destruction until it is
 *         handed back with kaiRelease (same node, property and client).
 */
KAD_C_API void* kaiGet(KaInterface* node, KaPropInfo* prop, bool internal, KaErrorStatus* status);

/**
 * Writes a property of an instance: access check, the data type's check of
 * the value, the AbortSet skip of an equal value, the pre- and post-set
 * events, and the store.
 *
 * @param node the instance; NULL or a destroyed node is recorded as
 *        "TARSEL:class:InvalidHandle"
 * @param prop the property; NULL or a property the node does not have is
 *        recorded as for kaiGet
 * @param value the new value, read and not kept: it stays the caller's
 * @param internal true to write as the internal client, false as the
 *        external client
 * @param status receives the failure ("TARSEL:class:SetDenied", a locked or
 *        destroyed node, a refused value); may be NULL, and the failure is
 *        then dropped
 */
KAD_C_API void kaiSet(KaInterface* node, KaPropInfo* prop, void* value, bool internal,
                      KaErrorStatus* status);

/**
 * Hands back a value that kaiGet returned, unlocks the node and sends the
 * post-get event.
 *
 * @param node the instance the value was read from; NULL is refused, and a
 *        destroyed node takes nothing back
 * @param prop the property it was read with; NULL or a property the node
 *        does not have is refused (the value stays the caller's)
 * @param value the value; the caller no longer owns it. NULL is ignored.
 * @param internal the client flag given to kaiGet
 */
KAD_C_API void kaiRelease(KaInterface* node, KaPropInfo* prop, void* value, bool internal);

/**
 * Finds a property of an instance by name: its instance properties first,
 * then its class's, exactly or by unique prefix, ignoring case. An inexact
 * name may issue the warning "TARSEL:class:InexactPropertyName".
 *
 * @param node the instance; NULL is refused
 * @param name the name; NULL is refused
 * @return the descriptor, borrowed from its class or instance, or NULL when
 *         no property matches. Raises AmbiguousPropertyException for a
 *         prefix several names share.
 */
KAD_C_API KaPropInfo* kaiGetPropertyByName(KaInterface* node, const char* name);

/**
 * Announces a write of a property that the caller stores itself: delivers
 * "PropertyPreSet" with `value` to the listeners of the instance, the
 * declaring class and the database. No access check, no AbortSet, no write.
 *
 * @param node the instance; NULL, a destroyed node or a stop node is refused
 * @param prop the property; NULL or a property the node does not have is refused
 * @param value the value about to be written, lent to the listeners
 * @param internal the client the listeners see: internal when true
 */
KAD_C_API void kaiSendPropertyPreSetEvent(KaInterface* node, KaPropInfo* prop, void* value,
                                          bool internal);

/**
 * As kaiSendPropertyPreSetEvent, with "PropertyPostSet": announces a write
 * that has been done.
 *
 * @param node the instance; NULL, a destroyed node or a stop node is refused
 * @param prop the property; NULL or a property the node does not have is refused
 * @param value the value written, lent to the listeners
 * @param internal the client the listeners see: internal when true
 */
KAD_C_API void kaiSendPropertyPostSetEvent(KaInterface* node, KaPropInfo* prop, void* value,
                                           bool internal);

/**
 * Announces a read of a property that the caller stores itself: delivers
 * "PropertyPreGet" as kaiSendPropertyPreSetEvent does.
 *
 * @param node the instance; NULL, a destroyed node or a stop node is refused
 * @param prop the property; NULL or a property the node does not have is refused
 * @param internal the client the listeners see: internal when true
 */
KAD_C_API void kaiSendPropertyPreGetEvent(KaInterface* node, KaPropInfo* prop, bool internal);

/**
 * As kaiSendPropertyPreGetEvent, with "PropertyPostGet".
 *
 * @param node the instance; NULL, a destroyed node or a stop node is refused
 * @param prop the property; NULL or a property the node does not have is refused
 * @param internal the client the listeners see: internal when true
 */
KAD_C_API void kaiSendPropertyPostGetEvent(KaInterface* node, KaPropInfo* prop, bool internal);

/* ---- Nodes ---------------------------------------------------------------- */

/**
 * The class of a node.
 *
 * @param node the node; NULL is accepted
 * @return the class, borrowed, or NULL for a NULL node, a node without class
 *         and a destroyed node
 */
KAD_C_API KaClass* kaiGetDatabaseClass(KaInterface* node);

/**
 * The native object a node stands for (for a descriptor's node, the
 * KaPropInfo* or KaClass*).
 *
 * @param node the node; NULL is accepted
 * @return the object, borrowed, or NULL for a NULL node, a node without
 *         object and a destroyed node
 */
KAD_C_API void* kaiGetObject(KaInterface* node);

/**
 * Takes one more internal reference on a node.
 *
 * @param node the node; NULL is accepted
 * @return `node`, now with a reference owned by the caller, who gives it up
 *         with kaiReleaseReference; NULL for NULL
 */
KAD_C_API KaInterface* kaiGetReference(KaInterface* node);

/**
 * Gives up one internal reference on a node. When it was the last and no
 * parent or host handle keeps the node, the node is destroyed and freed:
 * the caller must not use it afterwards unless it holds another reference.
 *
 * @param node the node; NULL is accepted and ignored
 */
KAD_C_API void kaiReleaseReference(KaInterface* node);

/**
 * Destroys a node as the internal client ("ObjectBeingDestroyed", its
 * subtree, its internals), then gives up the reference the caller held on
 * it, also when a listener's exception propagates. A node that is locked,
 * already being destroyed or refused by its class is not destroyed, but the
 * reference is given up all the same.
 *
 * @param node the node, with a reference owned by the caller (from
 *        kacCreateObject or kaiGetReference); NULL is accepted and ignored.
 *        A stop node is refused (it goes with its parent), and the
 *        reference is given up all the same.
 */
KAD_C_API void kaiDestroy(KaInterface* node);

/**
 * Whether a node has been destroyed.
 *
 * @param node a node the caller holds a reference to; NULL is refused (false)
 * @return true once the node is destroyed
 */
KAD_C_API bool kaiIsDestroyed(KaInterface* node);

/**
 * Makes a constructed node active. A node activated for the first time that
 * already has a parent then sends "ObjectChildAdded" and
 * "ObjectParentChanged".
 *
 * @param node the node; NULL is accepted and ignored; a node being
 *        destroyed or destroyed is refused (it is not revived)
 */
KAD_C_API void kaiActivate(KaInterface* node);

/**
 * Stores a value on a node under an integer key, replacing the previous
 * value of the key. Values are not owned: the caller frees its own.
 *
 * @param node the node; NULL, a destroyed node or a stop node is refused
 * @param key a key from kaiGetNextUniqueAttachmentKey; a key never handed
 *        out, or one the library took for itself, is refused
 * @param value the value; NULL removes the value of the key
 */
KAD_C_API void kaiSetAttachment(KaInterface* node, int key, void* value);

/**
 * The value stored on a node under an integer key; a linked node also finds
 * the values of the nodes it is linked to.
 *
 * @param node the node; NULL is refused
 * @param key a key from kaiGetNextUniqueAttachmentKey; other keys are refused
 * @return the value, or NULL when none is stored (or the node is destroyed)
 */
KAD_C_API void* kaiGetAttachment(KaInterface* node, int key);

/* ---- Tree and siblings ---------------------------------------------------- */

/**
 * The parent of a node.
 *
 * @param node the node; NULL is accepted
 * @return the parent, borrowed, or NULL (also for NULL and for a destroyed
 *         node, which is in no tree)
 */
KAD_C_API KaInterface* kaiGetParent(KaInterface* node);

/**
 * Makes a node the first child of `parent` (sending "ObjectChildRemoved" to
 * the old parent, "ObjectChildAdded" and "ObjectParentChanged"), or detaches
 * it when `parent` is NULL. The parent does not take the caller's reference.
 *
 * @param node the node; NULL is accepted and ignored; a destroyed node or a
 *        stop node is refused
 * @param parent the new parent or NULL; a destroyed node or a stop node is
 *        refused. Raises "TARSEL:class:ConnectToDescendant" when `parent` is
 *        `node` or below it.
 */
KAD_C_API void kaiSetParent(KaInterface* node, KaInterface* parent);

/**
 * The stop node that closes the ring of a node's children: kaiGetNextSibling
 * of it is the first child, kaiGetPreviousSibling the last, and
 * kaiGetNumberOfSiblings the number of children.
 *
 * @param node the node; NULL is accepted
 * @return the stop node, borrowed, or NULL when the node has no children
 *         (also for NULL)
 */
KAD_C_API KaInterface* kaiGetChildren(KaInterface* node);

/**
 * The next sibling of a node (the stop node is skipped).
 *
 * @param node the node; NULL is accepted
 * @return the sibling, borrowed, or NULL after the last one (also for NULL)
 */
KAD_C_API KaInterface* kaiGetNextSibling(KaInterface* node);

/**
 * The previous sibling of a node (the stop node is skipped).
 *
 * @param node the node; NULL is accepted
 * @return the sibling, borrowed, or NULL before the first one (also for NULL)
 */
KAD_C_API KaInterface* kaiGetPreviousSibling(KaInterface* node);

/**
 * Moves a node right after `sibling`, under the sibling's parent, with the
 * child and parent events.
 *
 * @param node the node; NULL, a destroyed node or a stop node is refused
 * @param sibling the node to follow; NULL or a destroyed node is refused.
 *        Raises "TARSEL:class:ConnectRequireParent" when it has no parent.
 */
KAD_C_API void kaiInsertAfterSibling(KaInterface* node, KaInterface* sibling);

/**
 * Moves a node right before `sibling`, as kaiInsertAfterSibling does.
 *
 * @param node the node; NULL, a destroyed node or a stop node is refused
 * @param sibling the node to precede; NULL or a destroyed node is refused
 */
KAD_C_API void kaiInsertBeforeSibling(KaInterface* node, KaInterface* sibling);

/**
 * Moves a node before the first sibling of `sibling`: it becomes the first
 * of that sibling list.
 *
 * @param node the node; NULL, a destroyed node or a stop node is refused
 * @param sibling any node of the list; NULL or a destroyed node is refused
 */
KAD_C_API void kaiAddSibling(KaInterface* node, KaInterface* sibling);

/**
 * Takes a node out of its sibling ring only: its parent link stays and no
 * event is sent. Meant for moving a node within its parent's children: put
 * it back with kaiInsertAfterSibling, kaiInsertBeforeSibling, kaiAddSibling
 * or kaiSetParent before anything else happens to the parent.
 *
 * @param node the node; NULL is accepted and ignored; a stop node is refused
 */
KAD_C_API void kaiRemoveSibling(KaInterface* node);

/**
 * Moves a node in front of its siblings; nothing when it is first already.
 *
 * @param node the node; NULL is accepted and ignored; a destroyed node or a
 *        stop node is refused
 */
KAD_C_API void kaiMoveInFrontOfSiblings(KaInterface* node);

/**
 * Whether `node` is `sibling` or one of its siblings.
 *
 * @param node the node looked for; NULL is refused (false)
 * @param sibling any node of the list; NULL is accepted (false)
 * @return true when found walking right or left from `sibling`
 */
KAD_C_API bool kaiIsElementInSiblings(KaInterface* node, KaInterface* sibling);

/**
 * The number of nodes in a sibling list.
 *
 * @param node a node of the list, or the stop node from kaiGetChildren;
 *        NULL is accepted (0)
 * @return for a stop node the number of children it closes; otherwise the
 *         node itself and all its siblings
 */
KAD_C_API int kaiGetNumberOfSiblings(KaInterface* node);

/**
 * Calls `callback` with each node from `node` rightwards (a stop node given
 * is visited first, then the children it closes). Each node is held while
 * the callback runs, and destroyed nodes are skipped; the walk ends when
 * the current node has no next sibling after its callback (a callback that
 * detaches or destroys its node ends the walk).
 *
 * @param node the first node; NULL is accepted and ignored
 * @param callback called with the node, `a` and `b`; NULL is refused
 * @param a passed through
 * @param b passed through
 */
KAD_C_API void kaiToEachSibling(KaInterface* node, KaiSiblingCallback callback, void* a, void* b);

/**
 * As kaiToEachSibling, walking leftwards.
 *
 * @param node the first node; NULL is accepted and ignored
 * @param callback called with the node, `a` and `b`; NULL is refused
 * @param a passed through
 * @param b passed through
 */
KAD_C_API void kaiToEachSiblingBackward(KaInterface* node, KaiSiblingCallback callback, void* a,
                                        void* b);

/**
 * As kaiToEachSibling, but the callback receives the object of each node
 * that has one, whether the node is destroyed or not.
 *
 * @param node the first node; NULL is accepted and ignored
 * @param callback called with the object, `a` and `b`; NULL is refused
 * @param a passed through
 * @param b passed through
 */
KAD_C_API void kaiToEachSiblingObject(KaInterface* node, KaiSiblingObjectCallback callback, void* a,
                                      void* b);

/**
 * As kaiToEachSiblingObject, walking leftwards.
 *
 * @param node the first node; NULL is accepted and ignored
 * @param callback called with the object, `a` and `b`; NULL is refused
 * @param a passed through
 * @param b passed through
 */
KAD_C_API void kaiToEachSiblingObjectBackward(KaInterface* node, KaiSiblingObjectCallback callback,
                                              void* a, void* b);

/**
 * Walks in pre-order from a node: the node with its subtree, then each of
 * its following siblings with theirs; calls `callback` with the object of
 * every visited node that has one. The walk holds the nodes it stands on;
 * a callback may detach or destroy nodes it has not entered yet.
 *
 * @param node the start; NULL is accepted and ignored
 * @param callback called with the object and `data`; NULL is refused
 * @param data passed through
 */
KAD_C_API void kaiExecuteDepthFirst(KaInterface* node, KaiDepthFirstCallback callback, void* data);

/* ---- C listeners ---------------------------------------------------------- */

/**
 * Creates a listener that calls `callback` after each write ("PropertyPostSet")
 * of one of the given properties on `node`.
 *
 * @param node the instance; NULL or a destroyed node is refused
 * @param props the properties; a NULL entry listens to the writes of any
 *        property whose event names no source. May be NULL when `n` is below 1.
 * @param n the number of entries; below 1 the listener is returned
 *        unregistered
 * @param callback called with the instance, the property and `data`; NULL
 *        is refused
 * @param data passed through
 * @return the listener, owned by the caller, who destroys it with
 *         kaiDestroyListener (also after the node is gone); NULL when refused
 */
KAD_C_API KaListener* kaiCreatePropertyListener(KaInterface* node, KaPropInfo** props, int n,
                                                KaiPropertyCallback callback, void* data);

/**
 * Creates a listener that calls `callback` once, when `node` is destroyed
 * ("ObjectBeingDestroyed").
 *
 * @param node the node; NULL or a destroyed node is refused
 * @param callback called with the node and `data`; NULL is refused
 * @param data passed through
 * @return the listener, owned by the caller, who destroys it with
 *         kaiDestroyListener (also after the node is gone); NULL when refused
 */
KAD_C_API KaListener* kaiCreateDestroyListener(KaInterface* node, KaiDestroyCallback callback,
                                               void* data);

/**
 * Destroys a listener made by kaiCreatePropertyListener or
 * kaiCreateDestroyListener, taking it out of every list it is in. Safe from
 * inside the listener's own callback: it is not called again.
 *
 * @param listener the listener; NULL is accepted and ignored
 */
KAD_C_API void kaiDestroyListener(KaListener* listener);

/* ---- Handle conversion ---------------------------------------------------- */

/**
 * Adds a converter from host handles to nodes, asked after those added
 * before it; a converter already added is not added again.
 *
 * @param converter the function; NULL is refused
 */
KAD_C_API void kaiSetHandleToKaInterfaceConverter(KaiHandleToInterfaceFcn converter);

/**
 * Adds a converter from nodes to host handles, as
 * kaiSetHandleToKaInterfaceConverter does.
 *
 * @param converter the function; NULL is refused
 */
KAD_C_API void kaiSetKaInterfaceToHandleConverter(KaiInterfaceToHandleFcn converter);

/**
 * The node a host handle stands for.
 *
 * @param handle the handle
 * @return the first non-null answer of the converters, in the order they
 *         were added (borrowed, as the converter hands it out); NULL when
 *         none answers or none is installed
 */
KAD_C_API KaInterface* kaiConvertHandleToKaInterface(double handle);

/**
 * The host handle that stands for a node.
 *
 * @param node the node; NULL is accepted and gives -1.0 without asking
 * @return the first answer of the converters other than -1.0, in the order
 *         they were added; -1.0 when none answers or none is installed
 */
KAD_C_API double kaiConvertKaInterfaceToHandle(KaInterface* node);

/* ---- Host hooks ------------------------------------------------------------ */

/* The host registers these functions once at start-up; the library does not
 * call the wrappers itself, they are offered to the host's other components. */

/** Calls a constructor written in the Tarsel language; the meaning of the
 *  first three arguments is the host's. */
typedef void* (*KaCallTarselConstructorFcn)(void* target, int nargs, void* args,
                                            KaErrorStatus* status);
/** Finds a package on the host's search path; the arguments are the host's. */
typedef void* (*KaFindPackageOnPathFcn)(const char* name, void* context);
/** Calls a built-in method of the host: `name` receives `nIn` input arrays
 *  and fills `nOut` output arrays, recording failures in `status`. */
typedef void (*KaBuiltInMethodCaller)(const char* name, int nOut, HostArray** outputs, int nIn,
                                      const HostArray** inputs, KaErrorStatus* status);

/**
 * Registers the host's constructor caller, replacing any earlier one.
 *
 * @param fcn the function; NULL unregisters it
 */
KAD_C_API void kaSetCallTarselConstructorFcn(KaCallTarselConstructorFcn fcn);

/**
 * Calls the registered constructor caller with the same arguments.
 *
 * @param target passed through
 * @param nargs passed through
 * @param args passed through
 * @param status where the constructor records failures; NULL gives it a
 *        status made for this call, destroyed afterwards with what it recorded
 * @return the function's result, owned as the host documents it; NULL when
 *         no function is registered
 */
KAD_C_API void* kaCallTarselConstructor(void* target, int nargs, void* args, KaErrorStatus* status);

/**
 * Registers the host's package finder, replacing any earlier one.
 *
 * @param fcn the function; NULL unregisters it
 */
KAD_C_API void kaSetFindPackageOnPathFcn(KaFindPackageOnPathFcn fcn);

/**
 * Calls the registered package finder with the same arguments.
 *
 * @param name passed through
 * @param context passed through
 * @return the function's result, owned as the host documents it; NULL when
 *         no function is registered or it raised a KaD exception (which is
 *         destroyed)
 */
KAD_C_API void* kaFindPackageOnPath(const char* name, void* context);

/**
 * Registers the host's built-in method caller, replacing any earlier one.
 *
 * @param fcn the function; NULL unregisters it
 */
KAD_C_API void kaSetBuiltInMethodCaller(KaBuiltInMethodCaller fcn);

/**
 * Calls the registered built-in method caller with the same arguments;
 * nothing when none is registered.
 *
 * @param name the method
 * @param nOut the number of outputs wanted
 * @param outputs receives the output arrays, owned by the caller afterwards
 * @param nIn the number of inputs
 * @param inputs the input arrays, borrowed
 * @param status where the method records failures
 */
KAD_C_API void kaCallBuiltInMethod(const char* name, int nOut, HostArray** outputs, int nIn,
                                   const HostArray** inputs, KaErrorStatus* status);

/* ---- Self test --------------------------------------------------------- */

/** Returns 0. */
KAD_C_API int testKaD(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KAD_KAD_H */
