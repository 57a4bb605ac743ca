/*
 * lifecycle.h --
 *
 *     Object lifecycle: creation, re-creation and configuration,
 *     destruction, and the shutdown of an interpreter.
 */
#ifndef QUARN_LIFECYCLE_LIFECYCLE_H
#define QUARN_LIFECYCLE_LIFECYCLE_H
#include "core/records.h"

namespace quarn {

/* True when Tcl_ResetResult would change nothing but the result value:
 * no error information, error code, return options or logging flags are
 * pending. */
inline bool
ErrorStateClear(Tcl_Interp *interp)
{
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    return !iPtr->errorInfo && !iPtr->errorCode && !iPtr->returnOpts &&
           iPtr->returnCode == TCL_OK && iPtr->returnLevel == 1 && iPtr->resetErrorStack &&
           !(iPtr->flags & (ERR_ALREADY_LOGGED | ERR_LEGACY_COPY)) && iPtr->freeProc == nullptr;
}

/* Tcl_ResetResult, left out when it would change nothing: the result is
 * an empty, unshared value without internal representation and the error
 * state is clear. */
inline void
ResetResultUnlessClear(Tcl_Interp *interp)
{
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    Tcl_Obj *result = iPtr->objResultPtr;
    if (result->refCount != 1 || !result->bytes || result->length != 0 || result->typePtr ||
        iPtr->result != iPtr->resultSpace || iPtr->resultSpace[0] != '\0' ||
        !ErrorStateClear(interp)) {
        Tcl_ResetResult(interp);
    }
}

/* create.cpp (alloc/create/recreate/unknown, initialisation), configure.cpp
 * (configure, noinit, searchDefaults), newName.cpp (new, name counter) */
/* successResult: the result left when initialisation succeeds; nullptr
 * for the result as it was. */
int InitializeObject(
    Tcl_Interp *interp, QuarnObject *obj, int objc, Tcl_Obj *const objv[], Tcl_Obj *successResult);
/* Releases what creation remembered about the classes of interp. */
void ForgetCreationPlans(Tcl_Interp *interp);
void InitNameCounter(QuarnRuntimeState *rs);
void FreeNameCounter(QuarnRuntimeState *rs);
int ClassAllocMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* What a straight call of a built-in method does around the built-in's
 * work, as CallBuiltinMethod does it: the receiver, its name value and
 * the name value of the class providing the method are held until the
 * call ends (scripts run by the call may destroy both records, and an
 * error is reported under their names afterwards), and destroyedInCall
 * starts clear. */
class DirectBuiltinCall {
  public:
    DirectBuiltinCall(QuarnRuntimeState *rs, QuarnObject *receiver, QuarnClass *provider)
        : obj(receiver), nameRef(receiver->nameObj), clName(provider->object.nameObj)
    {
        Tcl_IncrRefCount(nameRef);
        Tcl_IncrRefCount(clName);
        obj->refCount++; /* Released by the destructor. */
        rs->destroyedInCall = 0;
    }
    DirectBuiltinCall(const DirectBuiltinCall &) = delete;
    DirectBuiltinCall &operator=(const DirectBuiltinCall &) = delete;
    ~DirectBuiltinCall()
    {
        ReleaseObjectRecord(obj);
        Tcl_DecrRefCount(clName);
        Tcl_DecrRefCount(nameRef);
    }
    /* The result of the call; an error names the receiver, the class and
     * the method in the error information. */
    int Finish(Tcl_Interp *interp, int result, Tcl_Obj *method) const
    {
        if (result == TCL_ERROR) {
            QuarnErrInProc(interp, nameRef, clName, Tcl_GetString(method));
        }
        return result;
    }

  private:
    QuarnObject *obj; /* Held (refCount) while the call runs. */
    Tcl_Obj *nameRef; /* Held while the call runs. */
    Tcl_Obj *clName;  /* Held while the call runs. */
};
int ClassCreateMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassNewMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassRecreateMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassUnknownMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjConfigureMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjNoinitMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int SearchDefaultsMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* replacedCommands.cpp: saves the Tcl commands the runtime calls or
 * replaces and installs the replacements, or restores them. */
enum class ShadowAction { Install, Restore };
int ReplaceTclCommands(Tcl_Interp *interp, ShadowAction action);
/* recordCreation.cpp: a new record with its command (the object's parent
 * namespace made first when missing). */
bool RequireParentNamespace(Tcl_Interp *interp, const char *name, int length);
QuarnObject *CreateObjectRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl);
/* The same, taking the name from a value that becomes the record's name
 * value when the caller holds its only reference. */
QuarnObject *CreateObjectRecordNamed(Tcl_Interp *interp, Tcl_Obj *nameValue, QuarnClass *cl);
QuarnClass *CreateClassRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl);

/* destroy.cpp */
void ObjectCmdDeleted(ClientData clientData);
void ClassCmdDeleted(ClientData clientData);
/* Releases what an object holds (variables, options, orders) but not its
 * command or record; used by destruction and by cleanup for re-creation. */
void CleanupObject(Tcl_Interp *interp, QuarnObject *obj, bool softrecreate);
int ObjDestroyMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjCleanupMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjVolatileMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstdestroyMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* Calls the destroy method of an object as the runtime does. */
int CallDestroyMethod(Tcl_Interp *interp, QuarnObject *obj, int flags);
/* Deletes an object's command now, or when its running methods return. */
void DestroyOrDefer(Tcl_Interp *interp, QuarnObject *obj);
/* The same, leaving the objects inside a deferred object's namespace to
 * the caller; true when the deletion was deferred. */
bool DestroyOrDeferOnly(Tcl_Interp *interp, QuarnObject *obj);
/* Unsets the variable that owns a volatile object. */
int ReleaseVolatileVariable(Tcl_Interp *interp, QuarnObject *obj);
/* Releases the torn-down records that waited for the call stack. */
void ReleaseDeferredRecords(Tcl_Interp *interp);

/* reservedNames.cpp */
bool ReservedNameSlow(Tcl_Interp *interp, const char *name);
/* True when no object may take the (absolute) name: it is, or stands for,
 * a namespace or object that Tcl or the runtime itself depends on. Only
 * names made of colons and names whose first word is tcl, oo or quarn
 * need a closer look (however many colons separate the words, the first
 * word decides), which keeps the check off the common creation path. */
[[gnu::always_inline]] inline bool
ReservedObjectName(Tcl_Interp *interp, const char *name)
{
    const char *p = name;
    while (*p == ':') {
        p++;
    }
    auto ends = [](char c) { return c == '\0' || c == ':'; };
    bool candidate =
        *p == '\0' || (p[0] == 't' && p[1] == 'c' && p[2] == 'l' && ends(p[3])) ||
        (p[0] == 'o' && p[1] == 'o' && ends(p[2])) ||
        (p[0] == 'q' && p[1] == 'u' && p[2] == 'a' && p[3] == 'r' && p[4] == 'n' && ends(p[5]));
    return candidate && ReservedNameSlow(interp, name);
}
/* Reports "<what> '<name>': the namespace is reserved"; TCL_ERROR. */
int ReservedNameError(Tcl_Interp *interp, const char *what, const char *name);
void RememberRuntimeNames(Tcl_Interp *interp, Tcl_Namespace *rootNs);
void ForgetRuntimeNames(Tcl_Interp *interp);

/* shutdown.cpp */
void RegisterExitHandlers(Tcl_Interp *interp);
/* Runs the exit procedure of interp now, as its deletion would, and
 * removes its exit triggers. */
void EndRuntimeNow(Tcl_Interp *interp);
int FinalizeCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_LIFECYCLE_LIFECYCLE_H */
