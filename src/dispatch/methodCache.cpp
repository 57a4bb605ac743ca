/*
 * methodCache.cpp --
 *
 *     A per-interpreter cache of method lookups along precedence orders:
 *     filling an entry after a miss and freeing the cache. The entries,
 *     their validity rules and the check of a hit are in dispatch.h.
 */
#include "dispatch/dispatch.h"

namespace quarn {

namespace {

void ClearEntry(MethodCacheEntry *e) {
    if (e->name) {
        Tcl_DecrRefCount(e->name);
    }
    if (e->cmd) {
        CommandRelease(e->cmd);
    }
    std::memset(e, 0, sizeof(*e));
}

} // namespace

QuarnClass *CachedLookupSlow(
    QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Obj *nameObj, Tcl_Command *cmdPtr) {
    if (!rs->methodCache) {
        rs->methodCache = NewZeroed<MethodCache>();
    }
    MethodCacheEntry *e = &rs->methodCache->entries[MethodCacheSlot(cl, after, nameObj)];
    ClassList *order = GetPrecedenceOrder(cl);
    QuarnClass *found = SearchOrderAfter(order, after, Tcl_GetString(nameObj), cmdPtr);
    if (found && *cmdPtr) {
        ClearEntry(e);
        e->cl = cl;
        e->after = after;
        e->name = nameObj;
        Tcl_IncrRefCount(nameObj);
        e->cmd = *cmdPtr;
        CommandPreserve(e->cmd);
        e->found = found;
        e->epoch = MethodLookupEpoch();
        e->commandCount = MethodCacheCountBefore(order, found);
    }
    return found;
}

void FreeMethodCache(QuarnRuntimeState *rs) {
    if (!rs->methodCache) {
        return;
    }
    for (MethodCacheEntry &e : rs->methodCache->entries) {
        ClearEntry(&e);
    }
    QuarnFree(rs->methodCache);
    rs->methodCache = nullptr;
}

} // namespace quarn
