/*
 * objectType.cpp --
 *
 *     The Tcl value type "QuarnObject": a value whose internal
 *     representation caches a reference to an object record, so that using
 *     an object name as a value repeatedly needs no command lookup.
 *
 *     Tcl shares one literal value between all scripts of an interpreter,
 *     so the same value is used in many namespaces. An absolute name that
 *     reached the record's own command means the same everywhere; any other
 *     conversion (a relative name, or a name that reached an imported
 *     command) also keeps how it was resolved, and a use in another
 *     namespace, or after the lookup could have changed, resolves again.
 */
#include "core/records.h"

#include <atomic>
#include <cstring>
#include <cstdio>
#include <mutex>

namespace quarn {
namespace {

// Caches in a Tcl value a counted reference to the object record its string names.
// GetObjectFromObj is the way in: it uses the cached record while it is valid, and otherwise has
// SetObjectFromAny resolve the string and store the result. Tcl reaches the four callbacks
// declared here through quarnObjectType. NewNameValue and DropNameValueRecord set up and undo the
// same reference for a record's own name value. Each typed value with a record accounts for one
// refCount, so the string must exist before the reference is dropped.
void FreeObjectIntRep(Tcl_Obj *value);
void DupObjectIntRep(Tcl_Obj *src, Tcl_Obj *dup);
void UpdateObjectString(Tcl_Obj *value);
int SetObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value);

/*
 * How a name reached its record, kept in the second slot of the internal
 * representation when the answer can change while the record's command
 * lives on. Shared by a value and its duplicates; immutable once made.
 */
struct NameResolution {
    /* The namespace a relative name was qualified in; nullptr for an
     * absolute name. Not a reference: a use compares it by address with
     * the namespace it resolves in (a live one) and reads only that one;
     * refNsId tells a namespace re-made at the same address apart. */
    Namespace *refNs;
    long refNsId;
    /* refNs->cmdRefEpoch at resolution. Tcl increments it when a command
     * created later shadows a name the namespace may have resolved, as
     * ::n::K does for a "K" that fell back to ::K inside ::n. */
    int refNsCmdEpoch;
    /* The command the lookup found (an import, or the record's own
     * command), held with a reference so that its epoch stays readable
     * after it is deleted; Tcl changes the epoch when the command is
     * renamed, deleted, hidden or exposed. */
    Command *foundCmd;
    int foundCmdEpoch;
    int refCount; /* The values sharing this resolution. */
};

/* The record a value refers to: ptr1, holding one reference on it
 * (released by FreeObjectIntRep); nullptr after the representation was
 * dropped. */
inline QuarnObject *
IntRepRecord(Tcl_Obj *value)
{
    return static_cast<QuarnObject *>(value->internalRep.twoPtrValue.ptr1);
}

inline NameResolution *
IntRepResolution(Tcl_Obj *value)
{
    return static_cast<NameResolution *>(value->internalRep.twoPtrValue.ptr2);
}

/* Gives up one value's share of a resolution; the last one releases the
 * command reference on foundCmd (which may free Tcl's command record) and
 * frees the resolution. */
void
ReleaseResolution(NameResolution *res)
{
    if (--res->refCount <= 0) {
        CommandRelease(reinterpret_cast<Tcl_Command>(res->foundCmd));
        QuarnFree(res);
    }
}

/* The namespace a relative name given now is qualified in: the calling
 * namespace of the running method, or the current namespace. Outside of
 * methods (an empty call stack) there is no calling namespace, which is
 * told without the call-stack walk. */
inline Namespace *
QualifyingNamespace(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs && rs->callStackTop != rs->callStack) {
        if (Tcl_Namespace *ns = CallingNamespace(interp)) {
            return reinterpret_cast<Namespace *>(ns);
        }
    }
    return reinterpret_cast<Namespace *>(TclGetCurrentNamespace(interp));
}

/* True while a conversion that kept its resolution still answers what a
 * new lookup would: the found command is unchanged and, for a relative
 * name, the use is in the same namespace, which no command created since
 * can have shadowed. */
inline bool
ResolutionHolds(Tcl_Interp *interp, const NameResolution *res)
{
    if (res->foundCmd->cmdEpoch != res->foundCmdEpoch) {
        return false;
    }
    if (!res->refNs) {
        return true;
    }
    Namespace *ns = QualifyingNamespace(interp);
    return ns == res->refNs && ns->nsId == res->refNsId && ns->cmdRefEpoch == res->refNsCmdEpoch;
}

/* The interpreter of a record; during its teardown, while ownerInterp is
 * cleared, the interpreter of the command it still has. */
inline Tcl_Interp *
RecordInterp(const QuarnObject *obj)
{
    if (obj->ownerInterp) {
        return obj->ownerInterp;
    }
    const Command *cmd = reinterpret_cast<const Command *>(obj->cmdToken);
    return cmd && cmd->nsPtr ? cmd->nsPtr->interp : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * FreeObjectIntRep --
 *
 *     The freeIntRepProc of the type: drops the internal representation
 *     of value, leaving it typeless.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the value's share of its resolution and its reference on
 *     the record, which may free the record. No script runs.
 *
 *----------------------------------------------------------------------
 */
void
FreeObjectIntRep(Tcl_Obj *value)
{
    QuarnObject *obj = IntRepRecord(value);
    NameResolution *res = IntRepResolution(value);
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = nullptr;
    if (res) {
        ReleaseResolution(res);
    }
    if (obj) {
        ReleaseObjectRecord(obj);
    }
}

/* The dupIntRepProc: the copy shares the record and the resolution, with
 * a reference of its own on each. */
void
DupObjectIntRep(Tcl_Obj *src, Tcl_Obj *dup)
{
    QuarnObject *obj = IntRepRecord(src);
    NameResolution *res = IntRepResolution(src);
    if (obj) {
        obj->refCount++; /* The copy's; released by FreeObjectIntRep. */
    }
    if (res) {
        res->refCount++; /* The copy's; released by ReleaseResolution. */
    }
    dup->internalRep.twoPtrValue.ptr1 = obj;
    dup->internalRep.twoPtrValue.ptr2 = res;
    dup->typePtr = src->typePtr;
}

/* Gives value the empty string as its string representation. */
void
SetEmptyString(Tcl_Obj *value)
{
    value->bytes = static_cast<char *>(ckalloc(1));
    value->bytes[0] = '\0';
    value->length = 0;
}

/*
 *----------------------------------------------------------------------
 *
 * UpdateObjectString --
 *
 *     The updateStringProc: the string of a value whose string was
 *     dropped is the record's current absolute command name. A value whose
 *     record has no command any more, or whose destroy method has run,
 *     becomes the empty string and loses its representation (the latter
 *     with a warning on stderr, since the name is lost).
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Sets value's string. May free the internal representation (see
 *     FreeObjectIntRep).
 *
 *----------------------------------------------------------------------
 */
void
UpdateObjectString(Tcl_Obj *value)
{
    QuarnObject *obj = IntRepRecord(value);
    if (!obj || (obj->flags & DESTROY_RUN) || !obj->cmdToken) {
        if (obj && (obj->flags & DESTROY_RUN)) {
            std::fprintf(stderr, "try to read string of deleted command\n");
        }
        FreeObjectIntRep(value);
        SetEmptyString(value);
        return;
    }
    Command *cmd = reinterpret_cast<Command *>(obj->cmdToken);
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    /* The global namespace is the one without parent; ownerInterp is not
     * asked, since teardown clears it while the command still exists. */
    if (cmd->nsPtr && cmd->nsPtr->parentPtr) {
        Tcl_DStringAppend(&ds, cmd->nsPtr->fullName, -1);
    }
    Tcl_DStringAppend(&ds, "::", 2);
    Tcl_DStringAppend(&ds, CommandTail(obj->cmdToken), -1);
    int len = Tcl_DStringLength(&ds);
    value->bytes = static_cast<char *>(ckalloc(len + 1));
    std::memcpy(value->bytes, Tcl_DStringValue(&ds), len + 1);
    value->length = len;
    Tcl_DStringFree(&ds);
}

/* The object an absolute name names, following an import to the command
 * it imports; *foundPtr is the command the name itself reached. */
QuarnObject *
FindNamedObject(Tcl_Interp *interp, const char *name, Tcl_Command *foundPtr)
{
    Tcl_Command cmd;
    if (name[2] != '\0' && name[2] != ':' && !std::strstr(name + 2, "::")) {
        /* A name directly below the global namespace: its command table
         * answers without Tcl parsing the name. */
        cmd = FindCommandInNs(Tcl_GetGlobalNamespace(interp), name + 2);
    } else {
        cmd = Tcl_FindCommand(interp, name, nullptr, 0);
    }
    *foundPtr = cmd;
    if (!cmd) {
        return nullptr;
    }
    if (Tcl_Command original = TclGetOriginalCommand(cmd)) {
        cmd = original;
    }
    Command *c = reinterpret_cast<Command *>(cmd);
    return c->objProc == ObjectCmdProc ? static_cast<QuarnObject *>(c->objClientData) : nullptr;
}

/* Converts a value to an object by name; no message on failure. A
 * relative name is qualified in the calling namespace (the current one
 * outside methods), then tried in the global namespace. */
/*
 *----------------------------------------------------------------------
 *
 * SetObjectFromAny --
 *
 *     The setFromAnyProc. When the name reaches an object, its
 *     resolution is kept as well whenever a later use may resolve it
 *     differently: for a relative name, and for a name that reached an
 *     imported command.
 *
 * Results:
 *     TCL_OK with value converted, or TCL_ERROR (value unchanged, no
 *     message) when the name is no object.
 *
 * Side effects:
 *     Frees value's previous internal representation; the new one holds
 *     a reference on the record and, with a resolution, a command
 *     reference on the command found. No script runs.
 *
 *----------------------------------------------------------------------
 */
int
SetObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value)
{
    const char *string = Tcl_GetString(value);
    QuarnObject *obj = nullptr;
    Tcl_Command found = nullptr;
    Namespace *refNs = nullptr;
    if (string[0] == ':' && string[1] == ':') {
        obj = FindNamedObject(interp, string, &found);
    } else {
        refNs = QualifyingNamespace(interp);
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        if (refNs != reinterpret_cast<Interp *>(interp)->globalNsPtr) {
            Tcl_DStringAppend(&ds, refNs->fullName, -1);
        }
        Tcl_DStringAppend(&ds, "::", 2);
        Tcl_DStringAppend(&ds, string, -1);
        obj = FindNamedObject(interp, Tcl_DStringValue(&ds), &found);
        if (!obj) {
            Tcl_DStringSetLength(&ds, 0);
            Tcl_DStringAppend(&ds, "::", 2);
            Tcl_DStringAppend(&ds, string, -1);
            obj = FindNamedObject(interp, Tcl_DStringValue(&ds), &found);
        }
        Tcl_DStringFree(&ds);
    }
    if (!obj) {
        return TCL_ERROR;
    }
    NameResolution *res = nullptr;
    if (refNs || found != obj->cmdToken) {
        res = static_cast<NameResolution *>(QuarnAlloc(sizeof(NameResolution)));
        res->refNs = refNs;
        res->refNsId = refNs ? refNs->nsId : 0;
        res->refNsCmdEpoch = refNs ? refNs->cmdRefEpoch : 0;
        res->foundCmd = reinterpret_cast<Command *>(found);
        res->foundCmdEpoch = res->foundCmd->cmdEpoch;
        res->refCount = 1;
        CommandPreserve(found);
    }
    /* The string must survive the switch of representation. */
    (void) Tcl_GetString(value);
    if (value->typePtr && value->typePtr->freeIntRepProc) {
        value->typePtr->freeIntRepProc(value);
    }
    obj->refCount++; /* The value's; released by FreeObjectIntRep. */
    value->internalRep.twoPtrValue.ptr1 = obj;
    value->internalRep.twoPtrValue.ptr2 = res;
    value->typePtr = &quarnObjectType;
    return TCL_OK;
}

/* Tcl's "cmdName" value type, fetched once per process under the mutex.
 * Other threads read it without the lock, so it is atomic: a thread that
 * sees it set also sees what Tcl_GetObjType returned. */
std::atomic<const Tcl_ObjType *> cmdNameType{nullptr};
std::mutex cmdNameTypeMutex;

} // namespace

/* Tcl's "cmdName" type, fetched on first use. */
const Tcl_ObjType *
CmdNameType()
{
    const Tcl_ObjType *type = cmdNameType.load(std::memory_order_acquire);
    if (!type) {
        std::lock_guard<std::mutex> lock(cmdNameTypeMutex);
        type = cmdNameType.load(std::memory_order_relaxed);
        if (!type) {
            type = Tcl_GetObjType("cmdName");
            cmdNameType.store(type, std::memory_order_release);
        }
    }
    return type;
}

const Tcl_ObjType quarnObjectType = {
    "QuarnObject", FreeObjectIntRep, DupObjectIntRep, UpdateObjectString, SetObjectFromAny};

/* Registers the value type with Tcl and fetches the cmdName type while
 * the first interpreter starts. */
void
RegisterObjectType()
{
    Tcl_RegisterObjType(&quarnObjectType);
    (void) CmdNameType();
}

/*
 *----------------------------------------------------------------------
 *
 * GetObjectFromObj --
 *
 *     The object a value names in interp. A value of this type answers
 *     its record while the record's teardown is not over, it belongs to
 *     interp and its kept resolution still holds; otherwise, and for
 *     values of other types, the name is looked up again. A cmdName value
 *     is asked for its command first.
 *
 * Results:
 *     TCL_OK with the record in *objPtr (when objPtr is given), or
 *     TCL_ERROR without a message when the value names no object. No
 *     reference is taken for the caller.
 *
 * Side effects:
 *     May convert value to this type, or drop a representation that no
 *     longer holds (see SetObjectFromAny and FreeObjectIntRep). A cmdName
 *     value may be re-resolved by Tcl.
 *
 *----------------------------------------------------------------------
 */
int
GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value, QuarnObject **objPtr)
{
    if (value->typePtr == &quarnObjectType) {
        QuarnObject *obj = IntRepRecord(value);
        /* A value names an object only in the interpreter that converted
         * it; another interpreter looks the name up among its own. Until
         * its teardown is over (COMMAND_GONE) the record is the object the
         * value names, also while its destroy method runs and ownerInterp
         * is cleared: looking the name up then could find an object that
         * the destroy method made under the same name. */
        NameResolution *res = IntRepResolution(value);
        if (obj && !(obj->flags & COMMAND_GONE) && RecordInterp(obj) == interp &&
            (!res || ResolutionHolds(interp, res))) {
            if (objPtr) {
                *objPtr = obj;
            }
            return TCL_OK;
        }
        (void) Tcl_GetString(value);
        FreeObjectIntRep(value);
    } else if (value->typePtr == CmdNameType()) {
        Tcl_Command cmd = Tcl_GetCommandFromObj(interp, value);
        if (cmd) {
            QuarnObject *obj = GetObjectFromCmd(cmd);
            if (obj) {
                if (objPtr) {
                    *objPtr = obj;
                }
                return TCL_OK;
            }
        }
    }
    if (SetObjectFromAny(interp, value) != TCL_OK) {
        return TCL_ERROR;
    }
    if (objPtr) {
        *objPtr = IntRepRecord(value);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DropNameValueRecord --
 *
 *     Makes the name value of a record whose teardown is over a plain
 *     string, so that it no longer refers to the record.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Generates the value's string first, then releases the value's
 *     reference on obj (which may free it when it was the last).
 *
 *----------------------------------------------------------------------
 */
void
DropNameValueRecord(QuarnObject *obj)
{
    Tcl_Obj *value = obj->nameObj;
    if (value && value->typePtr == &quarnObjectType && IntRepRecord(value) == obj) {
        (void) Tcl_GetString(value);
        FreeObjectIntRep(value);
    }
}

/* A new value (no references) with string name that already refers to
 * obj, without a lookup: the record's name value. It holds a reference on
 * obj, released by FreeObjectIntRep. */
Tcl_Obj *
NewNameValue(QuarnObject *obj, const char *name, int length)
{
    Tcl_Obj *value = Tcl_NewStringObj(name, length);
    obj->refCount++; /* The value's; released by FreeObjectIntRep. */
    value->internalRep.twoPtrValue.ptr1 = obj;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = &quarnObjectType;
    return value;
}

/* ---------------------------------------------------------------------
 * Qualifying names
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * QualifyName --
 *
 *     Makes a relative object name absolute with the calling namespace
 *     (the current namespace when no method is running).
 *
 * Results:
 *     The name itself when it begins with "::", otherwise a new value
 *     without references. Callers take their own reference either way.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
QualifyName(Tcl_Interp *interp, Tcl_Obj *name)
{
    const char *text = Tcl_GetString(name);
    if (text[0] == ':' && text[1] == ':') {
        return name;
    }
    Tcl_Namespace *ns = CallingNamespace(interp);
    if (!ns) {
        ns = Tcl_GetCurrentNamespace(interp);
    }
    /* The parts are joined directly in the new value's string. */
    int nameLength = 0;
    const char *nameText = Tcl_GetStringFromObj(name, &nameLength);
    const char *prefix = ns->fullName;
    size_t prefixLength =
        (prefix[0] == ':' && prefix[1] == ':' && prefix[2] == '\0') ? 0 : std::strlen(prefix);
    size_t length = prefixLength + 2 + static_cast<size_t>(nameLength);
    char *bytes = static_cast<char *>(ckalloc(length + 1));
    std::memcpy(bytes, prefix, prefixLength);
    bytes[prefixLength] = ':';
    bytes[prefixLength + 1] = ':';
    std::memcpy(bytes + prefixLength + 2, nameText, static_cast<size_t>(nameLength));
    bytes[length] = '\0';
    Tcl_Obj *result = Tcl_NewObj();
    result->bytes = bytes;
    result->length = static_cast<int>(length);
    return result;
}

} // namespace quarn
