/*
 * callStack.cpp --
 *
 *     The method call stack: pushing and popping entries, deferred
 *     deletion of objects destroyed while running, and the queries that
 *     find the running method's entry (the calling namespace is found in
 *     core/runtimeState.cpp).
 */
#include "dispatch/dispatch.h"

namespace quarn {
namespace {

inline Interp *
I(Tcl_Interp *interp)
{
    return reinterpret_cast<Interp *>(interp);
}
inline CallFrame *
F(Tcl_CallFrame *frame)
{
    return reinterpret_cast<CallFrame *>(frame);
}

} // namespace

int
StackOverflow(Tcl_Interp *interp)
{
    Tcl_SetObjResult(
        interp, Tcl_NewStringObj("too many nested calls to Tcl_EvalObj (infinite loop?)", -1));
    return TCL_ERROR;
}

int
PushStackEntry(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Command cmd, int frameType)
{
    return PushStackEntry(GetRuntimeState(interp), interp, obj, cl, cmd, frameType);
}

bool
ObjectOnStack(QuarnRuntimeState *rs, QuarnObject *obj)
{
    for (StackEntry *e = rs->callStackTop; e > rs->callStack; e--) {
        if (e->self == obj) {
            return true;
        }
    }
    return false;
}

void
PopStackEntry(Tcl_Interp *interp)
{
    PopStackEntry(GetRuntimeState(interp), interp);
}

/* The pop of an entry whose object was destroyed while the method ran:
 * the object's command goes once no other entry of the object is left. */
void
PopDoomedEntry(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    StackEntry *top = rs->callStackTop;
    CommandRelease(top->destroyedCmd);
    top->destroyedCmd = nullptr;
    QuarnObject *doomed = top->self;
    for (StackEntry *e = top - 1; e > rs->callStack; e--) {
        if (e->self == doomed) {
            doomed = nullptr;
            break;
        }
    }
    if (top->cmdPtr) {
        CommandRelease(top->cmdPtr);
    }
    std::memset(top, 0, sizeof(StackEntry));
    rs->callStackTop--;
    if (doomed) {
        DeleteObjectCommand(interp, doomed);
    }
}

void
DeleteObjectCommand(Tcl_Interp *interp, QuarnObject *obj)
{
    Tcl_Command token = obj->cmdToken;
    obj->cmdToken = nullptr;
    if (obj->ownerInterp && token) {
        Tcl_DeleteCommandFromToken(interp, token);
    }
}

StackEntry *
TopStackEntry(Tcl_Interp *interp)
{
    return GetRuntimeState(interp)->callStackTop;
}

StackEntry *
CurrentStackEntry(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *top = rs->callStackTop;
    Interp *iPtr = I(interp);
    Tcl_CallFrame *varFrame = reinterpret_cast<Tcl_CallFrame *>(iPtr->varFramePtr);
    if (iPtr->varFramePtr == iPtr->framePtr) {
        return top;
    }
    if (!top->procFrame || top->procFrame == varFrame) {
        return top;
    }
    for (StackEntry *e = top; e > rs->callStack; e--) {
        if (e->procFrame == varFrame) {
            return e;
        }
    }
    return rs->callStackTop > rs->callStack ? rs->callStack + 1 : top;
}

StackEntry *
CallerStackEntry(Tcl_Interp *interp, int skip)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *top = rs->callStackTop;
    int topLevel = top->procFrame ? F(top->procFrame)->level : 0;
    const bool anyCandidate = skip == 0 || (top->callType & CALL_GUARD);
    for (StackEntry *e = top; e > rs->callStack; e--) {
        if ((e->callType & CALL_NEXT) || (e->frameType & FRAME_INACTIVE)) {
            continue;
        }
        if (skip > 0) {
            skip--;
            continue;
        }
        int level = e->procFrame ? F(e->procFrame)->level : 0;
        if (anyCandidate || level < topLevel) {
            return e;
        }
    }
    return nullptr;
}

StackEntry *
ActiveEntryBelow(Tcl_Interp *interp, int offset)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    for (StackEntry *e = rs->callStackTop - offset; e > rs->callStack; e--) {
        if (!(e->frameType & FRAME_INACTIVE)) {
            return e;
        }
    }
    return nullptr;
}

CallFrame *
IssuingVarFrame(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    CallFrame *current = I(interp)->varFramePtr;
    if (!rs) {
        return current;
    }
    StackEntry *top = rs->callStackTop;
    StackEntry *active = ActiveEntryBelow(interp, 0);
    if (active == top || current == nullptr || current->level == 0) {
        return current;
    }
    if (active) {
        StackEntry *above = active + 1;
        return above->procFrame ? F(above->procFrame)->callerVarPtr : F(active->procFrame);
    }
    CallFrame *topFrame = F(top->procFrame);
    CallFrame *frame = current;
    while (frame && frame->level != 0 &&
           (!(frame->isProcCallFrame & FRAME_IS_PROC) || frame == topFrame)) {
        frame = frame->callerVarPtr;
    }
    return frame;
}

QuarnObject *
CurrentSelf(Tcl_Interp *interp)
{
    return CurrentStackEntry(interp)->self;
}
QuarnClass *
CurrentSelfClass(Tcl_Interp *interp)
{
    return CurrentStackEntry(interp)->cl;
}
Tcl_Command
CurrentMethodCmd(Tcl_Interp *interp)
{
    return CurrentStackEntry(interp)->cmdPtr;
}

} // namespace quarn
