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

void SelectVarLayout() {
    int major = 0, minor = 0;
    Tcl_GetVersion(&major, &minor, nullptr, nullptr);
    /* Only the 8.5-and-later layout is built; an 8.4 interpreter refuses
     * the stubs version check long before this point. */
    varLayout84 = (major == 8 && minor < 5);
}

void VarTableInit(TclVarHashTable *table, Namespace *ns) { TclInitVarHashTable(table, ns); }

Var *VarTableFind(TclVarHashTable *table, const char *name) {
    /* Variable tables are keyed by values; a lookup only reads the key's
     * string, so a value on the stack serves without allocating one. */
    Tcl_Obj key;
    std::memset(&key, 0, sizeof(key));
    key.refCount = 1;
    key.bytes = const_cast<char *>(name);
    key.length = static_cast<int>(std::strlen(name));
    Tcl_HashEntry *h = Tcl_FindHashEntry(&table->table, reinterpret_cast<const char *>(&key));
    return h ? reinterpret_cast<Var *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry)) : nullptr;
}

Var *VarTableCreate(TclVarHashTable *table, Tcl_Obj *name, int *isNew) {
    return TclVarHashCreateVar(table, Tcl_GetString(name), isNew);
}

void VarCleanup(Var *var, Var *arrayVar) { TclCleanupVar(var, arrayVar); }

TclVarHashTable *VarTableAlloc(Namespace *ns) {
    auto *table = static_cast<TclVarHashTable *>(ckalloc(sizeof(TclVarHashTable)));
    VarTableInit(table, ns);
    return table;
}

bool VarTableInUse(Tcl_Interp *interp, TclVarHashTable *table) {
    for (CallFrame *frame = reinterpret_cast<Interp *>(interp)->framePtr; frame; frame = frame->callerPtr) {
        if (frame->varTablePtr == table) {
            return true;
        }
    }
    return false;
}

void VarTableFree(Tcl_Interp *interp, TclVarHashTable *table) {
    if (!table) {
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
