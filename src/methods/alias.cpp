/*
 * alias.cpp --
 *
 *     ::quarn::alias registers any Tcl command as a method of a class or
 *     object, optionally running it with the object's variables as its
 *     current variables.
 */
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "relations/relations.h"
#include "methods/methods.h"

namespace quarn {
namespace {

/* Client data of an alias defined with -objscope. */
struct AliasRecord {
    /* The object whose variables the target sees. The dispatcher writes
     * the receiving object here before each call; a call of the command
     * by its name, outside dispatch, uses the value left: the object or
     * class it was defined on until a dispatch changed it. No reference:
     * the defining record's namespace holds the command, which goes with
     * it; an instance alias called by name after the last receiver of a
     * dispatch went would read a record nothing keeps. */
    QuarnObject *object;
    Tcl_ObjCmdProc *objProc; /* The target's procedure and client data, */
    ClientData clientData;   /* kept valid by the target link, see AliasLink. */
};
static_assert(
    offsetof(AliasRecord, object) == 0, "InvokeMethod writes the receiver through the client data");

constexpr const char ALIAS_USAGE[] =
    "<class>|<obj> <methodName> ?-objscope? ?-per-object? <cmdName>";

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjscopeAliasProc --
 *
 *     The command procedure of an alias defined with -objscope: runs the
 *     target's procedure with its own client data inside an object scope
 *     of the receiving object, so that its variables are the current ones.
 *
 * Results:
 *     The target procedure's code and result.
 *
 * Side effects:
 *     Those of the target, which may run scripts. The scope holds a
 *     reference on the object while the target runs.
 *
 *----------------------------------------------------------------------
 */
int
ObjscopeAliasProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    auto *rec = static_cast<AliasRecord *>(clientData);
    ObjectScope scope;
    EnterObjectScope(interp, rec->object, &scope);
    int result = rec->objProc(rec->clientData, interp, objc, objv);
    LeaveObjectScope(interp, &scope);
    return result;
}

namespace {

/* The delete procedure of an -objscope alias method: frees its record. */
void
AliasRecordDelete(ClientData clientData)
{
    QuarnFree(clientData);
}

/*
 * An alias shares its target's command procedure and client data. When the
 * target owns that client data (it has a delete procedure, as Tcl
 * procedures, objects, ensembles and interpreter aliases do), the data is
 * freed with the target, so the alias must not outlive it: a delete trace
 * on the target deletes the alias method with it. The link is the delete
 * data of the method's command; the method's own delete procedure (the
 * "-objscope" record's) runs from the link's.
 */
struct AliasLink {
    Tcl_Interp *interp;
    Tcl_Command target;              /* nullptr once the target is deleted. */
    Tcl_Command method;              /* nullptr until the method is made. */
    Tcl_CmdDeleteProc *methodDelete; /* The method command's own delete procedure. */
    ClientData methodDeleteData;
    bool dropped; /* Only the target's trace still uses the link. */
};

/*
 *----------------------------------------------------------------------
 *
 * AliasTargetDeleted --
 *
 *     Delete trace on an alias's target: the alias method goes with it,
 *     since the client data it shares goes with the target.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Deletes the method command, whose delete procedure
 *     (AliasMethodDeleted) frees the link; frees the link itself when the
 *     method went before. Deleting the method may run its delete traces.
 *
 *----------------------------------------------------------------------
 */
void
AliasTargetDeleted(
    ClientData clientData, Tcl_Interp *interp, const char *, const char *, int) noexcept
{
    auto *link = static_cast<AliasLink *>(clientData);
    link->target = nullptr;
    if (Tcl_Command method = link->method) {
        /* Its delete procedure (AliasMethodDeleted) frees the link. */
        Tcl_DeleteCommandFromToken(interp, method);
    } else if (link->dropped) {
        /* The method went before, while the trace could not be removed. */
        QuarnFree(link);
    }
}

/* Removes the trace from the target; false when the target cannot be
 * found under its name (a hidden command), so that the trace stays and
 * the link must live until it fires. */
bool
UntraceTarget(AliasLink *link)
{
    if (!link->target) {
        return true;
    }
    Tcl_Obj *name = Tcl_NewObj();
    Tcl_IncrRefCount(name);
    Tcl_GetCommandFullName(link->interp, link->target, name);
    bool found = Tcl_FindCommand(link->interp, Tcl_GetString(name), nullptr, TCL_GLOBAL_ONLY) ==
                 link->target;
    if (found) {
        Tcl_UntraceCommand(
            link->interp, Tcl_GetString(name), TCL_TRACE_DELETE, AliasTargetDeleted, link);
        link->target = nullptr;
    }
    Tcl_DecrRefCount(name);
    return found;
}

/* Frees the link unless the target's trace still refers to it. */
void
DropLink(AliasLink *link)
{
    link->method = nullptr;
    if (UntraceTarget(link)) {
        QuarnFree(link);
    } else {
        link->dropped = true;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AliasMethodDeleted --
 *
 *     The delete procedure of an alias method that is linked to its
 *     target: runs the method's own delete procedure, then drops the link.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Frees the -objscope record, if any; removes the target's trace and
 *     frees the link, or leaves the link to the trace (see DropLink).
 *
 *----------------------------------------------------------------------
 */
void
AliasMethodDeleted(ClientData clientData) noexcept
{
    auto *link = static_cast<AliasLink *>(clientData);
    if (link->methodDelete) {
        link->methodDelete(link->methodDeleteData);
    }
    DropLink(link);
}

/* Starts watching the target; nullptr when its client data is not its own. */
AliasLink *
WatchTarget(Tcl_Interp *interp, Tcl_Command target)
{
    if (!reinterpret_cast<Command *>(target)->deleteProc) {
        return nullptr;
    }
    auto *link = NewZeroed<AliasLink>();
    link->interp = interp;
    link->target = target;
    Tcl_Obj *name = Tcl_NewObj();
    Tcl_IncrRefCount(name);
    Tcl_GetCommandFullName(interp, target, name);
    int traced =
        Tcl_TraceCommand(interp, Tcl_GetString(name), TCL_TRACE_DELETE, AliasTargetDeleted, link);
    Tcl_DecrRefCount(name);
    if (traced != TCL_OK) {
        QuarnFree(link);
        return nullptr;
    }
    return link;
}

/* Ties the new method command to the link; false when the target went
 * while the method was made (it replaced the target), in which case the
 * method is deleted again and the link freed. */
bool
AttachMethod(Tcl_Interp *interp, AliasLink *link, Tcl_Namespace *ns, const char *methodName)
{
    Tcl_Command method = nullptr;
    if (ns) {
        Tcl_DString full;
        Tcl_DStringInit(&full);
        Tcl_DStringAppend(&full, ns->fullName, -1);
        Tcl_DStringAppend(&full, "::", 2);
        Tcl_DStringAppend(&full, methodName, -1);
        method = Tcl_FindCommand(interp, Tcl_DStringValue(&full), nullptr, TCL_GLOBAL_ONLY);
        Tcl_DStringFree(&full);
    }
    if (!link->target || !method) {
        DropLink(link);
        if (method) {
            Tcl_DeleteCommandFromToken(interp, method);
        }
        return false;
    }
    Command *cmdPtr = reinterpret_cast<Command *>(method);
    link->method = method;
    link->methodDelete = cmdPtr->deleteProc;
    link->methodDeleteData = cmdPtr->deleteData;
    cmdPtr->deleteProc = AliasMethodDeleted;
    cmdPtr->deleteData = link;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * InstallAlias --
 *
 *     Defines methodName as a method calling proc with clientData: an
 *     instance method of cl when cl is given, else a per-object method of
 *     obj. With objscope the call runs in an object scope, through a
 *     fresh record naming obj. When target (the command whose procedure
 *     and client data these are) owns its client data, a delete trace
 *     deletes the method with it.
 *
 * Results:
 *     TCL_OK with an empty result, or TCL_ERROR with a message;
 *     targetName names the target in the message of a target that went
 *     while the method was made.
 *
 * Side effects:
 *     As AliasCmd's.
 *
 *----------------------------------------------------------------------
 */
int
InstallAlias(
    Tcl_Interp *interp,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    Tcl_ObjCmdProc *proc,
    ClientData cd,
    bool objscope,
    Tcl_Command target,
    Tcl_Obj *targetName)
{
    Tcl_CmdDeleteProc *dp = nullptr;
    if (objscope) {
        auto *rec = NewZeroed<AliasRecord>();
        rec->object = obj;
        rec->objProc = proc;
        rec->clientData = cd;
        proc = ObjscopeAliasProc;
        cd = rec;
        dp = AliasRecordDelete;
    }
    AliasLink *link = target ? WatchTarget(interp, target) : nullptr;
    int result = cl ? AddInstanceMethod(interp, cl, methodName, proc, cd, dp)
                    : AddObjectMethod(interp, obj, methodName, proc, cd, dp);
    if (result != TCL_OK && dp) {
        dp(cd);
    }
    if (result != TCL_OK) {
        if (link) {
            DropLink(link);
        }
        return result;
    }
    if (link && !AttachMethod(interp, link, cl ? cl->classNs : obj->ns, methodName)) {
        return QuarnVarErrMsg(
            interp, "cannot lookup command '", Tcl_GetString(targetName), "'", nullptr);
    }
    Tcl_ResetResult(interp);
    return result;
}

} // namespace

bool
IsLinkedAlias(Tcl_Command cmd)
{
    return reinterpret_cast<Command *>(cmd)->deleteProc == AliasMethodDeleted;
}

/*
 *----------------------------------------------------------------------
 *
 * CopyAlias --
 *
 *     Re-creates the alias method source (an -objscope alias, or an alias
 *     linked to its target) as methodName of obj, or of cl as instance
 *     method, as ::quarn::alias would define it there: an -objscope
 *     alias gets a record of its own naming obj, and a linked one a link
 *     of its own to the same target.
 *
 * Results:
 *     TCL_OK with an empty result, or TCL_ERROR with a message.
 *
 * Side effects:
 *     As AliasCmd's.
 *
 *----------------------------------------------------------------------
 */
int
CopyAlias(
    Tcl_Interp *interp,
    Tcl_Command source,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName)
{
    Command *c = reinterpret_cast<Command *>(source);
    Tcl_ObjCmdProc *proc = c->objProc;
    ClientData cd = c->objClientData;
    bool objscope = proc == ObjscopeAliasProc;
    if (objscope) {
        auto *rec = static_cast<AliasRecord *>(cd);
        proc = rec->objProc;
        cd = rec->clientData;
    }
    /* A linked alias's target is still there: its deletion deletes the
     * alias (AliasTargetDeleted). */
    Tcl_Command target = nullptr;
    if (c->deleteProc == AliasMethodDeleted) {
        target = static_cast<AliasLink *>(c->deleteData)->target;
        if (!target) {
            return QuarnVarErrMsg(
                interp, "cannot copy alias '", methodName, "': its target is gone", nullptr);
        }
    }
    ObjRef targetName(Tcl_NewObj());
    if (target) {
        Tcl_GetCommandFullName(interp, target, targetName.get());
    }
    return InstallAlias(interp, obj, cl, methodName, proc, cd, objscope, target, targetName.get());
}

/*
 *----------------------------------------------------------------------
 *
 * AliasCmd --
 *
 *     ::quarn::alias class|object methodName ?-objscope? ?-per-object?
 *     cmdName: defines methodName as an instance method of the class (or,
 *     with -per-object or for an object, a per-object method) that calls
 *     the command cmdName with its procedure and client data. -objscope
 *     runs it in an object scope of the receiver. When the target owns its
 *     client data, a delete trace deletes the method with the target.
 *
 * Results:
 *     TCL_OK with an empty result, or TCL_ERROR with a message.
 *
 * Side effects:
 *     Creates the method command, replacing one of the name; may put a
 *     delete trace on the target and allocate the -objscope record and the
 *     link (freed with the method). Defining the method may run delete
 *     traces of the command it replaces.
 *
 *----------------------------------------------------------------------
 */
int
AliasCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc < 4 || objc > 6) {
        return QuarnObjErrArgCnt(interp, objv[0], ALIAS_USAGE);
    }
    QuarnClass *cl = nullptr;
    QuarnObject *obj = nullptr;
    if (ResolveClass(interp, objv[1], &cl, true) != TCL_OK) {
        cl = nullptr;
        if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK) {
            return QuarnObjErrType(interp, objv[1], "Class|Object");
        }
    } else {
        obj = AsObject(cl);
    }
    bool objscope = false, perObject = false;
    int i = 3;
    for (int options = 0; i < objc && options < 2; i++, options++) {
        const char *word = Tcl_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        if (std::strcmp(word, "-objscope") == 0) {
            objscope = true;
        } else if (std::strcmp(word, "-per-object") == 0) {
            perObject = true;
        } else {
            return QuarnErrBadVal(
                interp, "::quarn::alias", "option -objscope or -per-object", word);
        }
    }
    if (i >= objc) {
        return QuarnObjErrArgCnt(interp, objv[0], ALIAS_USAGE);
    }
    Tcl_Command target = Tcl_GetCommandFromObj(interp, objv[i]);
    if (!target) {
        return QuarnVarErrMsg(
            interp, "cannot lookup command '", Tcl_GetString(objv[i]), "'", nullptr);
    }
    if (i + 1 < objc) {
        return QuarnVarErrMsg(
            interp, "invalid argument '", Tcl_GetString(objv[i + 1]), "'", nullptr);
    }
    Command *tc = reinterpret_cast<Command *>(target);
    Tcl_ObjCmdProc *proc = tc->objProc;
    ClientData cd = tc->objClientData;
    if (proc == ObjectCmdProc) {
        proc = ObjectAliasCmdProc; /* Not taken for the object itself. */
    }
    return InstallAlias(
        interp, obj, cl && !perObject ? cl : nullptr, Tcl_GetString(objv[2]), proc, cd, objscope,
        target, objv[i]);
}

} // namespace quarn
