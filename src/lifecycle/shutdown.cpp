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
#include "relations/relations.h"

#include <cstdio>

namespace quarn {
namespace {

inline Interp *
I(Tcl_Interp *interp)
{
    return reinterpret_cast<Interp *>(interp);
}

/* ---------------------------------------------------------------------
 * Finalisation
 * ------------------------------------------------------------------- */

/* Puts cl at the front of a work list. */
void
PushClass(ClassList **list, QuarnClass *cl)
{
    auto *entry = NewZeroed<ClassList>();
    entry->cl = cl;
    entry->next = *list;
    *list = entry;
}

/* Enters the fully qualified name of every instance of cl, and then of
 * every class below it, into names. */
void
CollectObjects(Tcl_Interp *interp, QuarnClass *root, Tcl_HashTable *names)
{
    Tcl_HashTable seen; /* Classes whose instances were entered. */
    Tcl_InitHashTable(&seen, TCL_ONE_WORD_KEYS);
    ClassList *work = nullptr;
    PushClass(&work, root);
    Tcl_Obj *nameObj = Tcl_NewObj();
    Tcl_IncrRefCount(nameObj);
    while (work) {
        ClassList *head = work;
        work = head->next;
        QuarnClass *cl = head->cl;
        QuarnFree(head);
        int isNew = 0;
        Tcl_CreateHashEntry(&seen, reinterpret_cast<const char *>(cl), &isNew);
        if (!isNew) {
            continue;
        }
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h; h = Tcl_NextHashEntry(&search)) {
            auto *inst = reinterpret_cast<QuarnObject *>(Tcl_GetHashKey(&cl->instances, h));
            if (!inst->cmdToken || (inst->flags & COMMAND_GONE)) {
                continue;
            }
            Tcl_SetObjLength(nameObj, 0);
            Tcl_GetCommandFullName(interp, inst->cmdToken, nameObj);
            Tcl_CreateHashEntry(names, Tcl_GetString(nameObj), &isNew);
        }
        for (ClassList *sub = cl->subClasses; sub; sub = sub->next) {
            PushClass(&work, sub->cl);
        }
    }
    Tcl_DecrRefCount(nameObj);
    Tcl_DeleteHashTable(&seen);
}

/* An object has children when a command of its namespace is an object. */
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
        if (Tcl_Command original = TclGetOriginalCommand(cmd)) {
            cmd = original;
        }
        if (reinterpret_cast<Command *>(cmd)->objProc == ObjectCmdProc) {
            return true;
        }
    }
    return false;
}

/* Deletes the command of a record found by name in the teardown. */
void
DeleteForTeardown(Tcl_Interp *interp, QuarnObject *obj)
{
    ReleaseVolatileVariable(interp, obj);
    if (obj->ownerInterp && obj->cmdToken) {
        DeleteObjectCommand(interp, obj);
    }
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
    rs->shutdownPhase = 2;
    for (;;) {
        int deleted;
        do {
            deleted = 0;
            Tcl_HashSearch search;
            for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h; h = Tcl_NextHashEntry(&search)) {
                QuarnObject *obj = QuarnGetObject(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
                if (obj && !IsClass(obj) && !HasChildren(obj)) {
                    DeleteForTeardown(interp, obj);
                    Tcl_DeleteHashEntry(h);
                    deleted++;
                }
            }
        } while (deleted > 0);

        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h; h = Tcl_NextHashEntry(&search)) {
            QuarnClass *cl = QuarnGetClass(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
            if (cl && cl != rs->rootClass && cl != rs->rootMetaclass && !HasChildren(AsObject(cl)) &&
                cl->instances.numEntries == 0 && !cl->subClasses) {
                DeleteForTeardown(interp, AsObject(cl));
                Tcl_DeleteHashEntry(h);
                deleted++;
            }
        }
        if (deleted == 0) {
            break;
        }
    }

    rs->destroyCallsEnabled = 0;

    /* Records that could not go keep no pointer to a class namespace that
     * goes with ::quarn::classes below. */
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h; h = Tcl_NextHashEntry(&search)) {
        QuarnClass *cl = QuarnGetClass(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
        if (cl && cl != rs->rootClass && cl != rs->rootMetaclass && cl->classNs) {
            DetachNamespace(cl->classNs);
            cl->classNs = nullptr;
        }
    }

    QuarnClass *root = rs->rootClass, *meta = rs->rootMetaclass;
    if (root && meta) {
        ClassListRemove(&meta->superClasses, root);
        ClassListRemove(&root->subClasses, meta);
        FlushPrecedenceOrders(meta);
        UnregisterInstance(AsObject(meta), meta);
        UnregisterInstance(AsObject(root), meta);
    }
    if (root) {
        DeleteObjectCommand(interp, AsObject(root));
        rs->rootClass = nullptr;
    }
    if (meta) {
        DeleteObjectCommand(interp, AsObject(meta));
        rs->rootMetaclass = nullptr;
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
 *     shutdown phase 1, in which instdestroy only marks objects), then
 *     the physical teardown.
 *
 *----------------------------------------------------------------------
 */
void
Finalize(Tcl_Interp *interp, QuarnRuntimeState *rs)
{
    if (rs->shutdownPhase != 0 || rs == exitHandlerRunning) {
        /* A finalisation asked for by the exit handler itself happens when
         * the handler returns. */
        return;
    }
    if (QuarnClass *root = rs->rootClass; root && HasMethod(AsObject(root), MethodName(rs, MN_EXIT_HANDLER))) {
        QuarnRuntimeState *outer = exitHandlerRunning;
        exitHandlerRunning = rs;
        int handled = CallMethodByName(AsObject(root), interp, MethodName(rs, MN_EXIT_HANDLER), 2, nullptr, 0);
        exitHandlerRunning = outer;
        if (handled != TCL_OK) {
            std::fprintf(stderr,
                "User defined exit handler contains errors!\nError in line %d: %s\nExecution interrupted.\n",
                Tcl_GetErrorLine(interp), Tcl_GetStringResult(interp));
        }
    }

    Tcl_HashTable names;
    Tcl_InitHashTable(&names, TCL_STRING_KEYS);
    if (rs->rootClass) {
        CollectObjects(interp, rs->rootClass, &names);
    }
    rs->shutdownPhase = 1;

    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&names, &search); h; h = Tcl_NextHashEntry(&search)) {
        QuarnObject *obj = QuarnGetObject(interp, static_cast<const char *>(Tcl_GetHashKey(&names, h)));
        if (obj && !IsClass(obj) && !(obj->flags & DESTROY_RUN)) {
            CallDestroyMethod(interp, obj, 0);
        }
    }
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&names, &search); h; h = Tcl_NextHashEntry(&search)) {
        QuarnClass *cl = QuarnGetClass(interp, static_cast<const char *>(Tcl_GetHashKey(&names, h)));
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
enum class ExitTrigger { THREAD_EXIT, PROCESS_EXIT, INTERP_DELETION };

/* One per interpreter; client data of the two exit handlers and of the
 * limit handler that notices the deletion of the interpreter. */
struct ExitHook {
    Tcl_Interp *interp;   /* The interpreter whose objects this ends. */
    Tcl_ThreadId thread;  /* The thread that owns the interpreter. */
    bool done;            /* The exit procedure has run. */
};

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
    FreeMethodCache(rs);
    FreeGuardScripts(rs);
    DetachRuntimeState(interp);
    QuarnFree(rs);

    iPtr->flags = savedFlags;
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

/* Runs the exit procedure once, unregistering the other triggers first. */
void
RunExit(ExitHook *hook, ExitTrigger trigger)
{
    if (hook->done) {
        return;
    }
    hook->done = true;
    if (trigger != ExitTrigger::PROCESS_EXIT) {
        Tcl_DeleteExitHandler(ProcessExitHandler, hook);
    }
    if (trigger != ExitTrigger::THREAD_EXIT) {
        Tcl_DeleteThreadExitHandler(ThreadExitHandler, hook);
    }
    Tcl_Interp *interp = hook->interp;
    ExitProcedure(interp);
    if (trigger != ExitTrigger::INTERP_DELETION) {
        /* Its deletion callback frees the hook: the last use of it. */
        Tcl_LimitRemoveHandler(interp, TCL_LIMIT_COMMANDS, LimitHandler, hook);
    }
}

void
ThreadExitHandler(ClientData clientData) noexcept
{
    RunExit(static_cast<ExitHook *>(clientData), ExitTrigger::THREAD_EXIT);
}

void
ProcessExitHandler(ClientData clientData) noexcept
{
    auto *hook = static_cast<ExitHook *>(clientData);
    /* An interpreter of another thread that still runs belongs to that
     * thread; touching it from here would race with it. The process ends
     * now, and that thread's own exit handler still runs should it finish
     * first. */
    if (hook->thread != Tcl_GetCurrentThread()) {
        return;
    }
    RunExit(hook, ExitTrigger::PROCESS_EXIT);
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
 *----------------------------------------------------------------------
 */
void
RegisterExitHandlers(Tcl_Interp *interp)
{
    auto *hook = NewZeroed<ExitHook>(); /* Freed by InterpDeletedNotice. */
    hook->interp = interp;
    hook->thread = Tcl_GetCurrentThread();
    Tcl_CreateThreadExitHandler(ThreadExitHandler, hook);
    Tcl_CreateExitHandler(ProcessExitHandler, hook);
    Tcl_LimitAddHandler(interp, TCL_LIMIT_COMMANDS, LimitHandler, hook, InterpDeletedNotice);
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
