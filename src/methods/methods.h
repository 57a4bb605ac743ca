/*
 * methods.h --
 *
 *     Methods and variables: Tcl-defined methods with non-positional
 *     arguments, instance variables and object scopes, forwarders, aliases
 *     and parameter commands, autonaming and namespace copying.
 */
#ifndef QUARN_METHODS_METHODS_H
#define QUARN_METHODS_METHODS_H
#include "core/records.h"

namespace quarn {

/* instVars.cpp: the object scope makes an object's variables the current
 * variables of one Tcl operation. Enter and leave always pair up. */
struct ObjectScope {
    CallFrame frame;
    QuarnObject *obj;
    bool isProcFrame;
    bool entered;
};
void EnterObjectScope(Tcl_Interp *interp, QuarnObject *obj, ObjectScope *scope);
void LeaveObjectScope(Tcl_Interp *interp, ObjectScope *scope);
/* Reads (newValue == nullptr) or writes an object variable; leaves the value
 * or Tcl's message as the interpreter result. */
int ObjectVarGetSet(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *name, Tcl_Obj *newValue);
bool ObjectVarExists(Tcl_Interp *interp, QuarnObject *obj, const char *name, const char *index, bool triggerTrace,
    bool requireDefined);
/* Reads a variable of an object's own container without creating it. */
Var *ObjectFindVar(QuarnObject *obj, const char *name);
/* Links object variable `name` as local `alias` in the current frame. */
int ObjectInstvar(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *name, Tcl_Obj *alias);

int ObjSetMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjExistsMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjInstvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjUpvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjUplevelMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjVwaitMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjRequireNamespaceMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int SetInstVarCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* procs.cpp / nonposArgs.cpp */
int ObjProcMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstprocMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InitProcNSCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InterpretNonposArgsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NonposRequiredMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NonposSwitchMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
void FreeNonposDefinitions(Tcl_HashTable **table);

/* forward.cpp */
int ObjForwardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstforwardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* alias.cpp */
int AliasCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjParametercmdMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstparametercmdMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassParameterMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassParameterclassMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* autoname.cpp */
int ObjAutonameMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* namespaceCopy.cpp */
int NamespaceCopyVarsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NamespaceCopyCmdsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_METHODS_METHODS_H */
