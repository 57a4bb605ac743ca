/*
 * replacedCommands.cpp --
 *
 *     The Tcl commands the runtime remembers or replaces: saving the
 *     implementations of expr, subst, info and rename, and the replacement
 *     info (which hides a method body's prologue) and rename (which moves
 *     objects).
 */
#include <quarn.h>
#include "core/records.h"
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"

#include <cstring>
#include <initializer_list>

namespace quarn {
namespace {

int
ReplacementInfo(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    bool isBody = objc >= 3 && std::strcmp(Tcl_GetString(objv[1]), "body") == 0;
    int result = CallShadowed(interp, SHADOW_INFO, objc, objv);
    if (isBody && result == TCL_OK) {
        Tcl_Obj *body = Tcl_GetObjResult(interp);
        int length = 0;
        const char *text = Tcl_GetStringFromObj(body, &length);
        constexpr int prefix = METHOD_PROLOGUE_LENGTH;
        if (length >= prefix && std::strncmp(text, METHOD_PROLOGUE, prefix) == 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(text + prefix, length - prefix));
        }
    }
    return result;
}

/* The target of a rename made absolute as Tcl's rename reads it: relative
 * to the current namespace. A new value without references, or the given
 * one when it is absolute or empty. */
Tcl_Obj *
AbsoluteTarget(Tcl_Interp *interp, Tcl_Obj *targetObj)
{
    const char *target = Tcl_GetString(targetObj);
    if (target[0] == '\0' || (target[0] == ':' && target[1] == ':')) {
        return targetObj;
    }
    Tcl_Obj *full = Tcl_NewObj();
    const char *current = Tcl_GetCurrentNamespace(interp)->fullName;
    if (std::strcmp(current, "::") != 0) {
        Tcl_AppendToObj(full, current, -1);
    }
    Tcl_AppendToObj(full, "::", 2);
    Tcl_AppendObjToObj(full, targetObj);
    return full;
}

/* An object is not renamed to a name no object may take, nor, as Tcl's
 * rename refuses it, to the name of an existing command. */
int
RefuseTarget(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *givenObj, Tcl_Obj *fullObj)
{
    const char *full = Tcl_GetString(fullObj);
    if (full[0] == '\0') {
        return TCL_OK;
    }
    if (ReservedObjectName(interp, full)) {
        Tcl_DString what;
        Tcl_DStringInit(&what);
        Tcl_DStringAppend(&what, "cannot rename object '", -1);
        Tcl_DStringAppend(&what, ObjectName(obj), -1);
        Tcl_DStringAppend(&what, "' to", -1);
        int result = ReservedNameError(interp, Tcl_DStringValue(&what), full);
        Tcl_DStringFree(&what);
        return result;
    }
    if (Tcl_FindCommand(interp, full, nullptr, TCL_GLOBAL_ONLY)) {
        return QuarnVarErrMsg(
            interp, "can't rename to \"", Tcl_GetString(givenObj), "\": command already exists",
            nullptr);
    }
    return TCL_OK;
}

/* rename of an object moves it (its method move) to the target, read
 * relative to the current namespace; any other rename is Tcl's. */
int
ReplacementRename(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc == 3) {
        Tcl_Command cmd = Tcl_FindCommand(interp, Tcl_GetString(objv[1]), nullptr, 0);
        if (QuarnObject *obj = cmd ? GetObjectFromCmd(cmd) : nullptr) {
            Tcl_Obj *target = AbsoluteTarget(interp, objv[2]);
            Tcl_IncrRefCount(target);
            int result = RefuseTarget(interp, obj, objv[2], target);
            QuarnRuntimeState *rs = result == TCL_OK ? RuntimeStateOrError(interp) : nullptr;
            if (rs) {
                result =
                    CallMethodWithArgs(obj, interp, MethodName(rs, MN_MOVE), target, 1, nullptr, 0);
            } else {
                result = TCL_ERROR;
            }
            Tcl_DecrRefCount(target);
            return result;
        }
    }
    /* Cached method lookups check the command counts of class namespaces;
     * renaming or deleting a command followed by a new definition keeps a
     * count unchanged, so every rename invalidates them. */
    BumpMethodLookupEpoch();
    return CallShadowed(interp, SHADOW_RENAME, objc, objv);
}

Tcl_ObjCmdProc *
Replacement(int index)
{
    switch (index) {
    case SHADOW_INFO:
        return ReplacementInfo;
    case SHADOW_RENAME:
        return ReplacementRename;
    default:
        return nullptr;
    }
}

} // namespace

int
ReplaceTclCommands(Tcl_Interp *interp, ShadowAction action)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (action == ShadowAction::Install) {
        rs->shadowedCommands = NewZeroed<ShadowedCommandTable>();
        bool missing = false;
        for (int index : {SHADOW_EXPR, SHADOW_SUBST, SHADOW_INFO, SHADOW_RENAME}) {
            Tcl_Command token =
                Tcl_GetCommandFromObj(interp, MethodName(rs, static_cast<MethodNameIndex>(index)));
            if (!token) {
                missing = true;
                continue;
            }
            Command *cmd = reinterpret_cast<Command *>(token);
            Tcl_ObjCmdProc *replacement = Replacement(index);
            if (replacement && cmd->objProc == replacement) {
                continue;
            }
            ShadowedCommand &saved = rs->shadowedCommands->entries[index - SHADOW_EXPR];
            saved.proc = cmd->objProc;
            saved.clientData = cmd->objClientData;
            /* Guards compile expressions with expr's compile procedure. */
            saved.compileProc = cmd->compileProc;
            if (replacement) {
                saved.nreProc = cmd->nreProc;
                saved.compileProc = cmd->compileProc;
                cmd->objProc = replacement;
                cmd->nreProc = nullptr;
                cmd->compileProc = nullptr;
            }
        }
        return missing ? TCL_ERROR : TCL_OK;
    }
    if (!rs->shadowedCommands) {
        return TCL_OK;
    }
    for (int index : {SHADOW_INFO, SHADOW_RENAME}) {
        ShadowedCommand &saved = rs->shadowedCommands->entries[index - SHADOW_EXPR];
        Tcl_Command token = Tcl_FindCommand(
            interp, Tcl_GetString(MethodName(rs, static_cast<MethodNameIndex>(index))), nullptr,
            TCL_GLOBAL_ONLY);
        if (token && saved.proc) {
            Command *cmd = reinterpret_cast<Command *>(token);
            if (cmd->objProc == Replacement(index)) {
                cmd->objProc = saved.proc;
                cmd->nreProc = saved.nreProc;
                cmd->compileProc = saved.compileProc;
            }
            saved.proc = nullptr;
        }
    }
    QuarnFree(rs->shadowedCommands);
    rs->shadowedCommands = nullptr;
    return TCL_OK;
}

} // namespace quarn
