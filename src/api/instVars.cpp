/*
 * instVars.cpp --
 *
 *     Exported access to instance variables: each runs one Tcl variable
 *     operation with the object's variables as the current ones (the
 *     object scope), looking only in the object's namespace when it has
 *     one. A handle that cannot take the call answers null or TCL_ERROR,
 *     with a message when the flags ask for one (TCL_LEAVE_ERR_MSG).
 */
#include "api/api.h"
#include "core/objectScope.h"
#include "methods/methods.h"

using namespace quarn;

namespace {

bool
Refused(Tcl_Interp *interp, QuarnObject *obj, int flags, const char *function)
{
    if (HandleUsable(interp, obj)) {
        return false;
    }
    if (interp && (flags & TCL_LEAVE_ERR_MSG)) {
        CheckHandle(interp, obj, function);
    }
    return true;
}

/* The namespace-only flag, for a scope that is the object's namespace. */
inline int
ScopeFlags(const ObjectScope &scope, int flags)
{
    return flags | (scope.isProcFrame ? 0 : TCL_NAMESPACE_ONLY);
}

} // namespace

extern "C" Tcl_Obj *
QuarnOSetInstVar2(
    QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, Tcl_Obj *value, int flags)
{
    if (Refused(interp, obj, flags, "QuarnOSetInstVar2") || !name1 || !value) {
        return nullptr;
    }
    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    Tcl_Obj *result = Tcl_ObjSetVar2(interp, name1, name2, value, ScopeFlags(scope, flags));
    LeaveObjectScope(interp, &scope);
    return result;
}

extern "C" Tcl_Obj *
QuarnOGetInstVar2(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, int flags)
{
    if (Refused(interp, obj, flags, "QuarnOGetInstVar2") || !name1) {
        return nullptr;
    }
    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    Tcl_Obj *result = Tcl_ObjGetVar2(interp, name1, name2, ScopeFlags(scope, flags));
    LeaveObjectScope(interp, &scope);
    return result;
}

extern "C" int
QuarnUnsetInstVar2(
    QuarnObject *obj, Tcl_Interp *interp, const char *name1, const char *name2, int flags)
{
    if (Refused(interp, obj, flags, "QuarnUnsetInstVar2") || !name1) {
        return TCL_ERROR;
    }
    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    int result = Tcl_UnsetVar2(interp, name1, name2, ScopeFlags(scope, flags));
    LeaveObjectScope(interp, &scope);
    return result;
}

/* The one-name forms: "a(b)" names an element of the array a. */
extern "C" Tcl_Obj *
QuarnOSetInstVar(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *value, int flags)
{
    return QuarnOSetInstVar2(obj, interp, name, nullptr, value, flags | TCL_PARSE_PART1);
}

extern "C" Tcl_Obj *
QuarnOGetInstVar(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, int flags)
{
    return QuarnOGetInstVar2(obj, interp, name, nullptr, flags | TCL_PARSE_PART1);
}

/* Links the local variable destName (name when null) of the running Tcl
 * procedure to the object variable name, as "obj instvar {name destName}"
 * does. */
extern "C" int
QuarnInstVar(QuarnObject *obj, Tcl_Interp *interp, const char *name, const char *destName)
{
    if (CheckHandle(interp, obj, "QuarnInstVar") != TCL_OK) {
        return TCL_ERROR;
    }
    if (!name) {
        return QuarnVarErrMsg(interp, "QuarnInstVar: no variable name given", nullptr);
    }
    Tcl_Obj *varWord = Tcl_NewStringObj(name, -1);
    if (destName) {
        Tcl_Obj *pair[2] = {varWord, Tcl_NewStringObj(destName, -1)};
        varWord = Tcl_NewListObj(2, pair);
    }
    Tcl_Obj *words[2] = {MethodName(GetRuntimeState(interp), MN_INSTVAR), varWord};
    Tcl_IncrRefCount(varWord);
    int result = ObjInstvarMethod(obj, interp, 2, words);
    Tcl_DecrRefCount(varWord);
    return result;
}
