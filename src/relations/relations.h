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

/* classResolution.cpp: the class a value names (ResolveClass, with loading
 * on demand when withAutoload), and the class tests. */
int ResolveClass(Tcl_Interp *interp, Tcl_Obj *value, QuarnClass **clPtr, bool withAutoload);
bool ClassInherits(QuarnClass *cl, QuarnClass *ancestor);
bool ClassIsMeta(Tcl_Interp *interp, QuarnClass *cl);

/* classGraph.cpp */
/* Relation types of ::quarn::setrelation, in the order of its index table. */
enum RelationType : int {
    RELATION_MIXIN,
    RELATION_INSTMIXIN,
    RELATION_FILTER,
    RELATION_INSTFILTER,
    RELATION_CLASS,
    RELATION_SUPERCLASS,
};
int SetRelationCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ChangeSuperclasses(Tcl_Interp *interp, QuarnClass *cl, int objc, Tcl_Obj *const objv[]);
int ChangeClass(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl);

/* mixinFilterRegistry.cpp */
void InvalidateMixinOrders(Tcl_Interp *interp, QuarnClass *cl);
void InvalidateFilterOrders(Tcl_Interp *interp, QuarnClass *cl);
void InvalidateObjectOrders(QuarnObject *obj);
/* The registration relations of ::quarn::setrelation (kind RELATION_MIXIN
 * .. RELATION_INSTFILTER; obj is the class record for the inst* kinds):
 * the elements replace the registrations as a whole. */
int SetMixinFilterRelation(
    Tcl_Interp *interp, int kind, QuarnObject *obj, int objc, Tcl_Obj *const elemv[]);
/* The filter lookup from startObj (or startCl); *ownerPtr receives the class
 * where it was found, or startObj for a per-object method. */
Tcl_Command FindFilterMethod(
    Tcl_Interp *interp,
    const char *name,
    QuarnObject *startObj,
    QuarnClass *startCl,
    QuarnClass **ownerPtr);
/* Removes the filter registrations owned by owner from cl, its subclasses
 * and their instances. */
void DropFiltersOwnedBy(QuarnClass *cl, QuarnClass *owner);
/* Collects into set (keyed by class record) the classes affected through cl
 * as instmixin; 1 when stopAt was met, else 0. */
int CollectInstmixinUsers(
    Tcl_Interp *interp,
    Tcl_HashTable *set,
    QuarnClass *cl,
    bool includeSelf,
    bool appendResult,
    const char *pattern,
    QuarnClass *stopAt);
/* Back-reference maintenance on destruction and replacement. */
void DropObjectMixinRefs(Tcl_Command objCmd, CommandList *mixins);
void DropClassMixinRefs(Tcl_Command clCmd, CommandList *instmixins);
void DropMixinFromObjects(Tcl_Command clCmd, CommandList *users);
void DropMixinFromClasses(Tcl_Command clCmd, CommandList *users);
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
