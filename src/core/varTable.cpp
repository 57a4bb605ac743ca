/*
 * varTable.cpp --
 *
 *     The variable-table routines. Tcl 8.4 keeps a variable in a record of
 *     its own referenced from a plain hash table; Tcl 8.5 and later embed
 *     the variable in the entry of a variable hash table. The layout is
 *     chosen once per process from the running Tcl version; this file is
 *     the one place where another layout would plug in.
 */
#include "core/records.h"

namespace quarn {

bool varLayout84 = false;

/* Chooses the variable layout from the running Tcl version, once per
 * process. */
void
SelectVarLayout()
{
    /* Once per process: interpreters of other threads read the selection
     * while a new one starts, so it is written only by the first. */
    static const bool selected = [] {
        int major = 0, minor = 0;
        Tcl_GetVersion(&major, &minor, nullptr, nullptr);
        /* Only the 8.5-and-later layout is built; an 8.4 interpreter
         * refuses the stubs version check long before this point. */
        varLayout84 = (major == 8 && minor < 5);
        return true;
    }();
    (void) selected;
}

void
VarTableInit(TclVarHashTable *table, Namespace *ns)
{
    TclInitVarHashTable(table, ns);
}

/* The variable name of table, or nullptr; nothing is created. */
Var *
VarTableFind(TclVarHashTable *table, const char *name)
{
    /* Variable tables are keyed by values; a lookup only reads the key's
     * string, so a value on the stack serves without allocating one. */
    Tcl_Obj key;
    std::memset(&key, 0, sizeof(key));
    key.refCount = 1;
    key.bytes = const_cast<char *>(name);
    key.length = static_cast<int>(std::strlen(name));
    Tcl_HashEntry *h = Tcl_FindHashEntry(&table->table, reinterpret_cast<const char *>(&key));
    return h ? VarOfEntry(h) : nullptr;
}

Var *
VarTableFindObj(TclVarHashTable *table, Tcl_Obj *name)
{
    /* The keys are values compared by their strings. */
    Tcl_HashEntry *h = Tcl_FindHashEntry(&table->table, reinterpret_cast<const char *>(name));
    return h ? VarOfEntry(h) : nullptr;
}

VarKind
VarStateOf(Var *var, Tcl_Obj **valuePtr, TclVarHashTable **elementsPtr)
{
    *valuePtr = nullptr;
    *elementsPtr = nullptr;
    if (TclIsVarLink(var)) {
        return VarKind::Link;
    }
    if (TclIsVarArray(var)) {
        /* An array variable whose table went (unset while in use) is
         * undefined. */
        if (!var->value.tablePtr) {
            return VarKind::Undefined;
        }
        *elementsPtr = var->value.tablePtr;
        return VarKind::Array;
    }
    if (!var->value.objPtr) {
        return VarKind::Undefined;
    }
    *valuePtr = var->value.objPtr;
    return VarKind::Scalar;
}

Tcl_Obj *
VarTableNames(TclVarHashTable *table)
{
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        Tcl_ListObjAppendElement(nullptr, listObj, h->key.objPtr);
    }
    return listObj;
}

Var *
VarTableCreate(TclVarHashTable *table, Tcl_Obj *name, int *isNew)
{
    return TclVarHashCreateVar(table, Tcl_GetString(name), isNew);
}

void
VarCleanup(Var *var, Var *arrayVar)
{
    TclCleanupVar(var, arrayVar);
}

/* A new empty variable table for namespace ns (nullptr for a private
 * table); freed with VarTableFree. */
TclVarHashTable *
VarTableAlloc(Namespace *ns)
{
    auto *table = static_cast<TclVarHashTable *>(ckalloc(sizeof(TclVarHashTable)));
    VarTableInit(table, ns);
    return table;
}

/*
 *----------------------------------------------------------------------
 *
 * VarTableMove --
 *
 *     Moves every variable of from into to, which must be empty; from is
 *     left empty and usable.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Deletes to's previous (empty) hash table. The variables keep their
 *     addresses, so links to them stay valid; to takes from's namespace.
 *
 *----------------------------------------------------------------------
 */
void
VarTableMove(TclVarHashTable *from, TclVarHashTable *to)
{
    /* The hash table itself is moved: its entries are the variables, so
     * each keeps its address, and only the entries' table back pointers
     * and a bucket array kept inside the table need adjusting. */
    Namespace *ns = from->nsPtr;
    Tcl_DeleteHashTable(&to->table);
    std::memcpy(&to->table, &from->table, sizeof(Tcl_HashTable));
    if (from->table.buckets == from->table.staticBuckets) {
        to->table.buckets = to->table.staticBuckets;
    }
    to->nsPtr = ns;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&to->table, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        h->tablePtr = &to->table;
    }
    VarTableInit(from, ns);
}

/*
 *----------------------------------------------------------------------
 *
 * VarTableInUse --
 *
 *     Whether a frame of interp presents table as its local variables
 *     (an object scope without a namespace, entered and not yet left).
 *
 * Results:
 *     True when such a frame is on the frame stack.
 *
 * Side effects:
 *     None.
 *
 *----------------------------------------------------------------------
 */
bool
VarTableInUse(Tcl_Interp *interp, TclVarHashTable *table)
{
    for (CallFrame *frame = reinterpret_cast<Interp *>(interp)->framePtr; frame;
         frame = frame->callerPtr) {
        if (frame->varTablePtr == table) {
            return true;
        }
    }
    return false;
}

/* Deletes a table whose variables are all plain scalars that nothing else
 * refers to (no links, arrays, traces, searches, namespace or upvar
 * references): unsetting such a variable only releases its value, which
 * is done here without Tcl's general unset, and runs no script. Answers
 * false, having changed nothing, when some variable needs the general
 * route. */
bool
DeletePlainVars(TclVarHashTable *table)
{
    constexpr int special = VAR_ARRAY | VAR_LINK | VAR_ALL_TRACES | VAR_TRACE_ACTIVE |
                            VAR_SEARCH_ACTIVE | VAR_DEAD_HASH | VAR_NAMESPACE_VAR;
    /* The buckets are walked directly: the tables are small and nothing
     * changes them during the walk. */
    Tcl_HashTable *hash = &table->table;
    for (int b = 0; b < hash->numBuckets; b++) {
        for (Tcl_HashEntry *h = hash->buckets[b]; h; h = h->nextPtr) {
            Var *var = VarOfEntry(h);
            if ((var->flags & special) || VarHashRefCount(var) != 1) {
                return false;
            }
        }
    }
    for (int b = 0; b < hash->numBuckets; b++) {
        for (Tcl_HashEntry *h = hash->buckets[b]; h; h = h->nextPtr) {
            Var *var = VarOfEntry(h);
            if (Tcl_Obj *value = var->value.objPtr) {
                var->value.objPtr = nullptr;
                Tcl_DecrRefCount(value);
            }
        }
    }
    /* Undefined and unreferenced, every entry is freed with the table. */
    Tcl_DeleteHashTable(hash);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * VarTableFree --
 *
 *     Deletes the variables of a private table and frees it. Plain
 *     scalars go without Tcl's general unset; otherwise TclDeleteVars
 *     unsets them. A table still used by an object scope stays, empty,
 *     and the scope frees it when it is left.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the variables' values. The general route runs unset
 *     traces, which are scripts: the table may be used meanwhile.
 *
 *----------------------------------------------------------------------
 */
void
VarTableFree(Tcl_Interp *interp, TclVarHashTable *table)
{
    if (!table) {
        return;
    }
    if (!VarTableInUse(interp, table) && DeletePlainVars(table)) {
        ckfree(table);
        return;
    }
    TclDeleteVars(reinterpret_cast<Interp *>(interp), table);
    if (VarTableInUse(interp, table)) {
        /* An object scope still presents the table as its locals (the
         * object went while one of its scopes ran): the table stays, empty
         * and usable, and the scope frees it when it is left. */
        VarTableInit(table, nullptr);
        return;
    }
    ckfree(table);
}

} // namespace quarn
