/*
 * objectRecord.cpp --
 *
 *     The object record: option blocks, reference counting, lookup by name
 *     and by command, object namespaces, and the initialisation of object
 *     records (their creation with their command is in
 *     lifecycle/recordCreation.cpp).
 */
#include "core/callRecords.h"
#include "core/records.h"

namespace quarn {

/* The option blocks of an object and of a class, made (zeroed) on first
 * use; they are owned by the record. */
ObjectOptions *
RequireObjectOptions(QuarnObject *obj)
{
    if (!obj->options) {
        obj->options = NewZeroed<ObjectOptions>();
    }
    return obj->options;
}

ClassOptions *
RequireClassOptions(QuarnClass *cl)
{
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
void
ForgetClassSide(QuarnClass *cl)
{
    if (cl->superClasses || cl->subClasses) {
        FlushPrecedenceOrders(cl);
        while (cl->superClasses) {
            RemoveSuperEntry(cl->superClasses);
        }
        while (cl->subClasses) {
            RemoveSubEntry(cl->subClasses);
        }
    }
    /* A dispatch late in the class's teardown may have computed its
     * precedence order again. */
    ClassListFree(cl->order);
    cl->order = nullptr;
    if (cl->orderNs) {
        QuarnFree(cl->orderNs);
        cl->orderNs = nullptr;
    }
    cl->orderNsSize = cl->orderNsLength = 0;
    /* Every instance holds a reference on its class, so the array is
     * empty by now. */
    FreeInstanceArray(&cl->instances);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FreeReleasedRecord --
 *
 *     The part of ReleaseObjectRecord after the last reference went (the
 *     count is at zero or below): frees the record's memory, with whatever is still attached to it: stack entries left
 *     by dispatches that never returned, computed orders, the link to its
 *     class, and for a class the links and tables of its class side.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Frees obj; releases the command references of the stack
 *     entries and orders, the guards and owner references of the filter
 *     order, the reference on its class (which may free that record in
 *     turn) and the name value, and bumps the method lookup epoch for a
 *     class. No script runs.
 *
 *----------------------------------------------------------------------
 */
void
FreeReleasedRecord(QuarnObject *obj)
{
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

/* ---------------------------------------------------------------------
 * Lookup
 * ------------------------------------------------------------------- */

namespace {

/* For a name of the form ::tail, one component below the global
 * namespace, the tail; nullptr for any other name. */
inline const char *
GlobalTail(const char *name)
{
    if (name[0] != ':' || name[1] != ':' || name[2] == '\0' || name[2] == ':') {
        return nullptr;
    }
    const char *p = name + 2;
    while (*p && !(p[0] == ':' && p[1] == ':')) {
        p++;
    }
    return *p ? nullptr : name + 2;
}

[[gnu::always_inline]] inline Tcl_Command
FindCommandOfNameInline(Tcl_Interp *interp, const char *name, int flags)
{
    if (const char *tail = GlobalTail(name)) {
        return FindCommandInNs(
            reinterpret_cast<Tcl_Namespace *>(reinterpret_cast<Interp *>(interp)->globalNsPtr),
            tail);
    }
    return Tcl_FindCommand(interp, name, nullptr, flags);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindCommandOfName --
 *
 *     Looks a command up by name as Tcl_FindCommand does. A name of the
 *     form ::tail (one component below the global namespace), the common
 *     case for objects, is looked up directly in the global command table;
 *     flags then play no part.
 *
 * Results:
 *     The command, or nullptr.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
Tcl_Command
FindCommandOfName(Tcl_Interp *interp, const char *name, int flags)
{
    return FindCommandOfNameInline(interp, name, flags);
}

/*
 *----------------------------------------------------------------------
 *
 * LookupObject --
 *
 *     The record of the object or class whose command is name. An
 *     imported command is followed to its original.
 *
 * Results:
 *     The record, or nullptr when name is no object command. No reference
 *     is taken: the record is valid until a script may run.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
namespace {

/* The record of an object command, following an imported command to its
 * original; nullptr for any other command. */
inline QuarnObject *
ObjectOfFoundCommand(Tcl_Command cmd)
{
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

} // namespace

QuarnObject *
LookupObject(Tcl_Interp *interp, const char *name)
{
    Tcl_Command cmd = FindCommandOfName(interp, name, 0);
    return cmd ? ObjectOfFoundCommand(cmd) : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * LookupObjectNotingAbsence --
 *
 *     LookupObject for a creation: when there is no command of the name,
 *     the string of the name value and the interpreter's command count
 *     are noted in the runtime state, so that the creation that follows
 *     can tell without a second lookup that there still is none
 *     (TakeNotedAbsence). The caller holds qualifiedName and forgets the
 *     note (ForgetNotedAbsence) before it releases the value.
 *
 * Results:
 *     The record, or nullptr.
 *
 * Side effects:
 *     May overwrite the noted absence of the runtime state.
 *
 *----------------------------------------------------------------------
 */
QuarnObject *
LookupObjectNotingAbsence(Tcl_Interp *interp, Tcl_Obj *qualifiedName)
{
    const char *name = Tcl_GetString(qualifiedName);
    if (Tcl_Command cmd = FindCommandOfNameInline(interp, name, 0)) {
        return ObjectOfFoundCommand(cmd);
    }
    if (QuarnRuntimeState *rs = GetRuntimeState(interp)) {
        rs->absentName = name;
        rs->absentAtCmdCount = reinterpret_cast<Interp *>(interp)->cmdCount;
    }
    return nullptr;
}

/* The class record whose command is name, or nullptr (also for objects
 * that are no class). No reference is taken. */
QuarnClass *
LookupClass(Tcl_Interp *interp, const char *name)
{
    QuarnObject *obj = LookupObject(interp, name);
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
/* Deletion callbacks of an object's and of a class's namespace: the
 * record forgets the namespace, cached lookups are invalidated and the
 * namespace's reference on the record goes (which may free it). */
void
NamespaceDeleted(ClientData clientData)
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    obj->flags |= NAMESPACE_GONE;
    obj->ns = nullptr;
    BumpMethodLookupEpoch();
    ReleaseObjectRecord(obj);
}

void
ClassNamespaceDeleted(ClientData clientData)
{
    auto *cl = static_cast<QuarnClass *>(clientData);
    cl->classNs = nullptr;
    BumpMethodLookupEpoch();
    ReleaseObjectRecord(AsObject(cl));
}

/*
 *----------------------------------------------------------------------
 *
 * DetachNamespace --
 *
 *     Makes a namespace owned by a record (one of the two callbacks above
 *     is its deletion callback) forget the record before the runtime
 *     deletes the namespace itself; other namespaces are left alone.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Clears the namespace's client data and deletion callback and
 *     releases the namespace's reference on the record, which may free
 *     it. The record's own field naming the namespace is not changed.
 *
 *----------------------------------------------------------------------
 */
void
DetachNamespace(Tcl_Namespace *ns)
{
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

/*
 *----------------------------------------------------------------------
 *
 * TakeOrMakeNamespace --
 *
 *     The namespace name for record, with deleteProc as its deletion
 *     callback: an existing namespace that nobody owns is taken over, one
 *     already owned by record in that way is answered as it is, and a
 *     missing one is created. A namespace that belongs to something else
 *     is refused.
 *
 * Results:
 *     The namespace, or nullptr when it is owned elsewhere or cannot be
 *     created.
 *
 * Side effects:
 *     A namespace newly taken or created holds a reference on record,
 *     released by its deletion callback or DetachNamespace.
 *
 *----------------------------------------------------------------------
 */
Tcl_Namespace *
TakeOrMakeNamespace(
    Tcl_Interp *interp, QuarnObject *record, const char *name, Tcl_NamespaceDeleteProc *deleteProc)
{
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
        record
            ->refCount++; /* The namespace's; released by its deletion callback or DetachNamespace. */
        return ns;
    }
    ns = Tcl_CreateNamespace(interp, name, record, deleteProc);
    if (ns) {
        record
            ->refCount++; /* The namespace's; released by its deletion callback or DetachNamespace. */
    }
    return ns;
}

namespace {

/* Moves the variables of a private table into a namespace's variable
 * table. When the namespace has no variables yet, the table itself is
 * handed over, so that every variable keeps its address (links made by
 * instvar and upvar stay valid). Otherwise each variable's value is
 * moved into a namespace variable of the same name. */
void
MoveVarsIntoNamespace(Tcl_Interp *interp, TclVarHashTable *from, Namespace *ns)
{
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
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&from->table, &search); h;
         h = Tcl_NextHashEntry(&search)) {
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

/*
 *----------------------------------------------------------------------
 *
 * MakeObjNamespace --
 *
 *     Gives obj a namespace of its own name, if it has none. The variables
 *     of its private table move into the namespace (see
 *     MoveVarsIntoNamespace).
 *
 * Results:
 *     None. When the namespace is owned elsewhere, obj keeps no namespace
 *     and its private table; callers check obj->ns.
 *
 * Side effects:
 *     As TakeOrMakeNamespace. The private table is freed once all its
 *     variables have moved; when some of them are referenced from
 *     elsewhere (links, traces) it is left where it is and obj forgets it.
 *
 *----------------------------------------------------------------------
 */
void
MakeObjNamespace(Tcl_Interp *interp, QuarnObject *obj)
{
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

/* The public form of MakeObjNamespace. */
void
RequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj)
{
    if (!obj->ns) {
        MakeObjNamespace(interp, obj);
    }
}

namespace {

/* Whether a namespace of that fully qualified name exists. A name directly
 * below the global namespace, the common case, is looked up in its child
 * table without parsing the name. */
bool
NamespaceExists(Tcl_Interp *interp, const char *name)
{
    if (const char *tail = GlobalTail(name)) {
        Tcl_HashTable *children = ChildNamespaces(
            reinterpret_cast<Tcl_Namespace *>(reinterpret_cast<Interp *>(interp)->globalNsPtr));
        return children && FindStringEntry(children, tail) != nullptr;
    }
    return Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY) != nullptr;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * InitObjectRecord --
 *
 *     Initialises the object fields of a new record for the object name
 *     of class cl. An existing namespace of that name is taken over as the
 *     object's namespace; none is made otherwise. No call-stack entry can
 *     name a new record (entries hold theirs, so none names freed memory,
 *     and no script has run since its command was made), so there are no
 *     destroy marks to drop.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Takes the record's own reference, may take a namespace (and its
 *     reference on the record) and registers obj with cl (see
 *     ReinitObjectRecord). Empties the mixin and filter stacks without
 *     popping them. No script runs.
 *
 *----------------------------------------------------------------------
 */
void
InitObjectRecord(QuarnObject *obj, Tcl_Interp *interp, const char *name, QuarnClass *cl)
{
    /* The record's own reference; given up by ObjectCmdDeleted at the end
     * of teardown (ReleaseWhenUnused, once nothing reads the record). */
    obj->refCount++;
    Tcl_Namespace *ns = nullptr;
    if (NamespaceExists(interp, name)) {
        ns = TakeOrMakeNamespace(interp, obj, name);
    }
    ReinitObjectRecord(interp, obj, cl, ns, false);
    obj->mixinStack = nullptr;
    obj->filterStack = nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ReinitObjectRecord --
 *
 *     The part of the initialisation shared with a re-creation: sets the
 *     interpreter and namespace of obj and registers it as an instance of
 *     cl, or of the root class when cl went meanwhile. A soft re-creation
 *     keeps the registration it has.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     May change obj's class and its instance registration (references on
 *     the old and new class, see RegisterInstance). For a record being
 *     re-created, resets its flags except the instance listing.
 *
 *----------------------------------------------------------------------
 */
void
ReinitObjectRecord(
    Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate)
{
    obj->ownerInterp = interp;
    obj->ns = ns;
    if (cl && (cl->object.flags & COMMAND_GONE)) {
        /* The class went while the record was made or cleaned up (its
         * command was the one the new object replaced, or a destroy method
         * run by cleanup destroyed it): the object becomes an instance of
         * the root class, as the instances of a destroyed class do. */
        QuarnRuntimeState *rs = GetRuntimeState(interp);
        QuarnClass *root = rs ? rs->rootClass : nullptr;
        cl = root && root->object.ownerInterp && !(root->object.flags & COMMAND_GONE) ? root
                                                                                      : nullptr;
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

/*
 *----------------------------------------------------------------------
 *
 * UndoDestroyMarks --
 *
 *     Forgets that obj was destroyed while methods of it ran: the call
 *     stack entries of obj drop their destroyed command, and obj its
 *     DESTROY_RUN flag. Used when the record is made again.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the command references those stack entries held.
 *
 *----------------------------------------------------------------------
 */
void
UndoDestroyMarks(Tcl_Interp *interp, QuarnObject *obj)
{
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

/*
 *----------------------------------------------------------------------
 *
 * RegisterInstance --
 *
 *     Makes obj an instance of cl, listed in cl's instance table. A class
 *     whose teardown has begun takes no instances: obj goes to the root
 *     metaclass (a class) or the root class instead, or gets no class when
 *     that one is torn down too. A null cl leaves obj without a class.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     When the class changes, drops the old one (its listing and the
 *     reference on it, see DropObjectClass) and takes a reference on the
 *     new one.
 *
 *----------------------------------------------------------------------
 */
void
RegisterInstance(QuarnObject *obj, QuarnClass *cl)
{
    if (ClassTornDown(cl)) [[unlikely]] {
        /* A caller holding a class across scripts (cleanup re-registering
         * an object with the class it had) can meet one whose teardown
         * began meanwhile: such a class takes no instances, since nothing
         * would ever move them out of its table again. The object goes
         * where that teardown sends the instances it moves, or gets no
         * class at all. */
        QuarnRuntimeState *rs = obj->ownerInterp ? GetRuntimeState(obj->ownerInterp) : nullptr;
        QuarnClass *heir =
            rs ? (IsClass(obj) && rs->rootMetaclass ? rs->rootMetaclass : rs->rootClass) : nullptr;
        cl = ClassTornDown(heir) ? nullptr : heir;
    }
    if (obj->objClass != cl) {
        if (obj->objClass) {
            DropObjectClass(obj);
        }
        if (cl) {
            AsObject(cl)->refCount++; /* Released by DropObjectClass. */
            obj->objClass = cl;
        }
    }
    if (cl && !ListedIn(obj, cl)) {
        InstanceArray &a = cl->instances;
        if (a.count == a.capacity) {
            int capacity = a.capacity ? 2 * a.capacity : 4;
            a.items = static_cast<QuarnObject **>(
                a.items ? ckrealloc(a.items, sizeof(QuarnObject *) * capacity)
                        : ckalloc(sizeof(QuarnObject *) * capacity));
            a.capacity = capacity;
        }
        obj->instanceIndex = a.count;
        a.items[a.count++] = obj;
        obj->flags |= INSTANCE_LISTED;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * UnregisterInstance --
 *
 *     Removes obj from cl's instance table, when it is listed there.
 *
 * Results:
 *     True when an entry was removed.
 *
 * Side effects:
 *     Clears obj's INSTANCE_LISTED flag. The reference on the class is
 *     not released here (DropObjectClass does that).
 *
 *----------------------------------------------------------------------
 */
bool
UnregisterInstance(QuarnObject *obj, QuarnClass *cl)
{
    if (!cl || !ListedIn(obj, cl)) {
        return false;
    }
    /* The last instance takes the place that becomes free. */
    InstanceArray &a = cl->instances;
    QuarnObject *last = a.items[--a.count];
    a.items[obj->instanceIndex] = last;
    last->instanceIndex = obj->instanceIndex;
    obj->instanceIndex = -1;
    /* A record is listed by its class only (RegisterInstance drops the
     * class it had first). */
    obj->flags &= ~INSTANCE_LISTED;
    return true;
}

void
FreeInstanceArray(InstanceArray *instances)
{
    if (instances->items) {
        ckfree(instances->items);
    }
    instances->items = nullptr;
    instances->count = instances->capacity = 0;
}

/*
 *----------------------------------------------------------------------
 *
 * DropObjectClass --
 *
 *     Makes obj an object without a class: takes it out of its class's
 *     instance table and forgets the class.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases obj's reference on the class, which may free the class
 *     record.
 *
 *----------------------------------------------------------------------
 */
void
DropObjectClass(QuarnObject *obj)
{
    QuarnClass *cl = obj->objClass;
    if (!cl) {
        return;
    }
    obj->objClass = nullptr;
    UnregisterInstance(obj, cl);
    ReleaseObjectRecord(AsObject(cl));
}

} // namespace quarn
