/*
 * quarn.h --
 *
 *     The public native interface of Quarn: the record types (opaque to
 *     extensions), the error-reporting family and the exported functions.
 */
#ifndef QUARN_API_QUARN_H
#define QUARN_API_QUARN_H

#include <tcl.h>

#define QUARN_VERSION         "1.6"
#define QUARN_PATCHLEVEL      ".2"
#define QUARN_PACKAGE_VERSION "1.6.2"

#if defined(__GNUC__)
/* Keeps the functions visible to extensions even when the library is built with hidden symbols by
   default. */
#define QUARN_EXPORT __attribute__((visibility("default")))
#else
#define QUARN_EXPORT
#endif

/* Declared without their fields, so an extension can hold and pass pointers but cannot depend on
   the layout. */
struct QuarnObject;
struct QuarnClass;

extern "C" {
/* C linkage keeps the name unmangled, which lets Tcl's load command find it. */
QUARN_EXPORT int Quarn_Init(Tcl_Interp *interp);

/* Errors: each returns TCL_ERROR so that a command can return it. */
QUARN_EXPORT int QuarnErrMsg(Tcl_Interp *interp, const char *msg, Tcl_FreeProc *type);
QUARN_EXPORT int QuarnVarErrMsg(Tcl_Interp *interp, ...);
QUARN_EXPORT int
QuarnErrInProc(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName, const char *procName);
QUARN_EXPORT int QuarnObjErrArgCnt(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *usage);
QUARN_EXPORT int
QuarnErrBadVal(Tcl_Interp *interp, const char *context, const char *expected, const char *value);
QUARN_EXPORT int QuarnErrBadVal_(Tcl_Interp *interp, const char *expected, const char *value);
QUARN_EXPORT int QuarnObjErrType(Tcl_Interp *interp, Tcl_Obj *value, const char *type);

QUARN_EXPORT int QuarnCallMethodWithArgs(
    ClientData object,
    Tcl_Interp *interp,
    Tcl_Obj *method,
    Tcl_Obj *arg,
    int givenobjc,
    Tcl_Obj *const objv[],
    int flags);
QUARN_EXPORT int QuarnAddIMethod(
    Tcl_Interp *interp,
    QuarnClass *cl,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp);
QUARN_EXPORT int QuarnAddPMethod(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp);
QUARN_EXPORT int QuarnRemovePMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name);
QUARN_EXPORT int QuarnRemoveIMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name);
}

#endif /* QUARN_API_QUARN_H */
