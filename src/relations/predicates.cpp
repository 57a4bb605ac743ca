/*
 * predicates.cpp --
 *
 *     The type predicates of every object: isclass, isobject, ismetaclass,
 *     istype and ismixin. Each answers 1 or 0 and fails only on a wrong
 *     word count or when called without an object.
 */
#include "relations/relations.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

namespace quarn {
namespace {

inline int
SetBoolean(Tcl_Interp *interp, bool value)
{
    Tcl_SetObjResult(interp, Tcl_NewIntObj(value ? 1 : 0));
    return TCL_OK;
}

/* The object a value names, or nullptr; leaves the result alone. */
QuarnObject *
ObjectNamed(Tcl_Interp *interp, Tcl_Obj *valueObj)
{
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, valueObj, &obj) != TCL_OK) {
        return nullptr;
    }
    return obj;
}

/* Resolves a class name with the class-loading hook; whatever the hook
 * leaves in the result is discarded, and its failure means "no class". */
QuarnClass *
ResolveQuietly(Tcl_Interp *interp, Tcl_Obj *nameObj)
{
    QuarnClass *cl = nullptr;
    if (ResolveClass(interp, nameObj, &cl, true) != TCL_OK) {
        cl = nullptr;
    }
    Tcl_ResetResult(interp);
    return cl;
}

inline bool
Alive(const QuarnObject *obj)
{
    return obj->ownerInterp && !(obj->flags & COMMAND_GONE);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjIsclassMethod --
 *
 *     Implements "obj isclass ?className?".
 *
 * Results:
 *     1 when the argument (the receiver without argument) names a class.
 *
 *----------------------------------------------------------------------
 */
int
ObjIsclassMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 1 || objc > 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "isclass ?className?");
    }
    QuarnObject *obj = ObjectNamed(interp, objc == 2 ? objv[1] : self->nameObj);
    return SetBoolean(interp, IsClass(obj));
}

/*
 *----------------------------------------------------------------------
 *
 * ObjIsobjectMethod --
 *
 *     Implements "obj isobject objName".
 *
 *----------------------------------------------------------------------
 */
int
ObjIsobjectMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "isobject <objName>");
    }
    return SetBoolean(interp, ObjectNamed(interp, objv[1]) != nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjIsmetaclassMethod --
 *
 *     Implements "obj ismetaclass ?metaClassName?": 1 when the argument
 *     (the receiver without argument) names a class whose instances are
 *     classes.
 *
 *----------------------------------------------------------------------
 */
int
ObjIsmetaclassMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 1 || objc > 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "ismetaclass ?metaClassName?");
    }
    QuarnObject *obj = ObjectNamed(interp, objc == 2 ? objv[1] : self->nameObj);
    return SetBoolean(interp, IsClass(obj) && ClassIsMeta(interp, AsClass(obj)));
}

/*
 *----------------------------------------------------------------------
 *
 * ObjIstypeMethod --
 *
 *     Implements "obj istype className": 1 when the receiver's class is
 *     the named class or inherits from it. Mixins are not considered.
 *
 * Side effects:
 *     May run the class-loading hook for an unknown name.
 *
 *----------------------------------------------------------------------
 */
int
ObjIstypeMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "istype <className>");
    }
    if (!self->objClass) {
        return SetBoolean(interp, false);
    }
    ObjectHold hold(self);
    QuarnClass *cl = ResolveQuietly(interp, objv[1]);
    if (!cl || !Alive(self) || !self->objClass) {
        return SetBoolean(interp, false);
    }
    return SetBoolean(interp, ClassInherits(self->objClass, cl));
}

/*
 *----------------------------------------------------------------------
 *
 * ObjIsmixinMethod --
 *
 *     Implements "obj ismixin className": 1 when the named class is in
 *     the receiver's mixin order (per-object mixins, instmixins of its
 *     classes and the superclasses they bring along).
 *
 * Side effects:
 *     May compute the mixin order; may run the class-loading hook.
 *
 *----------------------------------------------------------------------
 */
int
ObjIsmixinMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "ismixin <className>");
    }
    ObjectHold hold(self);
    QuarnClass *cl = ResolveQuietly(interp, objv[1]);
    if (!cl || !Alive(self)) {
        return SetBoolean(interp, false);
    }
    if (!(self->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, self);
    }
    if (!(self->flags & (MIXINS_CURRENT | MIXINS_PRESENT))) {
        return SetBoolean(interp, false);
    }
    for (CommandList *entry = self->mixinOrder; entry; entry = entry->next) {
        if (GetClassFromCmd(entry->cmdPtr) == cl) {
            return SetBoolean(interp, true);
        }
    }
    return SetBoolean(interp, false);
}

} // namespace quarn
