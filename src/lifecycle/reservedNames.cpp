/*
 * reservedNames.cpp --
 *
 *     The names no object may take. An object created under the name of
 *     an existing namespace takes that namespace over, and destroying the
 *     object deletes it. That is how a script turns one of its own
 *     namespaces into an object, but the namespaces the interpreter itself
 *     rests on must never go that way: the global namespace, Tcl's ::tcl
 *     and ::oo with the namespaces in them, ::quarn with ::quarn::classes
 *     and ::quarn::fakeNS and everything below these two, and the
 *     namespaces and objects the runtime made below ::quarn at start-up.
 *     Creation, re-creation and renaming refuse these names.
 */
#include "lifecycle/lifecycle.h"
#include <quarn.h>

#include <cstring>

namespace quarn {
namespace {

/* Associated data of an interpreter: the full names of the namespaces and
 * objects below ::quarn when start-up finished, as keys of a string hash
 * table owned by the association. */
constexpr const char *RUNTIME_NAMES_KEY = "QuarnRuntimeNames";

void
FreeRuntimeNames(ClientData clientData, Tcl_Interp *) noexcept
{
    auto *names = static_cast<Tcl_HashTable *>(clientData);
    Tcl_DeleteHashTable(names);
    ckfree(names);
}

/* Enters the namespaces below ns (ns included) and the objects in them
 * into names. The runtime's tree is small and shallow. */
void
EnterRuntimeNames(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *names)
{
    int isNew = 0;
    Tcl_CreateHashEntry(names, ns->fullName, &isNew);
    Tcl_HashTable *cmds = &reinterpret_cast<Namespace *>(ns)->cmdTable;
    Tcl_HashSearch search;
    Tcl_Obj *nameObj = Tcl_NewObj();
    Tcl_IncrRefCount(nameObj);
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(cmds, &search); h; h = Tcl_NextHashEntry(&search)) {
        auto cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        if (GetObjectFromCmd(cmd)) {
            Tcl_SetObjLength(nameObj, 0);
            Tcl_GetCommandFullName(interp, cmd, nameObj);
            Tcl_CreateHashEntry(names, Tcl_GetString(nameObj), &isNew);
        }
    }
    Tcl_DecrRefCount(nameObj);
    if (Tcl_HashTable *children = ChildNamespaces(ns)) {
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(children, &search); h;
             h = Tcl_NextHashEntry(&search)) {
            EnterRuntimeNames(interp, static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)), names);
        }
    }
}

/* Writes the fully qualified form of an absolute name as Tcl reads it:
 * every run of two or more colons is one separator, and a separator at
 * the end names the namespace before it. */
void
CanonicalName(const char *name, Tcl_DString *out)
{
    const char *p = name;
    while (*p == ':') {
        p++;
    }
    Tcl_DStringAppend(out, "::", 2);
    while (*p) {
        const char *end = p;
        while (*end && !(end[0] == ':' && end[1] == ':')) {
            end++;
        }
        Tcl_DStringAppend(out, p, static_cast<int>(end - p));
        while (*end == ':') {
            end++;
        }
        if (*end) {
            Tcl_DStringAppend(out, "::", 2);
        }
        p = end;
    }
}

/* True when name is prefix or lies below it. */
inline bool
InTree(const char *name, const char *prefix)
{
    size_t length = std::strlen(prefix);
    return std::strncmp(name, prefix, length) == 0 &&
           (name[length] == '\0' || (name[length] == ':' && name[length + 1] == ':'));
}

bool
CanonicalNameReserved(Tcl_Interp *interp, const char *name)
{
    if (std::strcmp(name, "::") == 0 || std::strcmp(name, "::quarn") == 0) {
        return true;
    }
    /* The runtime's own namespaces, also while a script has deleted them
     * (they are made again when next needed). */
    if (InTree(name, "::quarn::classes") || InTree(name, "::quarn::fakeNS")) {
        return true;
    }
    if (InTree(name, "::tcl") || InTree(name, "::oo")) {
        return Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY) != nullptr;
    }
    if (InTree(name, "::quarn")) {
        auto *names =
            static_cast<Tcl_HashTable *>(Tcl_GetAssocData(interp, RUNTIME_NAMES_KEY, nullptr));
        return names && Tcl_FindHashEntry(names, name);
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReservedNameSlow --
 *
 *     The closer look of ReservedObjectName at a name that may be
 *     reserved: the name is brought into the form Tcl reads it in (runs of
 *     colons count as one separator) and compared with the namespaces and
 *     objects no object may take.
 *
 *----------------------------------------------------------------------
 */
bool
ReservedNameSlow(Tcl_Interp *interp, const char *name)
{
    Tcl_DString canonical;
    Tcl_DStringInit(&canonical);
    CanonicalName(name, &canonical);
    bool reserved = CanonicalNameReserved(interp, Tcl_DStringValue(&canonical));
    Tcl_DStringFree(&canonical);
    return reserved;
}

/* Sets the error of a refused name; returns TCL_ERROR. */
int
ReservedNameError(Tcl_Interp *interp, const char *what, const char *name)
{
    return QuarnVarErrMsg(interp, what, " '", name, "': the namespace is reserved", nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * RememberRuntimeNames --
 *
 *     Called at the end of start-up: remembers the namespaces and objects
 *     below ::quarn as the runtime's own, so that no object created later
 *     takes their names.
 *
 *----------------------------------------------------------------------
 */
void
RememberRuntimeNames(Tcl_Interp *interp, Tcl_Namespace *rootNs)
{
    auto *names = static_cast<Tcl_HashTable *>(ckalloc(sizeof(Tcl_HashTable)));
    Tcl_InitHashTable(names, TCL_STRING_KEYS);
    if (rootNs) {
        EnterRuntimeNames(interp, rootNs, names);
    }
    Tcl_DeleteAssocData(interp, RUNTIME_NAMES_KEY);
    Tcl_SetAssocData(interp, RUNTIME_NAMES_KEY, FreeRuntimeNames, names);
}

/* Releases the remembered names; called when the runtime state goes. */
void
ForgetRuntimeNames(Tcl_Interp *interp)
{
    Tcl_DeleteAssocData(interp, RUNTIME_NAMES_KEY);
}

} // namespace quarn
