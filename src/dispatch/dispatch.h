/*
 * dispatch.h --
 *
 *     Method dispatch: the object command, the call stack and its queries,
 *     mixin and filter orders at call time, next/self/my and the assertion
 *     hooks.
 */
#ifndef QUARN_DISPATCH_DISPATCH_H
#define QUARN_DISPATCH_DISPATCH_H
#include "core/records.h"
#include "core/callRecords.h"
#include "core/wordVector.h"

/* The compiled guard scripts of an interpreter (see GuardScriptFor). */
enum GuardConstancy { GUARD_UNEXAMINED, GUARD_VARIES, GUARD_ALWAYS_TRUE, GUARD_ALWAYS_FALSE };

struct GuardScript {
    /* The guard value the entry is for (the key, compared by address); a
     * reference, so that no other value can take its address while the
     * entry exists. */
    Tcl_Obj *guard;
    /* Its one-command script; a reference. An evaluation holds one of its
     * own, since a guard may evaluate guards that replace the entry. */
    Tcl_Obj *script;
    GuardConstancy constancy; /* Whether the compiled guard is a constant. */
};

constexpr unsigned GUARD_SCRIPT_SLOTS = 64;

struct GuardScriptCache {
    /* The private command the scripts call; a command reference, so that
     * its deletion or renaming (CMD_IS_DELETED, a new epoch) stays
     * visible; nullptr when none. Every use checks both first. */
    Tcl_Command exprCmd;
    int exprCmdEpoch; /* exprCmd's epoch when it was made. */
    GuardScript entries[GUARD_SCRIPT_SLOTS];
};

/* The records of the method lookup cache (see CachedLookupMethodInOrder).
 * The class pointers of an entry hold nothing: they are compared, never
 * followed, until the epoch check has passed. A class record is freed only
 * after its teardown, and both the teardown and the freeing of its memory
 * bump the lookup epoch, so an entry naming a freed class can never match
 * again, not even a new record allocated at the same address. An empty
 * entry has every field zero. */
struct MethodCacheEntry {
    QuarnClass *cl;    /* The class whose order was searched (see above). */
    QuarnClass *after; /* The search starts after this class of cl's order;
                        * nullptr: at its start (see above). */
    Tcl_Obj *name;     /* The method-name value searched for; a reference. */
    Tcl_Command cmd;   /* The command found; a command reference
                        * (CommandPreserve), so that its deletion, which
                        * makes the entry invalid, stays readable. */
    QuarnClass *found; /* The class providing cmd (see above). */
    /* methodLookupEpoch when the entry was made. Every change of a
     * precedence order or a class namespace, every method definition or
     * removal, every class teardown and class record release bumps it. */
    std::uint64_t epoch;
    /* The commands of the classes walked before `found` when the entry
     * was made; a method added to one of them by other means (a plain
     * proc in a class namespace) invalidates the entry. */
    int commandCount;
    /* The place of `found` in cl's precedence order (0: cl itself): the
     * number of classes commandCount counts. */
    int position;
};

constexpr unsigned METHOD_CACHE_SIZE = 256;

/* The records of the next-method cache (see CachedNextMethod): what a
 * next from a method continues with along an object class's precedence
 * order, or that nothing follows. The class pointers hold nothing, as in
 * MethodCacheEntry: compared, never followed, until the epoch check has
 * passed. An empty entry has every field zero. */
struct NextCacheEntry {
    QuarnClass *cl;    /* The class whose order was searched (see above). */
    QuarnClass *after; /* The search starts after this class of cl's order;
                        * nullptr: at its start (see above). */
    /* The running method, whose name is the name searched; a command
     * reference (CommandPreserve), so that no other command takes its
     * address while the entry exists. A command keeps its name while its
     * epoch is zero (a rename or deletion bumps it): a caller looks an
     * entry up only for a method that is not deleted. */
    Tcl_Command method;
    /* The command found; a command reference (CommandPreserve), so that
     * its deletion, which makes the entry invalid, stays readable.
     * nullptr: no method follows. */
    Tcl_Command found;
    QuarnClass *foundCl; /* The class providing found (see above). */
    /* methodLookupEpoch when the entry was made (see MethodCacheEntry). */
    std::uint64_t epoch;
    /* The commands of the first `position` classes of cl's order when the
     * entry was made, as in MethodCacheEntry: a method added to one of
     * the classes walked by other means (a plain proc in a class
     * namespace) invalidates the entry. */
    int commandCount;
    /* The place of foundCl in cl's order; when nothing was found, the
     * length of the order, or 0 when `after` is not in it (nothing is
     * searched then). */
    int position;
};

constexpr unsigned NEXT_CACHE_SIZE = 128;

struct MethodCache {
    MethodCacheEntry entries[METHOD_CACHE_SIZE];
    NextCacheEntry nextEntries[NEXT_CACHE_SIZE];
};

namespace quarn {

/* dispatcher.cpp */
/* A call made from C (a dispatch, a next) counts as one nesting level, as
 * a command evaluated by Tcl does: methods that call each other through C
 * (built-in methods, next reaching a built-in next) would otherwise
 * recurse on the C stack without bound. EnterNestingLevel answers false,
 * with Tcl's nesting error in the interpreter, when the limit is reached;
 * otherwise LeaveNestingLevel must follow the call. */
int NestingLimitReached(Tcl_Interp *interp);
inline bool
EnterNestingLevel(Tcl_Interp *interp)
{
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    if (iPtr->numLevels >= iPtr->maxNestingDepth) {
        NestingLimitReached(interp);
        return false;
    }
    iPtr->numLevels++;
    return true;
}
inline void
LeaveNestingLevel(Tcl_Interp *interp)
{
    reinterpret_cast<Interp *>(interp)->numLevels--;
}
int DispatchObjectCall(
    QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags);
int DispatchCall(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags);
/* Dispatches "obj method ?arg? ?objv...?" (dispatcher.cpp): givenobjc
 * counts the arguments, arg included, objv holds the givenobjc - 1 after
 * it. */
int CallMethodWithArgs(
    ClientData object,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_Obj *arg,
    int givenobjc,
    Tcl_Obj *const objv[],
    int flags);
/* True when a dispatch to obj involves nothing but the method found: its
 * mixin and filter orders are computed and empty, and no assertion check
 * is switched on. */
inline bool
DispatchIsPlain(const QuarnObject *obj)
{
    constexpr unsigned short ordersEmpty = MIXINS_CURRENT | FILTERS_CURRENT;
    constexpr unsigned short ordersMask = ordersEmpty | MIXINS_PRESENT | FILTERS_PRESENT;
    return (obj->flags & ordersMask) == ordersEmpty &&
           (!obj->options || !obj->options->checkOptions);
}

/* Calls method on obj with argc arguments: straight into `builtin` when
 * that built-in is what the dispatcher would run and nothing else could
 * take part (no filters, mixins or assertion checks, no per-object method
 * of that name), otherwise through the full dispatch. */
int CallBuiltinMethod(
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_ObjCmdProc *builtin,
    int argc,
    Tcl_Obj *const argv[]);
/* Calls method on obj with argc arguments straight into the Tcl procedure
 * cmd of class cl, for callers that made sure the dispatch would run that
 * procedure and nothing else (see OnlyClassMethodCounts in create.cpp). */
int CallClassProcMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Command cmd,
    QuarnClass *cl,
    Tcl_Obj *method,
    int argc,
    Tcl_Obj *const argv[]);
/* The same dispatch, allowed to finish on Tcl's non-recursive engine;
 * only for callers that are themselves non-recursive command procedures. */
int
DispatchCallNR(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags);
int ObjectNRCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
/* The procedure of an alias of an object command: it dispatches to the
 * object as its command does, under a procedure of its own, because the
 * identity of ObjectCmdProc is what marks a command as an object's own
 * (GetObjectFromCmd); an alias taken for the object would be moved by
 * rename, kept by namespace clearing and collected as a child object of
 * the namespace it lies in. The client data is the object record, valid
 * while the alias exists: deleting the object's command deletes it. */
int ObjectAliasCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
/* Schedules a Tcl procedure as the method of the top call-stack entry on
 * the non-recursive engine and records its frame in that entry. */
int StartProcMethodNR(
    Tcl_Interp *interp, QuarnRuntimeState *rs, ClientData procPtr, int objc, Tcl_Obj *const objv[]);
/* "my method ?arg ...?" on obj (objv[0] is the word my): a plain call of
 * a built-in goes straight to it, anything else through the dispatch,
 * which with allowNR (only for a caller that is itself a non-recursive
 * command procedure, whose words outlive the call) may finish on Tcl's
 * non-recursive engine. */
int CallMyMethod(
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    bool allowNR);
int CallMethodByName(
    QuarnObject *obj,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    int objc,
    Tcl_Obj *const objv[],
    int flags);
int InvokeMethod(
    ClientData clientData,
    QuarnObject *self,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    Tcl_Command cmd,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    int frameType,
    bool isNext);
int RunMethod(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    Tcl_Command cmd,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    int frameType,
    bool isProc);
inline Tcl_Command
LookupMethodInNs(const char *name, Tcl_Namespace *ns)
{
    return FindCommandInNs(ns, name);
}
/* methodLookup.cpp: the class of cl's precedence order that provides the
 * method name (no cache). */
QuarnClass *LookupMethodInOrder(QuarnClass *cl, const char *name, Tcl_Command *cmdPtr);

/* methodLookup.cpp: LookupMethodInOrder through the interpreter's cache.
 * An entry maps a class and a method-name value to the command found and
 * the class providing it, holding a reference on both the name value and
 * the command (see MethodCacheEntry for what each field holds). It is
 * valid while the thread's lookup epoch is unchanged (bumped by every
 * change of a precedence order, every deletion of a class namespace and
 * every freeing of a class record), while its command is not deleted, and
 * while the classes walked before the providing class hold the same
 * number of commands, so that a method defined later in one of them, by
 * any means, is found. The check of a hit is inline: it is made on every
 * method call. */
inline unsigned
MethodCacheSlot(QuarnClass *cl, QuarnClass *after, Tcl_Obj *name)
{
    auto a = reinterpret_cast<std::uintptr_t>(cl) >> 4;
    auto b = reinterpret_cast<std::uintptr_t>(name) >> 4;
    auto c = reinterpret_cast<std::uintptr_t>(after) >> 4;
    return static_cast<unsigned>((a * 31u) ^ b ^ (c * 7u)) & (METHOD_CACHE_SIZE - 1);
}

/* The number of commands of the namespaces of the first `position`
 * classes of cl's precedence order, or -1 when the order is shorter. */
[[gnu::always_inline]] inline int
CommandCountBefore(QuarnClass *cl, int position)
{
    Tcl_Namespace *const *ns =
        cl->orderNsEpoch == MethodLookupEpoch() ? cl->orderNs : OrderNamespaces(cl);
    if (position > cl->orderNsLength) {
        return -1;
    }
    int count = 0;
    for (int i = 0; i < position; i++) {
        if (ns[i]) {
            count += reinterpret_cast<Namespace *>(ns[i])->cmdTable.numEntries;
        }
    }
    return count;
}

/* methodLookup.cpp: the search itself (no cache). */
QuarnClass *
SearchOrderAfter(ClassList *order, QuarnClass *cl, const char *name, Tcl_Command *cmdPtr);

/* methodLookup.cpp: a lookup the cache does not answer; searches and fills
 * the entry. */
QuarnClass *CachedLookupSlow(
    QuarnRuntimeState *rs,
    QuarnClass *cl,
    QuarnClass *after,
    Tcl_Obj *nameObj,
    Tcl_Command *cmdPtr);

/* The method nameObj along cl's precedence order, searched from the class
 * after `after` (from the start when it is nullptr; nothing when it is not
 * in the order). cl and after are records the caller knows to be in
 * memory (an object's class, a call-stack entry's class): the cache
 * checks its own entries, not its arguments. */
/* Inlined, with CommandCountBefore, into the dispatch and next, each of
 * whose calls goes through it; left to itself the compiler calls both. */
[[gnu::always_inline]] inline QuarnClass *
CachedSearchOrderAfter(
    QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Obj *nameObj, Tcl_Command *cmdPtr)
{
    if (MethodCache *cache = rs->methodCache) {
        MethodCacheEntry *e = &cache->entries[MethodCacheSlot(cl, after, nameObj)];
        if (e->cl == cl && e->after == after && e->name == nameObj &&
            e->epoch == MethodLookupEpoch() && !CommandIsDeleted(e->cmd) &&
            (e->found == cl ? e->commandCount == 0
                            : CommandCountBefore(cl, e->position) == e->commandCount)) {
            *cmdPtr = e->cmd;
            return e->found;
        }
    }
    return CachedLookupSlow(rs, cl, after, nameObj, cmdPtr);
}

inline QuarnClass *
CachedLookupMethodInOrder(
    QuarnRuntimeState *rs, QuarnClass *cl, Tcl_Obj *nameObj, Tcl_Command *cmdPtr)
{
    return CachedSearchOrderAfter(rs, cl, nullptr, nameObj, cmdPtr);
}

/* methodLookup.cpp: the next-method cache. An entry maps a class, the
 * class a search starts after and a running method to what the search
 * for that method's name along the class's precedence order finds: a
 * command and its class, or nothing. It holds a reference on both
 * commands (see NextCacheEntry) and is valid under the rules of the
 * method lookup cache: while the lookup epoch is unchanged, while the
 * command found is not deleted, and while the classes before the place
 * the search ended hold the same number of commands. */

/* What a search of the next-method cache answers: the command found (or
 * nullptr) and the class providing it. */
struct NextMethodFound {
    Tcl_Command cmd;
    QuarnClass *cl;
};

/* The slot of an entry: by the method and the class searched, which tell
 * apart the entries of one method for objects of different classes; the
 * class searched after is mostly the method's own, and is only compared. */
inline unsigned
NextCacheSlot(QuarnClass *cl, Tcl_Command method)
{
    auto a = reinterpret_cast<std::uintptr_t>(cl) >> 6;
    auto b = reinterpret_cast<std::uintptr_t>(method) >> 4;
    return static_cast<unsigned>(a ^ b) & (NEXT_CACHE_SIZE - 1);
}

/* A search the next-method cache does not answer; searches and fills the
 * entry. */
NextMethodFound
CachedNextSlow(QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Command method);

/* The method named as `method` (which must not be deleted) along cl's
 * precedence order after the class `after` (from the start when it is
 * nullptr; nothing when it is not in the order). cl and after are
 * records the caller knows to be in memory (an object's class, a
 * call-stack entry's class). The check of a hit is inline: every next
 * goes through it. */
[[gnu::always_inline]] inline NextMethodFound
CachedNextMethod(QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Command method)
{
    if (MethodCache *cache = rs->methodCache) {
        NextCacheEntry *e = &cache->nextEntries[NextCacheSlot(cl, method)];
        if (e->method == method && e->cl == cl && e->after == after &&
            e->epoch == MethodLookupEpoch() && (!e->found || !CommandIsDeleted(e->found)) &&
            CommandCountBefore(cl, e->position) == e->commandCount) {
            return {e->found, e->foundCl};
        }
    }
    return CachedNextSlow(rs, cl, after, method);
}

void FreeMethodCache(QuarnRuntimeState *rs);

/* guardExpr.cpp: evaluates a guard expression as expr would, through a
 * compiled script; -1 when that is not possible and the saved expr must
 * be called instead. */
int EvalGuardExpr(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *guardObj);
/* The compiled script of a guard, owned by the cache; nullptr when the
 * saved expr must be called instead. A guard already in the cache, with
 * the private command unchanged, is answered inline. */
Tcl_Obj *GuardScriptSlow(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *guardObj);
inline unsigned
GuardScriptSlot(Tcl_Obj *guardObj)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(guardObj) >> 4) &
           (GUARD_SCRIPT_SLOTS - 1);
}
inline Tcl_Obj *
GuardScriptFor(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *guardObj)
{
    if (GuardScriptCache *cache = rs->guardScripts) {
        const GuardScript &entry = cache->entries[GuardScriptSlot(guardObj)];
        auto *cmd = reinterpret_cast<Command *>(cache->exprCmd);
        if (entry.guard == guardObj && cmd && !(cmd->flags & CMD_IS_DELETED) &&
            cmd->cmdEpoch == cache->exprCmdEpoch) {
            return entry.script;
        }
    }
    return GuardScriptSlow(interp, rs, guardObj);
}
/* GUARD_ALWAYS_TRUE or GUARD_ALWAYS_FALSE when the guard's script, as Tcl
 * compiled it, only pushes a constant: an expression of literals, which
 * Tcl's compiler folds, has the same value at every call and no effect,
 * so it need not run again. Anything else answers GUARD_VARIES (or
 * GUARD_UNEXAMINED before the first evaluation). */
inline GuardConstancy
GuardConstancyOf(QuarnRuntimeState *rs, Tcl_Obj *guardObj, Tcl_Obj *script)
{
    if (GuardScriptCache *cache = rs->guardScripts) {
        const GuardScript &entry = cache->entries[GuardScriptSlot(guardObj)];
        if (entry.guard == guardObj && entry.script == script) {
            return entry.constancy;
        }
    }
    return GUARD_VARIES;
}
/* Examines the compiled script of a guard after it ran (see above). */
void NoteGuardConstancy(QuarnRuntimeState *rs, Tcl_Obj *guardObj, Tcl_Obj *script);
/* Lets the next script evaluation end with any result code, as expr does
 * (a guard's break or continue makes it false), even at the outermost
 * level, where Tcl would otherwise turn such a code into an error. The
 * evaluation reads the flag when it starts; restore() puts it back. */
class AllowExceptions {
  public:
    explicit AllowExceptions(Tcl_Interp *interp)
        : iPtr(reinterpret_cast<Interp *>(interp)),
          saved(reinterpret_cast<Interp *>(interp)->evalFlags)
    {
        iPtr->evalFlags |= TCL_ALLOW_EXCEPTIONS;
    }
    void restore() { iPtr->evalFlags = saved; }

  private:
    Interp *iPtr;
    int saved;
};
void FreeGuardScripts(QuarnRuntimeState *rs);

/* importedContext.cpp: imported copies of the named command (one without
 * client data) run it without Tcl's second dispatch of an imported
 * command, once byte code that calls them is compiled. */
int CompileContextCommand(Tcl_Interp *, Tcl_Parse *, Command *cmdPtr, struct CompileEnv *);
void MarkContextCommand(Tcl_Interp *interp, const char *name);

/* callStack.cpp */
int PushStackEntry(
    Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Command cmd, int frameType);
void PopStackEntry(Tcl_Interp *interp);
int StackOverflow(Tcl_Interp *interp);
void PopDoomedEntry(Tcl_Interp *interp, QuarnRuntimeState *rs);

/* The two above for callers that hold the runtime state, inline: every
 * method call pushes and pops an entry. */
inline int
PushStackEntry(
    QuarnRuntimeState *rs,
    Tcl_Interp *interp,
    QuarnObject *obj,
    QuarnClass *cl,
    Tcl_Command cmd,
    int frameType)
{
    if (rs->callStackTop >= rs->callStack + (CALL_STACK_SIZE - 1)) {
        return StackOverflow(interp);
    }
    StackEntry *e = ++rs->callStackTop;
    e->self = obj;
    e->cl = cl;
    /* The entry holds the method's command record so that queries such as
     * `self proc` stay safe when the method deletes its own command. */
    e->cmdPtr = cmd;
    if (cmd) {
        CommandPreserve(cmd);
    }
    e->destroyedCmd = nullptr;
    e->procFrame = nullptr;
    e->frameType = static_cast<unsigned short>(frameType);
    e->callType = 0;
    e->filterPosition = frameType == FRAME_FILTER ? obj->filterStack : nullptr;
    return TCL_OK;
}

inline void
PopStackEntry(QuarnRuntimeState *rs, Tcl_Interp *interp)
{
    StackEntry *top = rs->callStackTop;
    if (top->destroyedCmd) {
        PopDoomedEntry(interp, rs);
        return;
    }
    if (Tcl_Command cmd = top->cmdPtr) {
        CommandRelease(cmd);
    }
    std::memset(top, 0, sizeof(StackEntry));
    rs->callStackTop--;
}
void DeleteObjectCommand(Tcl_Interp *interp, QuarnObject *obj);
StackEntry *TopStackEntry(Tcl_Interp *interp);
StackEntry *CurrentStackEntry(Tcl_Interp *interp);
StackEntry *CallerStackEntry(Tcl_Interp *interp, int skip);
StackEntry *ActiveEntryBelow(Tcl_Interp *interp, int offset);
/* The variable frame of the method that issued the current call: while a
 * filter or mixin passes a call on with next, its own procedure frame is
 * current, but variables named by the call belong to the issuer. The
 * current frame when nothing is passed on; nullptr when no procedure
 * frame is found. */
CallFrame *IssuingVarFrame(Tcl_Interp *interp);
QuarnObject *CurrentSelf(Tcl_Interp *interp);
QuarnClass *CurrentSelfClass(Tcl_Interp *interp);
Tcl_Command CurrentMethodCmd(Tcl_Interp *interp);
bool ObjectOnStack(QuarnRuntimeState *rs, QuarnObject *obj);

/* mixinFilterOrder.cpp: orders at call time */
void RefreshMixinOrder(Tcl_Interp *interp, QuarnObject *obj);
void RefreshFilterOrder(Tcl_Interp *interp, QuarnObject *obj);
/* Brings obj's filter and mixin orders up to date, as every dispatch does
 * first. */
inline void
RefreshOrders(Tcl_Interp *interp, QuarnObject *obj)
{
    unsigned short noted = obj->flags;
    if (!(noted & FILTERS_CURRENT)) {
        RefreshFilterOrder(interp, obj);
    }
    if (!(noted & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }
}
/* The class whose built-in `builtin` a call of method on obj runs when
 * nothing else takes part in the call (no filter, mixin or assertion check,
 * no per-object method of the name): then creation and destruction call
 * the built-in's work straight, as CallBuiltinMethod would call the
 * built-in. nullptr when the call needs the dispatcher. Brings obj's mixin
 * and filter orders up to date; inline, as every creation and destruction
 * asks. */
[[gnu::always_inline]] inline QuarnClass *
DirectBuiltinClass(
    Tcl_Interp *interp,
    QuarnRuntimeState *rs,
    QuarnObject *obj,
    Tcl_Obj *method,
    Tcl_ObjCmdProc *builtin)
{
    RefreshOrders(interp, obj);
    if (!DispatchIsPlain(obj) || !obj->objClass || !obj->ownerInterp ||
        (obj->ns && LookupMethodInNs(Tcl_GetString(method), obj->ns))) {
        return nullptr;
    }
    Tcl_Command cmd = nullptr;
    QuarnClass *provider = CachedLookupMethodInOrder(rs, obj->objClass, method, &cmd);
    Command *c = reinterpret_cast<Command *>(cmd);
    return c && c->objProc == builtin && !c->objClientData ? provider : nullptr;
}
/* Moves the position of a mixin or filter stack entry (its currentCmd) to
 * cmd; the entry holds a command reference on its position. */
inline void
SetStackPosition(Tcl_Command *position, Tcl_Command cmd)
{
    if (*position == cmd) {
        return;
    }
    if (cmd) {
        CommandPreserve(cmd);
    }
    if (Tcl_Command old = *position) {
        CommandRelease(old);
    }
    *position = cmd;
}
/* Searches the next mixin method / filter; answer the command or nullptr. */
Tcl_Command MixinSearchProc(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *methodName,
    QuarnClass **clPtr,
    Tcl_Command *currentCmdPtr);
Tcl_Command FilterSearchProc(
    Tcl_Interp *interp, QuarnObject *obj, Tcl_Command *currentCmdPtr, QuarnClass **clPtr);
int RunGuard(Tcl_Interp *interp, Tcl_Obj *guard, bool pushEntry);
/* Evaluates a guard for obj's method cmd of class cl; with push, a
 * FRAME_GUARD entry for them is on the call stack meanwhile. TCL_OK when
 * true (or no guard), CONDITION_FALSE when false, TCL_ERROR on failure. */
int RunGuard(
    QuarnObject *obj,
    QuarnClass *cl,
    Tcl_Command cmd,
    Tcl_Interp *interp,
    Tcl_Obj *guard,
    bool push);
int TestGuard(Tcl_Interp *interp, Tcl_Obj *guard);
int GuardVerdict(Tcl_Interp *interp, Tcl_Obj *guard, int code);
/* GuardVerdict with the common case inline: comparisons and other logical
 * expressions give integers, read without a conversion. */
inline int
GuardVerdictInline(Tcl_Interp *interp, Tcl_Obj *guard, int code)
{
    static const Tcl_ObjType *const intType = Tcl_GetObjType("int");
    if (code == TCL_OK) {
        Tcl_Obj *resultObj = reinterpret_cast<Interp *>(interp)->objResultPtr;
        if (intType && resultObj->typePtr == intType &&
            !reinterpret_cast<Interp *>(interp)->result[0]) {
            return resultObj->internalRep.longValue ? TCL_OK : CONDITION_FALSE;
        }
    }
    return GuardVerdict(interp, guard, code);
}
/* True when cmd runs as a filter (frame type exactly FRAME_FILTER) for obj. */
bool FilterIsRunning(Tcl_Interp *interp, QuarnObject *obj, Tcl_Command cmd);
/* The expanded mixin classes of a class's instmixins (for ClassIsMeta). */
void ComputeClassInstmixins(QuarnClass *cl, ClassList **result);

/* nextSelfMy.cpp */
int CallNextMethod(
    QuarnObject *obj,
    Tcl_Interp *interp,
    QuarnClass *givenCl,
    const char *givenMethod,
    int objc,
    Tcl_Obj *const objv[],
    bool useCallstackObjs);
int MyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int MyNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int NextCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int NextNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int SelfCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]); /* selfCommand.cpp */
int QualifyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int NextMethod(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]); /* __next */
/* The position a search for the next method starts from, and what it
 * finds (FindNextMethod). The record lives on its caller's stack for one
 * search and the call that follows it; the pointers in it are valid as
 * long as the command found is not deleted and the object's stacks are
 * not changed, which the caller's own code between search and call
 * guarantees. */
struct NextMethodSearch {
    /* In: the class of the running method (nullptr for a per-object
     * method). Out: the class of the method found, nullptr for a
     * per-object method or none. */
    QuarnClass *cl;
    /* In: the name searched. Out: the name of the method found (at the
     * end of a filter chain, the name the chain was entered for). Points
     * into a command's name or a value that a call of the method found may
     * release: a caller that calls it copies the name first. */
    const char *methodName;
    /* In: the name value as called, or nullptr. When its text is the
     * name searched, it keys the method lookup cache for the search along
     * the precedence order. Held by the caller (a frame's first word) for
     * the search. */
    Tcl_Obj *calledName;
    /* Out: the found command's procedure and client data; nullptr when
     * nothing was found. */
    Tcl_ObjCmdProc *proc;
    ClientData clientData;
    /* Out: the mixin class or filter command a call of the method found
     * advances the object's stack position to; nullptr otherwise. */
    Tcl_Command currentCmd;
    bool isMixinEntry;     /* Out: found in a mixin class. */
    bool isFilterEntry;    /* Out: found as the next filter of the chain. */
    bool endOfFilterChain; /* Out: a filter chain ended with this search. */
};
/* The method next would continue with after the position given by `entry`
 * and search->cl, search->methodName and the object's filter and mixin
 * stacks; nothing is invoked. Answers the command (or nullptr) and fills
 * in the rest of *search. */
Tcl_Command
FindNextMethod(QuarnObject *obj, Tcl_Interp *interp, StackEntry *entry, NextMethodSearch *search);
/* The list {owner kind name} describing a method (owner: the class, or the
 * object when cl is absent); a new value without reference. */
Tcl_Obj *MethodDescription(
    Tcl_Interp *interp, const char *name, QuarnObject *obj, QuarnClass *cl, Tcl_Command cmd);

/* assertions.cpp */
/* methodName: the method checked around; check, info and the methods that
 * define assertions are never checked. */
int CheckInvariants(Tcl_Interp *interp, QuarnObject *obj, const char *methodName = nullptr);
int
CheckPreConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName);
int
CheckPostConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName);
/* The conditions a store keeps, as a list value with one element per
 * condition in stored order (nullptr when there are none): the invariants
 * when methodName is nullptr, else the pre- or (post) the postconditions of
 * that method. Read by introspection. */
Tcl_Obj *StoredConditions(AssertionStore *store, const char *methodName, bool post);
/* Frees a whole assertion store. Destruction and cleanup call it for the
 * stores of objects and classes. */
void FreeAssertionStore(AssertionStore *store);
/* The store operations of proc and instproc: set (replacing an earlier
 * entry; creates the store when missing) and remove the pre- and
 * postconditions of a method. */
void SetMethodAssertions(AssertionStore **storePtr, const char *name, Tcl_Obj *pre, Tcl_Obj *post);
void RemoveMethodAssertions(AssertionStore *store, const char *name);
int ObjCheckMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjInvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstinvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_DISPATCH_DISPATCH_H */
