/*
 * dispatcher.cpp --
 *
 *     The object command procedure and the dispatch of a call: filters,
 *     mixins, per-object methods and the class precedence order, the
 *     fallback to unknown, and the invocation of the method found.
 */
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

namespace quarn {

/*
 *----------------------------------------------------------------------
 *
 * StartProcMethodNR --
 *
 *     Starts a Tcl-procedure method on the non-recursive engine, after
 *     emptying the interpreter result when it is set.
 *
 * Results:
 *     The code of TclNRInterpProc; the procedure body runs after the
 *     caller returns to the engine.
 *
 * Side effects:
 *     Tcl pushes the procedure's frame; the top call stack entry records
 *     it when it has none yet, so that instvar, upvar and the calling
 *     namespace find it.
 *
 *----------------------------------------------------------------------
 */
int
StartProcMethodNR(
    Tcl_Interp *interp, QuarnRuntimeState *rs, ClientData procPtr, int objc, Tcl_Obj *const objv[])
{
    ResetResultIfSet(interp);
    StackEntry *entry = rs->callStackTop;
    int result = TclNRInterpProc(procPtr, interp, objc, objv);
    /* Tcl has pushed the procedure's frame by now: record it at once. */
    if (result == TCL_OK && entry != rs->callStack && !entry->procFrame) {
        entry->procFrame =
            reinterpret_cast<Tcl_CallFrame *>(reinterpret_cast<Interp *>(interp)->varFramePtr);
    }
    return result;
}

/* The command procedures of objects (and of aliases of them): a call of
 * the command is a dispatch on its record. ObjectNRCmdProc is the
 * non-recursive form; a call without method and a call inside a
 * coroutine are dispatched on the C stack. */
int
ObjectCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return DispatchObjectCall(static_cast<QuarnObject *>(clientData), interp, objc, objv, 0);
}

int
ObjectAliasCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return DispatchObjectCall(static_cast<QuarnObject *>(clientData), interp, objc, objv, 0);
}

int
ObjectNRCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc == 1 || InCoroutine(interp)) {
        return DispatchObjectCall(static_cast<QuarnObject *>(clientData), interp, objc, objv, 0);
    }
    return DispatchCallNR(static_cast<QuarnObject *>(clientData), interp, objc, objv, 0);
}

/* DispatchCall, with a call that names no method (only the object) sent
 * to the object's defaultmethod. */
int
DispatchObjectCall(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags)
{
    if (objc == 1) {
        QuarnRuntimeState *rs = RuntimeStateOrError(interp);
        if (!rs) {
            return TCL_ERROR;
        }
        Tcl_Obj *words[2] = {objv[0], MethodName(rs, MN_DEFAULTMETHOD)};
        return DispatchCall(obj, interp, 2, words, flags);
    }
    return DispatchCall(obj, interp, objc, objv, flags);
}

namespace {

/* The error of a call that neither a method nor unknown can take. */
int
UnableToDispatch(Tcl_Interp *interp, Tcl_Obj *who, const char *method)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(
        interp, Tcl_GetString(who), ": unable to dispatch method '", method, "'", nullptr);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * DispatchUnknown --
 *
 *     The fallback for a call without a method: dispatches obj unknown
 *     method args... with unknown itself not falling back again. A class
 *     called with DISPATCH_NO_UNKNOWN, and a call of unknown that found no
 *     method, answer an error instead.
 *
 * Results:
 *     The code and result of unknown, or TCL_ERROR.
 *
 * Side effects:
 *     Those of the unknown method, which may run scripts and destroy obj
 *     (the caller holds the record).
 *
 *----------------------------------------------------------------------
 */
int
DispatchUnknown(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    int flags,
    const char *callName)
{
    Tcl_Obj *who = (flags & DISPATCH_FROM_MY) ? obj->nameObj : objv[0];
    if ((obj->flags & CLASS_RECORD) && (flags & DISPATCH_NO_UNKNOWN)) {
        return UnableToDispatch(interp, who, callName);
    }
    if (objv[1] == MethodName(rs, MN_UNKNOWN)) {
        return UnableToDispatch(interp, who, objc > 2 ? Tcl_GetString(objv[2]) : "");
    }
    WordVector<16> words(objc + 1);
    words[0] = obj->nameObj;
    words[1] = MethodName(rs, MN_UNKNOWN);
    for (int i = 1; i < objc; i++) {
        words[i + 1] = objv[i];
    }
    return DispatchCall(obj, interp, objc + 1, words.data(), flags | DISPATCH_NO_UNKNOWN);
}

/*
 * Selection: what the first step of a dispatch chose. The record lives on
 * the dispatch's C stack for the one dispatch; its runner and the unwind
 * read it. cmd, cl and callName are valid until the method runs (running
 * it may delete them): the runners take what they need from them first.
 */
struct DispatchSelection {
    Tcl_Command cmd;      /* The method chosen; nullptr when none is. */
    QuarnClass *cl;       /* The class providing it (for a filter, the
                           * class it is registered from); nullptr for a
                           * per-object method or filter. */
    const char *callName; /* The name it is called by: a filter's own name,
                           * else the word called (objv[1]'s string). */
    int frameType;        /* FRAME_METHOD, FRAME_MIXIN or FRAME_FILTER. */
    /* The filter and mixin stack entries this dispatch pushed, nullptr
     * when it pushed none. Compared only, never followed: destroying the
     * object frees its stacks, and the unwind pops an entry only while it
     * is still the top one. A filter entry is pushed only for a filter
     * chosen, so pushedFilter is set exactly when frameType is
     * FRAME_FILTER. */
    FilterStack *pushedFilter;
    MixinStack *pushedMixin;
};

/* The selection of a method found with no filter or mixin taking part. */
inline DispatchSelection
PlainSelection(Tcl_Command cmd, QuarnClass *cl, const char *callName)
{
    return DispatchSelection{cmd, cl, callName, FRAME_METHOD, nullptr, nullptr};
}

/*
 *----------------------------------------------------------------------
 *
 * PopDispatchStacks --
 *
 *     Pops the mixin and filter stack entries a dispatch pushed, in the
 *     reverse order of their pushes, each only while it is still the top
 *     of its stack: destroying the object releases its stacks, and nested
 *     dispatches pop their own entries.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     May pop the top entry of obj's mixin stack and of its filter stack.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline void
PopDispatchStacks(QuarnObject *obj, FilterStack *pushedFilter, MixinStack *pushedMixin)
{
    if (pushedMixin && obj->mixinStack == pushedMixin) {
        MixinStackPop(obj);
    }
    if (pushedFilter && obj->filterStack == pushedFilter) {
        FilterStackPop(obj);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MethodDone --
 *
 *     The completion of a Tcl-procedure method run on the non-recursive
 *     engine: the rest of what the dispatch does after the method
 *     returns. data holds the record, the name value, the class name
 *     (or nullptr) and the method name, each with the reference the
 *     dispatch passed on.
 *
 * Results:
 *     The method's code, or that of unknown when the end of a filter
 *     chain asked for the fallback.
 *
 * Side effects:
 *     Pops the method's call stack entry (and, withMixinEntry, the mixin
 *     stack entry of the dispatch), adds the method context to errorInfo
 *     on error, and releases the references in data; the record may be
 *     freed. The fallback to unknown runs scripts.
 *
 *----------------------------------------------------------------------
 */
template <bool withMixinEntry>
int
MethodDone(ClientData data[], Tcl_Interp *interp, int result)
{
    auto *obj = static_cast<QuarnObject *>(data[0]);
    auto *nameRef = static_cast<Tcl_Obj *>(data[1]);
    auto *clName = static_cast<Tcl_Obj *>(data[2]);
    auto *method = static_cast<Tcl_Obj *>(data[3]);
    /* Without the runtime state (a coroutine suspended inside the method
     * is deleted after the state went with the interpreter) only the
     * references held for the call remain to be released. */
    if (QuarnRuntimeState *rs = GetRuntimeState(interp)) {
        if (rs->callStackTop->callType & CALL_DESTROY) {
            rs->destroyedInCall = 1;
        }
        PopStackEntry(rs, interp);
        if (result == TCL_ERROR) {
            QuarnErrInProc(interp, nameRef, clName, Tcl_GetString(method));
        }
        int pending = rs->unknownPending;
        if (result == TCL_OK && pending) {
            Tcl_Obj *words[2] = {nameRef, method};
            result = DispatchUnknown(rs, obj, interp, 2, words, 0, Tcl_GetString(method));
        }
        if (pending) {
            rs->unknownPending = 0;
        }
    }
    /* A method found in a mixin class: the dispatch pushed an entry on the
     * object's mixin stack, which goes with the call (after a fallback to
     * unknown, as the dispatch on the C stack does). Calls on the
     * non-recursive engine end in the reverse order of their start, so
     * the top entry is this dispatch's own unless destroying or
     * re-creating the object emptied the stack meanwhile. */
    if (withMixinEntry && obj->mixinStack) {
        MixinStackPop(obj);
    }
    if (clName) {
        Tcl_DecrRefCount(clName);
    }
    Tcl_DecrRefCount(method);
    ReleaseObjectRecord(obj);
    Tcl_DecrRefCount(nameRef);
    return result;
}

/* Completion of a Tcl-procedure method run through Tcl's non-recursive
 * engine: the part of the dispatch that follows the method's return. */
int
MethodDoneNR(ClientData data[], Tcl_Interp *interp, int result)
{
    return MethodDone<false>(data, interp, result);
}
int
MixinMethodDoneNR(ClientData data[], Tcl_Interp *interp, int result)
{
    return MethodDone<true>(data, interp, result);
}

/* The guard of a filter in the object's filter order, if it has one. */
Tcl_Obj *
FilterGuard(QuarnObject *obj, Tcl_Command cmd)
{
    CommandList *entry = CommandListFindCmd(cmd, obj->filterOrder);
    return entry ? static_cast<Tcl_Obj *>(entry->clientData) : nullptr;
}

/* What the completion of a filtered dispatch on the non-recursive engine
 * needs: the end of a filter chain may fall back to unknown with the
 * original words, and the dispatch's stack entries must be popped. */
struct FilterDispatchNR {
    QuarnObject *obj;
    Tcl_Obj *nameRef;
    Tcl_Obj *clName;
    Tcl_Command filterCmd;
    int objc;
    Tcl_Obj *const *objv;
    int flags;
    FilterStack *pushedFilter;
    MixinStack *pushedMixin;
    QuarnClass *cl;
};

/* Completion of a filter's guard run on the non-recursive engine: the
 * verdict decides whether the filter runs or passes the call on, as in
 * RunMethod. A guard that deleted the filter's command passes the call
 * on too: the command's procedure data may be gone with it. */
/*
 *----------------------------------------------------------------------
 *
 * FilterGuardDoneNR --
 *
 *     The completion of a filter's guard run on the non-recursive engine.
 *     data holds the filter dispatch, the guard, the interpreter result
 *     saved before the guard, and the guard's script.
 *
 * Results:
 *     TCL_ERROR when the guard failed; otherwise the code of starting the
 *     filter or of passing the call on with next.
 *
 * Side effects:
 *     Releases the references on the guard, the saved result and the
 *     script; puts the saved result back. Starts the filter body or the
 *     next method, which run scripts. The dispatch's holds stay with d,
 *     for FilterDoneNR.
 *
 *----------------------------------------------------------------------
 */
int
FilterGuardDoneNR(ClientData data[], Tcl_Interp *interp, int result)
{
    auto *d = static_cast<FilterDispatchNR *>(data[0]);
    auto *guard = static_cast<Tcl_Obj *>(data[1]);
    auto *saved = static_cast<Tcl_Obj *>(data[2]);
    auto *script = static_cast<Tcl_Obj *>(data[3]);
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    int verdict = TCL_ERROR;
    if (rs) {
        LeaveGuard(rs);
        if (result == TCL_OK) {
            NoteGuardConstancy(rs, guard, script);
        }
        verdict = GuardVerdictInline(interp, guard, result);
        if (verdict != TCL_ERROR) {
            Tcl_SetObjResult(interp, saved);
        }
    }
    Tcl_DecrRefCount(script);
    Tcl_DecrRefCount(saved);
    Tcl_DecrRefCount(guard);
    if (verdict == TCL_ERROR) {
        return TCL_ERROR;
    }
    Tcl_Command cmd = d->filterCmd;
    if (verdict == CONDITION_FALSE || CommandIsDeleted(cmd)) {
        return CallNextMethod(
            d->obj, interp, d->cl, CommandTail(cmd), d->objc - 1, d->objv + 1, false);
    }
    return StartProcMethodNR(
        interp, rs, reinterpret_cast<Command *>(cmd)->objClientData, d->objc - 1, d->objv + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * FilterDoneNR --
 *
 *     The completion of a filter run on the non-recursive engine (see
 *     RunFilterProcNR): the rest of the filtered dispatch.
 *
 * Results:
 *     The filter's code, or that of unknown when the end of the filter
 *     chain asked for the fallback.
 *
 * Side effects:
 *     Pops the filter's call stack entry and the dispatch's stack entries,
 *     adds the filter's context to errorInfo on error, and releases what
 *     d held: the class name, the command reference on the filter, the
 *     record (which may be freed) and the name value; d goes back to the
 *     call record pool. The fallback to unknown runs scripts.
 *
 *----------------------------------------------------------------------
 */
int
FilterDoneNR(ClientData data[], Tcl_Interp *interp, int result)
{
    auto *d = static_cast<FilterDispatchNR *>(data[0]);
    QuarnObject *obj = d->obj;
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs) {
        if (rs->callStackTop->callType & CALL_DESTROY) {
            rs->destroyedInCall = 1;
        }
        PopStackEntry(rs, interp);
    }
    if (result == TCL_ERROR && rs) {
        QuarnErrInProc(interp, d->nameRef, d->clName, CommandTail(d->filterCmd));
    }
    /* Without the runtime state (see MethodDoneNR) nothing is dispatched. */
    int pending = rs ? rs->unknownPending : 0;
    if (result == TCL_OK && pending) {
        result =
            DispatchUnknown(rs, obj, interp, d->objc, d->objv, d->flags, Tcl_GetString(d->objv[1]));
    }
    if (pending) {
        rs->unknownPending = 0;
    }
    PopDispatchStacks(obj, d->pushedFilter, d->pushedMixin);
    if (d->clName) {
        Tcl_DecrRefCount(d->clName);
    }
    CommandRelease(d->filterCmd);
    Tcl_Obj *nameRef = d->nameRef;
    GiveCallRecord(d);
    ReleaseObjectRecord(obj);
    Tcl_DecrRefCount(nameRef);
    return result;
}

} // namespace

namespace {

/*
 *----------------------------------------------------------------------
 *
 * UnwindDispatch --
 *
 *     Undoes what a dispatch did before running its method. The invariant
 *     it keeps: everything the dispatch pushed or held (the hold on the
 *     object's name value, the hold on its record, the filter stack entry,
 *     the mixin stack entry, in this order) is undone exactly once, in the
 *     reverse order, on every path. A dispatch that ends on the C stack
 *     calls it once before it returns; one whose method runs on the
 *     non-recursive engine passes its holds to the completion callback
 *     (MethodDone, FilterDoneNR), which undoes them in the same order, and
 *     calls it only when scheduling the method failed.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Pops the dispatch's stack entries (PopDispatchStacks), releases the
 *     object record, which may free it, and the name value.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline void
UnwindDispatch(QuarnObject *obj, const DispatchSelection &sel, Tcl_Obj *nameRef)
{
    PopDispatchStacks(obj, sel.pushedFilter, sel.pushedMixin);
    ReleaseObjectRecord(obj);
    Tcl_DecrRefCount(nameRef);
}

/*
 *----------------------------------------------------------------------
 *
 * SelectMethod --
 *
 *     Chooses the method a call runs, in this order: the first filter of
 *     the object's filter order (when filters apply to the call), the
 *     method of the first mixin class providing it, the per-object
 *     method, the method of the class precedence order.
 *
 * Results:
 *     *sel describes the choice; sel->cmd is nullptr when there is no
 *     method of that name.
 *
 * Side effects:
 *     Pushes an entry on obj's filter stack when a filter is chosen and
 *     on its mixin stack whenever the object's mixins apply, positioned
 *     at the filter or mixin class found (UnwindDispatch pops them). The
 *     filter and mixin searches may evaluate guards.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline void
SelectMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *const objv[],
    int flags,
    const char *methodName,
    DispatchSelection *sel)
{
    Tcl_Command cmd = nullptr;
    QuarnClass *cl = nullptr;
    sel->frameType = FRAME_METHOD;
    sel->callName = methodName;
    sel->pushedFilter = nullptr;
    sel->pushedMixin = nullptr;

    constexpr unsigned short filtersOn = FILTERS_CURRENT | FILTERS_PRESENT;
    /* filterBlock is zero unless a guard runs or filters are switched off. */
    if ((obj->flags & filtersOn) == filtersOn && !(flags & DISPATCH_NO_FILTERS) &&
        rs->filterBlock == 0 &&
        !(rs->callStackTop->frameType == FRAME_FILTER && CurrentSelf(interp) == obj)) {
        FilterStackPush(obj, objv[1]);
        FilterStack *pushed = obj->filterStack;
        Tcl_Command position = nullptr;
        cmd = FilterSearchProc(interp, obj, &position, &cl);
        if (cmd) {
            SetStackPosition(&pushed->currentCmd, position);
            sel->callName = CommandTail(cmd);
            sel->frameType = FRAME_FILTER;
            sel->pushedFilter = pushed;
        } else {
            FilterStackPop(obj);
        }
    }

    constexpr unsigned short mixinsOn = MIXINS_CURRENT | MIXINS_PRESENT;
    if ((obj->flags & mixinsOn) == mixinsOn) {
        MixinStackPush(obj);
        MixinStack *pushed = obj->mixinStack;
        sel->pushedMixin = pushed;
        if (!cmd) {
            Tcl_Command position = nullptr;
            cmd = MixinSearchProc(interp, obj, methodName, &cl, &position);
            if (cmd) {
                SetStackPosition(&pushed->currentCmd, position);
                sel->frameType = FRAME_MIXIN;
            } else {
                MixinStackPop(obj);
                sel->pushedMixin = nullptr;
            }
        }
    }

    if (!cmd) {
        if (obj->ns) {
            cmd = LookupMethodInNs(methodName, obj->ns);
        }
        if (!cmd && obj->objClass) {
            cl = CachedLookupMethodInOrder(rs, obj->objClass, objv[1], &cmd);
        }
    }
    sel->cmd = cmd;
    sel->cl = cl;
}

/*
 *----------------------------------------------------------------------
 *
 * RunProcMethodNR --
 *
 *     Runs a Tcl-procedure method that is no filter, on an object without
 *     assertion checks, on Tcl's non-recursive engine.
 *
 * Results:
 *     The code of starting the procedure; TCL_ERROR when the call stack
 *     is full.
 *
 * Side effects:
 *     Pushes a call-stack entry and schedules MethodDoneNR (or
 *     MixinMethodDoneNR when a mixin entry was pushed), which pops it and
 *     takes over the dispatch's holds; on failure, unwinds the dispatch.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline int
RunProcMethodNR(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    const DispatchSelection &sel,
    Tcl_Obj *nameRef)
{
    Command *c = reinterpret_cast<Command *>(sel.cmd);
    QuarnClass *cl = sel.cl;
    if (PushStackEntry(rs, interp, obj, cl, sel.cmd, sel.frameType) != TCL_OK) {
        UnwindDispatch(obj, sel, nameRef);
        return TCL_ERROR;
    }
    Tcl_Obj *clName = cl ? cl->object.nameObj : nullptr;
    if (clName) {
        Tcl_IncrRefCount(clName);
    }
    Tcl_IncrRefCount(objv[1]);
    /* nameRef's reference and the record hold pass to the completion
     * callback; so does the mixin entry, which it pops as the top one. */
    Tcl_NRAddCallback(
        interp, sel.pushedMixin ? MixinMethodDoneNR : MethodDoneNR, obj, nameRef, clName, objv[1]);
    rs->destroyedInCall = 0;
    return StartProcMethodNR(interp, rs, c->objClientData, objc - 1, objv + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * RunFilterProcNR --
 *
 *     Runs a Tcl-procedure filter, on an object without assertion checks,
 *     on Tcl's non-recursive engine, after its guard if it has one: a
 *     false guard passes the call on as RunMethod does.
 *
 * Results:
 *     The code of starting the filter, its guard or the next method;
 *     TCL_ERROR when the call stack is full or the guard fails.
 *
 * Side effects:
 *     Pushes a call-stack entry and schedules FilterDoneNR, which pops it
 *     and takes over the dispatch's holds and stack entries; on failure
 *     to push, unwinds the dispatch. A guard run on the non-recursive
 *     engine continues in FilterGuardDoneNR.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline int
RunFilterProcNR(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    int flags,
    const DispatchSelection &sel,
    Tcl_Obj *nameRef)
{
    Tcl_Command cmd = sel.cmd;
    QuarnClass *cl = sel.cl;
    Command *c = reinterpret_cast<Command *>(cmd);
    if (PushStackEntry(rs, interp, obj, cl, cmd, FRAME_FILTER) != TCL_OK) {
        UnwindDispatch(obj, sel, nameRef);
        return TCL_ERROR;
    }
    auto *d = TakeCallRecord<FilterDispatchNR>();
    d->obj = obj;
    d->nameRef = nameRef; /* the dispatch's references pass to d */
    d->clName = cl ? cl->object.nameObj : nullptr;
    if (d->clName) {
        Tcl_IncrRefCount(d->clName);
    }
    d->filterCmd = cmd;
    CommandPreserve(cmd);
    d->objc = objc;
    d->objv = objv;
    d->flags = flags;
    d->pushedFilter = sel.pushedFilter;
    d->pushedMixin = sel.pushedMixin;
    d->cl = cl;
    Tcl_NRAddCallback(interp, FilterDoneNR, d, nullptr, nullptr, nullptr);
    rs->destroyedInCall = 0;
    /* The filter's guard decides first; a false guard passes the call
     * on as RunMethod does. */
    if (Tcl_Obj *guard = FilterGuard(obj, cmd)) {
        Tcl_Obj *script = GuardScriptFor(interp, rs, guard);
        GuardConstancy constancy = script ? GuardConstancyOf(rs, guard, script) : GUARD_VARIES;
        if (constancy == GUARD_ALWAYS_TRUE || constancy == GUARD_ALWAYS_FALSE) {
            /* A constant guard is not run again (see GuardConstancyOf);
             * the call is marked as one that evaluated a guard. */
            rs->callStackTop->callType |= CALL_GUARD;
            if (constancy == GUARD_ALWAYS_FALSE) {
                return CallNextMethod(obj, interp, cl, CommandTail(cmd), objc - 1, objv + 1, false);
            }
            return StartProcMethodNR(interp, rs, c->objClientData, objc - 1, objv + 1);
        }
        if (script) {
            /* The guard runs on this engine too; FilterGuardDoneNR
             * continues. The interpreter result is kept for after. */
            Tcl_IncrRefCount(guard);
            Tcl_IncrRefCount(script);
            Tcl_Obj *saved = Tcl_GetObjResult(interp);
            Tcl_IncrRefCount(saved);
            rs->callStackTop->callType |= CALL_GUARD;
            EnterGuard(rs);
            Tcl_NRAddCallback(interp, FilterGuardDoneNR, d, guard, saved, script);
            AllowExceptions allow(interp);
            int code = TclNREvalObjEx(interp, script, 0, nullptr, 0);
            allow.restore();
            return code;
        }
        int verdict = RunGuard(interp, guard, false);
        if (verdict == TCL_ERROR) {
            return TCL_ERROR;
        }
        if (verdict == CONDITION_FALSE || CommandIsDeleted(cmd)) {
            return CallNextMethod(obj, interp, cl, CommandTail(cmd), objc - 1, objv + 1, false);
        }
    }
    return StartProcMethodNR(interp, rs, c->objClientData, objc - 1, objv + 1);
}

/* Runs a built-in method without client data of its own directly on obj
 * (objv still starts with the object's word), as InvokeMethod and
 * RunMethod would without a call-stack entry, for an object whose
 * invariants are not checked before the call. A call that switches the
 * checks on (check invar) has them checked after it. */
[[gnu::always_inline]] inline int
RunBuiltinDirect(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    Command *c,
    int objc,
    Tcl_Obj *const objv[],
    const char *methodName)
{
    rs->destroyedInCall = 0;
    int result = c->objProc(obj, interp, objc - 1, objv + 1);
    constexpr unsigned short invariants = CHECK_INSTINVAR | CHECK_INVAR;
    if (!rs->destroyedInCall && obj->options && (obj->options->checkOptions & invariants) &&
        CheckInvariants(interp, obj, methodName) == TCL_ERROR) {
        result = TCL_ERROR;
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * RunMethodHere --
 *
 *     Runs any other method on the C stack: a built-in method without
 *     client data of its own, on an object without invariants, directly
 *     (as InvokeMethod and RunMethod would, without a call-stack entry);
 *     every other method through InvokeMethod. Falls back to unknown when
 *     the end of a filter chain found no method of the called name.
 *
 * Results:
 *     The method's code and result, or those of unknown.
 *
 * Side effects:
 *     Those of the method; an error is given the method's context in
 *     errorInfo. Clears unknownPending. The dispatch is not unwound here.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline int
RunMethodHere(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    int flags,
    const char *methodName,
    const DispatchSelection &sel,
    Tcl_Obj *nameRef)
{
    Tcl_Command cmd = sel.cmd;
    QuarnClass *cl = sel.cl;
    const char *callName = sel.callName;
    Tcl_Obj *clName = cl ? cl->object.nameObj : nullptr;
    if (clName) {
        Tcl_IncrRefCount(clName);
    }
    int result;
    Command *c = reinterpret_cast<Command *>(cmd);
    constexpr unsigned short invariants = CHECK_INSTINVAR | CHECK_INVAR;
    if (!c->objClientData && c->objProc != rs->procCommandProc && obj->ownerInterp &&
        !sel.pushedFilter && (!obj->options || !(obj->options->checkOptions & invariants))) {
        result = RunBuiltinDirect(rs, obj, interp, c, objc, objv, callName);
    } else {
        result = InvokeMethod(
            nullptr, obj, interp, objc, objv, cmd, obj, cl, callName, sel.frameType, false);
    }
    if (result == TCL_ERROR) {
        QuarnErrInProc(interp, nameRef, clName, callName);
    }
    if (clName) {
        Tcl_DecrRefCount(clName);
    }
    int pending = rs->unknownPending;
    if (result == TCL_OK && pending) {
        result = DispatchUnknown(rs, obj, interp, objc, objv, flags, methodName);
    }
    if (pending) {
        rs->unknownPending = 0;
    }
    return result;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * DispatchCallImpl --
 *
 *     Dispatches the call objv[0] objv[1] ... on obj: selects the method
 *     (SelectMethod) and runs it with the runner of its kind. With allowNR,
 *     a Tcl-procedure method on an object without assertion checks is
 *     scheduled on Tcl's non-recursive engine (RunProcMethodNR, or
 *     RunFilterProcNR for a filter) instead of being run on the C stack;
 *     the rest of the dispatch then happens in its completion callback.
 *     Any other method runs on the C stack (RunMethodHere); a call without
 *     method goes to unknown. On an object whose dispatch is plain the
 *     selection is the lookup of the per-object method and the class
 *     order alone, and a built-in found along the class order runs as
 *     RunMethodHere would run it.
 *
 * Results:
 *     The code and result of the method, of unknown, or of starting the
 *     method on the non-recursive engine.
 *
 * Side effects:
 *     Those of the method. The dispatch holds the object's record and
 *     name value while it runs, so both outlive a method that destroys its
 *     own object; UnwindDispatch releases them (see there).
 *
 *----------------------------------------------------------------------
 */
static int
DispatchCallImpl(
    QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags, bool allowNR)
{
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        return TCL_ERROR;
    }
    const char *methodName = objv[1]->bytes ? objv[1]->bytes : Tcl_GetString(objv[1]);
    Tcl_Obj *nameRef = obj->nameObj;
    Tcl_IncrRefCount(nameRef);
    obj->refCount++; /* Released by UnwindDispatch, or by the completion callback (MethodDone, FilterDoneNR). */

    RefreshOrders(interp, obj);

    DispatchSelection sel;
    if (DispatchIsPlain(obj)) [[likely]] {
        /* No filter, mixin or check takes part: what SelectMethod finds
         * then, without the branches for the rest. */
        Tcl_Command cmd = obj->ns ? LookupMethodInNs(methodName, obj->ns) : nullptr;
        QuarnClass *cl = nullptr;
        if (!cmd && obj->objClass) {
            cl = CachedLookupMethodInOrder(rs, obj->objClass, objv[1], &cmd);
        }
        sel = PlainSelection(cmd, cl, methodName);
    } else {
        SelectMethod(rs, obj, interp, objv, flags, methodName, &sel);
    }

    Command *c = reinterpret_cast<Command *>(sel.cmd);
    int result;
    if (!c || !c->objProc) {
        result = DispatchUnknown(rs, obj, interp, objc, objv, flags, sel.callName);
    } else if (
        allowNR && c->objProc == rs->procCommandProc &&
        (!obj->options || !obj->options->checkOptions)) {
        if (sel.pushedFilter) {
            return RunFilterProcNR(rs, obj, interp, objc, objv, flags, sel, nameRef);
        }
        return RunProcMethodNR(rs, obj, interp, objc, objv, sel, nameRef);
    } else {
        result = RunMethodHere(rs, obj, interp, objc, objv, flags, methodName, sel, nameRef);
    }
    UnwindDispatch(obj, sel, nameRef);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * NestingLimitReached --
 *
 *     Leaves Tcl's error for too deep a nesting of evaluations.
 *
 * Results:
 *     TCL_ERROR.
 *
 * Side effects:
 *     Sets the interpreter result and errorCode.
 *
 *----------------------------------------------------------------------
 */
int
NestingLimitReached(Tcl_Interp *interp)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("too many nested evaluations (infinite loop?)", -1));
    Tcl_SetErrorCode(interp, "TCL", "LIMIT", "STACK", nullptr);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * DispatchCall --
 *
 *     Dispatches a call made from C on the C stack, as one nesting level
 *     of the interpreter.
 *
 * Results:
 *     The code and result of the dispatch, or TCL_ERROR when the nesting
 *     limit is reached.
 *
 * Side effects:
 *     Those of DispatchCallImpl.
 *
 *----------------------------------------------------------------------
 */
int
DispatchCall(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags)
{
    /* A dispatch made from C counts as one nesting level: built-in methods
     * calling methods (a class's unknown creating an object whose creation
     * calls the missing method again, say) would otherwise recurse on the
     * C stack without bound. */
    if (!EnterNestingLevel(interp)) {
        return TCL_ERROR;
    }
    int result = DispatchCallImpl(obj, interp, objc, objv, flags, false);
    LeaveNestingLevel(interp);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * DispatchCallNR --
 *
 *     Dispatches a call of an object command on the non-recursive engine
 *     where the method allows it (see DispatchCallImpl).
 *
 * Results:
 *     As DispatchCallImpl.
 *
 * Side effects:
 *     As DispatchCallImpl; the method may still be to run when this
 *     returns.
 *
 *----------------------------------------------------------------------
 */
int
DispatchCallNR(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags)
{
    return DispatchCallImpl(obj, interp, objc, objv, flags, true);
}

/*
 *----------------------------------------------------------------------
 *
 * InvokeMethod --
 *
 *     Runs the method cmd chosen for a call on obj, on behalf of self,
 *     within a call stack entry of its own. The command's client data
 *     decides what the method receives: a built-in method without client
 *     data (or marked NEEDS_STACK_ENTRY) gets self, an object used as a
 *     method gets its own record, a forwarder or object-scope alias is
 *     told self through its client data. A built-in method without client
 *     data runs without an entry unless it is a guarded filter. Unless
 *     isNext, objv still starts with the object's name, which is dropped.
 *
 * Results:
 *     The code and result of RunMethod, or TCL_ERROR when the call stack
 *     is full.
 *
 * Side effects:
 *     Pushes and pops the call stack entry; writes self into the client
 *     data of forwarders and aliases. Those of RunMethod: guards,
 *     assertions and the method run scripts.
 *
 *----------------------------------------------------------------------
 */
int
InvokeMethod(
    ClientData,
    QuarnObject *self,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    Tcl_Command cmd,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    int frameType,
    bool isNext)
{
    Command *c = reinterpret_cast<Command *>(cmd);
    ClientData cd = c->objClientData;
    Tcl_ObjCmdProc *proc = c->objProc;
    bool push = true;
    bool isProc = false;
    if (cd == nullptr) {
        cd = self;
        /* A built-in method reached as a guarded filter gets an entry, as
         * every filter does: its guard runs in it, and a false guard passes
         * the call on from it (RunMethod). */
        push = frameType == FRAME_FILTER && FilterGuard(obj, cmd);
    } else if (cd == NEEDS_STACK_ENTRY) {
        cd = self;
    } else if (proc == ObjectCmdProc || proc == ObjectAliasCmdProc) {
        /* An object used as a method receives its own record. */
    } else if (proc == ForwarderProc || proc == ObjscopeAliasProc) {
        *static_cast<QuarnObject **>(cd) = self;
    } else {
        isProc = true;
    }
    if (!isNext) {
        objc--;
        objv++;
    }
    if (!push) {
        return RunMethod(cd, interp, objc, objv, cmd, obj, cl, methodName, frameType, false);
    }
    if (PushStackEntry(interp, obj, cl, cmd, frameType) != TCL_OK) {
        return TCL_ERROR;
    }
    int result = RunMethod(cd, interp, objc, objv, cmd, obj, cl, methodName, frameType, isProc);
    PopStackEntry(interp);
    return result;
}

namespace {

/* The error of a call whose method was deleted by the checks that run
 * before it (a condition or invariant): its command's data may be gone. */
int
MethodDeletedMeanwhile(Tcl_Interp *interp, const char *methodName)
{
    Tcl_ResetResult(interp);
    return QuarnVarErrMsg(
        interp, "method '", methodName, "' was deleted before it could run", nullptr);
}

/* Runs a Tcl procedure on the nested engine of Tcl_NRCallObjProc. */
int
RunProcNR(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return StartProcMethodNR(interp, GetRuntimeState(interp), clientData, objc, objv);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * RunMethod --
 *
 *     Runs a method with its checks. A filter with a guard runs it first;
 *     a false guard, or one that deleted the filter, passes the call on
 *     with next. A method that is no Tcl procedure (isProc false) is
 *     framed by the invariant checks; a Tcl procedure by the pre- and
 *     postconditions. A Tcl procedure runs on a nested non-recursive
 *     engine; checks are skipped once the object was destroyed in the
 *     call.
 *
 * Results:
 *     The code and result of the method, of the next method, or TCL_ERROR
 *     from a guard or check, or when a check deleted the method before
 *     it could run.
 *
 * Side effects:
 *     Those of the method, the guard and the checks: all may run scripts
 *     and destroy obj (the caller holds the record). Clears and sets
 *     rs->destroyedInCall; forgets the procedure frame of the top entry
 *     once the procedure has returned.
 *
 *----------------------------------------------------------------------
 */
int
RunMethod(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    Tcl_Command cmd,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    int frameType,
    bool isProc)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Tcl_ObjCmdProc *proc = reinterpret_cast<Command *>(cmd)->objProc;
    rs->destroyedInCall = 0;
    /* A filter whose guard is false passes the call on, whatever kind
     * of command it is. A guard that deleted the filter's command passes
     * the call on as well: the command's data may be gone with it. */
    if (frameType == FRAME_FILTER) {
        if (Tcl_Obj *guardObj = FilterGuard(obj, cmd)) {
            int guard = RunGuard(interp, guardObj, false);
            if (guard == TCL_ERROR) {
                return TCL_ERROR;
            }
            if (guard == CONDITION_FALSE || CommandIsDeleted(cmd)) {
                return CallNextMethod(obj, interp, cl, methodName, objc, objv, false);
            }
        }
    }
    constexpr unsigned short invariants = CHECK_INSTINVAR | CHECK_INVAR;
    if (!isProc && obj->ownerInterp) {
        if (obj->options && (obj->options->checkOptions & invariants)) {
            if (CheckInvariants(interp, obj, methodName) == TCL_ERROR) {
                return TCL_ERROR;
            }
            if (CommandIsDeleted(cmd)) {
                return MethodDeletedMeanwhile(interp, methodName);
            }
        }
        int result = proc(clientData, interp, objc, objv);
        if (!rs->destroyedInCall && obj->options && (obj->options->checkOptions & invariants)) {
            if (CheckInvariants(interp, obj, methodName) == TCL_ERROR) {
                return TCL_ERROR;
            }
        }
        return result;
    }
    if (!rs->destroyedInCall && obj->ownerInterp && !(obj->flags & DESTROY_RUN) && obj->options &&
        (obj->options->checkOptions & CHECK_PRE)) {
        if (CheckPreConditions(interp, obj, cl, methodName) == TCL_ERROR) {
            return TCL_ERROR;
        }
        if (CommandIsDeleted(cmd)) {
            return MethodDeletedMeanwhile(interp, methodName);
        }
    }
    int result;
    if (proc == rs->procCommandProc) {
        result = Tcl_NRCallObjProc(interp, RunProcNR, clientData, objc, objv);
        /* The procedure's frame went when it returned; the checks below
         * run scripts while the entry is still on the stack. */
        if (isProc && rs->callStackTop != rs->callStack) {
            rs->callStackTop->procFrame = nullptr;
        }
    } else {
        result = proc(clientData, interp, objc, objv);
    }
    if (rs->callStackTop->callType & CALL_DESTROY) {
        rs->destroyedInCall = 1;
    }
    if (!rs->destroyedInCall && obj->options && obj->ownerInterp &&
        (obj->options->checkOptions & CHECK_POST)) {
        if (CheckPostConditions(interp, obj, cl, methodName) == TCL_ERROR) {
            return TCL_ERROR;
        }
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * CallMethodByName --
 *
 *     Dispatches obj method args... from C, where objc counts the object
 *     and the method as well and objv holds the objc - 2 arguments.
 *
 * Results:
 *     As DispatchCall.
 *
 * Side effects:
 *     As DispatchCall.
 *
 *----------------------------------------------------------------------
 */
int
CallMethodByName(
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    int objc,
    Tcl_Obj *const objv[],
    int flags)
{
    if (objc < 2) {
        objc = 2;
    }
    WordVector<16> words(objc);
    words[0] = obj->nameObj;
    words[1] = method;
    for (int i = 2; i < objc; i++) {
        words[i] = objv[i - 2];
    }
    return DispatchCall(obj, interp, objc, words.data(), flags);
}

/*
 *----------------------------------------------------------------------
 *
 * CallMyMethod --
 *
 *     Calls objv[1] objv[2] ... on obj for "my". When obj's dispatch is
 *     plain (no filters, mixins or checks), no per-object method takes
 *     the name and the class precedence order answers a built-in method
 *     without client data, that built-in is run directly, as the
 *     dispatcher would run it but without its word vector and search
 *     stages; otherwise the call takes the full dispatch, so a filter, a
 *     mixin or a method that refines the built-in still sees it.
 *
 * Results:
 *     The code and result of the method.
 *
 * Side effects:
 *     Those of the method. The direct call holds the record, its name
 *     value and the class name for its length and adds the method context
 *     to errorInfo on error.
 *
 *----------------------------------------------------------------------
 */
int
CallMyMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    bool allowNR)
{
    RefreshOrders(interp, obj);
    if (DispatchIsPlain(obj) && obj->objClass && obj->ownerInterp) {
        const char *methodName = objv[1]->bytes ? objv[1]->bytes : Tcl_GetString(objv[1]);
        Tcl_Command cmd = nullptr;
        QuarnClass *cl = nullptr;
        if (!(obj->ns && LookupMethodInNs(methodName, obj->ns))) {
            cl = CachedLookupMethodInOrder(rs, obj->objClass, objv[1], &cmd);
        }
        Command *c = reinterpret_cast<Command *>(cmd);
        if (c && c->objProc && !c->objClientData && c->objProc != rs->procCommandProc) {
            /* What RunMethodHere does for this method, without the search. */
            Tcl_Obj *nameRef = obj->nameObj;
            Tcl_IncrRefCount(nameRef);
            Tcl_Obj *clName = cl->object.nameObj;
            Tcl_IncrRefCount(clName);
            obj->refCount++; /* Released after the call below. */
            int result = RunBuiltinDirect(rs, obj, interp, c, objc, objv, methodName);
            if (result == TCL_ERROR) {
                QuarnErrInProc(interp, nameRef, clName, methodName);
            }
            ReleaseObjectRecord(obj);
            Tcl_DecrRefCount(clName);
            Tcl_DecrRefCount(nameRef);
            return result;
        }
        if (allowNR && c && c->objProc == rs->procCommandProc) {
            /* What DispatchCallImpl does for this method, without the
             * search: the completion callback takes over both holds. */
            Tcl_Obj *nameRef = obj->nameObj;
            Tcl_IncrRefCount(nameRef);
            obj->refCount++; /* Released by MethodDone (or UnwindDispatch). */
            DispatchSelection sel = PlainSelection(cmd, cl, methodName);
            return RunProcMethodNR(rs, obj, interp, objc, objv, sel, nameRef);
        }
    }
    if (allowNR) {
        /* The words of my serve the dispatch as they are: it reads the
         * method and its arguments, and names the object by the flag. */
        return DispatchCallNR(obj, interp, objc, objv, DISPATCH_FROM_MY);
    }
    return CallMethodByName(obj, interp, objv[1], objc, objv + 2, 0);
}

/*
 *----------------------------------------------------------------------
 *
 * CallBuiltinMethod --
 *
 *     Calls the method method of obj from C, expecting it to be the
 *     built-in builtin. When the object's dispatch is plain (no filters,
 *     mixins or checks) and the class precedence order answers builtin
 *     without client data, and no per-object method takes the name,
 *     builtin is called directly, as the dispatcher would call it but
 *     without its search; otherwise the call is dispatched by name.
 *
 * Results:
 *     The code and result of the method.
 *
 * Side effects:
 *     Those of the method. The direct call holds the record, its name
 *     value and the class name for its length and adds the method context
 *     to errorInfo on error.
 *
 *----------------------------------------------------------------------
 */
int
CallBuiltinMethod(
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_ObjCmdProc *builtin,
    int argc,
    Tcl_Obj *const argv[])
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    QuarnClass *cl = DirectBuiltinClass(interp, rs, obj, method, builtin);
    if (!cl) {
        return CallMethodByName(obj, interp, method, argc + 2, argv, 0);
    }
    /* What the dispatcher would do for this call, without the search. */
    int objc = argc + 1;
    WordVector<16> words(objc);
    words[0] = method;
    for (int i = 0; i < argc; i++) {
        words[i + 1] = argv[i];
    }
    Tcl_Obj *nameRef = obj->nameObj;
    Tcl_IncrRefCount(nameRef);
    Tcl_Obj *clName = cl->object.nameObj;
    Tcl_IncrRefCount(clName);
    obj->refCount++; /* Released after the call below. */
    rs->destroyedInCall = 0;
    int result = builtin(obj, interp, objc, words.data());
    if (result == TCL_ERROR) {
        QuarnErrInProc(interp, nameRef, clName, Tcl_GetString(method));
    }
    ReleaseObjectRecord(obj);
    Tcl_DecrRefCount(clName);
    Tcl_DecrRefCount(nameRef);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * CallClassProcMethod --
 *
 *     Calls method on obj from C when the caller has made sure that the
 *     dispatch would run the Tcl procedure cmd of class cl, found along
 *     obj's class order, and nothing else: obj's dispatch is plain (no
 *     filters, mixins or assertion checks), no per-object method takes the
 *     name, cmd is live and untraced and nothing traces the interpreter.
 *     Does what DispatchCall, RunMethodHere, InvokeMethod and RunMethod do
 *     for that call, without their search and branches: one nesting
 *     level, holds on the record, its name value and the class name, a
 *     call-stack entry for the procedure, the postconditions the method
 *     may have switched on, the method context on error and the fallback
 *     to unknown a filter chain may have asked for.
 *
 * Results:
 *     The code and result of the method, or of unknown.
 *
 * Side effects:
 *     Those of the method, which may destroy obj (held for the call).
 *
 *----------------------------------------------------------------------
 */
int
CallClassProcMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Command cmd,
    QuarnClass *cl,
    Tcl_Obj *method,
    int argc,
    Tcl_Obj *const argv[])
{
    if (!EnterNestingLevel(interp)) {
        return TCL_ERROR;
    }
    int objc = argc + 2;
    WordVector<16> words(objc);
    words[0] = obj->nameObj;
    words[1] = method;
    for (int i = 0; i < argc; i++) {
        words[i + 2] = argv[i];
    }
    const char *methodName = Tcl_GetString(method);
    Tcl_Obj *nameRef = obj->nameObj;
    Tcl_IncrRefCount(nameRef);
    Tcl_Obj *clName = cl->object.nameObj;
    Tcl_IncrRefCount(clName);
    obj->refCount++; /* Released after the call below. */
    int result = TCL_ERROR;
    if (PushStackEntry(rs, interp, obj, cl, cmd, FRAME_METHOD) == TCL_OK) {
        rs->destroyedInCall = 0;
        result = Tcl_NRCallObjProc(
            interp, RunProcNR, reinterpret_cast<Command *>(cmd)->objClientData, objc - 1,
            words.data() + 1);
        /* As in RunMethod: the frame went, the checks run in the entry. */
        if (rs->callStackTop != rs->callStack) {
            rs->callStackTop->procFrame = nullptr;
        }
        if (rs->callStackTop->callType & CALL_DESTROY) {
            rs->destroyedInCall = 1;
        }
        if (!rs->destroyedInCall && obj->options && obj->ownerInterp &&
            (obj->options->checkOptions & CHECK_POST) &&
            CheckPostConditions(interp, obj, cl, methodName) == TCL_ERROR) {
            result = TCL_ERROR;
        }
        PopStackEntry(interp);
    }
    if (result == TCL_ERROR) {
        QuarnErrInProc(interp, nameRef, clName, methodName);
    }
    Tcl_DecrRefCount(clName);
    int pending = rs->unknownPending;
    if (result == TCL_OK && pending) {
        result = DispatchUnknown(rs, obj, interp, objc, words.data(), 0, methodName);
    }
    if (pending) {
        rs->unknownPending = 0;
    }
    ReleaseObjectRecord(obj);
    Tcl_DecrRefCount(nameRef);
    LeaveNestingLevel(interp);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * CallMethodWithArgs --
 *
 *     Public entry: dispatches object method arg objv... from C.
 *     givenobjc counts the arguments, arg included (0 for none).
 *
 * Results:
 *     As DispatchCall.
 *
 * Side effects:
 *     As DispatchCall.
 *
 *----------------------------------------------------------------------
 */
int
CallMethodWithArgs(
    ClientData object,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_Obj *arg,
    int givenobjc,
    Tcl_Obj *const objv[],
    int flags)
{
    auto *obj = static_cast<QuarnObject *>(object);
    int objc = givenobjc + 2;
    WordVector<16> words(objc);
    words[0] = obj->nameObj;
    words[1] = method;
    if (givenobjc >= 1) {
        words[2] = arg;
    }
    for (int i = 3; i < objc; i++) {
        words[i] = objv[i - 3];
    }
    return DispatchCall(obj, interp, objc, words.data(), flags);
}

} // namespace quarn
