/*
 * methodInstall.cpp --
 *
 *     Adding compiled methods to classes and objects: instance methods are
 *     commands of the class namespace, per-object methods commands of the
 *     object's namespace.
 */
#include <quarn.h>
#include "core/records.h"

namespace {

int
AddMethodInNs(
    Tcl_Interp *interp,
    Tcl_Namespace *ns,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp)
{
    if (quarn::NamespaceDying(ns)) {
        /* Tcl no longer finds the namespace by name: the full name below
         * would make a new namespace of that name. */
        return TCL_ERROR;
    }
    Tcl_DString full;
    Tcl_DStringInit(&full);
    Tcl_DStringAppend(&full, ns->fullName, -1);
    Tcl_DStringAppend(&full, "::", 2);
    Tcl_DStringAppend(&full, name, -1);
    /* Replacing a command of the name runs its deletion callbacks and
     * traces, which may delete the namespace; Tcl then enters the new
     * command into a new plain namespace of the same name, reading the old
     * one meanwhile. The hold keeps the old one's memory (and defers its
     * teardown) until the command is in place; callers check the method
     * namespace afterwards. */
    quarn::NamespaceHold nsHold(ns);
    Tcl_Command cmd = Tcl_CreateObjCommand(interp, Tcl_DStringValue(&full), proc, clientData, dp);
    Tcl_DStringFree(&full);
    /* Cached method lookups check command counts, which a command removed
     * by other means (an alias or import deleted, say) and this one added
     * would leave unchanged. */
    quarn::BumpMethodLookupEpoch();
    return cmd ? TCL_OK : TCL_ERROR;
}

} // namespace

namespace quarn {

int
AddInstanceMethod(
    Tcl_Interp *interp,
    QuarnClass *cl,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp)
{
    if (!cl || !cl->classNs) {
        return TCL_ERROR;
    }
    return AddMethodInNs(interp, cl->classNs, name, proc, clientData, dp);
}

int
AddObjectMethod(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp)
{
    if (!obj) {
        return TCL_ERROR;
    }
    RequireObjNamespace(interp, obj);
    if (!obj->ns) {
        return QuarnVarErrMsg(
            interp, "cannot make the namespace of ", ObjectName(obj),
            ": a namespace of that name belongs to another object", nullptr);
    }
    return AddMethodInNs(interp, obj->ns, name, proc, clientData, dp);
}

} // namespace quarn
