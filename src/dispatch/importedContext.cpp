/*
 * importedContext.cpp --
 *
 *     Imported copies of next, my and self that run the command directly.
 *
 *     Method bodies usually reach ::quarn::next, ::quarn::my and
 *     ::quarn::self through "namespace import ::quarn::*". Tcl runs an
 *     imported command by evaluating its original once more, which costs a
 *     second command dispatch on every call. When the byte-code compiler
 *     meets such an imported copy, the compile procedure below points the
 *     copy's command procedures at the original's. The copy keeps its own
 *     client data and delete procedure, so Tcl still knows it as an
 *     imported command (namespace origin, namespace forget, deletion with
 *     the original). Only originals without client data are treated this
 *     way, since the copy's client data is Tcl's import record.
 *
 *     The compile procedure never compiles anything itself: it always
 *     answers TCL_ERROR, and Tcl compiles an ordinary invocation.
 */
#include "dispatch/dispatch.h"

namespace quarn {

int CompileContextCommand(Tcl_Interp *, Tcl_Parse *, Command *cmdPtr, CompileEnv *) {
    if (!cmdPtr) {
        return TCL_ERROR;
    }
    Tcl_Command orig = TclGetOriginalCommand(reinterpret_cast<Tcl_Command>(cmdPtr));
    if (!orig) {
        return TCL_ERROR;
    }
    Command *origPtr = reinterpret_cast<Command *>(orig);
    if (origPtr->compileProc == CompileContextCommand && origPtr->objClientData == nullptr &&
        !(origPtr->flags & CMD_IS_DELETED) && !(cmdPtr->flags & CMD_IS_DELETED)) {
        cmdPtr->objProc = origPtr->objProc;
        cmdPtr->nreProc = origPtr->nreProc;
    }
    return TCL_ERROR;
}

void MarkContextCommand(Tcl_Interp *interp, const char *name) {
    if (Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, TCL_GLOBAL_ONLY)) {
        reinterpret_cast<Command *>(cmd)->compileProc = CompileContextCommand;
    }
}

} // namespace quarn
