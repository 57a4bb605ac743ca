/*
 * errors.cpp --
 *
 *     The error-reporting family. Each function returns TCL_ERROR so that
 *     a command can return its value directly.
 */
#include "api/api.h"
#include "core/records.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

int
QuarnErrMsg(Tcl_Interp *interp, const char *msg, Tcl_FreeProc *type)
{
    Tcl_SetResult(interp, const_cast<char *>(msg), type);
    return TCL_ERROR;
}

int
QuarnVarErrMsg(Tcl_Interp *interp, ...)
{
    va_list args;
    va_start(args, interp);
    Tcl_ResetResult(interp);
    Tcl_Obj *result = Tcl_NewObj();
    for (const char *s = va_arg(args, const char *); s; s = va_arg(args, const char *)) {
        Tcl_AppendToObj(result, s, -1);
    }
    va_end(args);
    Tcl_SetObjResult(interp, result);
    return TCL_ERROR;
}

int
QuarnErrInProc(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName, const char *procName)
{
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, "\n    ", 5);
    if (objName) {
        Tcl_DStringAppend(&ds, Tcl_GetString(objName), -1);
    }
    if (clName) {
        Tcl_DStringAppend(&ds, " ", 1);
        Tcl_DStringAppend(&ds, Tcl_GetString(clName), -1);
    }
    Tcl_DStringAppend(&ds, "->", 2);
    Tcl_DStringAppend(&ds, procName, -1);
    Tcl_AddErrorInfo(interp, Tcl_DStringValue(&ds));
    Tcl_DStringFree(&ds);
    return TCL_ERROR;
}

int
QuarnObjErrArgCnt(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *usage)
{
    Tcl_ResetResult(interp);
    Tcl_Obj *result = Tcl_NewStringObj("wrong # args: should be {", -1);
    if (cmdName) {
        Tcl_AppendObjToObj(result, cmdName);
        Tcl_AppendToObj(result, " ", 1);
    }
    if (usage) {
        Tcl_AppendToObj(result, usage, -1);
    }
    Tcl_AppendToObj(result, "}", 1);
    Tcl_SetObjResult(interp, result);
    return TCL_ERROR;
}

int
QuarnErrBadVal(Tcl_Interp *interp, const char *context, const char *expected, const char *value)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, context, ": expected ", expected, " but got '", value, "'", nullptr);
    return TCL_ERROR;
}

int
QuarnErrBadVal_(Tcl_Interp *interp, const char *expected, const char *value)
{
    std::fprintf(stderr, "Deprecated call, recompile your program with quarn 1.5 or newer\n");
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, ": expected ", expected, " but got '", value, "'", nullptr);
    return TCL_ERROR;
}

int
QuarnObjErrType(Tcl_Interp *interp, Tcl_Obj *value, const char *type)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(
        interp, "'", value ? Tcl_GetString(value) : "", "' method should be called on '", type, "'",
        nullptr);
    return TCL_ERROR;
}

} // extern "C"
