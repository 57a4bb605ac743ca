/*
 * trace.cpp --
 *
 *     Diagnostics for developers of the object system and of extensions:
 *     dumps of the interpreter's Tcl call frames and of the runtime's
 *     method call stack on the standard error stream, and the command
 *     ::quarn::trace that prints them from a script. They only read.
 */
#include "api/api.h"

#include <cstdio>
#include <cstring>

using namespace quarn;

namespace {

/* The command of a procedure frame, or nullptr for any other frame. A
 * method procedure may run under a nameless stand-in command (the one
 * that gives it its namespace, see methods/procs.cpp); the method's own
 * command is then taken from the call-stack entry that recorded the
 * frame. */
Command *
FrameCommand(Tcl_Interp *interp, const CallFrame *frame)
{
    if (!frame->isProcCallFrame || !frame->procPtr) {
        return nullptr;
    }
    Command *cmd = frame->procPtr->cmdPtr;
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (cmd && cmd->hPtr == nullptr && rs) {
        for (StackEntry *e = rs->callStackTop; e > rs->callStack; e--) {
            if (F(e->procFrame) == frame && e->cmdPtr) {
                return reinterpret_cast<Command *>(e->cmdPtr);
            }
        }
    }
    return cmd;
}

void
PrintFullName(Tcl_Interp *interp, Command *cmd, const char *format, int level, bool withAddress)
{
    Tcl_Obj *name = Tcl_NewObj();
    Tcl_IncrRefCount(name);
    Tcl_GetCommandFullName(interp, reinterpret_cast<Tcl_Command>(cmd), name);
    if (withAddress) {
        std::fprintf(stderr, format, Tcl_GetString(name), static_cast<void *>(cmd), level);
    } else {
        std::fprintf(stderr, format, Tcl_GetString(name), level);
    }
    Tcl_DecrRefCount(name);
}

} // namespace

extern "C" void
QuarnStackDump(Tcl_Interp *interp)
{
    if (!interp) {
        return;
    }
    Interp *iPtr = I(interp);
    std::fprintf(stderr, "     TCL STACK:\n");
    if (!iPtr->framePtr) {
        std::fprintf(stderr, "- ");
    }
    for (CallFrame *f = iPtr->framePtr; f; f = f->callerPtr) {
        std::fprintf(stderr, "\tFrame=%p ", static_cast<void *>(f));
        if (Command *cmd = FrameCommand(interp, f)) {
            std::fprintf(stderr, "caller %p ", static_cast<void *>(f->callerPtr));
            std::fprintf(stderr, "callerV %p ", static_cast<void *>(f->callerVarPtr));
            PrintFullName(interp, cmd, "%s (%p) lvl=%d\n", f->level, true);
        } else {
            std::fprintf(stderr, "- \n");
        }
    }
    CallFrame *v = iPtr->varFramePtr;
    std::fprintf(stderr, "     VARFRAME:\n");
    std::fprintf(stderr, "\tFrame=%p", static_cast<void *>(v));
    if (v) {
        std::fprintf(stderr, "caller %p", static_cast<void *>(v->callerPtr));
        if (Command *cmd = FrameCommand(interp, v)) {
            PrintFullName(interp, cmd, " %s (%d)\n", v->level, false);
        } else {
            std::fprintf(stderr, "- \n");
        }
    } else {
        std::fprintf(stderr, "- \n");
    }
}

extern "C" void
QuarnCallStackDump(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = interp ? GetRuntimeState(interp) : nullptr;
    if (!rs) {
        return;
    }
    int count = static_cast<int>(rs->callStackTop - rs->callStack);
    std::fprintf(
        stderr, "     QUARN CALLSTACK: (%d entries, top: %p) \n", count,
        static_cast<void *>(rs->callStackTop));
    for (int i = 1; i <= count; i++) {
        const StackEntry *e = &rs->callStack[i];
        std::fprintf(stderr, "       %d: %p ", i, static_cast<const void *>(e));
        if (e->self) {
            std::fprintf(
                stderr, "OBJ %s (%p), ", ObjectName(e->self), static_cast<void *>(e->self));
        }
        if (e->cl) {
            std::fprintf(stderr, "INSTPROC %s->", ClassName(e->cl));
        } else {
            std::fprintf(stderr, "PROC ");
        }
        if (e->cmdPtr && !e->destroyedCmd) {
            std::fprintf(
                stderr, "%s (%p), ", Tcl_GetCommandName(interp, e->cmdPtr),
                static_cast<void *>(e->cmdPtr));
        } else {
            std::fprintf(stderr, "NULL, ");
        }
        std::fprintf(stderr, "frameType: %d, ", e->frameType);
        std::fprintf(stderr, "callType: %d ", e->callType);
        std::fprintf(stderr, "cframe %p  ", static_cast<void *>(e->procFrame));
        if (e->procFrame) {
            std::fprintf(stderr, "l=%d ", F(e->procFrame)->level);
        }
        if (e->destroyedCmd) {
            std::fprintf(stderr, "--destroyed cmd set (%p) ", static_cast<void *>(e->destroyedCmd));
        }
        std::fprintf(stderr, "\n");
    }
}

/* ::quarn::trace stack|callstack */
extern "C" int
Quarn_TraceObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, nullptr, "::quarn::trace");
    }
    const char *option = Tcl_GetString(objv[1]);
    if (std::strcmp(option, "stack") == 0) {
        QuarnStackDump(interp);
    } else if (std::strcmp(option, "callstack") == 0) {
        QuarnCallStackDump(interp);
    } else {
        return QuarnVarErrMsg(interp, "quarntrace: unknown option", nullptr);
    }
    return TCL_OK;
}
