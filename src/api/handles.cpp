/*
 * handles.cpp --
 *
 *     The checks of the object and class handles that extensions pass to
 *     the exported functions: a handle is refused, with a message, when
 *     it is null, belongs to another interpreter, or names an object
 *     whose teardown has begun, instead of being followed blindly.
 */
#include "api/api.h"

namespace quarn {

bool
HandleUsable(Tcl_Interp *interp, QuarnObject *obj)
{
    /* ownerInterp is cleared when the teardown starts (see records.h),
     * so a set value equal to interp is an object of interp. */
    return interp && obj && obj->ownerInterp == interp && !(obj->flags & COMMAND_GONE) &&
           GetRuntimeState(interp) != nullptr;
}

int
CheckHandle(Tcl_Interp *interp, QuarnObject *obj, const char *function)
{
    if (HandleUsable(interp, obj)) {
        return TCL_OK;
    }
    if (interp == nullptr) {
        return TCL_ERROR;
    }
    if (GetRuntimeState(interp) == nullptr) {
        return QuarnVarErrMsg(
            interp, function, ": the object system is not loaded in this interpreter", nullptr);
    }
    if (obj == nullptr) {
        return QuarnVarErrMsg(interp, function, ": no object given", nullptr);
    }
    if (obj->ownerInterp != nullptr && obj->ownerInterp != interp) {
        return QuarnVarErrMsg(
            interp, function, ": ", ObjectName(obj), " is an object of another interpreter",
            nullptr);
    }
    return QuarnVarErrMsg(
        interp, function, ": the object ", ObjectName(obj), " is destroyed", nullptr);
}

} // namespace quarn
