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

Var *VarTableFind(TclVarHashTable *table, const char *name) { return TclVarHashCreateVar(table, name, nullptr); }

Var *VarTableCreate(TclVarHashTable *table, Tcl_Obj *name, int *isNew) {
    return TclVarHashCreateVar(table, Tcl_GetString(name), isNew);
}

void VarCleanup(Var *var, Var *arrayVar) { TclCleanupVar(var, arrayVar); }

TclVarHashTable *VarTableAlloc(Namespace *ns) {
    auto *table = static_cast<TclVarHashTable *>(ckalloc(sizeof(TclVarHashTable)));
    VarTableInit(table, ns);
    return table;
}

void VarTableFree(Tcl_Interp *interp, TclVarHashTable *table) {
    if (!table) {
        return;
    }
    TclDeleteVars(reinterpret_cast<Interp *>(interp), table);
    ckfree(table);
}

} // namespace quarn
