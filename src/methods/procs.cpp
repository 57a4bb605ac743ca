/*
 * procs.cpp --
 *
 *     Methods written in Tcl: the methods "proc" (per-object methods,
 *     kept in the object's namespace) and "instproc" (instance methods,
 *     kept in the class namespace), the command ::quarn::initProcNS that
 *     every such method body starts with, and the exported removal of
 *     methods.
 */
#include "methods/methods.h"

#include <tclCompile.h>
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "relations/relations.h"

#include <cstring>

namespace quarn {
namespace {

constexpr const char *PROC_USAGE =
    "proc name ?non-positional-args? args body ?preAssertion postAssertion?";
constexpr const char *INSTPROC_USAGE =
    "instproc name ?non-positional-args? args body ?preAssertion postAssertion?";

/* The receiver of "proc" or "instproc" and where its methods live. */
struct MethodOwner {
    QuarnObject *obj;            /* The receiver. */
    QuarnClass *cl;              /* The receiver as class for instproc; nullptr for proc. */
    Tcl_Namespace *methodNs;     /* Object namespace or class namespace. */
    Tcl_HashTable **nonposTable; /* nonposDefinitions or instNonposDefinitions. */
};

/* The words of a definition, after the method word. */
struct DefinitionWords {
    Tcl_Obj *name;
    Tcl_Obj *nonpos; /* nullptr unless given separately */
    Tcl_Obj *args;
    Tcl_Obj *body;
    Tcl_Obj *pre; /* nullptr unless assertions are given */
    Tcl_Obj *post;
};

DefinitionWords
SplitWords(int nWords, Tcl_Obj *const w[])
{
    DefinitionWords d{};
    bool withNonpos = nWords == 4 || nWords == 6;
    d.name = w[0];
    d.nonpos = withNonpos ? w[1] : nullptr;
    d.args = w[withNonpos ? 2 : 1];
    d.body = w[withNonpos ? 3 : 2];
    if (nWords >= 5) {
        d.pre = w[nWords - 2];
        d.post = w[nWords - 1];
    }
    return d;
}

inline bool
IsEmpty(Tcl_Obj *obj)
{
    int length = 0;
    Tcl_GetStringFromObj(obj, &length);
    return length == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Assertion store hooks --
 *
 *     Extension point of the assertion store. The forms with assertions
 *     hand their pre- and postcondition lists to the store of the
 *     receiver's option block, and deleting a method drops its
 *     conditions.
 *
 *----------------------------------------------------------------------
 */
void
StoreMethodAssertions(AssertionStore **storePtr, const char *name, Tcl_Obj *pre, Tcl_Obj *post)
{
    SetMethodAssertions(storePtr, name, pre, post);
}

void
DropMethodAssertions(AssertionStore *store, const char *name)
{
    RemoveMethodAssertions(store, name);
}

/* The place of a receiver's assertion store, creating the option block. */
AssertionStore **
RequireAssertionSlot(const MethodOwner &owner)
{
    if (owner.cl) {
        return &RequireClassOptions(owner.cl)->assertions;
    }
    return &RequireObjectOptions(owner.obj)->assertions;
}

AssertionStore *
ExistingAssertions(const MethodOwner &owner)
{
    if (owner.cl) {
        return owner.cl->classOptions ? owner.cl->classOptions->assertions : nullptr;
    }
    return owner.obj->options ? owner.obj->options->assertions : nullptr;
}

/*
 * The namespace context of a method procedure. Tcl runs a procedure in the
 * namespace of the command record its Proc refers to (procPtr->cmdPtr) and
 * compiles its body there. A method's command stays in the method
 * namespace, where the dispatcher finds it, while its Proc refers to the
 * stand-in record below, whose namespace is the one that contains the
 * owner's own command: a method of ::app::o resolves unqualified commands
 * and namespace variables in ::app. Tcl's own object system runs its
 * methods through a stand-in record in the same way.
 */
struct ProcHome {
    Command standIn;          /* Zeroed but for nsPtr and clientData. */
    ExtraFrameInfo frameInfo; /* What [info frame] reports as "proc". */
    Tcl_Obj *nameObj;         /* Full name of the method's command; one reference held. */
    Tcl_Obj *nsHoldObj;       /* Namespace-name value that keeps the home namespace's
                           * memory; nullptr for the global namespace. */
    Proc *procPtr;            /* The procedure that refers to standIn. */
};

constexpr const char *ORPHAN_KEY = "QuarnProcHomeOrphan";

void
FreeOrphan(ClientData clientData, Tcl_Interp *) noexcept
{
    QuarnFree(clientData);
}

/* A stand-in for procedures whose command was deleted while they still
 * run: they are not called again, but [info frame] may still look. */
Command *
OrphanStandIn(Tcl_Interp *interp)
{
    auto *orphan = static_cast<Command *>(Tcl_GetAssocData(interp, ORPHAN_KEY, nullptr));
    if (!orphan) {
        orphan = NewZeroed<Command>();
        orphan->nsPtr = reinterpret_cast<Namespace *>(Tcl_GetGlobalNamespace(interp));
        Tcl_SetAssocData(interp, ORPHAN_KEY, FreeOrphan, orphan);
    }
    return orphan;
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseProcHome --
 *
 *     Command trace of a method procedure with a stand-in record: frees
 *     the record when the command is deleted. A procedure that is still
 *     running gets the interpreter's orphan stand-in.
 *
 *----------------------------------------------------------------------
 */
void
ReleaseProcHome(
    ClientData clientData, Tcl_Interp *interp, const char *, const char *, int flags) noexcept
{
    if (!(flags & TCL_TRACE_DELETE)) {
        return;
    }
    auto *home = static_cast<ProcHome *>(clientData);
    /* The trace runs before Tcl releases the procedure: a count above one
     * means that calls of it are still running. */
    if (home->procPtr->cmdPtr == &home->standIn && home->procPtr->refCount > 1) {
        home->procPtr->cmdPtr = OrphanStandIn(interp);
    }
    Tcl_DecrRefCount(home->nameObj);
    if (home->nsHoldObj) {
        Tcl_DecrRefCount(home->nsHoldObj);
    }
    QuarnFree(home);
}

/*
 *----------------------------------------------------------------------
 *
 * SetProcHome --
 *
 *     Makes the procedure of cmd run in the namespace that contains the
 *     owner's command, when that is not the namespace holding cmd.
 *
 *----------------------------------------------------------------------
 */
void
SetProcHome(
    Tcl_Interp *interp, Tcl_Command cmd, Proc *procPtr, const char *fullName, QuarnObject *owner)
{
    if (!owner->cmdToken || CommandIsDeleted(owner->cmdToken)) {
        return;
    }
    Namespace *homeNs = reinterpret_cast<Command *>(owner->cmdToken)->nsPtr;
    if (!homeNs || homeNs == reinterpret_cast<Command *>(cmd)->nsPtr ||
        (homeNs->flags & (NS_DYING | NS_DEAD))) {
        return;
    }
    Tcl_Obj *nsHoldObj = nullptr;
    if (homeNs != reinterpret_cast<Namespace *>(Tcl_GetGlobalNamespace(interp))) {
        nsHoldObj = Tcl_NewStringObj(homeNs->fullName, -1);
        Tcl_IncrRefCount(nsHoldObj); /* Released in ReleaseProcHome. */
        Tcl_Namespace *found = nullptr;
        if (TclGetNamespaceFromObj(interp, nsHoldObj, &found) != TCL_OK ||
            found != reinterpret_cast<Tcl_Namespace *>(homeNs)) {
            Tcl_DecrRefCount(nsHoldObj);
            return;
        }
    }
    auto *home = NewZeroed<ProcHome>();
    home->nameObj = Tcl_NewStringObj(fullName, -1);
    Tcl_IncrRefCount(home->nameObj); /* Released in ReleaseProcHome. */
    home->nsHoldObj = nsHoldObj;
    home->procPtr = procPtr;
    home->frameInfo.length = 1;
    home->frameInfo.fields[0].name = "proc";
    home->frameInfo.fields[0].proc = nullptr;
    home->frameInfo.fields[0].clientData = home->nameObj;
    home->standIn.nsPtr = homeNs;
    home->standIn.clientData = &home->frameInfo;
    if (Tcl_TraceCommand(interp, fullName, TCL_TRACE_DELETE, ReleaseProcHome, home) != TCL_OK) {
        Tcl_DecrRefCount(home->nameObj);
        if (nsHoldObj) {
            Tcl_DecrRefCount(nsHoldObj);
        }
        QuarnFree(home);
        return;
    }
    procPtr->cmdPtr = &home->standIn;
}

/*
 *----------------------------------------------------------------------
 *
 * CreateProcedure --
 *
 *     Creates the Tcl procedure nameObj in the namespace methodNs (a
 *     qualified name is resolved from there) as Tcl's "proc" would.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with Tcl's message of procedure creation.
 *
 *----------------------------------------------------------------------
 */
int
CreateProcedure(
    Tcl_Interp *interp,
    Tcl_Namespace *methodNs,
    Tcl_Obj *nameObj,
    Tcl_Obj *argsObj,
    Tcl_Obj *bodyObj,
    QuarnObject *owner)
{
    const char *procName = Tcl_GetString(nameObj);
    Namespace *nsPtr = nullptr, *altNsPtr = nullptr, *cxtNsPtr = nullptr;
    const char *simpleName = nullptr;
    TclGetNamespaceForQualName(
        interp, procName, reinterpret_cast<Namespace *>(methodNs), 0, &nsPtr, &altNsPtr, &cxtNsPtr,
        &simpleName);
    Namespace *globalNs = reinterpret_cast<Namespace *>(Tcl_GetGlobalNamespace(interp));
    if (!nsPtr) {
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", procName, "\": unknown namespace", nullptr);
    }
    if (!simpleName) {
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", procName, "\": bad procedure name", nullptr);
    }
    if (nsPtr != globalNs && simpleName[0] == ':') {
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", simpleName,
            "\" in non-global namespace with name starting with \":\"", nullptr);
    }

    if (NamespaceDying(reinterpret_cast<Tcl_Namespace *>(nsPtr))) {
        /* Tcl no longer finds the namespace by name: the full name below
         * would make a new namespace of that name. */
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", procName, "\": its namespace is being deleted",
            nullptr);
    }
    Proc *procPtr = nullptr;
    if (TclCreateProc(interp, nsPtr, simpleName, argsObj, bodyObj, &procPtr) != TCL_OK) {
        Tcl_AddErrorInfo(interp, "\n    (creating proc \"");
        Tcl_AddErrorInfo(interp, simpleName);
        Tcl_AddErrorInfo(interp, "\")");
        return TCL_ERROR;
    }

    Tcl_DString fullName;
    Tcl_DStringInit(&fullName);
    if (nsPtr != globalNs) {
        Tcl_DStringAppend(&fullName, nsPtr->fullName, -1);
    }
    Tcl_DStringAppend(&fullName, "::", 2);
    Tcl_DStringAppend(&fullName, simpleName, -1);
    /* Replacing a command of the name runs its deletion callbacks and
     * traces, which may delete the namespace; Tcl then enters the new
     * command into a new plain namespace of the same name, reading the old
     * one meanwhile. The hold keeps the old one's memory (and defers its
     * teardown) until the command is in place. */
    NamespaceHold nsHold(reinterpret_cast<Tcl_Namespace *>(nsPtr));
    Tcl_Command cmd = Tcl_NRCreateCommand(
        interp, Tcl_DStringValue(&fullName), TclObjInterpProc, TclNRInterpProc, procPtr,
        TclProcDeleteProc);
    if (!cmd) {
        TclProcDeleteProc(procPtr);
        Tcl_DStringFree(&fullName);
        return QuarnVarErrMsg(interp, "can't create procedure \"", procName, "\"", nullptr);
    }
    procPtr->cmdPtr = reinterpret_cast<Command *>(cmd);
    SetProcHome(interp, cmd, procPtr, Tcl_DStringValue(&fullName), owner);
    Tcl_DStringFree(&fullName);
    /* See AddMethodInNs: a new method invalidates cached lookups. */
    BumpMethodLookupEpoch();
    if (nsHold.Dying()) {
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", procName,
            "\": its namespace was deleted meanwhile", nullptr);
    }
    return TCL_OK;
}

/* Refreshes the filter orders that may see a changed method. */
void
MethodsChanged(Tcl_Interp *interp, const MethodOwner &owner)
{
    if (owner.cl) {
        InvalidateFilterOrders(interp, owner.cl);
    } else {
        RefreshFilterOrder(interp, owner.obj);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteMethod --
 *
 *     The definition with empty arguments and body: deletes the method
 *     and its pre- and postconditions. A per-object method that does not
 *     exist is no error; an instance method that does not exist is.
 *
 *----------------------------------------------------------------------
 */
int
DeleteMethod(Tcl_Interp *interp, const MethodOwner &owner, Tcl_Obj *nameObj)
{
    const char *name = Tcl_GetString(nameObj);
    if (AssertionStore *store = ExistingAssertions(owner)) {
        DropMethodAssertions(store, name);
    }
    Tcl_Command cmd = owner.methodNs ? FindCommandInNs(owner.methodNs, name) : nullptr;
    if (owner.cl && !cmd) {
        const char *clName = ClassName(owner.cl);
        return QuarnVarErrMsg(
            interp, clName, " cannot delete instproc: '", name, "' of class ", clName, nullptr);
    }
    if (cmd) {
        Tcl_DeleteCommandFromToken(interp, cmd);
    }
    MethodsChanged(interp, owner);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * LeadingNonposArgs --
 *
 *     Without a separate non-positional list, the leading elements of
 *     the argument list that are lists whose first word begins with "-"
 *     are the non-positional arguments.
 *
 * Results:
 *     TCL_OK with *nonposPtr and *ordinaryPtr set to new lists (nullptr
 *     when there is no such element); TCL_ERROR when the argument list
 *     is not a list.
 *
 *----------------------------------------------------------------------
 */
int
LeadingNonposArgs(Tcl_Interp *interp, Tcl_Obj *argsObj, Tcl_Obj **nonposPtr, Tcl_Obj **ordinaryPtr)
{
    *nonposPtr = *ordinaryPtr = nullptr;
    int n = 0;
    Tcl_Obj **v = nullptr;
    if (Tcl_ListObjGetElements(nullptr, argsObj, &n, &v) != TCL_OK) {
        return QuarnVarErrMsg(
            interp, "cannot break args into list: ", Tcl_GetString(argsObj), nullptr);
    }
    int leading = 0;
    for (; leading < n; leading++) {
        int wc = 0;
        Tcl_Obj **wv = nullptr;
        if (Tcl_ListObjGetElements(nullptr, v[leading], &wc, &wv) != TCL_OK || wc < 1 ||
            Tcl_GetString(wv[0])[0] != '-') {
            break;
        }
    }
    if (leading > 0) {
        /* Re-read the elements: splitting the elements may not change the
         * outer list, but take no chances with its array. */
        Tcl_ListObjGetElements(nullptr, argsObj, &n, &v);
        *nonposPtr = Tcl_NewListObj(leading, v);
        *ordinaryPtr = Tcl_NewListObj(n - leading, v + leading);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DefineMethod --
 *
 *     The common part of "proc" and "instproc" after the receiver and
 *     word-count checks.
 *
 * Results:
 *     Tcl's result of procedure creation, or an error of the
 *     non-positional definitions.
 *
 * Side effects:
 *     Creates, replaces or deletes the method, its non-positional
 *     definition and (forms with assertions) its conditions; refreshes
 *     or invalidates filter orders.
 *
 *----------------------------------------------------------------------
 */
int
DefineMethod(Tcl_Interp *interp, const MethodOwner &owner, const DefinitionWords &w)
{
    if (IsEmpty(w.args) && IsEmpty(w.body)) {
        return DeleteMethod(interp, owner, w.name);
    }
    if (!owner.methodNs) {
        return QuarnVarErrMsg(
            interp, "can't create procedure \"", Tcl_GetString(w.name), "\": the namespace of ",
            ObjectName(owner.obj), " is gone", nullptr);
    }
    const char *name = Tcl_GetString(w.name);
    if (w.pre) {
        RequireAssertionSlot(owner);
    }

    /* A new definition replaces the old non-positional arguments. */
    RemoveNonposDefinition(*owner.nonposTable, name);

    bool withNonpos = false;
    Tcl_Obj *formalArgs = w.args;
    if (w.nonpos) {
        if (ParseNonposArgs(interp, owner.nonposTable, name, w.nonpos, w.args, &withNonpos) !=
            TCL_OK) {
            return TCL_ERROR;
        }
    } else {
        Tcl_Obj *nonposObj = nullptr, *ordinaryObj = nullptr;
        if (LeadingNonposArgs(interp, w.args, &nonposObj, &ordinaryObj) != TCL_OK) {
            return TCL_ERROR;
        }
        if (nonposObj) {
            ObjRef nonposHold(nonposObj);
            ObjRef ordinaryHold(ordinaryObj);
            if (ParseNonposArgs(
                    interp, owner.nonposTable, name, nonposObj, ordinaryObj, &withNonpos) !=
                TCL_OK) {
                return TCL_ERROR;
            }
        }
    }

    ObjRef bodyObj(Tcl_NewStringObj(METHOD_PROLOGUE, METHOD_PROLOGUE_LENGTH));
    if (withNonpos) {
        formalArgs = MethodName(GetRuntimeState(interp), MN_ARGS);
        Tcl_AppendToObj(bodyObj.get(), NONPOS_PROLOGUE, NONPOS_PROLOGUE_LENGTH);
    }
    Tcl_AppendObjToObj(bodyObj.get(), w.body);

    ObjRef nameHold(w.name);
    ObjRef argsHold(formalArgs);
    int result =
        CreateProcedure(interp, owner.methodNs, w.name, formalArgs, bodyObj.get(), owner.obj);

    /* Conditions and filter orders follow the definition even when the
     * procedure could not be created; its message is kept. */
    Tcl_InterpState state = Tcl_SaveInterpState(interp, result);
    if (w.pre) {
        StoreMethodAssertions(RequireAssertionSlot(owner), name, w.pre, w.post);
    }
    MethodsChanged(interp, owner);
    result = Tcl_RestoreInterpState(interp, state);
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return result;
}

/* True for the instance methods of the root classes that keep the object
 * system working and may not be redefined. */
bool
IsProtectedMethod(QuarnRuntimeState *rs, QuarnClass *cl, const char *name)
{
    if (cl == rs->rootClass) {
        return std::strcmp(name, "destroy") == 0;
    }
    if (cl == rs->rootMetaclass) {
        return std::strcmp(name, "instdestroy") == 0 || std::strcmp(name, "alloc") == 0 ||
               std::strcmp(name, "create") == 0;
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjProcMethod --
 *
 *     Implements "obj proc name ?nonpos? args body ?pre post?": defines,
 *     replaces or (with empty args and body) deletes a per-object
 *     method.
 *
 *----------------------------------------------------------------------
 */
int
ObjProcMethod(
    ClientData clientData, /* Receiving object, handed over by the dispatcher. */
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 4 || objc > 7) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, PROC_USAGE);
    }
    DefinitionWords w = SplitWords(objc - 1, objv + 1);
    bool deleting = IsEmpty(w.args) && IsEmpty(w.body);
    if (!deleting) {
        RequireObjNamespace(interp, obj);
    }
    MethodOwner owner{obj, nullptr, obj->ns, &obj->nonposDefinitions};
    return DefineMethod(interp, owner, w);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassInstprocMethod --
 *
 *     Implements "cl instproc name ?nonpos? args body ?pre post?":
 *     defines, replaces or (with empty args and body) deletes an
 *     instance method.
 *
 *----------------------------------------------------------------------
 */
int
ClassInstprocMethod(
    ClientData clientData, /* Receiving class, handed over by the dispatcher. */
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj || !IsClass(obj)) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    QuarnClass *cl = AsClass(obj);
    if (objc < 4 || objc > 7) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, INSTPROC_USAGE);
    }
    const char *name = Tcl_GetString(objv[1]);
    if (IsProtectedMethod(GetRuntimeState(interp), cl, name)) {
        const char *clName = ClassName(cl);
        return QuarnVarErrMsg(
            interp, clName, " instproc: '", name, "' of ", clName,
            " can not be overwritten. Derive a ", "sub-class", nullptr);
    }
    MethodOwner owner{obj, cl, cl->classNs, &cl->instNonposDefinitions};
    return DefineMethod(interp, owner, SplitWords(objc - 1, objv + 1));
}

/*
 *----------------------------------------------------------------------
 *
 * InitProcNSCmd --
 *
 *     Implements "::quarn::initProcNS", the first command of every method
 *     body. Records the method's procedure frame in the top call-stack
 *     entry, unless a frame is recorded there already. Outside of any
 *     method call (empty call stack, or no runtime state any more)
 *     nothing is recorded.
 *
 * Results:
 *     TCL_OK; the interpreter result is not touched.
 *
 *----------------------------------------------------------------------
 */
int
InitProcNSCmd(
    ClientData /* unused */, Tcl_Interp *interp, int /* objc */, Tcl_Obj *const /* objv */[])
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs) {
        /* No method runs once the runtime state went. */
        return TCL_OK;
    }
    CallFrame *frame = reinterpret_cast<Interp *>(interp)->varFramePtr;
    StackEntry *top = rs->callStackTop;
    if (top != rs->callStack && !top->procFrame) {
        top->procFrame = reinterpret_cast<Tcl_CallFrame *>(frame);
    }
    return TCL_OK;
}

/*
 * CompileInitProcNS --
 *
 *     Compiles the first command of a method body to nothing of substance:
 *     the dispatcher records the method's frame itself right after Tcl
 *     pushes it, so the line needs no command invocation at run time. The
 *     emitted instruction pushes the empty string, which the next command's
 *     pop discards and which an otherwise empty body returns. (Pushing the
 *     interpreter result instead would make Tcl put a new empty result
 *     value in its place on every call.) Returning TCL_ERROR makes Tcl
 *     compile an ordinary invocation.
 */
int
CompileInitProcNS(Tcl_Interp *, Tcl_Parse *parsePtr, Command *, CompileEnv *envPtr)
{
    if (parsePtr->numWords != 1) {
        return TCL_ERROR;
    }
    int index = TclRegisterLiteral(envPtr, const_cast<char *>(""), 0, 0);
    if (index < 0 || index > 255) {
        return TCL_ERROR;
    }
    if (envPtr->codeNext + 2 > envPtr->codeEnd) {
        TclExpandCodeArray(envPtr);
    }
    *envPtr->codeNext++ = INST_PUSH1;
    *envPtr->codeNext++ = static_cast<unsigned char>(index);
    if (envPtr->atCmdStart < 2) {
        envPtr->atCmdStart = 0;
    }
    envPtr->currStackDepth += 1;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * RemoveObjectMethod, RemoveInstanceMethod --
 *
 *     Remove the per-object method or the instance method name. The
 *     command is looked up in the namespace's own table, without Tcl's
 *     name resolution. Conditions and non-positional definitions stay.
 *
 * Results:
 *     0 when the method was deleted; -1 when there is no such command
 *     (also for an object without namespace, or no record at all).
 *
 *----------------------------------------------------------------------
 */
int
RemoveObjectMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name)
{
    if (!obj || !obj->ns) {
        return -1;
    }
    Tcl_Command cmd = FindCommandInNs(obj->ns, name);
    if (!cmd) {
        return -1;
    }
    Tcl_DeleteCommandFromToken(interp, cmd);
    /* A removal keeps cached lookups of other names valid only while no
     * command of the same count replaces it (see methodCache). */
    BumpMethodLookupEpoch();
    return 0;
}

int
RemoveInstanceMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name)
{
    if (!cl || !cl->classNs) {
        return -1;
    }
    Tcl_Command cmd = FindCommandInNs(cl->classNs, name);
    if (!cmd) {
        return -1;
    }
    Tcl_DeleteCommandFromToken(interp, cmd);
    /* A removal keeps cached lookups of other names valid only while no
     * command of the same count replaces it (see methodCache). */
    BumpMethodLookupEpoch();
    return 0;
}

} // namespace quarn
