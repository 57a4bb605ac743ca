/*
 * shutdown.cpp --
 *
 *     The exit handlers: whichever of the thread and process exit handlers
 *     runs first unregisters the other and releases the interpreter's
 *     runtime state.
 */
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"

namespace quarn {
namespace {

void ExitProcedure(Tcl_Interp *interp) {
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs) {
        while (rs->callStackTop > rs->callStack) {
            PopStackEntry(interp);
        }
        ReplaceTclCommands(interp, ShadowAction::Restore);
        for (Tcl_Obj *&name : rs->methodNames) {
            if (name) {
                Tcl_DecrRefCount(name);
                name = nullptr;
            }
        }
        FreeNameCounter(rs);
        DetachRuntimeState(interp);
        QuarnFree(rs);
    }
    Tcl_Release(interp);
}

void ThreadExitHandler(ClientData clientData);

void ProcessExitHandler(ClientData clientData) {
    Tcl_DeleteThreadExitHandler(ThreadExitHandler, clientData);
    ExitProcedure(static_cast<Tcl_Interp *>(clientData));
}

void ThreadExitHandler(ClientData clientData) {
    Tcl_DeleteExitHandler(ProcessExitHandler, clientData);
    ExitProcedure(static_cast<Tcl_Interp *>(clientData));
}

} // namespace

void RegisterExitHandlers(Tcl_Interp *interp) {
    Tcl_Preserve(interp);
    Tcl_CreateThreadExitHandler(ThreadExitHandler, interp);
    Tcl_CreateExitHandler(ProcessExitHandler, interp);
}

} // namespace quarn
