/*
 * shutdown.cpp --
 *
 *     The orderly end of an interpreter's objects: ::quarn::finalize, the
 *     finalisation (the user's exit handler, the destroy methods of all
 *     objects and classes while all of them still exist, then the
 *     physical teardown from the leaves to the root classes), and the exit
 *     procedure that also releases the runtime state.
 *
 *     The exit procedure runs once per interpreter, for whichever comes
 *     first: the end of the interpreter's thread, the end of the process,
 *     or the deletion of the interpreter. Deletion is noticed through a
 *     limit handler, whose deletion callback Tcl runs before it tears
 *     down any namespace, command or variable of the interpreter; so the
 *     objects of a deleted interpreter are finalised at once, with the
 *     interpreter still intact, and their memory is not kept until the
 *     process ends.
 */
#include "lifecycle/lifecycle.h"
#include "dispatch/dispatch.h"
#include "methods/methods.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn {
namespace {

/* ---------------------------------------------------------------------
 * Finalisation
 * ------------------------------------------------------------------- */

/* The record of an object command of interp, found in a command table;
 * nullptr for any other command, an import of an object, or an object
 * whose teardown has begun. Not GetObjectFromCmd: hiding and renaming a
 * command change its epoch, and here those commands count as well. */
QuarnObject *
LiveObjectOfCommand(Tcl_Interp *interp, Tcl_Command cmd)
{
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c->objProc != ObjectCmdProc || (c->flags & CMD_IS_DELETED)) {
        return nullptr;
    }
    auto *obj = static_cast<QuarnObject *>(c->objClientData);
    if (!obj || obj->ownerInterp != interp || obj->cmdToken != cmd || (obj->flags & COMMAND_GONE)) {
        return nullptr;
    }
    return obj;
}

/* Calls visit with the record of every object command of interp: those of
 * every namespace, and hidden ones. The command tables are where objects
 * are, whatever happened to their classes: an object whose class went
 * while no root class was left to take it over (a script deleted ::quarn)
 * is listed by no class, and one renamed since the last walk is under its
 * new name. visit must run no script. */
template <typename Visit>
void
ForEachObjectCommand(Tcl_Interp *interp, Visit visit)
{
    std::vector<Tcl_Namespace *> work{Tcl_GetGlobalNamespace(interp)};
    while (!work.empty()) {
        Tcl_Namespace *ns = work.back();
        work.pop_back();
        Tcl_HashTable *table = &reinterpret_cast<Namespace *>(ns)->cmdTable;
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h;
             h = Tcl_NextHashEntry(&search)) {
            if (QuarnObject *obj =
                    LiveObjectOfCommand(interp, static_cast<Tcl_Command>(Tcl_GetHashValue(h)))) {
                visit(obj);
            }
        }
        if (Tcl_HashTable *children = ChildNamespaces(ns)) {
            for (Tcl_HashEntry *h = Tcl_FirstHashEntry(children, &search); h;
                 h = Tcl_NextHashEntry(&search)) {
                work.push_back(static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)));
            }
        }
    }
    if (Tcl_HashTable *hidden = I(interp)->hiddenCmdTablePtr) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(hidden, &search); h;
             h = Tcl_NextHashEntry(&search)) {
            if (QuarnObject *obj =
                    LiveObjectOfCommand(interp, static_cast<Tcl_Command>(Tcl_GetHashValue(h)))) {
                visit(obj);
            }
        }
    }
}

/* Enters the fully qualified name of every object and class of interp
 * into names. Hidden commands have no name that finds them; they are left
 * to DeleteRemainingObjects. */
void
CollectObjects(Tcl_Interp *interp, Tcl_HashTable *names)
{
    Tcl_HashTable *hidden = I(interp)->hiddenCmdTablePtr;
    Tcl_Obj *nameObj = Tcl_NewObj();
    Tcl_IncrRefCount(nameObj);
    ForEachObjectCommand(interp, [&](QuarnObject *obj) {
        Command *c = reinterpret_cast<Command *>(obj->cmdToken);
        if (hidden && c->hPtr && c->hPtr->tablePtr == hidden) {
            return;
        }
        int isNew = 0;
        Tcl_SetObjLength(nameObj, 0);
        Tcl_GetCommandFullName(interp, obj->cmdToken, nameObj);
        Tcl_CreateHashEntry(names, Tcl_GetString(nameObj), &isNew);
    });
    Tcl_DecrRefCount(nameObj);
}

/* An object has children when a command of its namespace is an object.
 * A command imported into the namespace (namespace import ::quarn::*
 * brings the root classes) lives elsewhere: it is no child. */
bool
HasChildren(QuarnObject *obj)
{
    if (!obj->ns) {
        return false;
    }
    Tcl_HashTable *table = &reinterpret_cast<Namespace *>(obj->ns)->cmdTable;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        auto cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        if (TclGetOriginalCommand(cmd)) {
            continue;
        }
        if (reinterpret_cast<Command *>(cmd)->objProc == ObjectCmdProc) {
            return true;
        }
    }
    return false;
}

/* An entry of the teardown's name table and the nesting depth of its
 * name (the number of namespace separators). */
struct NameAtDepth {
    int depth;
    Tcl_HashEntry *entry; /* Entry of the table; nullptr once deleted. */
};

int
NameDepth(const char *name)
{
    int depth = 0;
    for (const char *p = name; *p; p++) {
        if (p[0] == ':' && p[1] == ':') {
            depth++;
            p++;
        }
    }
    return depth;
}

/* Deletes the command of a record found by name in the teardown. */
void
DeleteForTeardown(Tcl_Interp *interp, QuarnObject *obj)
{
    /* Unsetting the volatile variable runs its other traces, which may
     * destroy the object. */
    ObjectHold hold(obj);
    ReleaseVolatileVariable(interp, obj);
    if (obj->ownerInterp && obj->cmdToken) {
        DeleteObjectCommand(interp, obj);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteRemainingObjects --
 *
 *     Deletes every object command of interp that the teardown by name
 *     left, but the root classes (which go last, on their own): hidden
 *     ones, and any whose name the table did not give (an object whose
 *     parent is in the way, or that scripts renamed). Objects go before
 *     classes; rounds repeat while the scripts run by the deletions
 *     (traces) leave objects behind. They cannot make new ones, as no
 *     record is made during shutdown (CreateRecordCommand), so each round
 *     has fewer.
 *
 * Side effects:
 *     Afterwards no object command of interp remains, so that none can be
 *     called once the runtime state is released.
 *
 *----------------------------------------------------------------------
 */
void
DeleteRemainingObjects(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    for (;;) {
        /* Each entry holds its record (released below): deleting one
         * object runs scripts that may delete others. */
        std::vector<QuarnObject *> found;
        ForEachObjectCommand(interp, [&found, rs](QuarnObject *obj) {
            QuarnClass *cl = AsClass(obj);
            if (cl != rs->rootClass && cl != rs->rootMetaclass) {
                obj->refCount++;
                found.push_back(obj);
            }
        });
        if (found.empty()) {
            return;
        }
        std::stable_partition(
            found.begin(), found.end(), [](QuarnObject *obj) { return !IsClass(obj); });
        for (QuarnObject *obj : found) {
            if (obj->ownerInterp && obj->cmdToken && !(obj->flags & COMMAND_GONE)) {
                DeleteForTeardown(interp, obj);
            }
            ReleaseObjectRecord(obj);
        }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ClassTeardownOrder --
 *
 *     The indexes of the class entries of order[0..count), arranged so
 *     that every class comes after its subclasses: the order of a depth
 *     first walk down from the root class that lists each class once all
 *     classes below it are listed. One pass in this order deletes a whole
 *     hierarchy, however deep, where the order of the names would take
 *     one pass per level. Classes the walk does not reach come last, in
 *     the order of the names.
 *
 * Results:
 *     The indexes; entries that are no class, or deleted already, are
 *     not in it.
 *
 * Side effects:
 *     Uses the color fields; all are WHITE again on return. No script
 *     runs, and the ranks are used before this returns.
 *
 *----------------------------------------------------------------------
 */
std::vector<int>
ClassTeardownOrder(
    Tcl_Interp *interp,
    QuarnRuntimeState *rs,
    Tcl_HashTable *names,
    const NameAtDepth *order,
    int count)
{
    std::unordered_map<const QuarnClass *, size_t> rank;
    if (QuarnClass *root = rs->rootClass) {
        std::vector<QuarnClass *> visited{root};
        std::vector<std::pair<QuarnClass *, ClassList *>> path{{root, root->subClasses}};
        root->color = GRAY;
        while (!path.empty()) {
            auto &[cl, next] = path.back();
            if (!next) {
                rank.emplace(cl, rank.size());
                path.pop_back();
                continue;
            }
            QuarnClass *sub = next->cl;
            next = next->next;
            if (sub->color == WHITE) {
                sub->color = GRAY;
                visited.push_back(sub);
                path.emplace_back(sub, sub->subClasses);
            }
        }
        for (QuarnClass *c : visited) {
            c->color = WHITE;
        }
    }
    std::vector<std::pair<size_t, int>> ranked;
    for (int i = 0; i < count; i++) {
        Tcl_HashEntry *h = order[i].entry;
        QuarnClass *cl =
            h ? QuarnGetClass(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)))
              : nullptr;
        if (cl) {
            auto r = rank.find(cl);
            ranked.emplace_back(r == rank.end() ? rank.size() : r->second, i);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
    std::vector<int> result;
    result.reserve(ranked.size());
    for (const auto &r : ranked) {
        result.push_back(r.second);
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * PhysicalTeardown --
 *
 *     Deletes the objects named in the table without running destroy
 *     methods: leaf objects first and parents after their children, then
 *     classes without instances, subclasses or children, from the bottom
 *     of the hierarchy up, repeating as long as something goes. Then the
 *     root classes and the namespaces of the runtime.
 *
 *----------------------------------------------------------------------
 */
void
PhysicalTeardown(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_HashTable *names)
{
    rs->shutdownPhase = SHUTDOWN_TEARDOWN;
    /* Deepest names first: in this order children go before their
     * parents, so that one pass deletes all objects that can go, however
     * deep the tree (the passes repeat for those that cannot go yet). */
    int count = 0;
    int maxDepth = 0;
    auto *order =
        static_cast<NameAtDepth *>(QuarnAlloc(sizeof(NameAtDepth) * (names->numEntries + 1)));
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h; h = Tcl_NextHashEntry(&search)) {
        int depth = NameDepth(static_cast<const char *>(Tcl_GetHashKey(names, h)));
        order[count++] = {depth, h};
        maxDepth = std::max(maxDepth, depth);
    }
    /* A stable counting sort on the depth: names are few levels deep, and
     * this keeps the teardown linear in the number of objects. */
    if (maxDepth > 0 && count > 1) {
        auto *start = static_cast<int *>(QuarnAlloc(sizeof(int) * (maxDepth + 2)));
        std::fill(start, start + maxDepth + 2, 0);
        for (int i = 0; i < count; i++) {
            start[maxDepth - order[i].depth + 1]++;
        }
        for (int d = 1; d <= maxDepth + 1; d++) {
            start[d] += start[d - 1];
        }
        auto *sorted = static_cast<NameAtDepth *>(QuarnAlloc(sizeof(NameAtDepth) * (count + 1)));
        for (int i = 0; i < count; i++) {
            sorted[start[maxDepth - order[i].depth]++] = order[i];
        }
        QuarnFree(start);
        QuarnFree(order);
        order = sorted;
    }

    /* The classes go after their subclasses; the order is made once the
     * first passes have deleted the objects, which it need not look up. */
    std::vector<int> classOrder;
    bool classOrderMade = false;

    /* Entries of names that went are deleted and left null here. */
    auto nameOf = [names](Tcl_HashEntry *h) {
        return static_cast<const char *>(Tcl_GetHashKey(names, h));
    };
    for (;;) {
        int deleted;
        do {
            deleted = 0;
            for (int i = 0; i < count; i++) {
                Tcl_HashEntry *h = order[i].entry;
                QuarnObject *obj = h ? LookupObject(interp, nameOf(h)) : nullptr;
                if (obj && !IsClass(obj) && !HasChildren(obj)) {
                    DeleteForTeardown(interp, obj);
                    Tcl_DeleteHashEntry(h);
                    order[i].entry = nullptr;
                    deleted++;
                }
            }
        } while (deleted > 0);

        if (!classOrderMade) {
            classOrder = ClassTeardownOrder(interp, rs, names, order, count);
            classOrderMade = true;
        }
        for (int i : classOrder) {
            Tcl_HashEntry *h = order[i].entry;
            QuarnClass *cl = h ? LookupClass(interp, nameOf(h)) : nullptr;
            if (cl && cl != rs->rootClass && cl != rs->rootMetaclass &&
                !HasChildren(AsObject(cl)) && cl->instances.count == 0 && !cl->subClasses) {
                DeleteForTeardown(interp, AsObject(cl));
                Tcl_DeleteHashEntry(h);
                order[i].entry = nullptr;
                deleted++;
            }
        }
        if (deleted == 0) {
            break;
        }
    }
    QuarnFree(order);
    DeleteRemainingObjects(interp, rs);

    rs->destroyCallsEnabled = 0;

    /* Records that could not go keep no pointer to a class namespace that
     * goes with ::quarn::classes below. */
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h; h = Tcl_NextHashEntry(&search)) {
        QuarnClass *cl = LookupClass(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
        if (cl && cl != rs->rootClass && cl != rs->rootMetaclass && cl->classNs) {
            DetachNamespace(cl->classNs);
            cl->classNs = nullptr;
            BumpMethodLookupEpoch(); /* Lookups keep class namespaces (orderNs). */
        }
    }

    QuarnClass *root = rs->rootClass, *meta = rs->rootMetaclass;
    if (root && meta) {
        UnlinkSuperclass(meta, root);
        FlushPrecedenceOrders(meta);
        UnregisterInstance(AsObject(meta), meta);
        UnregisterInstance(AsObject(root), meta);
    }
    /* Deleting the root class runs scripts (unset traces of its
     * variables, deleted instprocs) that may destroy the root metaclass
     * themselves; the hold keeps its record readable until then, and
     * deleting a command that went already does nothing. */
    if (meta) {
        AsObject(meta)->refCount++; /* Released below. */
    }
    if (root) {
        DeleteObjectCommand(interp, AsObject(root));
        rs->rootClass = nullptr;
    }
    if (meta) {
        DeleteObjectCommand(interp, AsObject(meta));
        rs->rootMetaclass = nullptr;
        ReleaseObjectRecord(AsObject(meta));
    }

    Tcl_Namespace **runtimeNamespaces[] = {&rs->fakeNs, &rs->classesNs, &rs->rootNs};
    for (Tcl_Namespace **ns : runtimeNamespaces) {
        if (*ns) {
            Tcl_Namespace *doomed = *ns;
            *ns = nullptr;
            Tcl_DeleteNamespace(doomed);
        }
    }
}

/* The runtime state whose exit handler runs in this thread, if any. */
thread_local QuarnRuntimeState *exitHandlerRunning = nullptr;

/* True when obj has a method of that name. A handler deleted by a script
 * is not looked for through unknown, which would create an object of
 * that name on a class. */
bool
HasMethod(QuarnObject *obj, Tcl_Obj *nameObj)
{
    const char *name = Tcl_GetString(nameObj);
    Tcl_Command cmd = obj->ns ? LookupMethodInNs(name, obj->ns) : nullptr;
    if (!cmd && obj->objClass) {
        LookupMethodInOrder(obj->objClass, name, &cmd);
    }
    return cmd != nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * Finalize --
 *
 *     Runs the user's exit handler, then the destroy method of every
 *     object and then of every class while all of them still exist (the
 *     phase SHUTDOWN_DESTROYING, in which instdestroy only marks objects),
 *     then the physical teardown.
 *
 *----------------------------------------------------------------------
 */
void
Finalize(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    if (rs->shutdownPhase != SHUTDOWN_NONE || rs == exitHandlerRunning) {
        /* A finalisation asked for by the exit handler itself happens when
         * the handler returns. */
        return;
    }
    if (QuarnClass *root = rs->rootClass;
        root && HasMethod(AsObject(root), MethodName(rs, MN_EXIT_HANDLER))) {
        QuarnRuntimeState *outer = exitHandlerRunning;
        exitHandlerRunning = rs;
        int handled = CallMethodByName(
            AsObject(root), interp, MethodName(rs, MN_EXIT_HANDLER), 2, nullptr, 0);
        exitHandlerRunning = outer;
        if (handled != TCL_OK && !Tcl_InterpDeleted(interp)) {
            /* A handler that deleted the interpreter stopped there; it did
             * not fail. */
            std::fprintf(
                stderr,
                "User defined exit handler contains errors!\nError in line %d: %s\nExecution "
                "interrupted.\n",
                Tcl_GetErrorLine(interp), Tcl_GetStringResult(interp));
        }
    }

    Tcl_HashTable names;
    Tcl_InitHashTable(&names, TCL_STRING_KEYS);
    CollectObjects(interp, &names);
    rs->shutdownPhase = SHUTDOWN_DESTROYING;

    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&names, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        QuarnObject *obj =
            LookupObject(interp, static_cast<const char *>(Tcl_GetHashKey(&names, h)));
        if (obj && !IsClass(obj) && !(obj->flags & DESTROY_RUN)) {
            CallDestroyMethod(interp, obj, 0);
        }
    }
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&names, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        QuarnClass *cl = LookupClass(interp, static_cast<const char *>(Tcl_GetHashKey(&names, h)));
        if (cl && !(cl->object.flags & DESTROY_RUN)) {
            CallDestroyMethod(interp, AsObject(cl), 0);
        }
    }

    PhysicalTeardown(interp, rs, &names);
    Tcl_DeleteHashTable(&names);
}

/* ---------------------------------------------------------------------
 * The exit procedure and its three triggers
 * ------------------------------------------------------------------- */

/* What ends the interpreter's objects. */
enum class ExitTrigger { THREAD_EXIT, PROCESS_EXIT, INTERP_DELETION, RESTART };

/* One per interpreter; client data of its thread exit handler and of the
 * limit handler that notices the deletion of the interpreter. Only the
 * interpreter's own thread frees it (InterpDeletedNotice), after taking
 * it off the list of live hooks. */
struct ExitHook {
    Tcl_Interp *interp;  /* The interpreter whose objects this ends; the
                           * hook goes at its deletion at the latest. */
    Tcl_ThreadId thread; /* The thread that owns the interpreter. */
    bool done;           /* The exit procedure has run. */
    bool live;           /* On liveHooks; guarded by liveHooksMutex. */
    ExitHook *prevLive;  /* Neighbours on liveHooks while live; */
    ExitHook *nextLive;  /* guarded by liveHooksMutex. */
};

/* The hooks of every thread whose exit procedure has not started, newest
 * first. The process exit handler runs in the thread that ends the
 * process and picks that thread's hooks from here; it is one handler for
 * the whole process, without client data, because a hook of another
 * thread may be freed by its thread at any moment: a handler holding a
 * hook could be called by Tcl after that thread freed it. */
std::mutex liveHooksMutex;
ExitHook *liveHooks = nullptr;

/* Takes hook off liveHooks; the caller holds liveHooksMutex. */
void
UnlinkLiveHook(ExitHook *hook)
{
    if (!hook->live) {
        return;
    }
    if (hook->prevLive) {
        hook->prevLive->nextLive = hook->nextLive;
    } else {
        liveHooks = hook->nextLive;
    }
    if (hook->nextLive) {
        hook->nextLive->prevLive = hook->prevLive;
    }
    hook->prevLive = hook->nextLive = nullptr;
    hook->live = false;
}

/*
 *----------------------------------------------------------------------
 *
 * ExitProcedure --
 *
 *     Finalises the interpreter's objects unless that happened already,
 *     then releases the runtime state: the remaining call-stack entries
 *     and Tcl call frames, the replaced Tcl commands, the method-name
 *     table, the name counter and the records that waited for the call
 *     stack. Scripts can still be evaluated meanwhile, even in an
 *     interpreter that is marked deleted.
 *
 *----------------------------------------------------------------------
 */
void
ExitProcedure(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs == nullptr) {
        return;
    }
    /* The hold keeps the interpreter's memory while scripts run: a script
     * may delete the interpreter (an exit handler or a destroy method
     * calling "interp delete" on it), and Tcl then frees it only when the
     * hold is released at the end. */
    Tcl_Preserve(interp);
    Interp *iPtr = I(interp);
    int savedFlags = iPtr->flags;
    iPtr->flags &= ~DELETED;

    Finalize(interp, rs);

    while (rs->callStackTop > rs->callStack) {
        PopStackEntry(interp);
    }
    while (iPtr->framePtr && iPtr->framePtr != iPtr->rootFramePtr && iPtr->framePtr->level != 0) {
        Tcl_PopCallFrame(interp);
    }
    ReplaceTclCommands(interp, ShadowAction::Restore);

    ReleaseDeferredRecords(interp);
    for (Tcl_Obj *&nameObj : rs->methodNames) {
        if (nameObj) {
            Tcl_DecrRefCount(nameObj);
            nameObj = nullptr;
        }
    }
    FreeNameCounter(rs);
    ReleaseRuntimeNamespaces(rs);
    ForgetCreationPlans(interp);
    ForgetRuntimeNames(interp);
    FreeMethodCache(rs);
    FreeGuardScripts(rs);
    FreeInstvarDone(interp, rs);
    DetachRuntimeState(interp);
    QuarnFree(rs);

    /* A deletion requested while the scripts ran keeps its mark: Tcl
     * frees a deleted interpreter only when it is marked so, and that
     * happens in the release below. Nothing may use interp afterwards. */
    iPtr->flags = savedFlags | (iPtr->flags & DELETED);
    Tcl_Release(interp);
}

void ThreadExitHandler(ClientData clientData) noexcept;
void ProcessExitHandler(ClientData clientData) noexcept;
void InterpDeletedNotice(ClientData clientData) noexcept;

void
LimitHandler(ClientData, Tcl_Interp *) noexcept
{
    /* Only its deletion callback matters: it marks the interpreter's
     * deletion. The handler never runs unless a script sets a command
     * limit, and then does nothing. */
}

/* Runs the exit procedure once, unregistering the other triggers first.
 * Always called in the interpreter's own thread. */
void
RunExit(ExitHook *hook, ExitTrigger trigger)
{
    if (hook->done) {
        return;
    }
    hook->done = true;
    {
        std::lock_guard<std::mutex> lock(liveHooksMutex);
        UnlinkLiveHook(hook);
    }
    if (trigger != ExitTrigger::THREAD_EXIT) {
        Tcl_DeleteThreadExitHandler(ThreadExitHandler, hook);
    }
    Tcl_Interp *interp = hook->interp;
    if (trigger != ExitTrigger::INTERP_DELETION) {
        /* Removed before the exit procedure runs, since a script it runs
         * may delete the interpreter, whose memory goes when the exit
         * procedure lets go of it. The deletion callback frees the hook:
         * the last use of it. */
        Tcl_LimitRemoveHandler(interp, TCL_LIMIT_COMMANDS, LimitHandler, hook);
    }
    ExitProcedure(interp);
}

void
ThreadExitHandler(ClientData clientData) noexcept
{
    RunExit(static_cast<ExitHook *>(clientData), ExitTrigger::THREAD_EXIT);
}

/* Runs the exit procedure of every interpreter of the exiting thread,
 * newest first. An interpreter of another thread that still runs belongs
 * to that thread; touching it from here would race with it. The process
 * ends now, and that thread's own exit handler still runs should it
 * finish first. */
void
ProcessExitHandler(ClientData) noexcept
{
    Tcl_ThreadId self = Tcl_GetCurrentThread();
    for (;;) {
        ExitHook *hook = nullptr;
        {
            std::lock_guard<std::mutex> lock(liveHooksMutex);
            for (ExitHook *h = liveHooks; h; h = h->nextLive) {
                if (h->thread == self) {
                    hook = h;
                    break;
                }
            }
            if (!hook) {
                return;
            }
            UnlinkLiveHook(hook);
        }
        /* Looked for again after each: an exit procedure may delete other
         * interpreters of this thread, whose hooks go meanwhile. */
        RunExit(hook, ExitTrigger::PROCESS_EXIT);
    }
}

/* The application exit procedure that Tcl_Exit calls instead of its own
 * ending, and the one it replaced (nullptr: Tcl's own). Guarded by
 * appExitMutex; installed once per process, at the first start-up. */
std::mutex appExitMutex;
bool appExitInstalled = false;
Tcl_ExitProc *previousAppExit = nullptr;

/* Ends the objects of the exiting thread's interpreters from Tcl_Exit,
 * before Tcl begins its own ending. Tcl refuses to make interpreters once
 * its exit handlers run (it panics), and destroy methods and exit
 * handlers are scripts that may make them; here they still can. The
 * previous exit procedure (or Tcl's own ending, which runs the exit
 * handlers) takes over afterwards, and is put back first, so that an exit
 * called by a destroy method ends the process as it would without us. */
void
AppExitProc(ClientData clientData) noexcept
{
    Tcl_ExitProc *previous;
    {
        std::lock_guard<std::mutex> lock(appExitMutex);
        previous = previousAppExit;
        appExitInstalled = false;
    }
    Tcl_SetExitProc(previous);
    ProcessExitHandler(nullptr);
    Tcl_Exit(static_cast<int>(reinterpret_cast<std::intptr_t>(clientData)));
}

/* Deletion callback of the limit handler: Tcl runs it when it deletes the
 * interpreter, before anything of the interpreter is torn down, and when
 * the exit procedure removes the handler. */
void
InterpDeletedNotice(ClientData clientData) noexcept
{
    auto *hook = static_cast<ExitHook *>(clientData);
    if (!hook->done) {
        RunExit(hook, ExitTrigger::INTERP_DELETION);
    }
    QuarnFree(hook);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * RegisterExitHandlers --
 *
 *     Arranges for the exit procedure to run once for interp: at the end
 *     of its thread, at the end of the process, or when the interpreter
 *     is deleted, whichever comes first.
 *
 * Side effects:
 *     Adds a thread exit handler and a limit handler for interp and puts
 *     its hook on the list of live hooks. Moves the process exit handler
 *     to the front of Tcl's exit handlers, where a handler of an
 *     interpreter made now would be.
 *
 *----------------------------------------------------------------------
 */
void
RegisterExitHandlers(Tcl_Interp *interp)
{
    auto *hook = NewZeroed<ExitHook>(); /* Freed by InterpDeletedNotice. */
    hook->interp = interp;
    hook->thread = Tcl_GetCurrentThread();
    Tcl_CreateThreadExitHandler(ThreadExitHandler, hook);
    Tcl_LimitAddHandler(interp, TCL_LIMIT_COMMANDS, LimitHandler, hook, InterpDeletedNotice);
    std::lock_guard<std::mutex> lock(liveHooksMutex);
    hook->nextLive = liveHooks;
    if (liveHooks) {
        liveHooks->prevLive = hook;
    }
    liveHooks = hook;
    hook->live = true;
    /* Registered anew each time rather than once: Tcl forgets its exit
     * handlers when it finalises, and a process may start Tcl again. The
     * handler is the fallback for an ending that does not go through
     * Tcl_Exit (Tcl_Finalize called by the application) or whose exit
     * procedure the application replaced after us. */
    Tcl_DeleteExitHandler(ProcessExitHandler, nullptr);
    Tcl_CreateExitHandler(ProcessExitHandler, nullptr);
    std::lock_guard<std::mutex> appLock(appExitMutex);
    if (!appExitInstalled) {
        appExitInstalled = true;
        previousAppExit = Tcl_SetExitProc(AppExitProc);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * EndRuntimeNow --
 *
 *     Runs the exit procedure of interp at once, as the deletion of the
 *     interpreter would, for a start-up that finds the runtime of an
 *     earlier, failed start still attached.
 *
 * Side effects:
 *     Finalises the interpreter's objects, frees its runtime state and
 *     removes its exit triggers; nothing when it has none.
 *
 *----------------------------------------------------------------------
 */
void
EndRuntimeNow(Tcl_Interp *interp)
{
    Tcl_ThreadId self = Tcl_GetCurrentThread();
    ExitHook *hook = nullptr;
    {
        std::lock_guard<std::mutex> lock(liveHooksMutex);
        for (ExitHook *h = liveHooks; h; h = h->nextLive) {
            if (h->interp == interp && h->thread == self) {
                hook = h;
                break;
            }
        }
    }
    if (hook) {
        RunExit(hook, ExitTrigger::RESTART);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FinalizeCmd --
 *
 *     Implements "::quarn::finalize": runs the finalisation now. The
 *     interpreter goes on without the object system; the later exit
 *     procedure only releases the runtime state.
 *
 * Results:
 *     TCL_OK with an empty result.
 *
 *----------------------------------------------------------------------
 */
int
FinalizeCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    if (QuarnRuntimeState *rs = GetRuntimeState(interp)) {
        Finalize(interp, rs);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace quarn
