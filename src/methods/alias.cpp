/*
 * alias.cpp --
 *
 *     ::quarn::alias registers any Tcl command as a method of a class or
 *     object, optionally running it with the object's variables as its
 *     current variables.
 */
#include "api/quarn.h"
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"
#include "methods/methods.h"

namespace quarn {
namespace {

/* Client data of an alias defined with -objscope. The dispatcher writes
 * the receiving object into the first field before each call. */
struct AliasRecord {
    QuarnObject *object;
    Tcl_ObjCmdProc *objProc;
    ClientData clientData;
};

constexpr const char ALIAS_USAGE[] = "<class>|<obj> <methodName> ?-objscope? ?-per-object? <cmdName>";

int ObjscopeAliasProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    auto *rec = static_cast<AliasRecord *>(clientData);
    ObjectScope scope;
    EnterObjectScope(interp, rec->object, &scope);
    int result = rec->objProc(rec->clientData, interp, objc, objv);
    LeaveObjectScope(interp, &scope);
    return result;
}

void AliasRecordDelete(ClientData clientData) { QuarnFree(clientData); }

struct AliasProcRegistration {
    AliasProcRegistration() { objscopeAliasCmdProc = ObjscopeAliasProc; }
} aliasProcRegistration;

} // namespace

int AliasCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 4 || objc > 6) {
        return QuarnObjErrArgCnt(interp, objv[0], ALIAS_USAGE);
    }
    QuarnClass *cl = nullptr;
    QuarnObject *obj = nullptr;
    if (ResolveClass(interp, objv[1], &cl, true) != TCL_OK) {
        cl = nullptr;
        if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK) {
            return QuarnObjErrType(interp, objv[1], "Class|Object");
        }
    } else {
        obj = AsObject(cl);
    }
    bool objscope = false, perObject = false;
    int i = 3;
    for (int options = 0; i < objc && options < 2; i++, options++) {
        const char *word = Tcl_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        if (std::strcmp(word, "-objscope") == 0) {
            objscope = true;
        } else if (std::strcmp(word, "-per-object") == 0) {
            perObject = true;
        } else {
            return QuarnErrBadVal(interp, "::quarn::alias", "option -objscope or -per-object", word);
        }
    }
    if (i >= objc) {
        return QuarnObjErrArgCnt(interp, objv[0], ALIAS_USAGE);
    }
    Tcl_Command target = Tcl_GetCommandFromObj(interp, objv[i]);
    if (!target) {
        return QuarnVarErrMsg(interp, "cannot lookup command '", Tcl_GetString(objv[i]), "'", nullptr);
    }
    if (i + 1 < objc) {
        return QuarnVarErrMsg(interp, "invalid argument '", Tcl_GetString(objv[i + 1]), "'", nullptr);
    }
    Command *tc = reinterpret_cast<Command *>(target);
    Tcl_ObjCmdProc *proc = tc->objProc;
    ClientData cd = tc->objClientData;
    Tcl_CmdDeleteProc *dp = nullptr;
    if (objscope) {
        auto *rec = NewZeroed<AliasRecord>();
        rec->object = obj;
        rec->objProc = proc;
        rec->clientData = cd;
        proc = ObjscopeAliasProc;
        cd = rec;
        dp = AliasRecordDelete;
    }
    const char *methodName = Tcl_GetString(objv[2]);
    int result = (cl && !perObject) ? QuarnAddIMethod(interp, cl, methodName, proc, cd, dp)
                                    : QuarnAddPMethod(interp, obj, methodName, proc, cd, dp);
    if (result != TCL_OK && dp) {
        dp(cd);
    }
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return result;
}

} // namespace quarn
