/*
 * selfCommand.cpp --
 *
 *     ::quarn::self: the running method's object, class and name, its
 *     caller, the Tcl levels for uplevel and upvar, the filter context and
 *     the method that next would call.
 */
#include "dispatch/dispatch.h"
#include <quarn.h>

namespace quarn {
namespace {

inline void
SetName(Tcl_Interp *interp, QuarnObject *obj)
{
    if (obj) {
        Tcl_SetObjResult(interp, obj->nameObj);
    } else {
        Tcl_ResetResult(interp);
    }
}

inline void
SetCommandName(Tcl_Interp *interp, Tcl_Command cmd)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(cmd ? CommandTail(cmd) : "", -1));
}

/* The level of a calling or active entry, for uplevel and upvar: "#n" when
 * the code runs in the top entry's own frame and the candidate below has a
 * frame of its own, the relative level 1 otherwise. */
void
SetLevel(Tcl_Interp *interp, StackEntry *candidate)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *top = rs->callStackTop;
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    if (top->procFrame && reinterpret_cast<Tcl_CallFrame *>(iPtr->varFramePtr) == top->procFrame &&
        candidate && candidate < top && candidate->procFrame) {
        Tcl_SetObjResult(
            interp,
            Tcl_ObjPrintf("#%d", reinterpret_cast<CallFrame *>(candidate->procFrame)->level));
    } else {
        Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    }
}

/* The FilterStack entry of a filter's call-stack entry. */
FilterStack *
FilterPosition(StackEntry *entry)
{
    return entry->filterPosition ? entry->filterPosition : entry->self->filterStack;
}

int
CalledProc(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    for (StackEntry *e = rs->callStackTop; e > rs->callStack; e--) {
        if (e->frameType == FRAME_FILTER) {
            if (FilterStack *fs = FilterPosition(e)) {
                Tcl_SetObjResult(interp, fs->calledProc);
                return TCL_OK;
            }
            break;
        }
    }
    return QuarnErrMsg(interp, "self calledproc called from outside of a filter", TCL_STATIC);
}

/* The class providing the method that was called: for a filter or mixin
 * the class (or none, for a per-object method) that the call would reach
 * without them. */
void
CalledClass(Tcl_Interp *interp, QuarnObject *self)
{
    StackEntry *top = TopStackEntry(interp);
    if (top->frameType == FRAME_METHOD) {
        QuarnClass *cl = CurrentSelfClass(interp);
        SetName(interp, cl ? AsObject(cl) : nullptr);
        return;
    }
    const char *methodName = "";
    if (top->frameType == FRAME_FILTER) {
        if (FilterStack *fs = top->self ? FilterPosition(top) : nullptr) {
            methodName = Tcl_GetString(fs->calledProc);
        }
    } else if (top->frameType == FRAME_MIXIN && self->mixinStack) {
        Tcl_Command cmd = CurrentMethodCmd(interp);
        methodName = cmd ? CommandTail(cmd) : "";
    }
    QuarnClass *cl = nullptr;
    if (!(self->ns && LookupMethodInNs(methodName, self->ns)) && self->objClass) {
        Tcl_Command cmd;
        cl = LookupMethodInOrder(self->objClass, methodName, &cmd);
    }
    SetName(interp, cl ? AsObject(cl) : nullptr);
}

int
FilterRegistration(Tcl_Interp *interp, QuarnObject *self)
{
    StackEntry *current = CurrentStackEntry(interp);
    if ((current->frameType & ~FRAME_INACTIVE) != FRAME_FILTER) {
        return QuarnErrMsg(interp, "self filterreg called from outside of a filter", TCL_STATIC);
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Tcl_Command cmd = current->cmdPtr;
    Tcl_Obj *words[3] = {nullptr, nullptr, nullptr};
    if (cmd && self->options && CommandListFindCmd(cmd, self->options->filters)) {
        words[0] = self->nameObj;
        words[1] = MethodName(rs, MN_FILTER);
    } else if (cmd && self->objClass) {
        for (ClassList *o = GetPrecedenceOrder(self->objClass); o; o = o->next) {
            if (o->cl->classOptions && CommandListFindCmd(cmd, o->cl->classOptions->instfilters)) {
                words[0] = o->cl->object.nameObj;
                words[1] = MethodName(rs, MN_INSTFILTER);
                break;
            }
        }
    }
    if (words[0]) {
        words[2] = Tcl_NewStringObj(CommandTail(cmd), -1);
        Tcl_SetObjResult(interp, Tcl_NewListObj(3, words));
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

/* The description of the method that next would call now. */
void
NextDescription(Tcl_Interp *interp)
{
    StackEntry *top = TopStackEntry(interp);
    Tcl_Command current = CurrentMethodCmd(interp);
    QuarnObject *obj = top->self;
    NextMethodSearch search;
    search.cl = top->cl;
    search.methodName = current ? CommandTail(current) : "";
    search.calledName = nullptr;
    Tcl_Command cmd = FindNextMethod(obj, interp, top, &search);
    if (cmd) {
        Tcl_SetObjResult(interp, MethodDescription(interp, CommandTail(cmd), obj, search.cl, cmd));
    } else {
        Tcl_ResetResult(interp);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SelfCmd --
 *
 *     Implements "::quarn::self ?option?".
 *
 * Results:
 *     The current object's name without option; otherwise the answer of
 *     the option. TCL_ERROR for a wrong word count, outside of any method
 *     (except "callinglevel", which answers 1), for an unknown option and
 *     for the filter options outside of a filter.
 *
 *----------------------------------------------------------------------
 */
int
SelfCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc > 2) {
        return QuarnErrMsg(interp, "wrong # of args for self", TCL_STATIC);
    }
    QuarnObject *self = CurrentSelf(interp);
    const char *option = objc == 2 ? Tcl_GetString(objv[1]) : nullptr;
    if (!self) {
        if (option && std::strcmp(option, "callinglevel") == 0) {
            Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
            return TCL_OK;
        }
        return QuarnErrMsg(interp, "self: no current object", TCL_STATIC);
    }
    if (!option) {
        Tcl_SetObjResult(interp, self->nameObj);
        return TCL_OK;
    }

    QuarnRuntimeState *rs = GetRuntimeState(interp);
    switch (option[0]) {
    case 'a':
        if (std::strcmp(option, "args") == 0) {
            auto *frame = reinterpret_cast<CallFrame *>(rs->callStackTop->procFrame);
            if (frame && frame->objc > 1) {
                Tcl_SetObjResult(interp, Tcl_NewListObj(frame->objc - 1, frame->objv + 1));
            } else {
                Tcl_ResetResult(interp);
            }
            return TCL_OK;
        }
        if (std::strcmp(option, "activelevel") == 0) {
            SetLevel(interp, ActiveEntryBelow(interp, 1));
            return TCL_OK;
        }
        break;
    case 'c':
        if (std::strcmp(option, "class") == 0) {
            QuarnClass *cl = CurrentSelfClass(interp);
            SetName(interp, cl ? AsObject(cl) : nullptr);
            return TCL_OK;
        }
        if (std::strcmp(option, "calledproc") == 0) {
            return CalledProc(interp);
        }
        if (std::strcmp(option, "calledclass") == 0) {
            CalledClass(interp, self);
            return TCL_OK;
        }
        if (std::strcmp(option, "callingproc") == 0) {
            StackEntry *e = CallerStackEntry(interp, 1);
            SetCommandName(interp, e ? e->cmdPtr : nullptr);
            return TCL_OK;
        }
        if (std::strcmp(option, "callingclass") == 0) {
            StackEntry *e = CallerStackEntry(interp, 1);
            SetName(interp, e && e->cl ? AsObject(e->cl) : nullptr);
            return TCL_OK;
        }
        if (std::strcmp(option, "callinglevel") == 0) {
            SetLevel(interp, CallerStackEntry(interp, 1));
            return TCL_OK;
        }
        if (std::strcmp(option, "callingobject") == 0) {
            StackEntry *e = CallerStackEntry(interp, 1);
            SetName(interp, e ? e->self : nullptr);
            return TCL_OK;
        }
        break;
    case 'f':
        if (std::strcmp(option, "filterreg") == 0) {
            return FilterRegistration(interp, self);
        }
        break;
    case 'i':
        if (std::strcmp(option, "isnextcall") == 0) {
            StackEntry *below = rs->callStackTop - 1;
            Tcl_SetObjResult(
                interp, Tcl_NewBooleanObj(below > rs->callStack && (below->callType & CALL_NEXT)));
            return TCL_OK;
        }
        break;
    case 'n':
        if (std::strcmp(option, "next") == 0) {
            NextDescription(interp);
            return TCL_OK;
        }
        break;
    case 'p':
        if (std::strcmp(option, "proc") == 0) {
            SetCommandName(interp, CurrentMethodCmd(interp));
            return TCL_OK;
        }
        break;
    default:
        break;
    }
    return QuarnVarErrMsg(interp, "unknown option '", option, "' for self", nullptr);
}

} // namespace quarn
