/*
 * methodCache.cpp --
 *
 *     A per-interpreter cache of method lookups along precedence orders.
 *     An entry maps a class and a method-name value to the command found
 *     and the class providing it. It holds a reference on both the name
 *     value and the command. An entry is valid while the process-wide
 *     lookup epoch is unchanged (bumped by every change of a precedence
 *     order and every deletion of a class namespace), while its command
 *     is not deleted, and while the classes walked before the providing
 *     class hold the same number of commands, so that a method defined
 *     later in one of them, by any means, is found.
 */
#include "dispatch/dispatch.h"

struct MethodCacheEntry {
    QuarnClass *cl;
    Tcl_Obj *name;
    Tcl_Command cmd;
    QuarnClass *found;
    unsigned epoch;
    int commandCount;
};

constexpr unsigned METHOD_CACHE_SIZE = 256;

struct MethodCache {
    MethodCacheEntry entries[METHOD_CACHE_SIZE];
};

namespace quarn {

namespace {

inline unsigned Slot(QuarnClass *cl, Tcl_Obj *name) {
    auto a = reinterpret_cast<std::uintptr_t>(cl) >> 4;
    auto b = reinterpret_cast<std::uintptr_t>(name) >> 4;
    return static_cast<unsigned>((a * 31u) ^ b) & (METHOD_CACHE_SIZE - 1);
}

inline int CommandCount(Tcl_Namespace *ns) {
    return ns ? reinterpret_cast<Namespace *>(ns)->cmdTable.numEntries : 0;
}

/* The number of commands of the classes of the order before `found`, or
 * -1 when `found` is not in the order. */
int CountBefore(ClassList *order, QuarnClass *found) {
    int count = 0;
    for (; order; order = order->next) {
        if (order->cl == found) {
            return count;
        }
        count += CommandCount(order->cl->classNs);
    }
    return -1;
}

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

QuarnClass *CachedLookupMethodInOrder(
    QuarnRuntimeState *rs, QuarnClass *cl, Tcl_Obj *nameObj, Tcl_Command *cmdPtr) {
    if (!rs->methodCache) {
        rs->methodCache = NewZeroed<MethodCache>();
    }
    MethodCacheEntry *e = &rs->methodCache->entries[Slot(cl, nameObj)];
    unsigned epoch = MethodLookupEpoch();
    ClassList *order = GetPrecedenceOrder(cl);
    if (e->cl == cl && e->name == nameObj && e->epoch == epoch && !CommandIsDeleted(e->cmd) &&
        CountBefore(order, e->found) == e->commandCount) {
        *cmdPtr = e->cmd;
        return e->found;
    }
    QuarnClass *found = LookupMethodInOrder(cl, Tcl_GetString(nameObj), cmdPtr);
    if (found && *cmdPtr) {
        ClearEntry(e);
        e->cl = cl;
        e->name = nameObj;
        Tcl_IncrRefCount(nameObj);
        e->cmd = *cmdPtr;
        CommandPreserve(e->cmd);
        e->found = found;
        e->epoch = epoch;
        e->commandCount = CountBefore(order, found);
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
