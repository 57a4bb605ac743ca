/*
 * destroy.cpp --
 *
 *     How objects and classes go away: the methods destroy, instdestroy,
 *     cleanup and volatile; running an object's destroy method on behalf
 *     of the runtime; deferring the deletion of an object whose methods
 *     are still running; the command-deletion callbacks that tear object
 *     and class records down; and the release of everything a record
 *     holds (variables, methods, child objects, options, mixin and filter
 *     registrations with their back references, instances and subclasses).
 *     cleanup uses the same release steps to reset an object in place.
 */
#include "lifecycle/lifecycle.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"
#include "relations/relations.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace quarn {

namespace {

/* True when nothing may be evaluated while releasing: the interpreter is
 * being deleted, or its runtime state is gone (after the exit procedure).
 * Tcl itself then deletes namespaces and their contents. */
inline bool
ReleaseWithoutScripts(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    /* Tcl_InterpDeleted, without the call: every destruction asks. */
    return rs == nullptr || (reinterpret_cast<Interp *>(interp)->flags & DELETED);
}

/* True when no destroy method may run: as above, or during the physical
 * teardown of the shutdown. */
inline bool
ReleaseWithoutMethods(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    return ReleaseWithoutScripts(interp, rs) || rs->shutdownPhase == SHUTDOWN_TEARDOWN;
}

inline bool
IsRootClass(QuarnRuntimeState *rs, QuarnObject *obj)
{
    return rs && (obj == AsObject(rs->rootClass) || obj == AsObject(rs->rootMetaclass));
}

/* True when a command (possibly deleted already; command-list entries
 * keep the memory) is the command of the given record. */
inline bool
CommandOfRecord(Tcl_Command cmd, const QuarnObject *obj)
{
    return cmd && reinterpret_cast<Command *>(cmd)->objClientData == obj;
}

/* Deletes from a command list every entry that satisfies pred. */
template <typename Pred>
void
CommandListRemoveIf(CommandList **list, CommandListCleanup cleanup, Pred pred)
{
    while (*list) {
        CommandList *entry = *list;
        if (pred(entry)) {
            *list = entry->next;
            CommandListDeleteEntry(entry, cleanup);
        } else {
            list = &entry->next;
        }
    }
}

/* ---------------------------------------------------------------------
 * Records that must outlive their teardown
 *
 * A torn-down record keeps its memory while code may still read it: while
 * a call-stack entry refers to it (as the receiving object or as the class
 * whose method runs; the entries, `self`, `next` and the dispatcher read
 * it after the method that destroyed it returns), and while anyone besides
 * the record holds its name value (every dispatch of the object holds it
 * for the whole call). Torn-down records wait here, per interpreter, and
 * are released by a later sweep that finds them unused, or by the exit
 * procedure. Sweeps run when the list has doubled since the last one, so
 * their cost stays proportional to the destructions.
 * ------------------------------------------------------------------- */

struct DeferredRelease {
    /* Interpreter whose call stack may refer to obj; only compared with the
     * interpreter that sweeps, never followed. */
    Tcl_Interp *interp;
    QuarnObject *obj; /* Record; the entry holds the record's own reference. */
};

/* The waiting records of one thread (interpreters live in one thread
 * each), in an array that grows by doubling and is compacted by the
 * sweeps: a destruction appends without allocating. */
struct DeferredQueue {
    DeferredRelease *entries;
    int count;
    int capacity;
    int nextSweepAt;
};

[[gnu::tls_model("initial-exec")]] constinit thread_local DeferredQueue deferredQueue = {
    nullptr, 0, 0, 16};

bool
RecordOnStack(QuarnRuntimeState *rs, const QuarnObject *obj)
{
    for (StackEntry *e = rs->callStack + 1; e <= rs->callStackTop; e++) {
        if (e->self == obj || (e->cl && AsObject(e->cl) == obj)) {
            return true;
        }
    }
    return false;
}

/* Releases the waiting records of interp that nothing reads any more (all
 * of them when `all` is set). */
void
SweepDeferredReleases(Tcl_Interp *interp, bool all)
{
    DeferredQueue &q = deferredQueue;
    QuarnRuntimeState *rs = all ? nullptr : GetRuntimeState(interp);
    int kept = 0;
    for (int i = 0; i < q.count; i++) {
        DeferredRelease entry = q.entries[i];
        QuarnObject *obj = entry.obj;
        bool unused = rs == nullptr || (obj->nameObj->refCount <= 1 && !RecordOnStack(rs, obj));
        if (entry.interp == interp && unused) {
            ReleaseObjectRecord(obj);
        } else {
            q.entries[kept++] = entry;
        }
    }
    q.count = kept;
    q.nextSweepAt = kept * 2 > 16 ? kept * 2 : 16;
    if (kept == 0 && all) {
        QuarnFree(q.entries);
        q.entries = nullptr;
        q.capacity = 0;
    }
}

/* Gives up the record's own reference once nothing reads the record. */
void
ReleaseWhenUnused(Tcl_Interp *interp, QuarnRuntimeState *rs, QuarnObject *obj)
{
    if (rs == nullptr) {
        /* The runtime state is gone: no call into the object is running. */
        ReleaseObjectRecord(obj);
        return;
    }
    DeferredQueue &q = deferredQueue;
    if (q.count == q.capacity) {
        int capacity = q.capacity ? q.capacity * 2 : 32;
        auto *entries =
            static_cast<DeferredRelease *>(QuarnAlloc(sizeof(DeferredRelease) * capacity));
        if (q.count) {
            std::memcpy(entries, q.entries, sizeof(DeferredRelease) * q.count);
        }
        if (q.entries) {
            QuarnFree(q.entries);
        }
        q.entries = entries;
        q.capacity = capacity;
    }
    q.entries[q.count++] = {interp, obj};
    if (q.count >= q.nextSweepAt) {
        SweepDeferredReleases(interp, false);
    }
}

/* ---------------------------------------------------------------------
 * Mixin and filter registrations of records that go away
 * ------------------------------------------------------------------- */

/* obj stops being listed as a user of the classes in its mixin list. */
void
DropObjectFromMixinUsers(QuarnObject *obj, CommandList *mixins)
{
    for (CommandList *m = mixins; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions) {
            CommandListRemoveIf(
                &mixin->classOptions->objectMixinUsers, nullptr,
                [obj](CommandList *e) { return CommandOfRecord(e->cmdPtr, obj); });
        }
    }
}

/* cl stops being listed as a user of the classes in its instmixin list. */
void
DropClassFromMixinUsers(QuarnClass *cl, CommandList *instmixins)
{
    for (CommandList *m = instmixins; m; m = m->next) {
        QuarnClass *mixin = GetClassFromCmd(m->cmdPtr);
        if (mixin && mixin->classOptions) {
            CommandListRemoveIf(
                &mixin->classOptions->classMixinUsers, nullptr,
                [cl](CommandList *e) { return CommandOfRecord(e->cmdPtr, AsObject(cl)); });
        }
    }
}

/* The objects in users (back references of mixin class cl) stop using cl
 * as a per-object mixin. */
void
DropMixinFromObjects(QuarnClass *cl, CommandList *users)
{
    for (CommandList *u = users; u; u = u->next) {
        QuarnObject *user = GetObjectFromCmd(u->cmdPtr);
        if (user && user->options) {
            CommandListRemoveIf(&user->options->mixins, ReleaseGuard, [cl](CommandList *e) {
                return CommandOfRecord(e->cmdPtr, AsObject(cl));
            });
            InvalidateObjectOrders(user);
        }
    }
}

/* The classes in users (back references of mixin class cl) stop using cl
 * as an instmixin. */
void
DropMixinFromClasses(Tcl_Interp *interp, bool quiet, QuarnClass *cl, CommandList *users)
{
    for (CommandList *u = users; u; u = u->next) {
        QuarnClass *user = GetClassFromCmd(u->cmdPtr);
        if (user && user->classOptions) {
            CommandListRemoveIf(
                &user->classOptions->instmixins, ReleaseGuard,
                [cl](CommandList *e) { return CommandOfRecord(e->cmdPtr, AsObject(cl)); });
            InvalidateObjectOrders(AsObject(user));
            if (!quiet) {
                InvalidateMixinOrders(interp, user);
            }
        }
    }
}

/* Without a runtime state the relation module cannot be asked; clear the
 * cached orders of the instances of cl and of its subclasses directly. */
void
ForgetOrdersBelow(QuarnClass *cl)
{
    ClassList *family = ComputeClassOrder(cl, OrderDirection::Sub);
    ClassList single = {cl, nullptr, nullptr};
    for (ClassList *c = family ? family : &single; c; c = c->next) {
        const InstanceArray &a = c->cl->instances;
        for (int i = 0; i < a.count; i++) {
            InvalidateObjectOrders(a.items[i]);
        }
    }
    ClassListFree(family);
}

/* ---------------------------------------------------------------------
 * Namespaces
 * ------------------------------------------------------------------- */

/* Takes a snapshot of the commands of a namespace, each with a reference
 * held, since deleting one command may run code that deletes others. */
struct CommandSnapshot {
    Command **cmds;
    int count;
};

CommandSnapshot
SnapshotCommands(Tcl_Namespace *ns)
{
    Tcl_HashTable *table = &reinterpret_cast<Namespace *>(ns)->cmdTable;
    CommandSnapshot snap = {nullptr, 0};
    if (table->numEntries == 0) {
        return snap;
    }
    snap.cmds = static_cast<Command **>(QuarnAlloc(sizeof(Command *) * table->numEntries));
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        auto *cmd = static_cast<Command *>(Tcl_GetHashValue(h));
        cmd->refCount++; /* Released in ReleaseSnapshot. */
        snap.cmds[snap.count++] = cmd;
    }
    return snap;
}

void
ReleaseSnapshot(CommandSnapshot &snap)
{
    for (int i = 0; i < snap.count; i++) {
        CommandRelease(reinterpret_cast<Tcl_Command>(snap.cmds[i]));
    }
    if (snap.cmds) {
        QuarnFree(snap.cmds);
    }
    snap.cmds = nullptr;
    snap.count = 0;
}

/* Deletes an object's namespace on its behalf: the namespace is detached
 * from the record first, so that Tcl, which may finish the deletion only
 * when a frame running in the namespace returns, never calls back into a
 * record that is gone by then. */
void
DeleteOwnedNamespace(Tcl_Namespace *ns)
{
    DetachNamespace(ns);
    Tcl_DeleteNamespace(ns);
}

/* True when a namespace has commands imported from elsewhere. */
bool
HasImports(Tcl_Namespace *ns)
{
    Tcl_HashTable *table = &reinterpret_cast<Namespace *>(ns)->cmdTable;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        if (TclGetOriginalCommand(static_cast<Tcl_Command>(Tcl_GetHashValue(h)))) {
            return true;
        }
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ClearNamespace --
 *
 *     Deletes all variables of a namespace (leaving it a fresh, empty
 *     variable table) and every command in it that is not an object.
 *     Objects are left for DestroyNamespaceChildren.
 *
 *     Unset traces run meanwhile, and they may do anything to the
 *     namespace: clear it again (a cleanup or re-creation of its object),
 *     delete it, or set new variables. So variables that can run scripts
 *     are first taken out of the namespace into a table of their own,
 *     which nothing else reaches, and deleted there; what the traces do
 *     happens to the namespace's new, empty table. The namespace is held
 *     meanwhile: a deletion asked for by a script happens at the end. A
 *     namespace whose teardown Tcl has begun is Tcl's to empty: its
 *     variable table is the one Tcl deletes.
 *
 *----------------------------------------------------------------------
 */
void
ClearNamespace(Tcl_Interp *interp, Tcl_Namespace *ns)
{
    auto *nsPtr = reinterpret_cast<Namespace *>(ns);
    NamespaceHold hold(ns);
    TclVarHashTable *nsVars = &nsPtr->varTable;
    if (nsVars->table.numEntries > 0 && !(nsPtr->flags & NS_KILLED)) {
        if (DeletePlainVars(nsVars)) {
            VarTableInit(nsVars, nsPtr);
        } else {
            TclVarHashTable *vars = VarTableAlloc(nsPtr);
            VarTableMove(nsVars, vars);
            VarTableFree(interp, vars);
        }
    }

    /* Call-stack entries hold their method's command record, so a method
     * deleted here while it runs stays readable for `self proc`. */
    CommandSnapshot snap = SnapshotCommands(ns);
    for (int i = 0; i < snap.count; i++) {
        Command *cmd = snap.cmds[i];
        Tcl_Command token = reinterpret_cast<Tcl_Command>(cmd);
        if (cmd->cmdEpoch == 0 && !GetObjectFromCmd(token)) {
            Tcl_DeleteCommandFromToken(interp, token);
        }
    }
    ReleaseSnapshot(snap);
}

/* ---------------------------------------------------------------------
 * Trees of child objects
 *
 * Destroying an object destroys the objects in its namespace, theirs in
 * turn, and so on. Done by recursion, every level of the tree would nest
 * one more destroy-method call inside the one above it, so a deep tree
 * would reach Tcl's nesting limit part way down and leave the deeper
 * destroy methods unrun. Instead the whole tree below a namespace is
 * collected first, parents before their children. Then the destroy
 * methods run from that list, one after the other at the same level; the
 * instdestroy that ends each of them only marks its object. Finally the
 * commands are deleted from the end of the list, so that children go
 * before their parents and every namespace is empty of objects when its
 * owner's deletion removes it.
 * ------------------------------------------------------------------- */

/* The objects of one tree being torn down. Sessions nest when a destroy
 * method destroys another object with children; they are linked per
 * thread (interpreters live in one thread each), innermost first. */
struct TeardownSession {
    Tcl_Interp *interp;     /* Interpreter of the objects. */
    QuarnObject **members;  /* Collected objects, parents first; each
                              * entry holds one reference on its record,
                              * released when the session ends. */
    int count;              /* Entries in members. */
    int capacity;           /* Room in members. */
    QuarnObject *current;   /* Member whose destroy method is being run,
                              * held by members; nullptr between calls. An
                              * instdestroy of it only marks it. */
    TeardownSession *outer; /* Session this one runs inside, or nullptr. */
};

[[gnu::tls_model("initial-exec")]] constinit thread_local TeardownSession *teardownSessions =
    nullptr;

void
AddTeardownMember(TeardownSession *session, QuarnObject *obj)
{
    if (session->count == session->capacity) {
        int capacity = session->capacity ? session->capacity * 2 : 16;
        auto *members = static_cast<QuarnObject **>(QuarnAlloc(sizeof(QuarnObject *) * capacity));
        if (session->count) {
            std::memcpy(members, session->members, sizeof(QuarnObject *) * session->count);
            QuarnFree(session->members);
        }
        session->members = members;
        session->capacity = capacity;
    }
    obj->refCount++; /* Released in EndTeardown. */
    session->members[session->count++] = obj;
}

/* A namespace still to be searched: its commands first, then the plain
 * namespaces below it. */
struct SearchFrame {
    Tcl_Namespace *ns;
    Tcl_HashSearch search; /* Position in the table being walked. */
    bool inChildren;       /* Walking the child namespaces. */
    bool started;          /* The walk of the current table has begun. */
};

/*
 *----------------------------------------------------------------------
 *
 * CollectTree --
 *
 *     Enters every live object of the namespace tree below ns into the
 *     session, each before the objects of its own namespace: the objects
 *     of ns in the order of its command table, each followed by its own
 *     tree, then those in plain namespaces below ns (namespaces that
 *     belong to no record). The walk keeps its own stack, so any depth is
 *     fine; no script runs meanwhile.
 *
 *----------------------------------------------------------------------
 */
void
CollectTree(TeardownSession *session, Tcl_Namespace *ns)
{
    constexpr int SMALL = 8;
    SearchFrame small[SMALL];
    SearchFrame *stack = small;
    int depth = 0, room = SMALL;
    stack[depth++] = {ns, {}, false, false};
    while (depth > 0) {
        SearchFrame *top = &stack[depth - 1];
        Tcl_Namespace *below = nullptr;
        if (!top->inChildren) {
            Tcl_HashTable *table = &reinterpret_cast<Namespace *>(top->ns)->cmdTable;
            Tcl_HashEntry *h = top->started ? Tcl_NextHashEntry(&top->search)
                                            : Tcl_FirstHashEntry(table, &top->search);
            top->started = true;
            if (!h) {
                top->inChildren = true;
                top->started = false;
                continue;
            }
            auto cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
            QuarnObject *obj = GetObjectFromCmd(cmd);
            /* Only the object's own command makes it a member of this
             * tree: a member found again under another command would be
             * collected inside its own teardown, without end. */
            if (!obj || !obj->ownerInterp || obj->cmdToken != cmd || (obj->flags & COMMAND_GONE)) {
                continue;
            }
            AddTeardownMember(session, obj);
            if (obj->ns && reinterpret_cast<Namespace *>(obj->ns)->parentPtr ==
                               reinterpret_cast<Namespace *>(top->ns)) {
                below = obj->ns;
            }
        } else {
            Tcl_HashTable *children = ChildNamespaces(top->ns);
            Tcl_HashEntry *h = nullptr;
            if (children) {
                h = top->started ? Tcl_NextHashEntry(&top->search)
                                 : Tcl_FirstHashEntry(children, &top->search);
            }
            top->started = true;
            if (!h) {
                depth--;
                continue;
            }
            auto *child = static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h));
            /* Namespaces of records were entered with their objects (or
             * belong to one elsewhere); other owners keep theirs. */
            if (child->deleteProc == nullptr && child->clientData == nullptr) {
                below = child;
            }
        }
        if (below) {
            if (depth == room) {
                room *= 2;
                auto *bigger = static_cast<SearchFrame *>(QuarnAlloc(sizeof(SearchFrame) * room));
                std::memcpy(bigger, stack, sizeof(SearchFrame) * depth);
                if (stack != small) {
                    QuarnFree(stack);
                }
                stack = bigger;
            }
            stack[depth++] = {below, {}, false, false};
        }
    }
    if (stack != small) {
        QuarnFree(stack);
    }
}

void
EndTeardown(TeardownSession *session)
{
    teardownSessions = session->outer;
    for (int i = 0; i < session->count; i++) {
        ReleaseObjectRecord(session->members[i]);
    }
    if (session->members) {
        QuarnFree(session->members);
    }
}

/* True when the destroy method of obj is being run for a tree that is
 * torn down: the session deletes it once the destroy methods of the whole
 * tree have run. (Another member destroyed meanwhile goes at once, and
 * its own tree with it.) */
bool
TeardownDefersDeletion(Tcl_Interp *interp, QuarnObject *obj)
{
    for (TeardownSession *s = teardownSessions; s; s = s->outer) {
        if (s->current == obj && s->interp == interp) {
            return true;
        }
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * DestroyNamespaceChildren --
 *
 *     Destroys the objects that live in a namespace and, below them, the
 *     objects in their namespaces, to any depth. Imports are forgotten
 *     first so that objects imported from elsewhere survive. The destroy
 *     method of every object runs, parents before children, each called
 *     from here rather than from inside its parent's destruction; then
 *     the objects are deleted, children before parents. An object whose
 *     destroy method fails is deleted anyway. During the physical
 *     teardown (and while the interpreter is being deleted) the objects
 *     are deleted without method calls.
 *
 *----------------------------------------------------------------------
 */
void
DestroyNamespaceChildren(Tcl_Interp *interp, Tcl_Namespace *ns)
{
    if (HasImports(ns)) {
        /* Deleting the imports runs their commands' deletion traces,
         * which may delete the namespace; its teardown, done when the
         * hold ends, destroys the objects in it. */
        bool deleted;
        {
            NamespaceHold hold(ns);
            Tcl_ForgetImport(interp, ns, "*");
            deleted = hold.Dying();
        }
        if (deleted) {
            return;
        }
    }
    Tcl_HashTable *children = ChildNamespaces(ns);
    if (reinterpret_cast<Namespace *>(ns)->cmdTable.numEntries == 0 &&
        (!children || children->numEntries == 0)) {
        return;
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    const bool quiet = ReleaseWithoutMethods(interp, rs);

    TeardownSession session = {interp, nullptr, 0, 0, nullptr, teardownSessions};
    teardownSessions = &session;
    CollectTree(&session, ns);

    if (!quiet) {
        for (int i = 0; i < session.count; i++) {
            QuarnObject *child = session.members[i];
            if (!child->ownerInterp || !child->cmdToken || (child->flags & DESTROY_RUN)) {
                continue;
            }
            if (TeardownDefersDeletion(interp, child)) {
                /* Its destroy method runs already, for a teardown further
                 * out that reached this tree again (the method destroyed
                 * an ancestor that was waiting for its own methods). */
                continue;
            }
            session.current = child;
            int result = CallDestroyMethod(interp, child, 0);
            session.current = nullptr;
            if (result != TCL_OK) {
                child->flags |= DESTROY_RUN;
            }
            if (ReleaseWithoutMethods(interp, GetRuntimeState(interp))) {
                break; /* A destroy method deleted the interpreter. */
            }
        }
    }

    for (int i = session.count - 1; i >= 0; i--) {
        QuarnObject *child = session.members[i];
        if (!child->ownerInterp || !child->cmdToken) {
            continue;
        }
        if (quiet) {
            DeleteObjectCommand(interp, child);
        } else {
            /* The objects below child that were collected are members
             * too, and came earlier in this loop: a child whose deletion
             * waits for its running methods need not walk its tree again.
             * Walking it would make a chain of such objects (each one's
             * destroy method re-creating the root) cost twice as much per
             * level. Objects made below it meanwhile go when its deletion
             * happens. */
            DestroyOrDeferOnly(interp, child);
        }
    }
    EndTeardown(&session);
}

/* ---------------------------------------------------------------------
 * Frame selection for volatile
 * ------------------------------------------------------------------- */

/* A filter or mixin method that passes a call on with next leaves its own
 * procedure frame current; the variable must go to the frame of the code
 * that issued the call. The previous frame is restored on destruction. */
class SelectedFrame {
  public:
    SelectedFrame(Tcl_Interp *interpPtr, QuarnRuntimeState *rs)
        : iPtr(I(interpPtr)), saved(iPtr->varFramePtr)
    {
        StackEntry *top = rs->callStackTop;
        if (top == rs->callStack || saved == nullptr || saved->level == 0) {
            return;
        }
        StackEntry *active = nullptr;
        for (StackEntry *e = top; e > rs->callStack; e--) {
            if (!(e->frameType & FRAME_INACTIVE)) {
                active = e;
                break;
            }
        }
        if (active == top) {
            return;
        }
        CallFrame *chosen = nullptr;
        if (active) {
            StackEntry *above = active + 1;
            if (above->procFrame) {
                chosen = reinterpret_cast<CallFrame *>(above->procFrame)->callerVarPtr;
            } else {
                chosen = reinterpret_cast<CallFrame *>(active->procFrame);
            }
        } else {
            CallFrame *f = saved;
            auto *topFrame = reinterpret_cast<CallFrame *>(top->procFrame);
            while (f && f->level != 0 && (!(f->isProcCallFrame & FRAME_IS_PROC) || f == topFrame)) {
                f = f->callerVarPtr;
            }
            chosen = f;
        }
        if (chosen) {
            iPtr->varFramePtr = chosen;
        }
    }
    SelectedFrame(const SelectedFrame &) = delete;
    SelectedFrame &operator=(const SelectedFrame &) = delete;
    ~SelectedFrame() { iPtr->varFramePtr = saved; }

  private:
    Interp *iPtr;
    CallFrame *saved;
};

/* ---------------------------------------------------------------------
 * Volatile objects
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * VolatileTrace --
 *
 *     Unset trace of the variable that owns a volatile object: unsetting
 *     the variable (typically when the procedure that made the object
 *     volatile returns) destroys the object. Nothing happens when the
 *     interpreter is going away, when the object is gone already, or when
 *     the runtime itself unsets the variable while destroying the object.
 *
 * Results:
 *     An error text when the destroy call failed, otherwise nullptr.
 *
 * Side effects:
 *     Releases the trace's hold on the record.
 *
 *----------------------------------------------------------------------
 */
char *
VolatileTrace(
    ClientData clientData, Tcl_Interp *interp, const char *, const char *, int flags) noexcept
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    char *message = nullptr;
    if (!(flags & TCL_INTERP_DESTROYED) && !Tcl_InterpDeleted(interp) &&
        obj->ownerInterp == interp && !(obj->flags & COMMAND_GONE) && obj->options &&
        obj->options->volatileVariable) {
        QuarnRuntimeState *rs = GetRuntimeState(interp);
        QuarnFree(obj->options->volatileVariable);
        obj->options->volatileVariable = nullptr;
        if (rs) {
            /* The trace runs while a procedure returns: keep its result. */
            Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
            int result = CallMethodByName(obj, interp, MethodName(rs, MN_DESTROY), 2, nullptr, 0);
            Tcl_RestoreInterpState(interp, state);
            if (result != TCL_OK) {
                message = const_cast<char *>("Destroy for volatile object failed");
            }
        }
    }
    ReleaseObjectRecord(obj); /* The hold taken by volatile. */
    return message;
}

/* True when the variable name, resolved in the current variable context,
 * carries the volatile trace of obj. The variable's trace list is read
 * directly: Tcl_VarTraceInfo2 goes on after the first trace whose client
 * data it is given, so on a list that holds a client data twice it comes
 * back to the same trace for ever. */
bool
CarriesVolatileTrace(Tcl_Interp *interp, const char *name, QuarnObject *obj)
{
    Var *arrayPtr = nullptr;
    Var *var = TclLookupVar(interp, name, nullptr, 0, nullptr, 0, 0, &arrayPtr);
    if (var == nullptr || !(var->flags & VAR_TRACED_UNSET)) {
        return false;
    }
    Tcl_HashEntry *h =
        Tcl_FindHashEntry(&I(interp)->varTraces, reinterpret_cast<const char *>(var));
    for (auto *t = h ? static_cast<VarTrace *>(Tcl_GetHashValue(h)) : nullptr; t; t = t->nextPtr) {
        if (t->traceProc == VolatileTrace && t->clientData == obj) {
            return true;
        }
    }
    return false;
}

/* Unsets name in the given variable frame when it carries the volatile
 * trace of obj. */
bool
UnsetTracedIn(Tcl_Interp *interp, CallFrame *frame, const char *name, QuarnObject *obj)
{
    Interp *iPtr = I(interp);
    CallFrame *saved = iPtr->varFramePtr;
    iPtr->varFramePtr = frame;
    bool done = CarriesVolatileTrace(interp, name, obj) &&
                Tcl_UnsetVar2(interp, name, nullptr, 0) == TCL_OK;
    iPtr->varFramePtr = saved;
    return done;
}

/* Returns 1 when the variable name was unset in ns or one of its
 * descendants, 0 otherwise (with debug lines on stderr). */
int
UnsetInAllNamespaces(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name)
{
    std::fprintf(
        stderr, "### unsetInAllNamespaces variable '%s', current namespace '%s'\n", name,
        ns ? ns->fullName : "NULL");
    if (!ns) {
        return 0;
    }
    if (Tcl_FindNamespaceVar(interp, name, ns, 0)) {
        Tcl_DString full;
        Tcl_DStringInit(&full);
        Tcl_DStringAppend(&full, ns->fullName, -1);
        Tcl_DStringAppend(&full, "::", 2);
        Tcl_DStringAppend(&full, name, -1);
        Tcl_Obj *words[2] = {
            Tcl_NewStringObj("unset", 5),
            Tcl_NewStringObj(Tcl_DStringValue(&full), Tcl_DStringLength(&full))};
        Tcl_DStringFree(&full);
        Tcl_IncrRefCount(words[0]);
        Tcl_IncrRefCount(words[1]);
        int result = Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
        Tcl_DecrRefCount(words[0]);
        Tcl_DecrRefCount(words[1]);
        if (result == TCL_OK) {
            return 1;
        }
        std::fprintf(stderr, "   err = '%s'\n", Tcl_GetStringResult(interp));
    }
    Tcl_HashSearch search;
    Tcl_HashTable *children = ChildNamespaces(ns);
    for (Tcl_HashEntry *h = children ? Tcl_FirstHashEntry(children, &search) : nullptr; h;
         h = Tcl_NextHashEntry(&search)) {
        if (UnsetInAllNamespaces(interp, static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)), name)) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------------
 * Content release
 * ------------------------------------------------------------------- */

/* Frees an assertion store and forgets it. */
void
ReleaseAssertions(AssertionStore **store)
{
    if (*store) {
        FreeAssertionStore(*store);
    }
    *store = nullptr;
}

void
FreeObjectOptions(QuarnObject *obj)
{
    ObjectOptions *opt = obj->options;
    obj->options = nullptr;
    DropObjectFromMixinUsers(obj, opt->mixins);
    CommandListClear(&opt->mixins, ReleaseGuard);
    CommandListClear(&opt->filters, ReleaseFilterEntry);
    if (opt->volatileVariable) {
        QuarnFree(opt->volatileVariable);
    }
    QuarnFree(opt);
}

/* The instances of cl (apart from cl itself and the root class) become
 * instances of the root class, or, for classes, of the root metaclass;
 * with no such heir they are left without class. Records still in the
 * table are not released yet, also those whose command is on its way out.
 * Afterwards none of them holds a reference on cl any more. */
void
MoveInstancesAway(QuarnClass *cl, QuarnClass *root, QuarnClass *meta)
{
    std::vector<QuarnObject *> instances(
        cl->instances.items, cl->instances.items + cl->instances.count);
    for (QuarnObject *inst : instances) {
        if (inst == AsObject(cl) || (root && inst == AsObject(root))) {
            continue;
        }
        /* A class needs a metaclass to go on creating and destroying its
         * own instances, so classes become instances of ::quarn::Class. */
        QuarnClass *heir = IsClass(inst) && meta ? meta : root;
        if (heir && heir != cl) {
            RegisterInstance(inst, heir);
            InvalidateObjectOrders(inst);
        } else {
            DropObjectClass(inst);
        }
    }
    /* What is left is cl itself or the root class, which keep their class
     * until their own teardown drops it (the table is in use until then:
     * the record's teardown looks itself up in it). */
    if (cl->instances.count == 0) {
        FreeInstanceArray(&cl->instances);
    }
}

/* Removes cl from the class graph: every superclass link, and unless
 * soft every subclass link (a subclass left without superclass is
 * attached to root), flushing the orders that went through cl. */
void
UnlinkClass(QuarnClass *cl, QuarnClass *root, bool soft)
{
    FlushPrecedenceOrders(cl);
    while (cl->superClasses) {
        RemoveSuperEntry(cl->superClasses);
    }
    if (!soft) {
        while (cl->subClasses) {
            QuarnClass *sub = cl->subClasses->cl;
            RemoveSubEntry(cl->subClasses);
            if (!sub->superClasses && root && cl != root && sub != root) {
                LinkSuperclass(sub, root);
            }
            FlushPrecedenceOrders(sub);
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseClassContents --
 *
 *     Releases the class side of a class record: its mixin and filter
 *     effects on other records, its instance methods and class namespace
 *     contents, its instances (which become instances of ::quarn::Object),
 *     its parameters and option block, its cached orders and its
 *     superclass and subclass links. `soft` (a re-creation under the
 *     softrecreate setting) keeps instances and subclasses; `recreate`
 *     keeps the option block and the users of the class as a mixin.
 *
 *----------------------------------------------------------------------
 */
void
ReleaseClassContents(Tcl_Interp *interp, QuarnClass *cl, bool soft, bool recreate)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    const bool quiet = ReleaseWithoutScripts(interp, rs);

    if (quiet) {
        ForgetOrdersBelow(cl);
    } else {
        InvalidateMixinOrders(interp, cl);
        InvalidateFilterOrders(interp, cl);
    }

    if (ClassOptions *opt = cl->classOptions) {
        DropClassFromMixinUsers(cl, opt->instmixins);
        CommandListClear(&opt->instmixins, ReleaseGuard);
        CommandListClear(&opt->instfilters, ReleaseFilterEntry);
        if (!recreate) {
            DropMixinFromObjects(cl, opt->objectMixinUsers);
            CommandListClear(&opt->objectMixinUsers, nullptr);
            DropMixinFromClasses(interp, quiet, cl, opt->classMixinUsers);
            CommandListClear(&opt->classMixinUsers, nullptr);
        }
        DropFiltersOwnedBy(cl, cl);
        ReleaseAssertions(&opt->assertions);
    }

    /* Each step runs scripts that may delete the class namespace (which
     * clears the field). */
    if (cl->classNs && !quiet) {
        Tcl_ForgetImport(interp, cl->classNs, "*");
    }
    if (cl->classNs && !quiet) {
        ClearNamespace(interp, cl->classNs);
    }
    if (cl->classNs && !quiet) {
        DestroyNamespaceChildren(interp, cl->classNs);
    }

    /* The heirs are looked up only now: the scripts run above may have
     * destroyed the root classes. */
    rs = GetRuntimeState(interp);
    auto usable = [](QuarnClass *c) {
        return c && c->object.ownerInterp && !(c->object.flags & COMMAND_GONE);
    };
    QuarnClass *root = rs && usable(rs->rootClass) ? rs->rootClass : nullptr;
    QuarnClass *meta = rs && usable(rs->rootMetaclass) ? rs->rootMetaclass : nullptr;
    if (!soft) {
        MoveInstancesAway(cl, root, meta);
    }

    FreeNonposDefinitions(&cl->instNonposDefinitions);
    if (cl->parameters) {
        Tcl_DecrRefCount(cl->parameters);
        cl->parameters = nullptr;
    }
    if (cl->classOptions && !recreate) {
        ClassOptions *opt = cl->classOptions;
        cl->classOptions = nullptr;
        /* The scripts run above may have registered mixins and filters
         * again; the block goes with all it holds. */
        DropClassFromMixinUsers(cl, opt->instmixins);
        CommandListClear(&opt->instmixins, ReleaseGuard);
        CommandListClear(&opt->instfilters, ReleaseFilterEntry);
        DropMixinFromObjects(cl, opt->objectMixinUsers);
        CommandListClear(&opt->objectMixinUsers, nullptr);
        DropMixinFromClasses(interp, quiet, cl, opt->classMixinUsers);
        CommandListClear(&opt->classMixinUsers, nullptr);
        ReleaseAssertions(&opt->assertions);
        if (opt->parameterClass) {
            Tcl_DecrRefCount(opt->parameterClass);
        }
        QuarnFree(opt);
    }

    UnlinkClass(cl, root, soft);
}

/* True when releasing the contents of obj may evaluate scripts (destroy
 * methods of children, unset traces of its variables, volatile traces):
 * only then must the interpreter state be saved around it. */
bool
CleanupRunsScripts(QuarnObject *obj)
{
    if (obj->ns || obj->options) {
        return true;
    }
    if (TclVarHashTable *table = obj->varTable) {
        Tcl_HashTable *hash = &table->table;
        for (int b = 0; b < hash->numBuckets; b++) {
            for (Tcl_HashEntry *h = hash->buckets[b]; h; h = h->nextPtr) {
                Var *var = VarOfEntry(h);
                if (TclIsVarTraced(var) || TclIsVarArray(var)) {
                    return true;
                }
            }
        }
    }
    return false;
}

int InstdestroyNamed(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *nameValue);

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * CleanupObject --
 *
 *     Releases what an object holds: its instance registration (unless
 *     soft), its namespace variables, per-object methods and child
 *     objects, its private variables, its option block (kept under soft,
 *     apart from the assertions), its non-positional argument definitions
 *     and its computed orders. The command, name and namespace itself
 *     stay.
 *
 *----------------------------------------------------------------------
 */
void
CleanupObject(Tcl_Interp *interp, QuarnObject *obj, bool softrecreate)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    const bool quiet = ReleaseWithoutScripts(interp, rs);

    /* The root classes too: a script may replace their commands, and a
     * record must not stay in an instance table it no longer belongs to. */
    if (!softrecreate) {
        UnregisterInstance(obj, obj->objClass);
    }
    if (obj->ns && !quiet) {
        ClearNamespace(interp, obj->ns);
        if (obj->ns) {
            DestroyNamespaceChildren(interp, obj->ns);
        }
    }
    if (obj->varTable) {
        TclVarHashTable *table = obj->varTable;
        obj->varTable = nullptr;
        VarTableFree(interp, table);
    }
    if (obj->options) {
        ReleaseAssertions(&obj->options->assertions);
        if (!softrecreate) {
            FreeObjectOptions(obj);
        }
    }
    if (obj->nonposDefinitions) {
        FreeNonposDefinitions(&obj->nonposDefinitions);
    }
    /* The orders are to be computed again; only lists need freeing. */
    if (obj->mixinOrder) {
        FreeMixinOrder(obj);
    }
    if (obj->filterOrder) {
        FreeFilterOrder(obj);
    }
    obj->flags &= ~(MIXINS_CURRENT | MIXINS_PRESENT | FILTERS_CURRENT | FILTERS_PRESENT);
}

/*
 *----------------------------------------------------------------------
 *
 * CallDestroyMethod --
 *
 *     Runs an object's destroy method on behalf of the runtime. Nothing
 *     runs during the physical teardown of the shutdown or when the
 *     method ran already. A failing destroy method is reported on the
 *     standard error stream and counted; destruction goes on regardless.
 *
 * Results:
 *     The result code of the call; TCL_ERROR without a message when
 *     destroy calls are switched off.
 *
 * Side effects:
 *     Sets DESTROY_RUN when destroy calls are off; updates the
 *     destroy-error count.
 *
 *----------------------------------------------------------------------
 */
int
CallDestroyMethod(Tcl_Interp *interp, QuarnObject *obj, int flags)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs == nullptr || rs->shutdownPhase == SHUTDOWN_TEARDOWN) {
        return TCL_OK;
    }
    if (!rs->destroyCallsEnabled) {
        obj->flags |= DESTROY_RUN;
        return TCL_ERROR;
    }
    if (obj->flags & DESTROY_RUN) {
        return TCL_OK;
    }
    if (Tcl_InterpDeleted(interp)) {
        /* A script deleted the interpreter during the shutdown: Tcl runs
         * nothing more in it. As with destroy calls switched off, the
         * caller learns that the method did not run. */
        obj->flags |= DESTROY_RUN;
        return TCL_ERROR;
    }
    ObjRef nameObj(obj->nameObj); /* The object may be gone after the call. */
    int result = CallMethodByName(obj, interp, MethodName(rs, MN_DESTROY), 2, nullptr, flags);
    if (result != TCL_OK && Tcl_InterpDeleted(interp)) {
        /* The method deleted the interpreter, which stopped the rest of
         * it; that is no failure of the method to report. */
        return result;
    }
    if (result != TCL_OK) {
        /* Report through Tcl's own stderr channel so that the line takes
         * its place among what scripts write there. */
        Tcl_Obj *lineObj = Tcl_NewObj();
        ObjRef line(lineObj);
        Tcl_AppendStringsToObj(
            lineObj, Tcl_GetString(nameObj.get()), ": Error in instproc destroy\n\t ", nullptr);
        /* The options of this failure, not the global variables: those
         * are set only when an error passes through a script, and a
         * failure of the dispatch itself (no destroy method left) would
         * report whatever error came before. */
        ObjRef options(Tcl_GetReturnOptions(interp, result));
        Tcl_Obj *code = nullptr;
        Tcl_Obj *info = nullptr;
        ObjRef codeKey(Tcl_NewStringObj("-errorcode", -1));
        ObjRef infoKey(Tcl_NewStringObj("-errorinfo", -1));
        Tcl_DictObjGet(nullptr, options.get(), codeKey.get(), &code);
        Tcl_DictObjGet(nullptr, options.get(), infoKey.get(), &info);
        Tcl_AppendStringsToObj(
            lineObj, code ? Tcl_GetString(code) : "", " ", info ? Tcl_GetString(info) : "", "\n",
            nullptr);
        Tcl_Channel errChannel = Tcl_GetStdChannel(TCL_STDERR);
        if (errChannel) {
            Tcl_WriteObj(errChannel, lineObj);
            Tcl_Flush(errChannel);
        } else {
            std::fputs(Tcl_GetString(lineObj), stderr);
        }
        if (++rs->destroyErrorCount > 20) {
            /* Destroy methods failing without end: say so once per run of
             * failures rather than stop the process. */
            std::fprintf(stderr, "too many destroy errors occured. Endless loop?\n");
            rs->destroyErrorCount = 0;
        }
    } else if (rs->destroyErrorCount > 0) {
        rs->destroyErrorCount--;
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * DestroyOrDefer --
 *
 *     Deletes an object's command now, or, while methods of the object
 *     are running, marks their call-stack entries so that the command is
 *     deleted when the last of them returns. The objects inside the
 *     object's namespace are destroyed right away in either case.
 *
 *----------------------------------------------------------------------
 */
void
DestroyOrDefer(Tcl_Interp *interp, QuarnObject *obj)
{
    if (DestroyOrDeferOnly(interp, obj) && obj->ownerInterp && obj->ns) {
        DestroyNamespaceChildren(interp, obj->ns);
    }
}

bool
DestroyOrDeferOnly(Tcl_Interp *interp, QuarnObject *obj)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    bool marked = false;
    if (rs) {
        for (StackEntry *e = rs->callStack + 1; e <= rs->callStackTop; e++) {
            if (e->self != obj) {
                continue;
            }
            e->callType |= CALL_DESTROY;
            if (!e->destroyedCmd && obj->cmdToken) {
                e->destroyedCmd = obj->cmdToken;
                CommandPreserve(obj->cmdToken); /* Released by PopStackEntry. */
            }
            marked = true;
        }
    }
    if (marked) {
        return true;
    }
    DeleteObjectCommand(interp, obj);
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseVolatileVariable --
 *
 *     Unsets the variable that owns a volatile object, so that it no
 *     longer does. The variable is looked for in the current variable
 *     context, in the calling frames, at the global level and finally in
 *     every namespace.
 *
 * Results:
 *     TCL_OK when there was no such variable or it was unset; otherwise
 *     the error of the first attempt (the object stays volatile).
 *
 *----------------------------------------------------------------------
 */
int
ReleaseVolatileVariable(Tcl_Interp *interp, QuarnObject *obj)
{
    if (!obj->options || !obj->options->volatileVariable) {
        return TCL_OK;
    }
    /* Without the name in the record the trace leaves the object alone:
     * the runtime is destroying it already. */
    char *name = obj->options->volatileVariable;
    obj->options->volatileVariable = nullptr;

    int result = Tcl_UnsetVar2(interp, name, nullptr, TCL_LEAVE_ERR_MSG);
    if (result != TCL_OK) {
        Tcl_InterpState firstError = Tcl_SaveInterpState(interp, result);
        bool done = false;
        for (CallFrame *f = I(interp)->varFramePtr; f && !done; f = f->callerVarPtr) {
            done = UnsetTracedIn(interp, f, name, obj);
        }
        if (!done) {
            done = Tcl_UnsetVar2(interp, name, nullptr, TCL_GLOBAL_ONLY) == TCL_OK;
        }
        if (!done) {
            done = UnsetInAllNamespaces(interp, Tcl_GetCurrentNamespace(interp), name) != 0;
        }
        if (done) {
            Tcl_DiscardInterpState(firstError);
            result = TCL_OK;
        } else {
            std::fprintf(
                stderr, "### don't know how to delete variable '%s' of volatile object\n", name);
            result = Tcl_RestoreInterpState(interp, firstError);
            if (obj->options && !obj->options->volatileVariable) {
                obj->options->volatileVariable = name;
                return result;
            }
        }
    }
    QuarnFree(name);
    return result;
}

void
ReleaseDeferredRecords(Tcl_Interp *interp)
{
    SweepDeferredReleases(interp, true);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectCmdDeleted --
 *
 *     Command-deletion callback of an object: runs the destroy method
 *     unless it ran already, releases everything the record holds,
 *     deletes its namespace and gives up the record's own reference.
 *     While the interpreter is being deleted, or after its runtime state
 *     is gone, no method runs and the record is released quietly.
 *
 *----------------------------------------------------------------------
 */
void
ObjectCmdDeleted(ClientData clientData)
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    Tcl_Interp *interp = obj->ownerInterp;
    if (interp == nullptr) {
        return; /* Torn down already. */
    }
    obj->ownerInterp = nullptr;
    ObjectHold hold(obj);

    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!ReleaseWithoutMethods(interp, rs) && !(obj->flags & DESTROY_RUN)) {
        /* Whatever deleted the command keeps its own result. */
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        CallDestroyMethod(interp, obj, 0);
        Tcl_RestoreInterpState(interp, state);
    }
    obj->flags |= DESTROY_RUN;
    obj->cmdToken = nullptr;

    if (CleanupRunsScripts(obj)) {
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        CleanupObject(interp, obj, false);
        Tcl_RestoreInterpState(interp, state);
    } else {
        CleanupObject(interp, obj, false);
    }
    /* The mixin and filter stacks stay: their entries belong to the
     * dispatches of the object still running (its command may be deleted
     * under a running method), which pop them when they return, and
     * call-stack entries point into them. ReleaseObjectRecord frees what
     * a dispatch that never returned left behind. */
    if (obj->ns) {
        Tcl_Namespace *ns = obj->ns;
        obj->ns = nullptr;
        obj->flags |= NAMESPACE_GONE;
        DeleteOwnedNamespace(ns);
    }
    /* Traces run by deleting the namespace may have given the object
     * options or variables again; they go too, rather than with nobody
     * left to release them. */
    if (obj->options || obj->varTable || obj->nonposDefinitions) {
        CleanupObject(interp, obj, false);
    }
    rs = GetRuntimeState(interp);
    DropObjectClass(obj);
    obj->flags |= COMMAND_GONE;
    if (rs) {
        rs->destroyedInCall = 1;
    }
    /* The name value stops referring to the record (it would hold the
     * record forever); it stays readable as a plain name. */
    DropNameValueRecord(obj);
    ReleaseWhenUnused(interp, rs, obj);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassCmdDeleted --
 *
 *     Command-deletion callback of a class: runs the destroy method
 *     unless it ran already, releases the class side (instances become
 *     instances of ::quarn::Object, subclasses are re-attached, users of
 *     the class as a mixin or filter stop using it), then the object
 *     side, and finally deletes the class namespace.
 *
 *----------------------------------------------------------------------
 */
void
ClassCmdDeleted(ClientData clientData)
{
    auto *cl = static_cast<QuarnClass *>(clientData);
    QuarnObject *obj = AsObject(cl);
    Tcl_Interp *interp = obj->ownerInterp;
    if (interp == nullptr) {
        return;
    }
    ObjectHold hold(obj);
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!ReleaseWithoutMethods(interp, rs) && !(obj->flags & DESTROY_RUN)) {
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        CallDestroyMethod(interp, obj, 0);
        Tcl_RestoreInterpState(interp, state);
        obj->flags |= DESTROY_RUN;
    }
    if (obj->ownerInterp == nullptr) {
        return;
    }

    obj->ownerInterp = nullptr;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    ReleaseClassContents(interp, cl, false, false);
    Tcl_RestoreInterpState(interp, state);
    obj->ownerInterp = interp;

    /* The class namespace is detached before the object part goes, so
     * that scripts run by the object's teardown no longer reach it
     * through the record. They can still delete it by name; the hold
     * keeps it meanwhile, and its deletion, asked for here or by them,
     * happens when the hold ends. */
    Tcl_Namespace *classNs = cl->classNs;
    cl->classNs = nullptr;
    BumpMethodLookupEpoch(); /* Lookups keep class namespaces (orderNs). */
    if (classNs) {
        DetachNamespace(classNs);
        NamespaceHold classNsHold(classNs);
        ObjectCmdDeleted(obj);
        Tcl_DeleteNamespace(classNs);
    } else {
        ObjectCmdDeleted(obj);
    }
    /* The scripts run by the object part's teardown (destroy methods of
     * child objects, traces, deleted instprocs) could still reach the class
     * and give it instances, superclasses, subclasses or registrations
     * again; now that it has COMMAND_GONE nothing can, and its class side
     * is released once more for whatever they did. */
    if (cl->instances.count || cl->superClasses || cl->subClasses || cl->classOptions ||
        cl->parameters || cl->instNonposDefinitions) {
        ReleaseClassContents(interp, cl, false, false);
    }
    rs = GetRuntimeState(interp);
    if (rs) {
        if (rs->rootClass == cl) {
            rs->rootClass = nullptr;
        }
        if (rs->rootMetaclass == cl) {
            rs->rootMetaclass = nullptr;
        }
    }
}

/* ---------------------------------------------------------------------
 * Methods
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ObjDestroyMethod --
 *
 *     Implements "obj destroy ?args?": asks the object's class to
 *     instdestroy the object, so that a class controls how its instances
 *     go away.
 *
 * Results:
 *     The result of instdestroy.
 *
 *----------------------------------------------------------------------
 */
int
ObjDestroyMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    QuarnClass *cl = obj->objClass;
    if (cl == nullptr || (cl->object.flags & COMMAND_GONE)) {
        return QuarnVarErrMsg(
            interp, "Can't destroy object ", ObjectName(obj), " that does not exist.", nullptr);
    }
    /* instdestroy is called for its work when nothing refines it (a
     * straight call, see CallBuiltinMethod). */
    Tcl_Obj *method = MethodName(rs, MN_INSTDESTROY);
    if (QuarnClass *provider =
            DirectBuiltinClass(interp, rs, AsObject(cl), method, ClassInstdestroyMethod)) {
        DirectBuiltinCall call(rs, AsObject(cl), provider);
        return call.Finish(interp, InstdestroyNamed(interp, rs, obj->nameObj), method);
    }
    ObjRef nameObj(obj->nameObj);
    ObjRef classNameObj(cl->object.nameObj);
    WordVector<8> args(objc);
    args[0] = nameObj.get();
    for (int i = 1; i < objc; i++) {
        args[i] = objv[i];
    }
    return CallBuiltinMethod(
        AsObject(cl), interp, method, ClassInstdestroyMethod, objc, args.data());
}

/*
 *----------------------------------------------------------------------
 *
 * ClassInstdestroyMethod --
 *
 *     Implements "cl instdestroy obj": releases the object's volatile
 *     variable, marks the object as destroyed and deletes its command,
 *     or defers that until its running methods return. In the first
 *     phase of the shutdown the object is only marked.
 *
 * Results:
 *     TCL_OK with an empty result; TCL_ERROR for a name that is no object
 *     or when the volatile variable cannot be unset.
 *
 *----------------------------------------------------------------------
 */
int
ClassInstdestroyMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *receiver = static_cast<QuarnObject *>(clientData);
    if (!IsClass(receiver)) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, receiver->nameObj, "instdestroy <obj/cl>");
    }
    return InstdestroyNamed(interp, GetRuntimeState(interp), objv[1]);
}

namespace {

/* The work of instdestroy on the object named by nameValue. */
int
InstdestroyNamed(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *nameValue)
{
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, nameValue, &obj) != TCL_OK || obj == nullptr) {
        return QuarnVarErrMsg(
            interp, "Can't destroy object ", Tcl_GetString(nameValue), " that does not exist.",
            nullptr);
    }
    if (rs->shutdownPhase == SHUTDOWN_NONE && IsRootClass(rs, obj)) {
        /* Everything else rests on the root classes; they go only in the
         * shutdown. */
        return QuarnVarErrMsg(interp, "Can't destroy the root class ", ObjectName(obj), nullptr);
    }
    ObjectHold hold(obj);

    if (obj->options && obj->options->volatileVariable &&
        ReleaseVolatileVariable(interp, obj) != TCL_OK) {
        return TCL_ERROR;
    }
    if (!(obj->flags & COMMAND_GONE)) {
        obj->flags |= DESTROY_RUN;
        rs->destroyedInCall = 1;
        if (rs->shutdownPhase != SHUTDOWN_DESTROYING &&
            !(teardownSessions && TeardownDefersDeletion(interp, obj))) {
            DestroyOrDefer(interp, obj);
        }
    }
    /* Destroy methods of children may have run calls of their own. */
    rs->destroyedInCall = 1;
    ResetResultUnlessClear(interp);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjCleanupMethod --
 *
 *     Implements "obj cleanup": resets the object in place (variables,
 *     per-object methods, child objects, mixins, filters and assertions
 *     go; the command, name and namespace stay). recreate relies on it;
 *     under the softrecreate setting a re-created object keeps its
 *     instance registration and per-object registrations, and a class
 *     its instances and subclasses.
 *
 *----------------------------------------------------------------------
 */
int
ObjCleanupMethod(ClientData clientData, Tcl_Interp *interp, int, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (obj->ownerInterp == nullptr || (obj->flags & COMMAND_GONE)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    const bool soft = (obj->flags & RECREATING) && rs->softrecreateEnabled;
    const bool wasClass = IsClass(obj);
    ObjectHold hold(obj);

    /* Under softrecreate the option block survives. */
    CleanupObject(interp, obj, soft);
    if (obj->ownerInterp == nullptr || (obj->flags & COMMAND_GONE)) {
        /* A destroy method of a child destroyed the object itself. */
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    ReinitObjectRecord(interp, obj, obj->objClass, obj->ns, soft);
    if (wasClass && IsRootClass(rs, obj)) {
        /* The root classes keep their class side: every other record
         * rests on it. */
        obj->flags |= CLASS_RECORD;
    } else if (wasClass) {
        QuarnClass *cl = AsClass(obj);
        ReleaseClassContents(interp, cl, soft, true);
        InitClassRecord(interp, cl, cl->classNs, soft, true);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjVolatileMethod --
 *
 *     Implements "obj volatile": makes a variable of the caller own the
 *     object. The variable is named like the object without namespace
 *     qualifiers and holds its full name; unsetting it, typically when
 *     the calling procedure returns, destroys the object.
 *
 *----------------------------------------------------------------------
 */
int
ObjVolatileMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 1) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "volatile");
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs->shutdownPhase != SHUTDOWN_NONE) {
        std::fprintf(stderr, "### Can't make objects volatile during shutdown\n");
        return QuarnErrMsg(interp, "Can't make objects volatile during shutdown\n", TCL_STATIC);
    }
    const char *fullName = ObjectName(obj);
    const char *tail = fullName;
    for (const char *p = fullName; *p; p++) {
        if (p[0] == ':' && p[1] == ':') {
            tail = p + 2;
        }
    }
    int result;
    {
        SelectedFrame frame(interp, rs);
        if (Tcl_SetVar2(interp, tail, nullptr, fullName, TCL_LEAVE_ERR_MSG) == nullptr) {
            return TCL_ERROR;
        }
        /* A variable that carries the object's trace already keeps it:
         * one trace destroys the object as well as two would. */
        result = TCL_OK;
        if (!CarriesVolatileTrace(interp, tail, obj)) {
            obj->refCount++; /* Released by VolatileTrace. */
            result = Tcl_TraceVar2(interp, tail, nullptr, TCL_TRACE_UNSETS, VolatileTrace, obj);
            if (result != TCL_OK) {
                ReleaseObjectRecord(obj);
                return result;
            }
        }
    }
    ObjectOptions *opt = RequireObjectOptions(obj);
    if (opt->volatileVariable) {
        QuarnFree(opt->volatileVariable);
    }
    size_t length = std::strlen(tail);
    opt->volatileVariable = static_cast<char *>(QuarnAlloc(length + 1));
    std::memcpy(opt->volatileVariable, tail, length + 1);
    Tcl_ResetResult(interp);
    return result;
}

} // namespace quarn
