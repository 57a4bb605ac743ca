/*
 * dispatch.h --
 *
 *     Method dispatch: the object command, the call stack and its queries,
 *     mixin and filter orders at call time, next/self/my and the assertion
 *     hooks.
 */
#ifndef QUARN_DISPATCH_DISPATCH_H
#define QUARN_DISPATCH_DISPATCH_H
#include "core/records.h"

namespace quarn {

/* dispatcher.cpp */
int DispatchObjectCall(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags);
int DispatchCall(QuarnObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags);
int CallMethodByName(
    QuarnObject *obj, Tcl_Interp *interp, Tcl_Obj *method, int objc, Tcl_Obj *const objv[], int flags);
int InvokeMethod(ClientData clientData, QuarnObject *self, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
    Tcl_Command cmd, QuarnObject *obj, QuarnClass *cl, const char *methodName, int frameType, bool isNext);
int RunMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], Tcl_Command cmd,
    QuarnObject *obj, QuarnClass *cl, const char *methodName, int frameType, bool isProc);
Tcl_Command LookupMethodInNs(const char *name, Tcl_Namespace *ns);
QuarnClass *LookupMethodInOrder(QuarnClass *cl, const char *name, Tcl_Command *cmdPtr);

/* Procedures of commands that get their own client data record whose first
 * field is overwritten with the receiving object (forwarders, -objscope
 * aliases). Set by the files that define them. */
extern Tcl_ObjCmdProc *forwarderCmdProc;
extern Tcl_ObjCmdProc *objscopeAliasCmdProc;

/* callStack.cpp */
int PushStackEntry(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Command cmd, int frameType);
void PopStackEntry(Tcl_Interp *interp);
void DeleteObjectCommand(Tcl_Interp *interp, QuarnObject *obj);
StackEntry *TopStackEntry(Tcl_Interp *interp);
StackEntry *CurrentStackEntry(Tcl_Interp *interp);
StackEntry *CallerStackEntry(Tcl_Interp *interp, int skip);
StackEntry *ActiveEntryBelow(Tcl_Interp *interp, int offset);
Tcl_Namespace *CallingNamespace(Tcl_Interp *interp);
QuarnObject *CurrentSelf(Tcl_Interp *interp);
QuarnClass *CurrentSelfClass(Tcl_Interp *interp);
Tcl_Command CurrentMethodCmd(Tcl_Interp *interp);
bool ObjectOnStack(QuarnRuntimeState *rs, QuarnObject *obj);

/* mixinFilterOrder.cpp: orders at call time */
void RefreshMixinOrder(Tcl_Interp *interp, QuarnObject *obj);
void RefreshFilterOrder(Tcl_Interp *interp, QuarnObject *obj);
void FreeMixinOrder(QuarnObject *obj);
void FreeFilterOrder(QuarnObject *obj);
/* Pushes/pops the per-object stacks. */
void MixinStackPush(QuarnObject *obj);
void MixinStackPop(QuarnObject *obj);
void FilterStackPush(QuarnObject *obj, Tcl_Obj *calledProc);
void FilterStackPop(QuarnObject *obj);
/* Searches the next mixin method / filter; answer the command or nullptr. */
Tcl_Command MixinSearchProc(Tcl_Interp *interp, QuarnObject *obj, const char *methodName, QuarnClass **clPtr,
    Tcl_Command *currentCmdPtr);
Tcl_Command FilterSearchProc(Tcl_Interp *interp, QuarnObject *obj, Tcl_Command *currentCmdPtr, QuarnClass **clPtr);
int RunGuard(Tcl_Interp *interp, Tcl_Obj *guard, bool pushEntry);
/* The expanded mixin classes of a class's instmixins (for ClassIsMeta). */
void ComputeClassInstmixins(QuarnClass *cl, ClassList **result);

/* nextSelfMy.cpp */
int CallNextMethod(QuarnObject *obj, Tcl_Interp *interp, QuarnClass *givenCl, const char *givenMethod, int objc,
    Tcl_Obj *const objv[], bool useCallstackObjs);
int MyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int NextCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int SelfCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int QualifyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int NextMethod(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]); /* __next */

/* assertions.cpp */
int CheckInvariants(Tcl_Interp *interp, QuarnObject *obj);
int CheckPreConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName);
int CheckPostConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName);

} // namespace quarn
#endif /* QUARN_DISPATCH_DISPATCH_H */
