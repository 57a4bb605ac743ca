/*
 * objects.cpp --
 *
 *     Exported creation and destruction of objects and classes, and the
 *     namespace of an object. Creation and destruction are method calls
 *     through the dispatcher, so they behave exactly as "cl create name"
 *     and "obj destroy" from a script.
 */
#include "api/api.h"
#include "dispatch/dispatch.h"

using namespace quarn;

/* Also exported as QuarnCreateClass (the same function): whether an
 * object or a class is made depends on cl being a metaclass. */
extern "C" int
QuarnCreateObject(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl)
{
    if (CheckHandle(interp, cl ? AsObject(cl) : nullptr, "QuarnCreateObject") != TCL_OK) {
        return TCL_ERROR;
    }
    if (!name) {
        return QuarnVarErrMsg(interp, "QuarnCreateObject: no name given", nullptr);
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    /* The caller may hand over a value without references. */
    Tcl_IncrRefCount(name);
    int result = CallMethodWithArgs(cl, interp, MethodName(rs, MN_CREATE), name, 1, nullptr, 0);
    Tcl_DecrRefCount(name);
    return result;
}

extern "C" int QuarnCreateClass(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl)
    __attribute__((alias("QuarnCreateObject")));

namespace {

int
DeleteObject(Tcl_Interp *interp, QuarnObject *obj, const char *function)
{
    if (CheckHandle(interp, obj, function) != TCL_OK) {
        return TCL_ERROR;
    }
    return CallMethodWithArgs(
        obj, interp, MethodName(GetRuntimeState(interp), MN_DESTROY), nullptr, 0, nullptr, 0);
}

} // namespace

extern "C" int
QuarnDeleteObject(Tcl_Interp *interp, QuarnObject *obj)
{
    return DeleteObject(interp, obj, "QuarnDeleteObject");
}

extern "C" int
QuarnDeleteClass(Tcl_Interp *interp, QuarnClass *cl)
{
    return DeleteObject(interp, cl ? AsObject(cl) : nullptr, "QuarnDeleteClass");
}

/* Does nothing for a handle that cannot take it (see CheckHandle): a
 * namespace made for an object being torn down would outlive it. */
extern "C" void
QuarnRequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj)
{
    if (HandleUsable(interp, obj)) {
        RequireObjNamespace(interp, obj);
    }
}
