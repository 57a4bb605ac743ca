/*
 * objectRecord.cpp --
 *
 *     The object record: option blocks, reference counting, lookup by name
 *     and by command, object namespaces, and the creation and
 *     initialisation of object records.
 */
#include "core/records.h"
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"
#include "methods/methods.h"

namespace quarn {

namespace {

/* A class whose teardown has begun (its deletion callback cleared its
 * interpreter) or ended. From then on it takes no instances: the teardown
 * moves away only the instances it has when it begins, so a later one
 * would keep a class pointer that nothing clears. */
inline bool ClassTornDown(const QuarnClass *cl) {
    return cl && ((cl->object.flags & COMMAND_GONE) || cl->object.ownerInterp == nullptr);
}

/* A command that went into a namespace being deleted. Tcl deletes the
 * commands of such a namespace until none is left: an object made there
 * by a destroy method that this deletion runs would be deleted in turn,
 * run that destroy method again and be made again, without end. */
inline bool InDyingNamespace(Tcl_Command cmd) {
    const Namespace *ns = reinterpret_cast<const Command *>(cmd)->nsPtr;
    return ns && (ns->flags & (NS_DYING | NS_DEAD));
}

} // namespace

ObjectOptions *RequireObjectOptions(QuarnObject *obj) {
    if (!obj->options) {
        obj->options = NewZeroed<ObjectOptions>();
    }
    return obj->options;
}

ClassOptions *RequireClassOptions(QuarnClass *cl) {
    if (!cl->classOptions) {
        cl->classOptions = NewZeroed<ClassOptions>();
    }
    return cl->classOptions;
}

namespace {

/* The class side of a record whose memory goes. Class teardown has
 * removed every link already; links made by scripts afterwards, which
 * teardown cannot see coming, are undone here so that no list, order or
 * instance table keeps the address of freed memory. */
void ForgetClassSide(QuarnClass *cl) {
    if (cl->superClasses || cl->subClasses) {
        FlushPrecedenceOrders(cl);
        while (ClassList *s = cl->superClasses) {
            QuarnClass *super = s->cl;
            ClassListRemove(&cl->superClasses, super);
            ClassListRemove(&super->subClasses, cl);
        }
        while (ClassList *s = cl->subClasses) {
            QuarnClass *sub = s->cl;
            ClassListRemove(&cl->subClasses, sub);
            ClassListRemove(&sub->superClasses, cl);
        }
    }
    /* A dispatch late in the class's teardown may have computed its
     * precedence order again. */
    ClassListFree(cl->order);
    cl->order = nullptr;
    /* Every instance holds a reference on its class, so the table is
     * empty by now; deleting it returns the buckets it grew. */
    Tcl_DeleteHashTable(&cl->instances);
}

} // namespace

void ReleaseObjectRecord(QuarnObject *obj) {
    if (--obj->refCount <= 0) {
        /* Each dispatch pops the stack entries it pushed, and holds the
         * record meanwhile; entries are left only by dispatches that never
         * returned (an exit inside a method). */
        while (obj->mixinStack) {
            MixinStackPop(obj);
        }
        while (obj->filterStack) {
            FilterStackPop(obj);
        }
        /* Teardown frees the computed orders, but a dispatch of the record
         * after it (a filter or destroy method reaching the torn down
         * object) computes them again: they go with the memory. */
        if (obj->filterOrder) {
            FreeFilterOrder(obj);
        }
        if (obj->mixinOrder) {
            FreeMixinOrder(obj);
        }
        /* The name value outlives teardown so that code still holding the
         * record can name it; it goes with the record's memory. */
        Tcl_Obj *name = obj->nameObj;
        obj->nameObj = nullptr;
        /* Teardown has dropped the class already; a record released
         * without teardown (its creation failed half-way) drops it here,
         * leaving no instance table with its address. */
        DropObjectClass(obj);
        if (IsClass(obj)) {
            ForgetClassSide(AsClass(obj));
            /* Cached lookups keyed by this address stop matching before
             * another record can be allocated there. */
            BumpMethodLookupEpoch();
        }
        QuarnFree(obj);
        if (name) {
            Tcl_DecrRefCount(name);
        }
    }
}

/* ---------------------------------------------------------------------
 * Lookup
 * ------------------------------------------------------------------- */

namespace {

/* The command of a name as Tcl looks it up (flags as for Tcl_FindCommand).
 * A name directly below the global namespace, the common case, is found
 * in its command table without Tcl parsing the name. */
Tcl_Command FindCommandOfName(Tcl_Interp *interp, const char *name, int flags) {
    if (name[0] == ':' && name[1] == ':' && name[2] != '\0' && name[2] != ':') {
        const char *p = name + 2;
        while (*p && !(p[0] == ':' && p[1] == ':')) {
            p++;
        }
        if (!*p) {
            return FindCommandInNs(
                reinterpret_cast<Tcl_Namespace *>(reinterpret_cast<Interp *>(interp)->globalNsPtr), name + 2);
        }
    }
    return Tcl_FindCommand(interp, name, nullptr, flags);
}

} // namespace

QuarnObject *QuarnGetObject(Tcl_Interp *interp, const char *name) {
    Tcl_Command cmd = FindCommandOfName(interp, name, 0);
    if (!cmd) {
        return nullptr;
    }
    Tcl_Command original = TclGetOriginalCommand(cmd);
    if (original) {
        cmd = original;
    }
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c->objProc == ObjectCmdProc) {
        return static_cast<QuarnObject *>(c->objClientData);
    }
    return nullptr;
}

QuarnObject *QuarnGetObjectNotingAbsence(Tcl_Interp *interp, Tcl_Obj *qualifiedName) {
    int length = 0;
    const char *name = Tcl_GetStringFromObj(qualifiedName, &length);
    if (FindCommandOfName(interp, name, 0)) {
        return QuarnGetObject(interp, name);
    }
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs && static_cast<size_t>(length) < sizeof rs->absentName) {
        std::memcpy(rs->absentName, name, static_cast<size_t>(length) + 1);
        rs->absentAtCmdCount = reinterpret_cast<Interp *>(interp)->cmdCount;
        rs->absentNoted = true;
    }
    return nullptr;
}

QuarnClass *QuarnGetClass(Tcl_Interp *interp, const char *name) {
    QuarnObject *obj = QuarnGetObject(interp, name);
    return IsClass(obj) ? AsClass(obj) : nullptr;
}

/* ---------------------------------------------------------------------
 * Namespaces
 * ------------------------------------------------------------------- */

/*
 * A namespace owned by a record has the record as client data and one of
 * the two callbacks below as deletion callback, and holds one reference on
 * the record for as long as it carries that client data: Tcl may call the
 * callback long after the object went (a namespace deleted while a frame
 * runs in it is torn down when the frame returns, and the interpreter's
 * teardown deletes whatever namespaces are left), and the callback then
 * still writes to live memory. The reference is given up by the callback,
 * or by DetachNamespace when the runtime deletes the namespace itself.
 * An object's namespace and a class's namespace have callbacks of their
 * own, since deleting one must not make the record forget the other.
 */
void NamespaceDeleted(ClientData clientData) {
    auto *obj = static_cast<QuarnObject *>(clientData);
    obj->flags |= NAMESPACE_GONE;
    obj->ns = nullptr;
    BumpMethodLookupEpoch();
    ReleaseObjectRecord(obj);
}

void ClassNamespaceDeleted(ClientData clientData) {
    auto *cl = static_cast<QuarnClass *>(clientData);
    cl->classNs = nullptr;
    BumpMethodLookupEpoch();
    ReleaseObjectRecord(AsObject(cl));
}

void DetachNamespace(Tcl_Namespace *ns) {
    if (ns->deleteProc != NamespaceDeleted && ns->deleteProc != ClassNamespaceDeleted) {
        return;
    }
    auto *record = static_cast<QuarnObject *>(ns->clientData);
    ns->clientData = nullptr;
    ns->deleteProc = nullptr;
    if (record) {
        ReleaseObjectRecord(record);
    }
}

Tcl_Namespace *TakeOrMakeNamespace(
    Tcl_Interp *interp, QuarnObject *record, const char *name, Tcl_NamespaceDeleteProc *deleteProc) {
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, name, nullptr, 0);
    if (ns) {
        if (ns->clientData == record && ns->deleteProc == deleteProc) {
            return ns;
        }
        if (ns->clientData || ns->deleteProc) {
            /* The namespace belongs to another object, a class or the
             * runtime. A script can arrange this (an object named like a
             * class namespace), so it is refused rather than taken. */
            return nullptr;
        }
        ns->clientData = record;
        ns->deleteProc = deleteProc;
        record->refCount++; /* The namespace's; released by its deletion callback or DetachNamespace. */
        return ns;
    }
    ns = Tcl_CreateNamespace(interp, name, record, deleteProc);
    if (ns) {
        record->refCount++; /* The namespace's; released by its deletion callback or DetachNamespace. */
    }
    return ns;
}

namespace {

/* Moves the variables of a private table into a namespace's variable
 * table. When the namespace has no variables yet, the table itself is
 * handed over, so that every variable keeps its address (links made by
 * instvar and upvar stay valid). Otherwise each variable's value is
 * moved into a namespace variable of the same name. */
void MoveVarsIntoNamespace(Tcl_Interp *interp, TclVarHashTable *from, Namespace *ns) {
    TclVarHashTable *to = &ns->varTable;
    /* A table that an object scope still uses as its locals cannot be
     * handed over: its variables move one by one instead. */
    if (to->table.numEntries == 0 && !VarTableInUse(interp, from)) {
        from->nsPtr = ns;
        VarTableMove(from, to);
        Tcl_DeleteHashTable(&from->table);
        ckfree(from);
        return;
    }
    bool stillReferenced = false;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&from->table, &search); h; h = Tcl_NextHashEntry(&search)) {
        Var *src = VarOfEntry(h);
        Tcl_Obj *key = static_cast<Tcl_Obj *>(static_cast<void *>(h->key.objPtr));
        int isNew = 0;
        Var *dst = VarTableCreate(to, key, &isNew);
        if (!isNew || TclIsVarTraced(src) || VarHashRefCount(src) > 1) {
            /* The variable is referenced from elsewhere: keep it where it
             * is rather than leave a dangling link. */
            stillReferenced = true;
            continue;
        }
        dst->flags = (dst->flags & VAR_ALL_HASH) | (src->flags & ~VAR_ALL_HASH);
        dst->value = src->value;
        src->flags &= VAR_ALL_HASH;
        src->value.objPtr = nullptr;
    }
    if (!stillReferenced) {
        VarTableFree(interp, from);
    }
}

} // namespace

void MakeObjNamespace(Tcl_Interp *interp, QuarnObject *obj) {
    if (obj->ns) {
        return;
    }
    obj->ns = TakeOrMakeNamespace(interp, obj, ObjectName(obj));
    if (!obj->ns) {
        /* The namespace of that name is owned elsewhere: the object keeps
         * its private variable table, and callers report the failure. */
        return;
    }
    if (obj->varTable) {
        MoveVarsIntoNamespace(interp, obj->varTable, reinterpret_cast<Namespace *>(obj->ns));
        obj->varTable = nullptr;
    }
}

void QuarnRequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj) {
    if (!obj->ns) {
        MakeObjNamespace(interp, obj);
    }
}

/* ---------------------------------------------------------------------
 * Creating records
 * ------------------------------------------------------------------- */

bool RequireParentNamespace(Tcl_Interp *interp, const char *name, int length) {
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
        QuarnObject *parentObj = QuarnGetObject(interp, parentName);
        if (parentObj) {
            QuarnRequireObjNamespace(interp, parentObj);
        }
        result = true;
    } else if (QuarnObject *parentObj = QuarnGetObject(interp, parentName)) {
        QuarnRequireObjNamespace(interp, parentObj);
        result = true;
    } else if (QuarnRuntimeState *rs = GetRuntimeState(interp); rs && rs->rootMetaclass) {
        Tcl_Obj *words[3] = {rs->rootMetaclass->object.nameObj, MethodName(rs, MN___UNKNOWN),
            Tcl_NewStringObj(parentName, -1)};
        /* The evaluation may destroy the metaclass and its name with it. */
        ObjRef metaName(words[0]);
        Tcl_IncrRefCount(words[2]);
        if (Tcl_EvalObjv(interp, 3, words, 0) == TCL_OK) {
            if (QuarnObject *created = QuarnGetObject(interp, parentName)) {
                QuarnRequireObjNamespace(interp, created);
            }
            result = Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY) != nullptr;
        }
        Tcl_DecrRefCount(words[2]);
    }
    Tcl_DStringFree(&parent);
    return result;
}

namespace {

/* Rounds of deleting a command of the new object's name before giving up:
 * each round ran a destroy method that made the name taken again. */
constexpr int REPLACE_ROUNDS = 8;

/* Whether the creation's own lookup (QuarnGetObjectNotingAbsence) found
 * no command of name, with no command run since: then there still is
 * none. A noting serves one creation. */
bool TakeNotedAbsence(Tcl_Interp *interp, const char *name) {
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || !rs->absentNoted) {
        return false;
    }
    rs->absentNoted = false;
    return rs->absentAtCmdCount == reinterpret_cast<Interp *>(interp)->cmdCount &&
           std::strcmp(rs->absentName, name) == 0;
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
bool CreateRecordCommand(
    Tcl_Interp *interp, QuarnObject *obj, const char *name, Tcl_CmdDeleteProc *deleteProc, const QuarnClass *cl) {
    if (ClassTornDown(cl) || !RequireParentNamespace(interp, name, static_cast<int>(std::strlen(name)))) {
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
    obj->cmdToken = Tcl_NRCreateCommand(interp, name, ObjectCmdProc, ObjectNRCmdProc, obj, deleteProc);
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
    explicit ClassHold(QuarnClass *cl) : held(cl) {
        if (held) {
            held->object.refCount++; /* Released by the destructor. */
        }
    }
    ClassHold(const ClassHold &) = delete;
    ClassHold &operator=(const ClassHold &) = delete;
    ~ClassHold() {
        if (held) {
            ReleaseObjectRecord(AsObject(held));
        }
    }

  private:
    QuarnClass *held;
};

} // namespace

QuarnObject *CreateObjectRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl) {
    ClassHold clHold(cl);
    auto *obj = NewZeroed<QuarnObject>();
    if (!CreateRecordCommand(interp, obj, name, ObjectCmdDeleted, cl)) {
        QuarnFree(obj);
        return nullptr;
    }
    InitObjectRecord(obj, interp, name, cl);
    obj->nameObj = NewNameValue(obj, name, -1);
    Tcl_IncrRefCount(obj->nameObj);
    return obj;
}

QuarnObject *CreateObjectRecordNamed(Tcl_Interp *interp, Tcl_Obj *nameValue, QuarnClass *cl) {
    if (nameValue->refCount != 1) {
        return CreateObjectRecord(interp, Tcl_GetString(nameValue), cl);
    }
    /* Only the caller holds the value: it becomes the record's name value
     * instead of a copy of its text. */
    ClassHold clHold(cl);
    const char *name = Tcl_GetString(nameValue);
    auto *obj = NewZeroed<QuarnObject>();
    if (!CreateRecordCommand(interp, obj, name, ObjectCmdDeleted, cl)) {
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

QuarnClass *CreateClassRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl) {
    ClassHold clHold(cl);
    auto *cls = NewZeroed<QuarnClass>();
    QuarnObject *obj = &cls->object;
    if (!CreateRecordCommand(interp, obj, name, ClassCmdDeleted, cl)) {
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

namespace {

/* Whether a namespace of that fully qualified name exists. A name directly
 * below the global namespace, the common case, is looked up in its child
 * table without parsing the name. */
bool NamespaceExists(Tcl_Interp *interp, const char *name) {
    if (name[0] == ':' && name[1] == ':' && name[2] != '\0' && name[2] != ':' && !std::strstr(name + 2, "::")) {
        Namespace *global = reinterpret_cast<Namespace *>(Tcl_GetGlobalNamespace(interp));
#ifndef BREAK_NAMESPACE_COMPAT
        Tcl_HashTable *children = &global->childTable;
#else
        Tcl_HashTable *children = global->childTablePtr;
#endif
        return children && Tcl_FindHashEntry(children, name + 2) != nullptr;
    }
    return Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY) != nullptr;
}

} // namespace

void InitObjectRecord(QuarnObject *obj, Tcl_Interp *interp, const char *name, QuarnClass *cl) {
    /* The record's own reference; given up by ObjectCmdDeleted at the end
     * of teardown (ReleaseWhenUnused, once nothing reads the record). */
    obj->refCount++;
    UndoDestroyMarks(interp, obj);
    Tcl_Namespace *ns = nullptr;
    if (NamespaceExists(interp, name)) {
        ns = TakeOrMakeNamespace(interp, obj, name);
    }
    ReinitObjectRecord(interp, obj, cl, ns, false);
    obj->mixinStack = nullptr;
    obj->filterStack = nullptr;
}

void ReinitObjectRecord(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate) {
    obj->ownerInterp = interp;
    obj->ns = ns;
    if (cl && (cl->object.flags & COMMAND_GONE)) {
        /* The class went while the record was made or cleaned up (its
         * command was the one the new object replaced, or a destroy method
         * run by cleanup destroyed it): the object becomes an instance of
         * the root class, as the instances of a destroyed class do. */
        QuarnRuntimeState *rs = GetRuntimeState(interp);
        QuarnClass *root = rs ? rs->rootClass : nullptr;
        cl = root && root->object.ownerInterp && !(root->object.flags & COMMAND_GONE) ? root : nullptr;
        softrecreate = false;
    }
    if (!softrecreate) {
        RegisterInstance(obj, cl);
    }
    if (obj->flags & RECREATING) {
        /* Only the flags start afresh. The cleanup before released the
         * options (unless soft), variables, definitions and orders and
         * cleared their fields; whatever is set now was made by scripts
         * that the cleanup ran (unset traces setting variables, a nested
         * cleanup or re-creation) and belongs to the object like anything
         * made after it. Forgetting it here would leak it, or keep it
         * registered for a record that no longer knows it. */
        obj->flags &= INSTANCE_LISTED; /* the listing stays as RegisterInstance left it */
    }
}

void UndoDestroyMarks(Tcl_Interp *interp, QuarnObject *obj) {
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs) {
        return;
    }
    for (StackEntry *e = rs->callStack + 1; e <= rs->callStackTop; e++) {
        if (e->self == obj && e->destroyedCmd) {
            /* The entry's command reference (see StackEntry) goes. */
            Tcl_Command cmd = e->destroyedCmd;
            e->destroyedCmd = nullptr;
            CommandRelease(cmd);
        }
    }
    obj->flags &= ~DESTROY_RUN;
}

/* ---------------------------------------------------------------------
 * Instances
 * ------------------------------------------------------------------- */

void RegisterInstance(QuarnObject *obj, QuarnClass *cl) {
    if (ClassTornDown(cl)) {
        /* A caller holding a class across scripts (cleanup re-registering
         * an object with the class it had) can meet one whose teardown
         * began meanwhile: such a class takes no instances, since nothing
         * would ever move them out of its table again. The object goes
         * where that teardown sends the instances it moves, or gets no
         * class at all. */
        QuarnRuntimeState *rs = obj->ownerInterp ? GetRuntimeState(obj->ownerInterp) : nullptr;
        QuarnClass *heir = rs ? (IsClass(obj) && rs->rootMetaclass ? rs->rootMetaclass : rs->rootClass) : nullptr;
        cl = ClassTornDown(heir) ? nullptr : heir;
    }
    if (obj->objClass != cl) {
        DropObjectClass(obj);
        if (cl) {
            AsObject(cl)->refCount++; /* Released by DropObjectClass. */
            obj->objClass = cl;
        }
    }
    if (cl) {
        int isNew = 0;
        Tcl_CreateHashEntry(&cl->instances, reinterpret_cast<const char *>(obj), &isNew);
        obj->flags |= INSTANCE_LISTED;
    }
}

bool UnregisterInstance(QuarnObject *obj, QuarnClass *cl) {
    if (!cl || !(obj->flags & INSTANCE_LISTED)) {
        return false;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(&cl->instances, reinterpret_cast<const char *>(obj));
    if (h) {
        Tcl_DeleteHashEntry(h);
        /* A record is listed by its class only (RegisterInstance drops the
         * class it had first). */
        obj->flags &= ~INSTANCE_LISTED;
        return true;
    }
    return false;
}

void DropObjectClass(QuarnObject *obj) {
    QuarnClass *cl = obj->objClass;
    if (!cl) {
        return;
    }
    obj->objClass = nullptr;
    UnregisterInstance(obj, cl);
    ReleaseObjectRecord(AsObject(cl));
}

} // namespace quarn
