/*
 * methods.cpp --
 *
 *     Exported method functions: adding and removing compiled methods,
 *     calling a method, and next for methods written in C.
 */
#include "api/api.h"
#include "dispatch/dispatch.h"
#include "methods/methods.h"

using namespace quarn;

namespace {

/* The checks shared by the two Add functions; TCL_OK when the method can
 * be added to obj. */
int
CheckMethodArgs(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    Tcl_ObjCmdProc *proc,
    const char *function)
{
    if (CheckHandle(interp, obj, function) != TCL_OK) {
        return TCL_ERROR;
    }
    if (!name || !*name || !proc) {
        return QuarnVarErrMsg(interp, function, ": a method needs a name and a procedure", nullptr);
    }
    return TCL_OK;
}

/* An error of the internal Add functions that left no message. */
int
AddFailed(Tcl_Interp *interp, QuarnObject *obj, const char *name)
{
    if (*Tcl_GetStringResult(interp) == '\0') {
        QuarnVarErrMsg(
            interp, "cannot add the method ", name, " to ", ObjectName(obj),
            ": its method namespace is gone", nullptr);
    }
    return TCL_ERROR;
}

} // namespace

extern "C" int
QuarnAddPMethod(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *deleteProc)
{
    if (CheckMethodArgs(interp, obj, name, proc, "QuarnAddPMethod") != TCL_OK) {
        return TCL_ERROR;
    }
    if (AddObjectMethod(interp, obj, name, proc, clientData, deleteProc) != TCL_OK) {
        return AddFailed(interp, obj, name);
    }
    return TCL_OK;
}

extern "C" int
QuarnAddIMethod(
    Tcl_Interp *interp,
    QuarnClass *cl,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *deleteProc)
{
    QuarnObject *obj = cl ? AsObject(cl) : nullptr;
    if (CheckMethodArgs(interp, obj, name, proc, "QuarnAddIMethod") != TCL_OK) {
        return TCL_ERROR;
    }
    if (!IsClass(obj)) {
        return QuarnVarErrMsg(
            interp, "QuarnAddIMethod: ", ObjectName(obj), " is not a class", nullptr);
    }
    if (AddInstanceMethod(interp, cl, name, proc, clientData, deleteProc) != TCL_OK) {
        return AddFailed(interp, obj, name);
    }
    return TCL_OK;
}

/* Both answer 0 when the method was deleted, -1 when there was none (or
 * no usable handle or name). */
extern "C" int
QuarnRemovePMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name)
{
    if (!name || !HandleUsable(interp, obj)) {
        return -1;
    }
    return RemoveObjectMethod(interp, obj, name);
}

extern "C" int
QuarnRemoveIMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name)
{
    if (!name || !cl || !HandleUsable(interp, AsObject(cl)) || !IsClass(AsObject(cl))) {
        return -1;
    }
    return RemoveInstanceMethod(interp, cl, name);
}

/* objc counts the arguments: arg is the first, objv holds the objc - 1
 * after it. */
extern "C" int
QuarnCallMethodWithArgs(
    ClientData object,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_Obj *arg,
    int objc,
    Tcl_Obj *const objv[],
    int flags)
{
    auto *obj = static_cast<QuarnObject *>(object);
    if (CheckHandle(interp, obj, "QuarnCallMethodWithArgs") != TCL_OK) {
        return TCL_ERROR;
    }
    if (!method || objc < 0 || (objc >= 1 && !arg) || (objc >= 2 && !objv)) {
        return QuarnVarErrMsg(
            interp, "QuarnCallMethodWithArgs: no method, or fewer arguments than counted", nullptr);
    }
    for (int i = 0; i < objc - 1; i++) {
        if (!objv[i]) {
            return QuarnVarErrMsg(
                interp, "QuarnCallMethodWithArgs: fewer arguments than counted", nullptr);
        }
    }
    return CallMethodWithArgs(obj, interp, method, arg, objc, objv, flags);
}

/* The command procedure of ::quarn::next: objv[0] is the command word,
 * the rest the arguments for the next method (none: the arguments of the
 * running call). Works on the innermost method call with a call-stack
 * entry. */
extern "C" int
QuarnNextObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!interp) {
        return TCL_ERROR;
    }
    if (objc < 1 || !objv) {
        return QuarnObjErrArgCnt(interp, nullptr, "next ?args?");
    }
    return NextCmd(clientData, interp, objc, objv);
}
