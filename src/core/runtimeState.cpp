/*
 * runtimeState.cpp --
 *
 *     Finding the per-interpreter runtime state. The state is attached to
 *     the interpreter as associated data; a one-entry cache per thread
 *     spares the dispatcher the hash lookup on every call.
 */
#include "core/records.h"

#include <initializer_list>

namespace quarn {
[[gnu::tls_model("initial-exec")]] constinit thread_local Tcl_Interp *cachedStateInterp = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local QuarnRuntimeState *cachedState = nullptr;

/* The slow path of GetRuntimeState: the interpreter's associated data,
 * which becomes this thread's cached state when there is one. */
QuarnRuntimeState *
LookupRuntimeState(Tcl_Interp *interp)
{
    auto *rs =
        static_cast<QuarnRuntimeState *>(Tcl_GetAssocData(interp, RUNTIME_STATE_KEY, nullptr));
    if (rs) {
        cachedStateInterp = interp;
        cachedState = rs;
    }
    return rs;
}

/* Attaches rs to interp and makes it the cached state; DetachRuntimeState
 * removes it and clears the cache when it names interp, so that the cache
 * never answers a state that went. */
void
AttachRuntimeState(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    Tcl_SetAssocData(interp, RUNTIME_STATE_KEY, nullptr, rs);
    cachedStateInterp = interp;
    cachedState = rs;
}

void
ReportShutDown(Tcl_Interp *interp)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("object system is shut down", -1));
    Tcl_SetErrorCode(interp, "QUARN", "SHUTDOWN", nullptr);
}

void
DetachRuntimeState(Tcl_Interp *interp)
{
    Tcl_DeleteAssocData(interp, RUNTIME_STATE_KEY);
    if (cachedStateInterp == interp) {
        cachedStateInterp = nullptr;
        cachedState = nullptr;
    }
}

namespace {

/* Deletion callbacks of the runtime's namespaces (client data: the
 * interpreter): the state forgets the namespace, so that it is made again
 * when next needed. */
void
FakeNsDeleted(ClientData clientData)
{
    if (QuarnRuntimeState *rs = GetRuntimeState(static_cast<Tcl_Interp *>(clientData))) {
        rs->fakeNs = nullptr;
    }
}

void
RootNsDeleted(ClientData clientData)
{
    if (QuarnRuntimeState *rs = GetRuntimeState(static_cast<Tcl_Interp *>(clientData))) {
        rs->rootNs = nullptr;
    }
}

void
ClassesNsDeleted(ClientData clientData)
{
    if (QuarnRuntimeState *rs = GetRuntimeState(static_cast<Tcl_Interp *>(clientData))) {
        rs->classesNs = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * RequireRuntimeNamespace --
 *
 *     The runtime namespace kept in *field, made again when a script has
 *     deleted it; none while the interpreter is being torn down. A plain
 *     namespace of that name made by a script is adopted.
 *
 * Results:
 *     The namespace, or nullptr during teardown, when a namespace of the
 *     name is owned by something else, or when it cannot be created.
 *
 * Side effects:
 *     May create or adopt the namespace, setting its client data and
 *     deletion callback and *field.
 *
 *----------------------------------------------------------------------
 */
Tcl_Namespace *
RequireRuntimeNamespace(
    Tcl_Interp *interp,
    Tcl_Namespace **field,
    const char *name,
    Tcl_NamespaceDeleteProc *deleteProc)
{
    if (*field) {
        return *field;
    }
    if (Tcl_InterpDeleted(interp)) {
        return nullptr;
    }
    if (Tcl_Namespace *existing = Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY)) {
        /* A plain namespace made by a script before (namespace eval
         * ::quarn {...}) is adopted; one owned by an object is not. */
        if (existing->clientData || existing->deleteProc) {
            return nullptr;
        }
        existing->clientData = interp;
        existing->deleteProc = deleteProc;
        *field = existing;
        return existing;
    }
    *field = Tcl_CreateNamespace(interp, name, interp, deleteProc);
    return *field;
}

} // namespace

/* The runtime namespaces ::quarn::fakeNS (the namespace of object scopes
 * without a namespace of their own), ::quarn and ::quarn::classes, made on
 * demand (see RequireRuntimeNamespace). */
Tcl_Namespace *
FakeNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    return RequireRuntimeNamespace(interp, &rs->fakeNs, "::quarn::fakeNS", FakeNsDeleted);
}

Tcl_Namespace *
CreateRootNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    return RequireRuntimeNamespace(interp, &rs->rootNs, "::quarn", RootNsDeleted);
}

Tcl_Namespace *
ClassesNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    return RequireRuntimeNamespace(interp, &rs->classesNs, "::quarn::classes", ClassesNsDeleted);
}

/* Unhooks the runtime namespaces from a state that is about to be freed:
 * their deletion callbacks no longer run. The fields of rs are left as
 * they are. */
void
ReleaseRuntimeNamespaces(QuarnRuntimeState *rs)
{
    /* The state is about to go: the namespaces must not report to it. */
    for (Tcl_Namespace *ns : {rs->fakeNs, rs->classesNs, rs->rootNs}) {
        if (ns) {
            ns->deleteProc = nullptr;
            ns->clientData = nullptr;
        }
    }
}

/* ---------------------------------------------------------------------
 * The calling namespace
 * ------------------------------------------------------------------- */

namespace {

inline CallFrame *
AsCallFrame(Tcl_CallFrame *frame)
{
    return reinterpret_cast<CallFrame *>(frame);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * CallingNamespace --
 *
 *     The namespace from which the running method was called. The
 *     innermost call stack entry that is active and no next call is
 *     taken; when it has a procedure frame, the namespace is that of the
 *     caller of the frame of the entry just above it, if there is one,
 *     else the current namespace, with ::quarn stepped over to the
 *     callers of the entry's frame. Otherwise it is the namespace of the
 *     caller of the lowest entry's frame (the global one without caller).
 *
 * Results:
 *     The namespace, or nullptr when no method runs (or the lowest entry
 *     has no procedure frame). The runtime state must exist.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
Tcl_Namespace *
CallingNamespace(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *top = rs->callStackTop;
    StackEntry *s = nullptr;
    for (StackEntry *e = top; e > rs->callStack; e--) {
        if (!(e->callType & CALL_NEXT) && !(e->frameType & FRAME_INACTIVE)) {
            s = e;
            break;
        }
    }
    if (s && s->procFrame) {
        if (s != top) {
            StackEntry *above = s + 1;
            if (above->procFrame && AsCallFrame(above->procFrame)->callerPtr) {
                return reinterpret_cast<Tcl_Namespace *>(
                    AsCallFrame(above->procFrame)->callerPtr->nsPtr);
            }
        }
        Tcl_Namespace *ns = Tcl_GetCurrentNamespace(interp);
        CallFrame *frame = AsCallFrame(s->procFrame)->callerPtr;
        while (ns == rs->rootNs) {
            if (frame) {
                ns = reinterpret_cast<Tcl_Namespace *>(frame->nsPtr);
                frame = frame->callerPtr;
            } else {
                ns = Tcl_GetGlobalNamespace(interp);
            }
        }
        return ns;
    }
    if (top == rs->callStack) {
        return nullptr;
    }
    StackEntry *lowest = rs->callStack + 1;
    if (!lowest->procFrame) {
        return nullptr;
    }
    CallFrame *caller = AsCallFrame(lowest->procFrame)->callerPtr;
    return caller ? reinterpret_cast<Tcl_Namespace *>(caller->nsPtr)
                  : Tcl_GetGlobalNamespace(interp);
}

} // namespace quarn
