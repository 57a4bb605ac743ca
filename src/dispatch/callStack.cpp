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

} // namespace

/* The error of a push onto a full call stack. */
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

/* Whether a method of obj runs: some call stack entry has obj as self. */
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

/*
 *----------------------------------------------------------------------
 *
 * PopDoomedEntry --
 *
 *     The pop of an entry whose object was destroyed while the method ran:
 *     the object's command goes once no other entry of the object is left.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the entry's command references (the destroyed command and
 *     the method's), clears the entry and pops it. Deleting the object's
 *     command then runs its deletion callback, which finishes the
 *     teardown and may free the record.
 *
 *----------------------------------------------------------------------
 */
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

/*
 *----------------------------------------------------------------------
 *
 * DeleteObjectCommand --
 *
 *     Deletes obj's command, once: the record forgets its token first, so
 *     that a second call (or the deletion callback) does nothing. The
 *     command of a record whose interpreter is gone is only forgotten.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Tcl runs the command's deletion callback, which tears the object
 *     down and may run scripts and free the record.
 *
 *----------------------------------------------------------------------
 */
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

/*
 *----------------------------------------------------------------------
 *
 * CurrentStackEntry --
 *
 *     The entry of the method whose frame is the current variable frame:
 *     the top entry when no uplevel or upvar moved the variable frame, or
 *     when it is that entry's frame; else the entry whose procedure frame
 *     it is. When none is, the lowest entry (the top one, the empty base
 *     entry, when the stack is empty).
 *
 * Results:
 *     The entry; never nullptr. Valid until the next push or pop.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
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

/*
 *----------------------------------------------------------------------
 *
 * CallerStackEntry --
 *
 *     The entry of a caller of the running method. Entries calling next
 *     and inactive mixin and filter entries are skipped, then skip more
 *     entries. With skip 0, or while a guard runs in the top entry, the
 *     first entry left is answered; otherwise the first one whose frame is
 *     at a lower level than the top entry's (a method called from the
 *     same level, as through uplevel, is no caller).
 *
 * Results:
 *     The entry, or nullptr when there is none.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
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

/* The first entry that is not inactive, searching down from offset
 * entries below the top; nullptr when there is none. */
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

/*
 *----------------------------------------------------------------------
 *
 * IssuingVarFrame --
 *
 *     See the declaration in dispatch.h. When the top entry is active, or
 *     the current variable frame is the global one, the current frame.
 *     With an active entry below the top, the frame its method called
 *     from: the variable frame calling the entry just above it, else its
 *     own procedure frame. Otherwise the first procedure frame outward
 *     from the current one that is not the top entry's, or the global
 *     frame when there is none.
 *
 * Results:
 *     The frame, or nullptr when none is found.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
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

/* self, the class providing the running method and the running method's
 * command, as seen from the current variable frame (CurrentStackEntry). */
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
