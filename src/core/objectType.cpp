/*
 * objectType.cpp --
 *
 *     The Tcl value type "QuarnObject": a value whose internal
 *     representation caches a reference to an object record, so that using
 *     an object name as a value repeatedly needs no command lookup.
 */
#include "core/records.h"
#include "dispatch/dispatch.h"

#include <cstdio>
#include <mutex>

namespace quarn {
namespace {

void FreeObjectIntRep(Tcl_Obj *value);
void DupObjectIntRep(Tcl_Obj *src, Tcl_Obj *dup);
void UpdateObjectString(Tcl_Obj *value);
int SetObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value);

/* The record a value refers to: ptr1, holding one reference on it
 * (released by FreeObjectIntRep); nullptr after the representation was
 * dropped. */
inline QuarnObject *IntRepRecord(Tcl_Obj *value) {
    return static_cast<QuarnObject *>(value->internalRep.twoPtrValue.ptr1);
}

/* The interpreter of a record; during its teardown, while ownerInterp is
 * cleared, the interpreter of the command it still has. */
inline Tcl_Interp *RecordInterp(const QuarnObject *obj) {
    if (obj->ownerInterp) {
        return obj->ownerInterp;
    }
    const Command *cmd = reinterpret_cast<const Command *>(obj->cmdToken);
    return cmd && cmd->nsPtr ? cmd->nsPtr->interp : nullptr;
}

void FreeObjectIntRep(Tcl_Obj *value) {
    QuarnObject *obj = IntRepRecord(value);
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->typePtr = nullptr;
    if (obj) {
        ReleaseObjectRecord(obj);
    }
}

void DupObjectIntRep(Tcl_Obj *src, Tcl_Obj *dup) {
    QuarnObject *obj = IntRepRecord(src);
    if (obj) {
        obj->refCount++;
    }
    dup->internalRep.twoPtrValue.ptr1 = obj;
    dup->typePtr = src->typePtr;
}

void SetEmptyString(Tcl_Obj *value) {
    value->bytes = static_cast<char *>(ckalloc(1));
    value->bytes[0] = '\0';
    value->length = 0;
}

void UpdateObjectString(Tcl_Obj *value) {
    QuarnObject *obj = IntRepRecord(value);
    if (!obj || (obj->flags & DESTROY_RUN) || !obj->cmdToken) {
        if (obj && (obj->flags & DESTROY_RUN)) {
            std::fprintf(stderr, "try to read string of deleted command\n");
        }
        FreeObjectIntRep(value);
        SetEmptyString(value);
        return;
    }
    Command *cmd = reinterpret_cast<Command *>(obj->cmdToken);
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    /* The global namespace is the one without parent; ownerInterp is not
     * asked, since teardown clears it while the command still exists. */
    if (cmd->nsPtr && cmd->nsPtr->parentPtr) {
        Tcl_DStringAppend(&ds, cmd->nsPtr->fullName, -1);
    }
    Tcl_DStringAppend(&ds, "::", 2);
    Tcl_DStringAppend(&ds, CommandTail(obj->cmdToken), -1);
    int len = Tcl_DStringLength(&ds);
    value->bytes = static_cast<char *>(ckalloc(len + 1));
    std::memcpy(value->bytes, Tcl_DStringValue(&ds), len + 1);
    value->length = len;
    Tcl_DStringFree(&ds);
}

/* Converts a value to an object by name; no message on failure. */
int SetObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    const char *string = Tcl_GetString(value);
    QuarnObject *obj = nullptr;
    if (string[0] == ':' && string[1] == ':') {
        obj = QuarnGetObject(interp, string);
    } else {
        Tcl_Namespace *ns = CallingNamespace(interp);
        if (!ns) {
            ns = Tcl_GetCurrentNamespace(interp);
        }
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        if (std::strcmp(ns->fullName, "::") != 0) {
            Tcl_DStringAppend(&ds, ns->fullName, -1);
        }
        Tcl_DStringAppend(&ds, "::", 2);
        Tcl_DStringAppend(&ds, string, -1);
        obj = QuarnGetObject(interp, Tcl_DStringValue(&ds));
        if (!obj) {
            Tcl_DStringSetLength(&ds, 0);
            Tcl_DStringAppend(&ds, "::", 2);
            Tcl_DStringAppend(&ds, string, -1);
            obj = QuarnGetObject(interp, Tcl_DStringValue(&ds));
        }
        Tcl_DStringFree(&ds);
    }
    if (!obj) {
        return TCL_ERROR;
    }
    /* The string must survive the switch of representation. */
    (void)Tcl_GetString(value);
    if (value->typePtr && value->typePtr->freeIntRepProc) {
        value->typePtr->freeIntRepProc(value);
    }
    obj->refCount++;
    value->internalRep.twoPtrValue.ptr1 = obj;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = &quarnObjectType;
    return TCL_OK;
}

const Tcl_ObjType *cmdNameType = nullptr;
std::mutex cmdNameTypeMutex;

const Tcl_ObjType *CmdNameType() {
    if (!cmdNameType) {
        std::lock_guard<std::mutex> lock(cmdNameTypeMutex);
        if (!cmdNameType) {
            cmdNameType = Tcl_GetObjType("cmdName");
        }
    }
    return cmdNameType;
}

} // namespace

const Tcl_ObjType quarnObjectType = {
    "QuarnObject", FreeObjectIntRep, DupObjectIntRep, UpdateObjectString, SetObjectFromAny};

void RegisterObjectType() {
    Tcl_RegisterObjType(&quarnObjectType);
    (void)CmdNameType();
}

int GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value, QuarnObject **objPtr) {
    if (value->typePtr == &quarnObjectType) {
        QuarnObject *obj = IntRepRecord(value);
        /* A value names an object only in the interpreter that converted
         * it; another interpreter looks the name up among its own. Until
         * its teardown is over (COMMAND_GONE) the record is the object the
         * value names, also while its destroy method runs and ownerInterp
         * is cleared: looking the name up then could find an object that
         * the destroy method made under the same name. */
        if (obj && !(obj->flags & COMMAND_GONE) && RecordInterp(obj) == interp) {
            if (objPtr) {
                *objPtr = obj;
            }
            return TCL_OK;
        }
        (void)Tcl_GetString(value);
        FreeObjectIntRep(value);
    } else if (value->typePtr == CmdNameType()) {
        Tcl_Command cmd = Tcl_GetCommandFromObj(interp, value);
        if (cmd) {
            QuarnObject *obj = GetObjectFromCmd(cmd);
            if (obj) {
                if (objPtr) {
                    *objPtr = obj;
                }
                return TCL_OK;
            }
        }
    }
    if (SetObjectFromAny(interp, value) != TCL_OK) {
        return TCL_ERROR;
    }
    if (objPtr) {
        *objPtr = IntRepRecord(value);
    }
    return TCL_OK;
}

void DropNameValueRecord(QuarnObject *obj) {
    Tcl_Obj *value = obj->nameObj;
    if (value && value->typePtr == &quarnObjectType && IntRepRecord(value) == obj) {
        (void)Tcl_GetString(value);
        FreeObjectIntRep(value);
    }
}

Tcl_Obj *NewNameValue(QuarnObject *obj, const char *name, int length) {
    Tcl_Obj *value = Tcl_NewStringObj(name, length);
    obj->refCount++;
    value->internalRep.twoPtrValue.ptr1 = obj;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = &quarnObjectType;
    return value;
}

} // namespace quarn
