/*
 * parameterCmd.cpp --
 *
 *     Parameter commands (methods that read or write the object variable
 *     of their own name), the built-in parameter list of classes and the
 *     choice of a class's parameter class.
 */
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "relations/relations.h"
#include "methods/methods.h"

namespace quarn {

/* "obj name ?value?": reads or writes the object variable named like the
 * method as called. */
int
ParameterCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc > 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "parameter ?value?");
    }
    return ObjectVarGetSet(interp, obj, objv[0], objc == 2 ? objv[1] : nullptr);
}

namespace {

/* The receiver of a class method, or nullptr after reporting the type
 * error of the conventions. */
QuarnClass *
ClassOf(Tcl_Interp *interp, ClientData clientData, Tcl_Obj *word)
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!IsClass(obj)) {
        QuarnObjErrType(interp, word, "Class");
        return nullptr;
    }
    return AsClass(obj);
}

} // namespace

int
ObjParametercmdMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "parametercmd name");
    }
    if (AddObjectMethod(interp, obj, Tcl_GetString(objv[1]), ParameterCmdProc, nullptr, nullptr) !=
        TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int
ClassInstparametercmdMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassOf(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "instparametercmd name");
    }
    if (AddInstanceMethod(interp, cl, Tcl_GetString(objv[1]), ParameterCmdProc, nullptr, nullptr) !=
        TCL_OK) {
        return QuarnVarErrMsg(
            interp, "cannot define instparametercmd '", Tcl_GetString(objv[1]), "' on ",
            ClassName(cl), ": its method namespace is gone", nullptr);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int
ClassParameterMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassOf(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "parameter ?params?");
    }
    ObjectHold clHold(&cl->object);
    if (cl->parameters) {
        Tcl_DecrRefCount(cl->parameters);
        cl->parameters = nullptr;
    }
    if (Tcl_GetCharLength(objv[1]) == 0) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    cl->parameters = objv[1];
    Tcl_IncrRefCount(cl->parameters);

    /* The elements are held: a getter/setter maker may change the list. */
    ObjRef params(objv[1]);
    int count = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, params.get(), &count, &elements) != TCL_OK) {
        return TCL_ERROR;
    }
    ObjRef copy(Tcl_NewListObj(count, elements));
    Tcl_ListObjGetElements(nullptr, copy.get(), &count, &elements);
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    for (int i = 0; i < count; i++) {
        QuarnClass *meta = cl->object.objClass;
        Tcl_Obj *paramClassName = (meta && meta->classOptions && meta->classOptions->parameterClass)
                                      ? meta->classOptions->parameterClass
                                      : MethodName(rs, MN_PARAM_CL);
        ObjRef nameHold(paramClassName);
        QuarnClass *paramClass = nullptr;
        if (ResolveClass(interp, paramClassName, &paramClass, true) != TCL_OK || !paramClass) {
            return QuarnErrMsg(interp, "create: can't find parameter class", TCL_STATIC);
        }
        Tcl_Obj *args[2] = {cl->object.nameObj, elements[i]};
        int result = CallMethodByName(
            &paramClass->object, interp, MethodName(rs, MN_MKGETTERSETTER), 4, args, 0);
        if (result != TCL_OK) {
            return result;
        }
        if (!cl->object.ownerInterp) {
            break; /* the class went while its accessors were made */
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int
ClassParameterclassMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl = ClassOf(interp, clientData, objv[0]);
    if (!cl) {
        return TCL_ERROR;
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, cl->object.nameObj, "parameterclass cl");
    }
    if (cl->classOptions && cl->classOptions->parameterClass) {
        Tcl_DecrRefCount(cl->classOptions->parameterClass);
        cl->classOptions->parameterClass = nullptr;
    }
    if (Tcl_GetCharLength(objv[1]) > 0) {
        ClassOptions *opt = RequireClassOptions(cl);
        opt->parameterClass = objv[1];
        Tcl_IncrRefCount(opt->parameterClass);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace quarn
