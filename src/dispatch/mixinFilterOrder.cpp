/*
 * mixinFilterOrder.cpp --
 *
 *     Mixin and filter orders at call time: computing and caching the
 *     mixin order and the filter order of an object from its registrations
 *     and those of its classes, the searches for the next mixin method and
 *     the next filter along them (the per-object stacks that record how far
 *     a call has progressed are in core/callRecords.h), and the evaluation
 *     of guards.
 */
#include "dispatch/dispatch.h"

#include <unordered_map>
#include <vector>

namespace quarn {
namespace {

/* One element of the mixin class list collected while a mixin order is
 * computed: a class and the guard of the registration it came from (no
 * reference of its own; the registration holds it). */
struct MixinCandidate {
    QuarnClass *cl;
    Tcl_Obj *guardObj;
};

/* One element of the filter list collected while a filter order is
 * computed: a filter method's command and the class (or object record)
 * providing it. Neither is held: the registrations hold both. */
struct FilterCandidate {
    Tcl_Command cmd;
    QuarnClass *owner;
};

inline bool
Contains(const std::vector<QuarnClass *> &classes, const QuarnClass *cl)
{
    for (const QuarnClass *c : classes) {
        if (c == cl) {
            return true;
        }
    }
    return false;
}

/* A record whose object has not been torn down. */
inline bool
RecordAlive(const QuarnObject *obj)
{
    return obj && obj->ownerInterp && !(obj->flags & COMMAND_GONE);
}

QuarnClass *
RootClass(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = interp ? GetRuntimeState(interp) : nullptr;
    return rs ? rs->rootClass : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ExpandMixinRegistrations --
 *
 *     Expands one list of mixin registrations into mixin classes: every
 *     registered class contributes the classes of its precedence order
 *     (the root class left out), each preceded by the expansion of its own
 *     instmixins the first time it is met in this expansion.
 *
 * Side effects:
 *     Drops registrations of deleted classes (releasing their guards);
 *     appends to `out`; adds to `visited`. May compute precedence orders.
 *
 *----------------------------------------------------------------------
 */
void
ExpandMixinRegistrations(
    QuarnClass *root,
    CommandList **registrations,
    std::vector<QuarnClass *> &visited, /* Classes whose instmixins were expanded. */
    std::vector<MixinCandidate> &out)
{
    /* The expansion keeps its own stack of the registration lists being
     * expanded, each with the place it goes on from: instmixins of
     * instmixins may nest far deeper than the C stack. */
    struct Frame {
        CommandList *reg;  /* The next registration of the list. */
        ClassList *k;      /* The next class of the current registration's order. */
        Tcl_Obj *guardObj; /* The guard of the current registration. */
    };
    CommandListPurge(registrations, ReleaseGuard);
    std::vector<Frame> stack{{*registrations, nullptr, nullptr}};
    /* No script runs while an order is computed, so a purged list keeps
     * its entries while it is walked, even when a nested expansion meets
     * the same list again. */
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (ClassList *k = top.k) {
            QuarnClass *kc = k->cl;
            if (kc != root && kc->classOptions && kc->classOptions->instmixins &&
                !Contains(visited, kc)) {
                /* kc itself follows once its instmixins are expanded:
                 * top.k stays at it, and it is then in visited. */
                visited.push_back(kc);
                CommandListPurge(&kc->classOptions->instmixins, ReleaseGuard);
                stack.push_back({kc->classOptions->instmixins, nullptr, nullptr});
                continue;
            }
            top.k = k->next;
            if (kc != root) {
                out.push_back({kc, top.guardObj});
            }
        } else if (CommandList *reg = top.reg) {
            top.reg = reg->next;
            if (QuarnClass *mixin = GetClassFromCmd(reg->cmdPtr)) {
                top.guardObj = static_cast<Tcl_Obj *>(reg->clientData);
                top.k = GetPrecedenceOrder(mixin);
            }
        } else {
            stack.pop_back();
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * BuildMixinOrder --
 *
 *     Computes the mixin order of obj: the per-object mixins, then the
 *     instmixins of every class of its precedence order, each expanded.
 *     A class is kept once, at the position of its last appearance, with
 *     the guard of its first; classes of obj's own precedence order are
 *     left out.
 *
 * Side effects:
 *     Replaces obj->mixinOrder. Its entries hold their own guard
 *     references, so that a guard replaced while a call still walks the
 *     order stays valid.
 *
 *----------------------------------------------------------------------
 */
void
BuildMixinOrder(Tcl_Interp *interp, QuarnObject *obj)
{
    CommandListClear(&obj->mixinOrder, ReleaseGuard);
    QuarnClass *root = RootClass(interp);

    std::vector<MixinCandidate> found;
    if (obj->options && obj->options->mixins) {
        std::vector<QuarnClass *> visited;
        ExpandMixinRegistrations(root, &obj->options->mixins, visited, found);
    }
    ClassList *order = obj->objClass ? GetPrecedenceOrder(obj->objClass) : nullptr;
    for (ClassList *c = order; c; c = c->next) {
        if (c->cl->classOptions && c->cl->classOptions->instmixins) {
            std::vector<QuarnClass *> visited;
            ExpandMixinRegistrations(root, &c->cl->classOptions->instmixins, visited, found);
        }
    }
    if (found.empty()) {
        return;
    }

    std::unordered_map<QuarnClass *, size_t> lastIndex;
    std::unordered_map<QuarnClass *, Tcl_Obj *> firstGuard;
    for (size_t i = 0; i < found.size(); i++) {
        lastIndex[found[i].cl] = i;
        firstGuard.emplace(found[i].cl, found[i].guardObj);
    }
    CommandList **tail = &obj->mixinOrder;
    for (size_t i = 0; i < found.size(); i++) {
        QuarnClass *k = found[i].cl;
        if (lastIndex[k] != i || ClassListContains(order, k) || !k->object.cmdToken) {
            continue;
        }
        CommandList *entry = CommandListAppend(tail, k->object.cmdToken, nullptr, false);
        SetGuard(interp, entry, firstGuard[k]);
        tail = &entry->next;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AddFilterRegistrations --
 *
 *     Appends the filters of one registration list to the filter list:
 *     each registered filter, followed by the same-named methods of the
 *     classes after its defining class in that class's precedence order.
 *     The defining class is the owner when the owner is a class, and the
 *     class of the registering object for its per-object methods.
 *
 * Side effects:
 *     Drops registrations of deleted methods (releasing guard and owner).
 *
 *----------------------------------------------------------------------
 */
void
AddFilterRegistrations(
    CommandList **registrations,
    QuarnObject *registrant, /* The object for per-object filters; nullptr for instfilters. */
    std::vector<FilterCandidate> &out)
{
    CommandListPurge(registrations, ReleaseFilterEntry);
    for (CommandList *reg = *registrations; reg; reg = reg->next) {
        out.push_back({reg->cmdPtr, reg->owner});
        QuarnClass *owner = reg->owner;
        if (!owner || !RecordAlive(AsObject(owner))) {
            continue;
        }
        QuarnClass *defining = nullptr;
        if (AsObject(owner) == registrant || !IsClass(AsObject(owner))) {
            defining = AsObject(owner)->objClass;
        } else {
            defining = owner;
        }
        if (!defining) {
            continue;
        }
        ClassList *order = GetPrecedenceOrder(defining);
        const char *name = CommandTail(reg->cmdPtr);
        for (ClassList *k = order ? order->next : nullptr; k; k = k->next) {
            if (!k->cl->classNs) {
                continue;
            }
            if (Tcl_Command cmd = FindCommandInNs(k->cl->classNs, name)) {
                out.push_back({cmd, k->cl});
            }
        }
    }
}

/* The guard a new filter order entry for cmd takes: from the instfilters
 * of the first mixin class registering cmd, else from the per-object
 * registration, else from the instfilters of the first class of the
 * precedence order registering it, else from an entry already in the new
 * order that has the same name. */
Tcl_Obj *
FilterGuardFor(Tcl_Interp *interp, QuarnObject *obj, Tcl_Command cmd, CommandList *newOrder)
{
    for (CommandList *m = obj->mixinOrder; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions) {
            if (CommandList *reg = CommandListFindCmd(cmd, mixin->classOptions->instfilters)) {
                return static_cast<Tcl_Obj *>(reg->clientData);
            }
        }
    }
    if (obj->options) {
        if (CommandList *reg = CommandListFindCmd(cmd, obj->options->filters)) {
            return static_cast<Tcl_Obj *>(reg->clientData);
        }
    }
    ClassList *order = obj->objClass ? GetPrecedenceOrder(obj->objClass) : nullptr;
    for (ClassList *c = order; c; c = c->next) {
        if (c->cl->classOptions) {
            if (CommandList *reg = CommandListFindCmd(cmd, c->cl->classOptions->instfilters)) {
                return static_cast<Tcl_Obj *>(reg->clientData);
            }
        }
    }
    if (CommandList *same = CommandListFindName(interp, CommandTail(cmd), newOrder)) {
        return static_cast<Tcl_Obj *>(same->clientData);
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildFilterOrder --
 *
 *     Computes the filter order of obj: the instfilters of its mixin
 *     classes, its per-object filters, then the instfilters of the classes
 *     of its precedence order, each with the same-named methods of the
 *     superclasses of its defining class. A filter is kept once, at its
 *     last position.
 *
 * Side effects:
 *     Replaces obj->filterOrder (entries hold a guard reference and a
 *     reference on the owner record); computes the mixin order when it
 *     is not current.
 *
 *----------------------------------------------------------------------
 */
void
BuildFilterOrder(Tcl_Interp *interp, QuarnObject *obj)
{
    CommandListClear(&obj->filterOrder, ReleaseFilterEntry);
    if (!(obj->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }

    std::vector<FilterCandidate> found;
    for (CommandList *m = obj->mixinOrder; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions && mixin->classOptions->instfilters) {
            AddFilterRegistrations(&mixin->classOptions->instfilters, nullptr, found);
        }
    }
    if (obj->options && obj->options->filters) {
        AddFilterRegistrations(&obj->options->filters, obj, found);
    }
    ClassList *order = obj->objClass ? GetPrecedenceOrder(obj->objClass) : nullptr;
    for (ClassList *c = order; c; c = c->next) {
        if (c->cl->classOptions && c->cl->classOptions->instfilters) {
            AddFilterRegistrations(&c->cl->classOptions->instfilters, nullptr, found);
        }
    }
    if (found.empty()) {
        return;
    }

    std::unordered_map<Tcl_Command, size_t> lastIndex;
    for (size_t i = 0; i < found.size(); i++) {
        lastIndex[found[i].cmd] = i;
    }
    CommandList **tail = &obj->filterOrder;
    for (size_t i = 0; i < found.size(); i++) {
        if (lastIndex[found[i].cmd] != i || CommandIsDeleted(found[i].cmd)) {
            continue;
        }
        CommandList *entry = AppendFilterEntry(tail, found[i].cmd, found[i].owner, false);
        SetGuard(interp, entry, FilterGuardFor(interp, obj, found[i].cmd, obj->filterOrder));
        tail = &entry->next;
    }
}

/* The order entry after the one for `current`: the start of the order
 * without a position, nothing when `current` is not in the order. */
CommandList *
ResumePoint(CommandList *order, Tcl_Command current)
{
    if (!current) {
        return order;
    }
    for (CommandList *entry = order; entry; entry = entry->next) {
        if (entry->cmdPtr == current) {
            return entry->next;
        }
    }
    return nullptr;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * RefreshMixinOrder, RefreshFilterOrder --
 *
 *     Recompute an object's mixin or filter order and mark it current.
 *
 * Side effects:
 *     Set MIXINS_CURRENT (FILTERS_CURRENT) and set or clear
 *     MIXINS_PRESENT (FILTERS_PRESENT).
 *
 *----------------------------------------------------------------------
 */
void
RefreshMixinOrder(Tcl_Interp *interp, QuarnObject *obj)
{
    BuildMixinOrder(interp, obj);
    obj->flags |= MIXINS_CURRENT;
    if (obj->mixinOrder) {
        obj->flags |= MIXINS_PRESENT;
    } else {
        obj->flags &= ~MIXINS_PRESENT;
    }
}

void
RefreshFilterOrder(Tcl_Interp *interp, QuarnObject *obj)
{
    BuildFilterOrder(interp, obj);
    obj->flags |= FILTERS_CURRENT;
    if (obj->filterOrder) {
        obj->flags |= FILTERS_PRESENT;
    } else {
        obj->flags &= ~FILTERS_PRESENT;
    }
}

/* ---------------------------------------------------------------------
 * The per-object mixin and filter stacks
 * ------------------------------------------------------------------- */

/* ---------------------------------------------------------------------
 * Searches
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * MixinSearchProc --
 *
 *     Finds the next mixin class after the position *currentCmdPtr in
 *     obj's mixin order that provides methodName and whose guard (when
 *     guards are evaluated at all) holds.
 *
 * Results:
 *     The method's command, or nullptr. On success *clPtr is the mixin
 *     class and *currentCmdPtr its command; otherwise both are left
 *     unchanged.
 *
 * Side effects:
 *     Runs mixin guards, which may run any script. A guard may change the
 *     registrations or destroy the object: the search then continues
 *     from the same mixin class in the recomputed order, or gives up when
 *     the object is gone.
 *
 *----------------------------------------------------------------------
 */
namespace {

/* The part of MixinSearchProc from an entry whose guard is to be run:
 * runs guards as they come and continues the search as described there.
 * Kept out of line so that the common search stays small. */
[[gnu::noinline]] Tcl_Command
MixinSearchGuarded(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *methodName,
    QuarnClass **clPtr,
    Tcl_Command *currentCmdPtr,
    CommandList *entry)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    /* The method name may live in a value a guard releases. */
    Tcl_DString name;
    Tcl_DStringInit(&name);
    Tcl_DStringAppend(&name, methodName, -1);
    Tcl_Command found = nullptr;
    while (entry) {
        Tcl_Command mixinCmd = entry->cmdPtr;
        QuarnClass *mixin = GetClassFromCmd(mixinCmd);
        Tcl_Command method = mixin && mixin->classNs
                                 ? LookupMethodInNs(Tcl_DStringValue(&name), mixin->classNs)
                                 : nullptr;
        if (!method) {
            entry = entry->next;
            continue;
        }
        auto *guardObj = static_cast<Tcl_Obj *>(entry->clientData);
        if (guardObj && GuardDepth(rs) == 0) {
            /* The guard may free the order and delete the class; keep the
             * class's command to find the place again afterwards. */
            CommandPreserve(mixinCmd); /* Released below. */
            obj->refCount++;           /* Released below. */
            int code = RunGuard(obj, mixin, method, interp, guardObj, true);

            /* The caller's stack entry stays: only the dispatch that
             * pushed it pops it. */
            bool lost = !RecordAlive(obj);
            if (!lost && !(obj->flags & MIXINS_CURRENT)) {
                RefreshMixinOrder(interp, obj);
            }
            entry = lost ? nullptr : CommandListFindCmd(mixinCmd, obj->mixinOrder);
            mixin = GetClassFromCmd(mixinCmd);
            method = entry && mixin && mixin->classNs
                         ? LookupMethodInNs(Tcl_DStringValue(&name), mixin->classNs)
                         : nullptr;
            CommandRelease(mixinCmd);
            /* The caller holds the record while it dispatches. */
            ReleaseObjectRecord(obj);
            if (!entry) {
                break;
            }
            if (code != TCL_OK || !method) {
                entry = entry->next;
                continue;
            }
        }
        *clPtr = mixin;
        *currentCmdPtr = mixinCmd;
        found = method;
        break;
    }
    Tcl_DStringFree(&name);
    return found;
}

} // namespace

Tcl_Command
MixinSearchProc(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *methodName,
    QuarnClass **clPtr,
    Tcl_Command *currentCmdPtr) /* In: the position; out: the mixin class found. */
{
    for (CommandList *entry = ResumePoint(obj->mixinOrder, *currentCmdPtr); entry;
         entry = entry->next) {
        Tcl_Command mixinCmd = entry->cmdPtr;
        QuarnClass *mixin = GetClassFromCmd(mixinCmd);
        Tcl_Command method =
            mixin && mixin->classNs ? LookupMethodInNs(methodName, mixin->classNs) : nullptr;
        if (!method) {
            continue;
        }
        if (entry->clientData && GuardDepth(GetRuntimeState(interp)) == 0) {
            return MixinSearchGuarded(interp, obj, methodName, clPtr, currentCmdPtr, entry);
        }
        *clPtr = mixin;
        *currentCmdPtr = mixinCmd;
        return method;
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * FilterSearchProc --
 *
 *     Finds the next filter after the position *currentCmdPtr in obj's
 *     filter order, passing over deleted filters and filters that are
 *     already running as filters for obj. Filter guards are evaluated
 *     when the filter is invoked, not here.
 *
 * Results:
 *     The filter's command, or nullptr. On success *currentCmdPtr is the
 *     filter and *clPtr the class it was registered from (nullptr for a
 *     per-object filter). A filter passed over because it is running
 *     becomes the position, in *currentCmdPtr and in the top entry of
 *     obj's filter stack.
 *
 *----------------------------------------------------------------------
 */
Tcl_Command
FilterSearchProc(
    Tcl_Interp *interp,
    QuarnObject *obj,
    Tcl_Command *currentCmdPtr, /* In: the position; out: the filter found. */
    QuarnClass **clPtr)
{
    *clPtr = nullptr;
    for (CommandList *entry = ResumePoint(obj->filterOrder, *currentCmdPtr); entry;
         entry = entry->next) {
        Tcl_Command cmd = entry->cmdPtr;
        if (CommandIsDeleted(cmd)) {
            continue;
        }
        if (FilterIsRunning(interp, obj, cmd)) {
            *currentCmdPtr = cmd;
            if (obj->filterStack) {
                SetStackPosition(&obj->filterStack->currentCmd, cmd);
            }
            continue;
        }
        QuarnClass *owner = entry->owner;
        if (owner && AsObject(owner) != obj && IsClass(AsObject(owner)) &&
            RecordAlive(AsObject(owner))) {
            *clPtr = owner;
        }
        *currentCmdPtr = cmd;
        return cmd;
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * FilterIsRunning --
 *
 *     True when a call-stack entry has obj as self, cmd as its command and
 *     exactly the frame type FRAME_FILTER: the filter runs for obj and is
 *     not passing the call on with next.
 *
 *----------------------------------------------------------------------
 */
bool
FilterIsRunning(Tcl_Interp *interp, QuarnObject *obj, Tcl_Command cmd)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    for (StackEntry *e = rs->callStackTop; e > rs->callStack; e--) {
        if (e->self == obj && e->cmdPtr == cmd && e->frameType == FRAME_FILTER) {
            return true;
        }
    }
    return false;
}

/* ---------------------------------------------------------------------
 * Guards
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * TestGuard --
 *
 *     Evaluates a guard as an expression with Tcl's own expr.
 *
 * Results:
 *     TCL_OK when the guard is true; CONDITION_FALSE when it is false or
 *     the evaluation ended with any code other than an error; TCL_ERROR
 *     with the result "Guard Error: '<guard>'\n\n<message>" when the
 *     evaluation failed or did not give a boolean.
 *
 * Side effects:
 *     The guard depth is raised while the guard runs.
 *
 *----------------------------------------------------------------------
 */
int
TestGuard(Tcl_Interp *interp, Tcl_Obj *guardObj)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Tcl_IncrRefCount(guardObj); /* Released below. */
    EnterGuard(rs);
    int code = EvalGuardExpr(interp, rs, guardObj);
    if (code == -1) {
        Tcl_Obj *words[2] = {MethodName(rs, MN_EXPR), guardObj};
        code = CallShadowed(interp, SHADOW_EXPR, 2, words);
    }
    LeaveGuard(rs);
    code = GuardVerdictInline(interp, guardObj, code);
    Tcl_DecrRefCount(guardObj);
    return code;
}

/* The guard result code of an evaluation of guardObj that ended with
 * `code`, as TestGuard answers it. */
int
GuardVerdict(Tcl_Interp *interp, Tcl_Obj *guardObj, int code)
{
    if (code == TCL_OK) {
        int value = 0;
        if (Tcl_GetBooleanFromObj(interp, Tcl_GetObjResult(interp), &value) != TCL_OK) {
            code = TCL_ERROR;
        } else {
            code = value ? TCL_OK : CONDITION_FALSE;
        }
    } else if (code != TCL_ERROR) {
        code = CONDITION_FALSE;
    }
    if (code == TCL_ERROR) {
        Tcl_Obj *messageObj = Tcl_NewStringObj("Guard Error: '", -1);
        Tcl_AppendObjToObj(messageObj, guardObj);
        Tcl_AppendToObj(messageObj, "'\n\n", -1);
        Tcl_AppendObjToObj(messageObj, Tcl_GetObjResult(interp));
        Tcl_SetObjResult(interp, messageObj);
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * RunGuard --
 *
 *     Evaluates a guard on behalf of obj's method cmd of class cl. With
 *     push, a FRAME_GUARD call-stack entry for them is on the stack while
 *     the guard runs, so that self, self class and self proc in the guard
 *     name what it decides about.
 *
 * Results:
 *     TCL_OK without guard; otherwise the code of TestGuard. Unless the
 *     guard failed, the interpreter result is as it was before.
 *
 * Side effects:
 *     Marks the top call-stack entry with CALL_GUARD.
 *
 *----------------------------------------------------------------------
 */
int
RunGuard(
    QuarnObject *obj,
    QuarnClass *cl,
    Tcl_Command cmd,
    Tcl_Interp *interp,
    Tcl_Obj *guardObj,
    bool push)
{
    if (!guardObj) {
        return TCL_OK;
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Tcl_IncrRefCount(guardObj); /* Released below: the guard may replace it. */
    Tcl_Obj *savedObj = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(savedObj); /* Released below. */
    if (rs->callStackTop > rs->callStack) {
        rs->callStackTop->callType |= CALL_GUARD;
    }
    int code;
    if (push) {
        code = PushStackEntry(interp, obj, cl, cmd, FRAME_GUARD);
        if (code == TCL_OK) {
            code = TestGuard(interp, guardObj);
            PopStackEntry(interp);
        }
    } else {
        code = TestGuard(interp, guardObj);
    }
    if (code != TCL_ERROR) {
        Tcl_SetObjResult(interp, savedObj);
    }
    Tcl_DecrRefCount(savedObj);
    Tcl_DecrRefCount(guardObj);
    return code;
}

/* The short form used around filter invocations: without push, or with a
 * guard entry that repeats the running method's entry. */
int
RunGuard(Tcl_Interp *interp, Tcl_Obj *guardObj, bool pushEntry)
{
    StackEntry *top = GetRuntimeState(interp)->callStackTop;
    return RunGuard(top->self, top->cl, top->cmdPtr, interp, guardObj, pushEntry && top->self);
}

/*
 *----------------------------------------------------------------------
 *
 * ComputeClassInstmixins --
 *
 *     The classes that the instmixins of cl contribute, expanded as the
 *     mixin order expands them (each registered class with its precedence
 *     order except the root class, and recursively the instmixins of
 *     those classes, each expanded once).
 *
 * Side effects:
 *     Appends to *result (entries carry the guards, without reference);
 *     the caller frees the list with ClassListFree.
 *
 *----------------------------------------------------------------------
 */
void
ComputeClassInstmixins(QuarnClass *cl, ClassList **result)
{
    if (!cl->classOptions || !cl->classOptions->instmixins) {
        return;
    }
    std::vector<QuarnClass *> visited;
    std::vector<MixinCandidate> found;
    ExpandMixinRegistrations(
        RootClass(cl->object.ownerInterp), &cl->classOptions->instmixins, visited, found);
    ClassList **tail = result;
    for (const MixinCandidate &m : found) {
        tail = ClassListAppend(tail, m.cl, m.guardObj);
    }
}

} // namespace quarn
