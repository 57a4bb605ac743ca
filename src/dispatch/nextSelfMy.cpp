/*
 * nextSelfMy.cpp --
 *
 *     Method chaining and the context commands of running methods: the
 *     search for the next method along the filter, mixin and class chains,
 *     its invocation (::quarn::next and the __next method), ::quarn::my,
 *     ::quarn::__qualify and the method descriptions used by "self next"
 *     and the method searches. ::quarn::self itself is in selfCommand.cpp.
 */
#include "dispatch/dispatch.h"
#include <quarn.h>
#include "methods/methods.h"

namespace quarn {

namespace {

constexpr int SMALL_WORDS = 16;

/* The command a (possibly imported) command finally runs. */
Command *
OriginalCommand(Tcl_Command cmd)
{
    Tcl_Command orig = TclGetOriginalCommand(cmd);
    return reinterpret_cast<Command *>(orig ? orig : cmd);
}

/* A private copy of a method name, kept on the C stack when it is short.
 * A method name may point into a command or value that the code run
 * while it is in use releases. */
class NameCopy {
  public:
    explicit NameCopy(const char *name)
    {
        size_t len = std::strlen(name);
        text = len < sizeof(inlineText) ? inlineText : static_cast<char *>(QuarnAlloc(len + 1));
        std::memcpy(text, name, len + 1);
    }
    NameCopy(const NameCopy &) = delete;
    NameCopy &operator=(const NameCopy &) = delete;
    ~NameCopy()
    {
        if (text != inlineText) {
            QuarnFree(text);
        }
    }
    const char *value() const { return text; }

  private:
    char *text;
    char inlineText[64];
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * MethodDescription --
 *
 *     Describes a method as the three-element list owner, kind, name. The
 *     owner is the class when there is one, else the object; the kind says
 *     whether the command is a Tcl procedure, a forwarder, a parameter
 *     command or any other command, in its class or per-object form.
 *
 * Results:
 *     A new list value with no reference taken.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
MethodDescription(
    Tcl_Interp *interp, const char *name, QuarnObject *obj, QuarnClass *cl, Tcl_Command cmd)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Command *orig = cmd ? OriginalCommand(cmd) : nullptr;
    Tcl_Command origCmd = reinterpret_cast<Tcl_Command>(orig);
    MethodNameIndex kind;
    if (orig && orig->objProc == rs->procCommandProc) {
        kind = cl ? MN_INSTPROC : MN_PROC;
    } else if (orig && IsForwarderCommand(origCmd)) {
        kind = cl ? MN_INSTFORWARD : MN_FORWARD;
    } else if (orig && IsParameterCommand(origCmd)) {
        kind = cl ? MN_INSTPARAMETERCMD : MN_PARAMETERCMD;
    } else {
        kind = cl ? MN_INSTCMD : MN_CMD;
    }
    Tcl_Obj *words[3] = {
        cl ? cl->object.nameObj : obj->nameObj, MethodName(rs, kind), Tcl_NewStringObj(name, -1)};
    return Tcl_NewListObj(3, words);
}

namespace {

/* True when `position` is the last class of obj's mixin order. */
inline bool
MixinOrderEndsWith(const QuarnObject *obj, Tcl_Command position)
{
    const CommandList *last = obj->mixinOrder;
    while (last && last->next) {
        last = last->next;
    }
    return last && last->cmdPtr == position;
}

/*
 *----------------------------------------------------------------------
 *
 * SearchNextMethod --
 *
 *     The search for the next method: after the position given by the
 *     asking method's call-stack entry, search->cl and the object's filter
 *     and mixin stacks, the next filter of a running filter chain, else
 *     the next mixin class providing search->methodName, else (when a
 *     chain has ended) the per-object method, else the next class of the
 *     precedence order after search->cl. FindNextMethod and the plain
 *     next (PlainNextNR) both search with it; it is inline so that the
 *     plain next keeps the record in registers.
 *
 *     With plainCase, the caller (PlainNextNR) has established that the
 *     object's filter order is current, that no filter follows the filter
 *     stack position (FilterMayFollow is false) and that no mixin class
 *     has a guard. The searches that would then find nothing are skipped:
 *     the filter search, and the mixin search from the last mixin class.
 *     rs is the runtime state, or nullptr when the caller has not got it
 *     at hand; it is needed only with search->calledName.
 *
 * Results:
 *     The command found, or nullptr. search->cl and search->methodName are
 *     updated to the found method's class and name; search->proc and
 *     search->clientData receive its command procedure and client data;
 *     the flags tell whether it came from a mixin or a filter and whether
 *     the filter chain has ended; search->currentCmd receives the mixin
 *     class or filter command that the stack position would advance to.
 *
 * Side effects:
 *     May recompute the object's filter order; mixin guards are evaluated.
 *
 *----------------------------------------------------------------------
 */
/* True unless filters are switched off, which ends a running filter
 * chain at its next. Out of line: only the searches that are not plain
 * ask, and the plain next stays as small as it is. */
[[gnu::noinline]] bool
FilterChainGoesOn(Tcl_Interp *interp)
{
    return FiltersSwitchedOn(GetRuntimeState(interp));
}

template <bool plainCase>
[[gnu::always_inline]] inline Tcl_Command
SearchNextMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    StackEntry *entry,
    NextMethodSearch *search)
{
    Tcl_Command cmd = nullptr;
    bool endOfChain = false;
    search->isMixinEntry = false;
    search->isFilterEntry = false;
    search->endOfFilterChain = false;
    search->proc = nullptr;
    search->clientData = nullptr;
    search->currentCmd = nullptr;

    if (!plainCase && !(obj->flags & FILTERS_CURRENT)) {
        RefreshFilterOrder(interp, obj);
    }

    /* A running filter chain continues with the next filter; while filters
     * are switched off, it goes on to the method it was entered for. */
    if ((obj->flags & FILTERS_CURRENT) && obj->filterStack && obj->filterStack->currentCmd) {
        if (!plainCase && FilterChainGoesOn(interp)) {
            Tcl_Command currentCmd = obj->filterStack->currentCmd;
            QuarnClass *filterCl = nullptr;
            cmd = FilterSearchProc(interp, obj, &currentCmd, &filterCl);
            if (cmd) {
                search->cl = filterCl;
                search->methodName = CommandTail(cmd);
                search->isFilterEntry = true;
                search->currentCmd = currentCmd;
            }
        }
        if (!cmd && entry->frameType == FRAME_FILTER) {
            /* The last filter calls the method the chain was entered for. */
            FilterStack *fs = entry->filterPosition ? entry->filterPosition : obj->filterStack;
            search->methodName = Tcl_GetString(fs->calledProc);
            search->cl = nullptr;
            search->endOfFilterChain = true;
            endOfChain = true;
        }
    }

    /* Mixin classes after the one that provided the running method. */
    if (!cmd && (obj->flags & MIXINS_CURRENT) && obj->mixinStack) {
        Tcl_Command currentCmd = obj->mixinStack->currentCmd;
        QuarnClass *mixinCl = nullptr;
        if (plainCase && currentCmd && MixinOrderEndsWith(obj, currentCmd)) {
            /* Nothing follows the last mixin class. */
        } else {
            cmd = MixinSearchProc(interp, obj, search->methodName, &mixinCl, &currentCmd);
        }
        if (cmd) {
            search->cl = mixinCl;
            search->isMixinEntry = true;
            search->currentCmd = currentCmd;
        } else if (entry->frameType == FRAME_MIXIN) {
            endOfChain = true;
            search->cl = nullptr;
        }
    }

    /* At the end of a chain the object's own method comes first. */
    if (!cmd && endOfChain && obj->ns) {
        cmd = LookupMethodInNs(search->methodName, obj->ns);
        if (cmd) {
            search->cl = nullptr;
        }
    }

    if (!cmd) {
        /* The name as called is usually the name searched; the lookup
         * cache is keyed by that value. */
        Tcl_Obj *called = search->calledName;
        if (called && obj->objClass && called->bytes &&
            SameText(called->bytes, search->methodName)) {
            search->cl = CachedSearchOrderAfter(
                rs ? rs : GetRuntimeState(interp), obj->objClass, search->cl, called, &cmd);
        } else {
            ClassList *order = obj->objClass ? GetPrecedenceOrder(obj->objClass) : nullptr;
            search->cl = SearchOrderAfter(order, search->cl, search->methodName, &cmd);
        }
    }

    if (cmd) {
        Command *c = reinterpret_cast<Command *>(cmd);
        search->proc = c->objProc;
        search->clientData = c->objClientData;
    }
    return cmd;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindNextMethod --
 *
 *     Finds the method that `next` continues with (SearchNextMethod).
 *
 * Results:
 *     The command found, or nullptr; *search as SearchNextMethod fills it.
 *
 * Side effects:
 *     May recompute the object's filter order; mixin guards are evaluated.
 *
 *----------------------------------------------------------------------
 */
Tcl_Command
FindNextMethod(QuarnObject *obj, Tcl_Interp *interp, StackEntry *entry, NextMethodSearch *search)
{
    return SearchNextMethod<false>(nullptr, obj, interp, entry, search);
}

/*
 *----------------------------------------------------------------------
 *
 * CallNextMethod --
 *
 *     Finds and invokes the next method after the one described by the
 *     top call-stack entry, `givenCl` and `givenMethod`. With
 *     useCallstackObjs, a call without arguments passes the words the
 *     running method received, and otherwise the first word is replaced by
 *     the running method's name as called. A second word "--noArgs" calls
 *     the next method without arguments.
 *
 * Results:
 *     The next method's result code and result; TCL_OK with the empty
 *     result when there is no next method.
 *
 * Side effects:
 *     Marks the top entry with CALL_NEXT (and a mixin or filter entry as
 *     inactive) while the next method runs; advances the mixin or filter
 *     stack position; sets unknownPending when the filter chain ended
 *     without finding the called method.
 *
 *----------------------------------------------------------------------
 */
namespace {

/* The entry that ran next is active again. */
void
RestoreNextCaller(StackEntry *top)
{
    top->callType &= ~CALL_NEXT;
    if (top->frameType == (FRAME_FILTER | FRAME_INACTIVE)) {
        top->frameType = FRAME_FILTER;
    } else if (top->frameType == (FRAME_MIXIN | FRAME_INACTIVE)) {
        top->frameType = FRAME_MIXIN;
    }
}

/* The entry that runs next is inactive while the next method runs, and a
 * mixin class or filter found moves the object's stack position to it.
 * Answers the frame type of the next method. Inline: the plain next keeps
 * its values in registers. */
[[gnu::always_inline]] inline int
MarkNextCaller(
    QuarnObject *obj, StackEntry *top, bool isMixinEntry, bool isFilterEntry, Tcl_Command found)
{
    int frameType = FRAME_METHOD;
    if (obj->mixinStack) {
        if (top->frameType == FRAME_MIXIN) {
            top->frameType = FRAME_MIXIN | FRAME_INACTIVE;
        }
        if (isMixinEntry) {
            frameType = FRAME_MIXIN;
            SetStackPosition(&obj->mixinStack->currentCmd, found);
        }
    }
    if (obj->filterStack) {
        if (top->frameType == FRAME_FILTER) {
            top->frameType = FRAME_FILTER | FRAME_INACTIVE;
        }
        if (isFilterEntry) {
            frameType = FRAME_FILTER;
            SetStackPosition(&obj->filterStack->currentCmd, found);
        }
    }
    return frameType;
}

/* Completion of a next whose method ran on Tcl's non-recursive engine. */
int
NextDoneNR(ClientData data[], Tcl_Interp *interp, int result)
{
    auto *top = static_cast<StackEntry *>(data[0]);
    auto *heldFirstWord = static_cast<Tcl_Obj *>(data[1]);
    auto *allocated = static_cast<Tcl_Obj **>(data[2]);
    /* Without the runtime state (a suspended coroutine deleted after the
     * interpreter's objects went) the call stack, and top in it, is gone. */
    if (QuarnRuntimeState *rs = GetRuntimeState(interp)) {
        if (rs->callStackTop->callType & CALL_DESTROY) {
            rs->destroyedInCall = 1;
        }
        PopStackEntry(rs, interp);
        RestoreNextCaller(top);
    }
    if (heldFirstWord) {
        Tcl_DecrRefCount(heldFirstWord);
    }
    if (allocated) {
        QuarnFree(allocated);
    }
    return result;
}

int CallNextMethodImpl(
    QuarnObject *obj,
    Tcl_Interp *interp,
    QuarnClass *givenCl,
    const char *givenMethod,
    int objc,
    Tcl_Obj *const objv[],
    bool useCallstackObjs,
    bool allowNR);

} // namespace

int
CallNextMethod(
    QuarnObject *obj,
    Tcl_Interp *interp,
    QuarnClass *givenCl,
    const char *givenMethod,
    int objc,
    Tcl_Obj *const objv[],
    bool useCallstackObjs)
{
    return CallNextMethodImpl(
        obj, interp, givenCl, givenMethod, objc, objv, useCallstackObjs, false);
}

namespace {

/* The next-method call. With allowNR, a Tcl-procedure next method without
 * assertion checks is scheduled on Tcl's non-recursive engine and the
 * rest of the call happens in NextDoneNR. */
int
CallNextMethodImpl(
    QuarnObject *obj,
    Tcl_Interp *interp,
    QuarnClass *givenCl,
    const char *givenMethod,
    int objc,
    Tcl_Obj *const objv[],
    bool useCallstackObjs,
    bool allowNR)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *top = rs->callStackTop;
    CallFrame *frame = reinterpret_cast<CallFrame *>(top->procFrame);

    WordVector<SMALL_WORDS> copyVector;
    Tcl_Obj *const *words = objv;
    int wordCount = objc;
    Tcl_Obj *heldFirstWord = nullptr;
    if (useCallstackObjs && frame && frame->objc > 0) {
        if (objc < 2) {
            words = frame->objv;
            wordCount = frame->objc;
        } else {
            Tcl_Obj **copy = copyVector.reserve(objc);
            heldFirstWord = frame->objv[0];
            Tcl_IncrRefCount(heldFirstWord);
            copy[0] = heldFirstWord;
            for (int i = 1; i < objc; i++) {
                copy[i] = objv[i];
            }
            words = copy;
        }
    }

    /* The method name may point into a value or command that the next
     * method can release; keep a copy for the whole call. */
    NameCopy nameCopy(givenMethod ? givenMethod : "");

    NextMethodSearch search;
    search.cl = givenCl;
    search.methodName = nameCopy.value();
    /* The running method's name as called keys the lookup cache; the
     * search uses it only when it is the name searched. */
    search.calledName = frame && frame->objc > 0 ? frame->objv[0] : nullptr;
    Tcl_Command cmd = FindNextMethod(obj, interp, top, &search);
    QuarnClass *cl = search.cl;
    Tcl_ObjCmdProc *proc = search.proc;
    ClientData clientData = search.clientData;

    ResetResultIfSet(interp);
    int result = TCL_OK;
    if (cmd && proc) {
        int frameType =
            MarkNextCaller(obj, top, search.isMixinEntry, search.isFilterEntry, search.currentCmd);
        if (wordCount >= 2 && std::strcmp(Tcl_GetString(words[1]), "--noArgs") == 0) {
            wordCount = 1;
        }

        top->callType |= CALL_NEXT;
        rs->unknownPending = 0;
        if (allowNR && !copyVector.isInline(words) && proc == rs->procCommandProc &&
            frameType != FRAME_FILTER && (!obj->options || !obj->options->checkOptions) &&
            obj->ownerInterp) {
            if (PushStackEntry(rs, interp, obj, cl, cmd, frameType) != TCL_OK) {
                RestoreNextCaller(top);
                if (heldFirstWord) {
                    Tcl_DecrRefCount(heldFirstWord);
                }
                return TCL_ERROR;
            }
            /* The held word and the copied vector now belong to the
             * completion callback. */
            Tcl_NRAddCallback(
                interp, NextDoneNR, top, heldFirstWord, copyVector.release(), nullptr);
            rs->destroyedInCall = 0;
            return StartProcMethodNR(interp, rs, clientData, wordCount, words);
        }
        /* The found name may also be released by the call; copy it too.
         * The call is made from C and counts as a nesting level: a next
         * reaching a built-in that calls next again (the __next method)
         * would otherwise recurse on the C stack without bound. */
        NameCopy foundName(search.methodName);
        if (EnterNestingLevel(interp)) {
            result = InvokeMethod(
                clientData, obj, interp, wordCount, words, cmd, obj, cl, foundName.value(),
                frameType, true);
            LeaveNestingLevel(interp);
        } else {
            result = TCL_ERROR;
        }
        RestoreNextCaller(top);
    } else if (search.endOfFilterChain) {
        /* The dispatcher of the filtered call falls back to unknown. */
        rs->unknownPending = 1;
    }

    if (heldFirstWord) {
        Tcl_DecrRefCount(heldFirstWord);
    }
    return result;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * NextCmd --
 *
 *     Implements "::quarn::next ?arg ...?" and "::quarn::next --noArgs".
 *
 *----------------------------------------------------------------------
 */
int
NextCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    StackEntry *top = TopStackEntry(interp);
    if (!top->self) {
        return QuarnErrMsg(interp, "next: can't find self", TCL_STATIC);
    }
    if (!top->cmdPtr) {
        return QuarnErrMsg(interp, "next: no executing proc", TCL_STATIC);
    }
    /* A method whose command was deleted while it runs (redefined, or its
     * class re-created) still knows its name from its frame's first word. */
    const char *methodName = CommandTail(top->cmdPtr);
    if (CommandIsDeleted(top->cmdPtr) && top->procFrame) {
        CallFrame *frame = reinterpret_cast<CallFrame *>(top->procFrame);
        if (frame->objc > 0) {
            methodName = Tcl_GetString(frame->objv[0]);
        }
    }
    return CallNextMethod(top->self, interp, top->cl, methodName, objc, objv, true);
}

namespace {

/* True when no entry of obj's mixin order has a guard: a search along it
 * then runs no script. */
bool
MixinOrderUnguarded(const QuarnObject *obj)
{
    for (const CommandList *entry = obj->mixinOrder; entry; entry = entry->next) {
        if (entry->clientData) {
            return false;
        }
    }
    return true;
}

/* True when a filter of obj's filter order may follow the position
 * `current`: one not deleted comes after it. */
bool
FilterMayFollow(const QuarnObject *obj, Tcl_Command current)
{
    const CommandList *entry = obj->filterOrder;
    while (entry && entry->cmdPtr != current) {
        entry = entry->next;
    }
    for (entry = entry ? entry->next : nullptr; entry; entry = entry->next) {
        if (!CommandIsDeleted(entry->cmdPtr)) {
            return true;
        }
    }
    return false;
}

/* The plain next reaching a method that is no Tcl procedure (a built-in
 * reached from the last filter, say): it runs on the C stack, as
 * CallNextMethodImpl runs it, without a second search; cl, methodName,
 * isMixinEntry and mixinPosition are what the search found. Out of line
 * and given the found values one by one, so that the plain next of
 * Tcl-procedure methods keeps its search record in registers. */
[[gnu::noinline, gnu::cold]] int
PlainNextOther(
    QuarnRuntimeState *rs,
    Tcl_Interp *interp,
    StackEntry *top,
    Tcl_Command cmd,
    QuarnClass *cl,
    const char *methodName,
    bool isMixinEntry,
    Tcl_Command mixinPosition,
    int wordCount,
    Tcl_Obj *const *words)
{
    QuarnObject *obj = top->self;
    ResetResultIfSet(interp);
    int frameType = MarkNextCaller(obj, top, isMixinEntry, false, mixinPosition);
    if (wordCount >= 2 && std::strcmp(Tcl_GetString(words[1]), "--noArgs") == 0) {
        wordCount = 1;
    }
    top->callType |= CALL_NEXT;
    rs->unknownPending = 0;
    /* The found name may be released by the call. */
    NameCopy foundName(methodName);
    int result = TCL_ERROR;
    if (EnterNestingLevel(interp)) {
        result = InvokeMethod(
            reinterpret_cast<Command *>(cmd)->objClientData, obj, interp, wordCount, words, cmd,
            obj, cl, foundName.value(), frameType, true);
        LeaveNestingLevel(interp);
    }
    RestoreNextCaller(top);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * PlainNextNR --
 *
 *     "next" without arguments in a Tcl-procedure method, in the common
 *     case where finding the next method runs no script and what it finds
 *     is no filter: the object has no guarded mixins and no assertion
 *     checks, its filter order is current, and no filter follows the
 *     position of a running filter chain (whose last filter's next then
 *     calls the method the chain was entered for). The search is the one
 *     of FindNextMethod (SearchNextMethod); the call is that of
 *     CallNextMethodImpl, on the non-recursive engine for a Tcl-procedure
 *     method, without the copies of the method name and words that a next
 *     with arguments needs.
 *
 * Results:
 *     -1 when the case does not apply (nothing has changed then, and the
 *     caller goes on with CallNextMethodImpl); otherwise the code of
 *     starting the next method, or TCL_OK with an empty result when there
 *     is none.
 *
 * Side effects:
 *     Those of CallNextMethodImpl for the same call.
 *
 *----------------------------------------------------------------------
 */
[[gnu::noinline]] int
PlainNextNR(QuarnRuntimeState *rs, Tcl_Interp *interp, StackEntry *top)
{
    QuarnObject *obj = top->self;
    CallFrame *frame = reinterpret_cast<CallFrame *>(top->procFrame);
    if (!frame || frame->objc < 1 || !(obj->flags & FILTERS_CURRENT) || !obj->ownerInterp ||
        (obj->options && obj->options->checkOptions) ||
        (obj->mixinStack && !MixinOrderUnguarded(obj))) {
        return -1;
    }
    bool inFilterChain = obj->filterStack && obj->filterStack->currentCmd;
    if (inFilterChain && FilterMayFollow(obj, obj->filterStack->currentCmd)) {
        return -1;
    }
    if (top->frameType == FRAME_FILTER) {
        if (!inFilterChain || obj->mixinStack) {
            return -1;
        }
    } else if (top->frameType != FRAME_METHOD && top->frameType != FRAME_MIXIN) {
        return -1;
    }
    NextMethodSearch search;
    search.cl = top->cl;
    search.methodName = CommandTail(top->cmdPtr);
    search.calledName = frame->objv[0];
    Tcl_Command cmd = SearchNextMethod<true>(rs, obj, interp, top, &search);
    if (!cmd) {
        ResetResultIfSet(interp);
        if (search.endOfFilterChain) {
            /* The dispatcher of the filtered call falls back to unknown. */
            rs->unknownPending = 1;
        }
        return TCL_OK;
    }
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c->objProc != rs->procCommandProc) [[unlikely]] {
        return PlainNextOther(
            rs, interp, top, cmd, search.cl, search.methodName, search.isMixinEntry,
            search.currentCmd, frame->objc, frame->objv);
    }
    QuarnClass *cl = search.cl;
    int wordCount = frame->objc;
    Tcl_Obj *const *words = frame->objv;
    if (wordCount >= 2 && std::strcmp(Tcl_GetString(words[1]), "--noArgs") == 0) {
        wordCount = 1;
    }
    int frameType = MarkNextCaller(obj, top, search.isMixinEntry, false, search.currentCmd);
    if (PushStackEntry(rs, interp, obj, cl, cmd, frameType) != TCL_OK) {
        RestoreNextCaller(top);
        return TCL_ERROR;
    }
    top->callType |= CALL_NEXT;
    rs->unknownPending = 0;
    Tcl_NRAddCallback(interp, NextDoneNR, top, nullptr, nullptr, nullptr);
    rs->destroyedInCall = 0;
    return StartProcMethodNR(interp, rs, c->objClientData, wordCount, words);
}

/* True when the position of obj's mixin stack is the last class of its
 * mixin order: a mixin search from there finds nothing. */
inline bool
MixinPositionAtEnd(const QuarnObject *obj)
{
    Tcl_Command position = obj->mixinStack->currentCmd;
    return position && MixinOrderEndsWith(obj, position);
}

/* MixinPositionAtEnd, out of line for the common case, which calls it
 * only for an object with a mixin stack. */
[[gnu::noinline]] bool
MixinPositionAtEndCall(const QuarnObject *obj)
{
    return MixinPositionAtEnd(obj);
}

/* True when a next from `method` of a mixin class of obj ends the mixin
 * chain and goes on along the class precedence order: obj's mixin order
 * is current, the position of its mixin stack is the last mixin class,
 * and obj has no method of that name of its own. */
[[gnu::noinline]] bool
MixinChainEndsAtClasses(const QuarnObject *obj, Tcl_Command method)
{
    return (obj->flags & MIXINS_CURRENT) && obj->mixinStack && MixinPositionAtEnd(obj) &&
           !(obj->ns && reinterpret_cast<Namespace *>(obj->ns)->cmdTable.numEntries != 0 &&
             LookupMethodInNs(CommandTail(method), obj->ns));
}

/*
 *----------------------------------------------------------------------
 *
 * QuickNextSearch --
 *
 *     The search of the plain next (PlainNextNR) in the cases where it
 *     reduces to one along the class precedence order, answered by the
 *     next-method cache: a next without arguments from a Tcl-procedure
 *     method (top, the top entry) outside a coroutine, on an object
 *     without filters and assertion checks, where either the running
 *     method is a class or per-object method (FRAME_METHOD) and no mixin
 *     search follows (the object's mixin stack is empty, or its position
 *     is the last mixin class), or it is a method of the last mixin class
 *     (FRAME_MIXIN) and the object has no method of that name of its own.
 *     The search along the order then starts after the running method's
 *     class, or at the start for the end of the mixin chain, as
 *     SearchNextMethod's does.
 *
 * Results:
 *     False when the case does not apply or the method found is no Tcl
 *     procedure. Otherwise true, with the method found (or none) in
 *     *found.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
[[gnu::always_inline]] inline bool
QuickNextSearch(QuarnRuntimeState *rs, Tcl_Interp *interp, StackEntry *top, NextMethodFound *found)
{
    QuarnObject *obj = top->self;
    Tcl_Command method = top->cmdPtr;
    if (!obj || !method || CommandIsDeleted(method) || InCoroutine(interp)) {
        return false;
    }
    CallFrame *frame = F(top->procFrame);
    QuarnClass *objClass = obj->objClass;
    constexpr unsigned short filtersMask = FILTERS_CURRENT | FILTERS_PRESENT;
    if (!frame || frame->objc < 1 || !objClass || (obj->flags & filtersMask) != FILTERS_CURRENT ||
        !obj->ownerInterp || (obj->options && obj->options->checkOptions)) {
        return false;
    }
    QuarnClass *after = top->cl;
    if (top->frameType == FRAME_MIXIN) {
        if (!MixinChainEndsAtClasses(obj, method)) {
            return false;
        }
        after = nullptr;
    } else if (
        top->frameType != FRAME_METHOD ||
        (obj->mixinStack && (obj->flags & MIXINS_CURRENT) && !MixinPositionAtEndCall(obj))) {
        return false;
    }
    *found = CachedNextMethod(rs, objClass, after, method);
    return !found->cmd || reinterpret_cast<Command *>(found->cmd)->objProc == rs->procCommandProc;
}

/* NextNRCmd past its common case. */
[[gnu::noinline]] int
NextNRRest(QuarnRuntimeState *rs, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    StackEntry *top = rs->callStackTop;
    if (!top->self || !top->cmdPtr || CommandIsDeleted(top->cmdPtr) || InCoroutine(interp)) {
        return NextCmd(nullptr, interp, objc, objv);
    }
    if (objc == 1) {
        int result = PlainNextNR(rs, interp, top);
        if (result != -1) {
            return result;
        }
    }
    return CallNextMethodImpl(
        top->self, interp, top->cl, CommandTail(top->cmdPtr), objc, objv, true, true);
}

} // namespace

/* The non-recursive form of ::quarn::next, which Tcl uses from bytecode.
 * Its common case (QuickNextSearch) is the plain next's call
 * (PlainNextNR) of what the next-method cache answers. */
int
NextNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        return TCL_ERROR;
    }
    StackEntry *top = rs->callStackTop;
    NextMethodFound found;
    if (objc != 1 || !QuickNextSearch(rs, interp, top, &found)) {
        return NextNRRest(rs, interp, objc, objv);
    }
    if (!found.cmd) {
        ResetResultIfSet(interp);
        return TCL_OK;
    }
    if (PushStackEntry(rs, interp, top->self, found.cl, found.cmd, FRAME_METHOD) != TCL_OK) {
        return TCL_ERROR;
    }
    if (top->frameType == FRAME_MIXIN) {
        top->frameType = FRAME_MIXIN | FRAME_INACTIVE;
    }
    top->callType |= CALL_NEXT;
    rs->unknownPending = 0;
    Tcl_NRAddCallback(interp, NextDoneNR, top, nullptr, nullptr, nullptr);
    rs->destroyedInCall = 0;
    /* The method's own words pass on; --noArgs passes none. */
    CallFrame *frame = F(top->procFrame);
    int wordCount = frame->objc;
    Tcl_Obj *const *words = frame->objv;
    if (wordCount >= 2 && std::strcmp(Tcl_GetString(words[1]), "--noArgs") == 0) {
        wordCount = 1;
    }
    /* The entry just pushed holds the command found. */
    auto *c = reinterpret_cast<Command *>(rs->callStackTop->cmdPtr);
    return StartProcMethodNR(interp, rs, c->objClientData, wordCount, words);
}

/*
 *----------------------------------------------------------------------
 *
 * NextMethod --
 *
 *     Implements the method "obj __next ?word ...?": calls the next method
 *     of the method of obj that runs nearest to the top of the call
 *     stack. The first word stands for the method name as called, the rest
 *     are the arguments.
 *
 *----------------------------------------------------------------------
 */
int
NextMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    StackEntry *found = nullptr;
    for (StackEntry *e = rs->callStackTop; e > rs->callStack; e--) {
        if (e->self == obj) {
            found = e;
            break;
        }
    }
    if (!found) {
        return QuarnVarErrMsg(interp, "__next: can't find object", ObjectName(obj), nullptr);
    }
    const char *methodName = found->cmdPtr ? CommandTail(found->cmdPtr) : "";
    if (objc >= 2) {
        return CallNextMethod(obj, interp, found->cl, methodName, objc - 1, objv + 1, false);
    }
    /* Without words the next method still needs a name word to run. */
    Tcl_Obj *nameObj = Tcl_NewStringObj(methodName, -1);
    Tcl_IncrRefCount(nameObj);
    int result = CallNextMethod(obj, interp, found->cl, methodName, 1, &nameObj, false);
    Tcl_DecrRefCount(nameObj);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * MyCmd, MyNRCmd --
 *
 *     Implement "::quarn::my method ?arg ...?": the dispatch of the
 *     method on the current object (CallMyMethod). MyNRCmd is the
 *     non-recursive form: a Tcl-procedure method then runs on the
 *     engine that runs the calling body instead of a nested one (inside
 *     a coroutine, methods run on a nested engine as ever; see
 *     InCoroutine).
 *
 *----------------------------------------------------------------------
 */
namespace {

QuarnObject *
MySelf(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], QuarnRuntimeState **rsPtr)
{
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        return nullptr;
    }
    if (objc < 2) {
        QuarnObjErrArgCnt(interp, objv[0], "method ?args?");
        return nullptr;
    }
    QuarnObject *self = CurrentSelf(interp);
    if (!self) {
        QuarnErrMsg(
            interp, "Cannot resolve 'self', probably called outside the context of an Quarn Object",
            TCL_STATIC);
        return nullptr;
    }
    *rsPtr = rs;
    return self;
}

} // namespace

int
MyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnRuntimeState *rs = nullptr;
    QuarnObject *self = MySelf(interp, objc, objv, &rs);
    return self ? CallMyMethod(rs, self, interp, objc, objv, false) : TCL_ERROR;
}

int
MyNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnRuntimeState *rs = nullptr;
    QuarnObject *self = MySelf(interp, objc, objv, &rs);
    return self ? CallMyMethod(rs, self, interp, objc, objv, !InCoroutine(interp)) : TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * QualifyCmd --
 *
 *     Implements "::quarn::__qualify name": a name beginning with "::" is
 *     answered unchanged, any other is qualified in the calling namespace
 *     (the current namespace when there is none).
 *
 *----------------------------------------------------------------------
 */
int
QualifyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc != 2) {
        return QuarnErrMsg(interp, "wrong # of args for __qualify", TCL_STATIC);
    }
    const char *name = Tcl_GetString(objv[1]);
    if (name[0] == ':' && name[1] == ':') {
        Tcl_SetObjResult(interp, objv[1]);
        return TCL_OK;
    }
    Tcl_Namespace *ns = CallingNamespace(interp);
    if (!ns) {
        ns = Tcl_GetCurrentNamespace(interp);
    }
    Tcl_Obj *resultObj = Tcl_NewStringObj(ns->fullName, -1);
    if (std::strcmp(ns->fullName, "::") != 0) {
        Tcl_AppendToObj(resultObj, "::", 2);
    }
    Tcl_AppendObjToObj(resultObj, objv[1]);
    Tcl_SetObjResult(interp, resultObj);
    return TCL_OK;
}

} // namespace quarn
