/*
 * relations.h --
 *
 *     Class hierarchy and relations: superclass and class changes, mixin
 *     and filter registration with guards, and the type predicates.
 */
#ifndef QUARN_RELATIONS_RELATIONS_H
#define QUARN_RELATIONS_RELATIONS_H
#include "core/records.h"

namespace quarn {

/* classGraph.cpp */
int SetRelationCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ChangeSuperclasses(Tcl_Interp *interp, QuarnClass *cl, int objc, Tcl_Obj *const objv[]);
int ChangeClass(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl);

/* mixinFilterRegistry.cpp */
void InvalidateMixinOrders(Tcl_Interp *interp, QuarnClass *cl);
void InvalidateFilterOrders(Tcl_Interp *interp, QuarnClass *cl);
void InvalidateObjectOrders(QuarnObject *obj);
int ObjMixinguardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjFilterguardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjFiltersearchMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjProcsearchMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstmixinguardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstfilterguardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* predicates.cpp */
int ObjIsclassMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjIsmetaclassMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjIsobjectMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjIstypeMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjIsmixinMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_RELATIONS_RELATIONS_H */
