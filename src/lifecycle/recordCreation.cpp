/*
 * recordCreation.cpp --
 *
 *     Making a record together with its command: the parent namespace the
 *     name needs, the replacement of a command already of that name, and
 *     the records of objects and classes.
 */
#include "core/records.h"
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"

#include <cstring>

namespace quarn {

bool
RequireParentNamespace(Tcl_Interp *interp, const char *name, int length)
{
    const char *last = nullptr;
    for (const char *p = name + length - 2; p >= name; p--) {
        if (p[0] == ':' && p[1] == ':') {
            last = p;
            break;
        }
    }
    if (!last || last == name) {
        return true;
    }
    /* Trailing colons of a run belong to the separator. */
    while (last > name && last[-1] == ':') {
        last--;
    }
    if (last == name) {
        return true;
    }
    Tcl_DString parent;
    Tcl_DStringInit(&parent);
    Tcl_DStringAppend(&parent, name, static_cast<int>(last - name));
    const char *parentName = Tcl_DStringValue(&parent);
    bool result = false;
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY);
    if (ns) {
        QuarnObject *parentObj = LookupObject(interp, parentName);
        if (parentObj) {
            RequireObjNamespace(interp, parentObj);
        }
        result = true;
    } else if (QuarnObject *parentObj = LookupObject(interp, parentName)) {
        RequireObjNamespace(interp, parentObj);
        result = true;
    } else if (QuarnRuntimeState *rs = GetRuntimeState(interp); rs && rs->rootMetaclass) {
        Tcl_Obj *words[3] = {
            rs->rootMetaclass->object.nameObj, MethodName(rs, MN___UNKNOWN),
            Tcl_NewStringObj(parentName, -1)};
        /* The evaluation may destroy the metaclass and its name with it. */
        ObjRef metaName(words[0]);
        Tcl_IncrRefCount(words[2]);
        if (Tcl_EvalObjv(interp, 3, words, 0) == TCL_OK) {
            if (QuarnObject *created = LookupObject(interp, parentName)) {
                RequireObjNamespace(interp, created);
            }
            result = Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY) != nullptr;
        }
        Tcl_DecrRefCount(words[2]);
    }
    Tcl_DStringFree(&parent);
    return result;
}

namespace {

/* A command that went into a namespace being deleted. Tcl deletes the
 * commands of such a namespace until none is left: an object made there
 * by a destroy method that this deletion runs would be deleted in turn,
 * run that destroy method again and be made again, without end. */
inline bool
InDyingNamespace(Tcl_Command cmd)
{
    const Namespace *ns = reinterpret_cast<const Command *>(cmd)->nsPtr;
    return ns && NamespaceDying(reinterpret_cast<const Tcl_Namespace *>(ns));
}

/* Rounds of deleting a command of the new object's name before giving up:
 * each round ran a destroy method that made the name taken again. */
constexpr int REPLACE_ROUNDS = 8;

/* Whether the creation's own lookup (LookupObjectNotingAbsence) found
 * no command of name, with no command run since: then there still is
 * none. The note is of the creation's own name value when its string is
 * the very one name points to (see absentName). A noting serves one
 * creation. */
inline bool
TakeNotedAbsence(Tcl_Interp *interp, const char *name)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || rs->absentName != name) {
        return false;
    }
    rs->absentName = nullptr;
    return rs->absentAtCmdCount == reinterpret_cast<Interp *>(interp)->cmdCount;
}

/* Makes the command of a new record that is to become an instance of cl
 * (held by the caller), whose client data is the record. An existing
 * command of the name is deleted first, and so is one that its deletion
 * made again: left to Tcl, the replacement would throw such a command away
 * without its deletion callback, and the record that a destroy method made
 * under the name would keep a freed command. Providing the parent
 * namespace and replacing a command both run scripts and delete objects,
 * which can take cl with them (`C create C`, a class that is a child of
 * the object replaced, a destroy method that destroys cl); a class whose
 * teardown has begun takes no new instances, and a namespace being
 * deleted takes no new objects, so the new command is deleted again and
 * the creation fails. The record is not initialised yet, and its
 * deletion callback leaves it alone. */
bool
CreateRecordCommand(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    int length,
    Tcl_CmdDeleteProc *deleteProc,
    const QuarnClass *cl)
{
    /* Once the shutdown began no record is made: the teardown deletes the
     * objects that exist, and one made behind it would outlive the runtime
     * state (and could keep the teardown going for ever). The start-up
     * makes its records before. */
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || rs->shutdownPhase != SHUTDOWN_NONE || ClassTornDown(cl) ||
        !RequireParentNamespace(interp, name, length)) {
        return false;
    }
    if (!TakeNotedAbsence(interp, name)) {
        for (int round = 0;; round++) {
            Tcl_Command existing = FindCommandOfName(interp, name, TCL_NAMESPACE_ONLY);
            if (!existing) {
                break;
            }
            if (round == REPLACE_ROUNDS) {
                return false;
            }
            Tcl_DeleteCommandFromToken(interp, existing);
        }
    }
    obj->cmdToken =
        Tcl_NRCreateCommand(interp, name, ObjectCmdProc, ObjectNRCmdProc, obj, deleteProc);
    if (obj->cmdToken && (ClassTornDown(cl) || InDyingNamespace(obj->cmdToken))) {
        Tcl_DeleteCommandFromToken(interp, obj->cmdToken);
        obj->cmdToken = nullptr;
    }
    return obj->cmdToken != nullptr;
}

/* Holds a class record (none for nullptr) while a record of it is made:
 * providing the parent namespace and replacing a command of the same name
 * run scripts, which may destroy the class. */
class ClassHold {
  public:
    explicit ClassHold(QuarnClass *cl) : held(cl)
    {
        if (held) {
            held->object.refCount++; /* Released by the destructor. */
        }
    }
    ClassHold(const ClassHold &) = delete;
    ClassHold &operator=(const ClassHold &) = delete;
    ~ClassHold()
    {
        if (held) {
            ReleaseObjectRecord(AsObject(held));
        }
    }

  private:
    QuarnClass *held;
};

} // namespace

QuarnObject *
CreateObjectRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl)
{
    ClassHold clHold(cl);
    auto *obj = NewZeroed<QuarnObject>();
    if (!CreateRecordCommand(
            interp, obj, name, static_cast<int>(std::strlen(name)), ObjectCmdDeleted, cl)) {
        QuarnFree(obj);
        return nullptr;
    }
    InitObjectRecord(obj, interp, name, cl);
    obj->nameObj = NewNameValue(obj, name, -1);
    Tcl_IncrRefCount(obj->nameObj);
    return obj;
}

QuarnObject *
CreateObjectRecordNamed(Tcl_Interp *interp, Tcl_Obj *nameValue, QuarnClass *cl)
{
    if (nameValue->refCount != 1) {
        return CreateObjectRecord(interp, Tcl_GetString(nameValue), cl);
    }
    /* Only the caller holds the value: it becomes the record's name value
     * instead of a copy of its text. */
    ClassHold clHold(cl);
    int length = 0;
    const char *name = Tcl_GetStringFromObj(nameValue, &length);
    auto *obj = NewZeroed<QuarnObject>();
    if (!CreateRecordCommand(interp, obj, name, length, ObjectCmdDeleted, cl)) {
        QuarnFree(obj);
        return nullptr;
    }
    InitObjectRecord(obj, interp, name, cl);
    TclFreeIntRep(nameValue);
    obj->refCount++; /* The value's reference on its record; released by FreeObjectIntRep. */
    nameValue->internalRep.twoPtrValue.ptr1 = obj;
    nameValue->internalRep.twoPtrValue.ptr2 = nullptr;
    nameValue->typePtr = &quarnObjectType;
    obj->nameObj = nameValue;
    Tcl_IncrRefCount(nameValue);
    return obj;
}

QuarnClass *
CreateClassRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl)
{
    ClassHold clHold(cl);
    auto *cls = NewZeroed<QuarnClass>();
    QuarnObject *obj = &cls->object;
    if (!CreateRecordCommand(
            interp, obj, name, static_cast<int>(std::strlen(name)), ClassCmdDeleted, cl)) {
        QuarnFree(cls);
        return nullptr;
    }
    InitObjectRecord(obj, interp, name, cl);
    obj->nameObj = NewNameValue(obj, name, -1);
    Tcl_IncrRefCount(obj->nameObj);

    QuarnRuntimeState *rs = GetRuntimeState(interp);
    Tcl_CallFrame frame;
    Tcl_Namespace *classNs = nullptr;
    Tcl_Namespace *classesNs = ClassesNamespace(interp, rs);
    if (classesNs && Tcl_PushCallFrame(interp, &frame, classesNs, 0) == TCL_OK) {
        const char *relative = name;
        while (*relative == ':') {
            relative++;
        }
        classNs = TakeOrMakeNamespace(interp, obj, relative, ClassNamespaceDeleted);
        Tcl_PopCallFrame(interp);
    }
    InitClassRecord(interp, cls, classNs, false, false);
    return cls;
}

} // namespace quarn
