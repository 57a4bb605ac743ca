/*
 * quarnDecls.h --
 *
 *     The declarations of the exported functions of Quarn and the layout
 *     of its stubs table. Included by quarn.h; not to be included alone.
 *
 *     The slot order of QuarnStubs is a binary interface: a slot is never
 *     moved or reused, new functions are added at the end. Reserved slots
 *     hold a null pointer.
 */
#ifndef QUARN_DECLS_H
#define QUARN_DECLS_H

/* Symbol visibility: the library marks its exports when it is built
 * (BUILD_quarn); users of the header see plain declarations. */
#if defined(BUILD_quarn) && defined(__GNUC__)
#define QUARN_EXPORT __attribute__((visibility("default")))
#else
#define QUARN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0 */
QUARN_EXPORT int Quarn_Init(Tcl_Interp *interp);
/* 2 */
QUARN_EXPORT QuarnClass *QuarnIsClass(Tcl_Interp *interp, QuarnObject *obj);
/* 4 */
QUARN_EXPORT QuarnObject *QuarnGetObject(Tcl_Interp *interp, const char *name);
/* 5 */
QUARN_EXPORT QuarnClass *QuarnGetClass(Tcl_Interp *interp, const char *name);
/* 6 */
QUARN_EXPORT int QuarnCreateObject(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl);
/* 8 */
QUARN_EXPORT int QuarnCreateClass(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl);
/* 9 */
QUARN_EXPORT int QuarnDeleteObject(Tcl_Interp *interp, QuarnObject *obj);
/* 10 */
QUARN_EXPORT int QuarnDeleteClass(Tcl_Interp *interp, QuarnClass *cl);
/* 11 */
QUARN_EXPORT int QuarnAddPMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name, Tcl_ObjCmdProc *proc, ClientData clientData, Tcl_CmdDeleteProc *deleteProc);
/* 12 */
QUARN_EXPORT int QuarnAddIMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name, Tcl_ObjCmdProc *proc, ClientData clientData, Tcl_CmdDeleteProc *deleteProc);
/* 13 */
QUARN_EXPORT int QuarnRemovePMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name);
/* 14 */
QUARN_EXPORT int QuarnRemoveIMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name);
/* 15 */
QUARN_EXPORT Tcl_Obj *QuarnOSetInstVar(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *value, int flags);
/* 16 */
QUARN_EXPORT Tcl_Obj *QuarnOGetInstVar(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, int flags);
/* 17 */
QUARN_EXPORT int QuarnInstVar(QuarnObject *obj, Tcl_Interp *interp, const char *name, const char *destName);
/* 19 */
QUARN_EXPORT Tcl_Obj *QuarnOSetInstVar2(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, Tcl_Obj *value, int flags);
/* 20 */
QUARN_EXPORT Tcl_Obj *QuarnOGetInstVar2(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, int flags);
/* 21 */
QUARN_EXPORT int QuarnUnsetInstVar2(QuarnObject *obj, Tcl_Interp *interp, const char *name1, const char *name2, int flags);
/* 22 */
QUARN_EXPORT int Quarn_TraceObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
/* 23 */
QUARN_EXPORT int QuarnErrMsg(Tcl_Interp *interp, const char *message, Tcl_FreeProc *freeProc);
/* 24 */
QUARN_EXPORT int QuarnVarErrMsg(Tcl_Interp *interp, ...);
/* 25 */
QUARN_EXPORT int QuarnErrInProc(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName, const char *procName);
/* 26 */
QUARN_EXPORT int QuarnObjErrArgCnt(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *usage);
/* 27 */
QUARN_EXPORT int QuarnErrBadVal_(Tcl_Interp *interp, const char *expected, const char *value);
/* 28 */
QUARN_EXPORT int QuarnObjErrType(Tcl_Interp *interp, Tcl_Obj *name, const char *typeName);
/* 29 */
QUARN_EXPORT void QuarnStackDump(Tcl_Interp *interp);
/* 30 */
QUARN_EXPORT void QuarnCallStackDump(Tcl_Interp *interp);
/* 31 */
QUARN_EXPORT void QuarnDeprecatedMsg(const char *oldName, const char *newName);
/* 32 */
QUARN_EXPORT void QuarnSetObjClientData(QuarnObject *obj, ClientData data);
/* 33 */
QUARN_EXPORT ClientData QuarnGetObjClientData(QuarnObject *obj);
/* 34 */
QUARN_EXPORT void QuarnSetClassClientData(QuarnClass *cl, ClientData data);
/* 35 */
QUARN_EXPORT ClientData QuarnGetClassClientData(QuarnClass *cl);
/* 36 */
QUARN_EXPORT void QuarnRequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj);
/* 37 */
QUARN_EXPORT int QuarnErrBadVal(Tcl_Interp *interp, const char *context, const char *expected, const char *value);
/* 38 */
QUARN_EXPORT int QuarnNextObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
/* 39 */
QUARN_EXPORT int QuarnCallMethodWithArgs(ClientData obj, Tcl_Interp *interp, Tcl_Obj *method, Tcl_Obj *arg, int objc, Tcl_Obj *const objv[], int flags);

/* The stubs table, handed out as the client data of the package "Quarn"
 * (Tcl_PkgRequireEx). magic is TCL_STUB_MAGIC; hooks leads to the
 * internal table, which has no function slots (yet). */
typedef struct QuarnIntStubs {
    int magic;
    void *hooks; /* always null */
} QuarnIntStubs;

typedef struct QuarnStubHooks {
    const QuarnIntStubs *quarnIntStubs;
} QuarnStubHooks;

typedef struct QuarnStubs {
    int magic;
    const QuarnStubHooks *hooks;

    int (*quarn_Init)(Tcl_Interp *interp); /* 0 */
    void (*reserved1)(void);
    QuarnClass *(*quarnIsClass)(Tcl_Interp *interp, QuarnObject *obj); /* 2 */
    void (*reserved3)(void);
    QuarnObject *(*quarnGetObject)(Tcl_Interp *interp, const char *name); /* 4 */
    QuarnClass *(*quarnGetClass)(Tcl_Interp *interp, const char *name); /* 5 */
    int (*quarnCreateObject)(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl); /* 6 */
    void (*reserved7)(void);
    int (*quarnCreateClass)(Tcl_Interp *interp, Tcl_Obj *name, QuarnClass *cl); /* 8 */
    int (*quarnDeleteObject)(Tcl_Interp *interp, QuarnObject *obj); /* 9 */
    int (*quarnDeleteClass)(Tcl_Interp *interp, QuarnClass *cl); /* 10 */
    int (*quarnAddPMethod)(Tcl_Interp *interp, QuarnObject *obj, const char *name, Tcl_ObjCmdProc *proc, ClientData clientData, Tcl_CmdDeleteProc *deleteProc); /* 11 */
    int (*quarnAddIMethod)(Tcl_Interp *interp, QuarnClass *cl, const char *name, Tcl_ObjCmdProc *proc, ClientData clientData, Tcl_CmdDeleteProc *deleteProc); /* 12 */
    int (*quarnRemovePMethod)(Tcl_Interp *interp, QuarnObject *obj, const char *name); /* 13 */
    int (*quarnRemoveIMethod)(Tcl_Interp *interp, QuarnClass *cl, const char *name); /* 14 */
    Tcl_Obj *(*quarnOSetInstVar)(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *value, int flags); /* 15 */
    Tcl_Obj *(*quarnOGetInstVar)(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name, int flags); /* 16 */
    int (*quarnInstVar)(QuarnObject *obj, Tcl_Interp *interp, const char *name, const char *destName); /* 17 */
    void (*reserved18)(void);
    Tcl_Obj *(*quarnOSetInstVar2)(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, Tcl_Obj *value, int flags); /* 19 */
    Tcl_Obj *(*quarnOGetInstVar2)(QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2, int flags); /* 20 */
    int (*quarnUnsetInstVar2)(QuarnObject *obj, Tcl_Interp *interp, const char *name1, const char *name2, int flags); /* 21 */
    int (*quarn_TraceObjCmd)(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]); /* 22 */
    int (*quarnErrMsg)(Tcl_Interp *interp, const char *message, Tcl_FreeProc *freeProc); /* 23 */
    int (*quarnVarErrMsg)(Tcl_Interp *interp, ...); /* 24 */
    int (*quarnErrInProc)(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName, const char *procName); /* 25 */
    int (*quarnObjErrArgCnt)(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *usage); /* 26 */
    int (*quarnErrBadVal_)(Tcl_Interp *interp, const char *expected, const char *value); /* 27 */
    int (*quarnObjErrType)(Tcl_Interp *interp, Tcl_Obj *name, const char *typeName); /* 28 */
    void (*quarnStackDump)(Tcl_Interp *interp); /* 29 */
    void (*quarnCallStackDump)(Tcl_Interp *interp); /* 30 */
    void (*quarnDeprecatedMsg)(const char *oldName, const char *newName); /* 31 */
    void (*quarnSetObjClientData)(QuarnObject *obj, ClientData data); /* 32 */
    ClientData (*quarnGetObjClientData)(QuarnObject *obj); /* 33 */
    void (*quarnSetClassClientData)(QuarnClass *cl, ClientData data); /* 34 */
    ClientData (*quarnGetClassClientData)(QuarnClass *cl); /* 35 */
    void (*quarnRequireObjNamespace)(Tcl_Interp *interp, QuarnObject *obj); /* 36 */
    int (*quarnErrBadVal)(Tcl_Interp *interp, const char *context, const char *expected, const char *value); /* 37 */
    int (*quarnNextObjCmd)(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]); /* 38 */
    int (*quarnCallMethodWithArgs)(ClientData obj, Tcl_Interp *interp, Tcl_Obj *method, Tcl_Obj *arg, int objc, Tcl_Obj *const objv[], int flags); /* 39 */
} QuarnStubs;

/* The stub library (libquarnstub): connects an extension built with
 * USE_QUARN_STUBS to the package in interp. Requires the package "Quarn"
 * (version as for Tcl_PkgRequireEx; with exact, "1.6" accepts any 1.6.x),
 * checks its stubs table and answers the version found, or NULL with
 * an error message in interp. */
#ifdef USE_QUARN_STUBS
extern const QuarnStubs *quarnStubsPtr;
const char *Quarn_InitStubs(Tcl_Interp *interp, const char *version, int exact);
#else
#define Quarn_InitStubs(interp, version, exact)                                \
    Tcl_PkgRequireEx(interp, "Quarn", version, exact, NULL)
#endif

#ifdef __cplusplus
}
#endif

#if defined(USE_QUARN_STUBS)

#define Quarn_Init (quarnStubsPtr->quarn_Init) /* 0 */
#define QuarnIsClass (quarnStubsPtr->quarnIsClass) /* 2 */
#define QuarnGetObject (quarnStubsPtr->quarnGetObject) /* 4 */
#define QuarnGetClass (quarnStubsPtr->quarnGetClass) /* 5 */
#define QuarnCreateObject (quarnStubsPtr->quarnCreateObject) /* 6 */
#define QuarnCreateClass (quarnStubsPtr->quarnCreateClass) /* 8 */
#define QuarnDeleteObject (quarnStubsPtr->quarnDeleteObject) /* 9 */
#define QuarnDeleteClass (quarnStubsPtr->quarnDeleteClass) /* 10 */
#define QuarnAddPMethod (quarnStubsPtr->quarnAddPMethod) /* 11 */
#define QuarnAddIMethod (quarnStubsPtr->quarnAddIMethod) /* 12 */
#define QuarnRemovePMethod (quarnStubsPtr->quarnRemovePMethod) /* 13 */
#define QuarnRemoveIMethod (quarnStubsPtr->quarnRemoveIMethod) /* 14 */
#define QuarnOSetInstVar (quarnStubsPtr->quarnOSetInstVar) /* 15 */
#define QuarnOGetInstVar (quarnStubsPtr->quarnOGetInstVar) /* 16 */
#define QuarnInstVar (quarnStubsPtr->quarnInstVar) /* 17 */
#define QuarnOSetInstVar2 (quarnStubsPtr->quarnOSetInstVar2) /* 19 */
#define QuarnOGetInstVar2 (quarnStubsPtr->quarnOGetInstVar2) /* 20 */
#define QuarnUnsetInstVar2 (quarnStubsPtr->quarnUnsetInstVar2) /* 21 */
#define Quarn_TraceObjCmd (quarnStubsPtr->quarn_TraceObjCmd) /* 22 */
#define QuarnErrMsg (quarnStubsPtr->quarnErrMsg) /* 23 */
#define QuarnVarErrMsg (quarnStubsPtr->quarnVarErrMsg) /* 24 */
#define QuarnErrInProc (quarnStubsPtr->quarnErrInProc) /* 25 */
#define QuarnObjErrArgCnt (quarnStubsPtr->quarnObjErrArgCnt) /* 26 */
#define QuarnErrBadVal_ (quarnStubsPtr->quarnErrBadVal_) /* 27 */
#define QuarnObjErrType (quarnStubsPtr->quarnObjErrType) /* 28 */
#define QuarnStackDump (quarnStubsPtr->quarnStackDump) /* 29 */
#define QuarnCallStackDump (quarnStubsPtr->quarnCallStackDump) /* 30 */
#define QuarnDeprecatedMsg (quarnStubsPtr->quarnDeprecatedMsg) /* 31 */
#define QuarnSetObjClientData (quarnStubsPtr->quarnSetObjClientData) /* 32 */
#define QuarnGetObjClientData (quarnStubsPtr->quarnGetObjClientData) /* 33 */
#define QuarnSetClassClientData (quarnStubsPtr->quarnSetClassClientData) /* 34 */
#define QuarnGetClassClientData (quarnStubsPtr->quarnGetClassClientData) /* 35 */
#define QuarnRequireObjNamespace (quarnStubsPtr->quarnRequireObjNamespace) /* 36 */
#define QuarnErrBadVal (quarnStubsPtr->quarnErrBadVal) /* 37 */
#define QuarnNextObjCmd (quarnStubsPtr->quarnNextObjCmd) /* 38 */
#define QuarnCallMethodWithArgs (quarnStubsPtr->quarnCallMethodWithArgs) /* 39 */
#endif /* USE_QUARN_STUBS */

#endif /* QUARN_DECLS_H */
