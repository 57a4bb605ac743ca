/*
 * methodLookup.cpp --
 *
 *     Finding a method along a precedence order: the search after a class,
 *     the lookup by name along a class's order, and the per-interpreter
 *     cache of such lookups (filling an entry after a miss and freeing the
 *     cache). The cache entries, their validity rules and the check of a
 *     hit are in dispatch.h.
 */
#include "dispatch/dispatch.h"

namespace quarn {

namespace {

void
ClearEntry(MethodCacheEntry *e)
{
    if (e->name) {
        Tcl_DecrRefCount(e->name);
    }
    if (e->cmd) {
        CommandRelease(e->cmd);
    }
    std::memset(e, 0, sizeof(*e));
}

void
ClearNextEntry(NextCacheEntry *e)
{
    if (e->method) {
        CommandRelease(e->method);
    }
    if (e->found) {
        CommandRelease(e->found);
    }
    std::memset(e, 0, sizeof(*e));
}

} // namespace

/* The first class of `order` after `cl` whose method namespace has the
 * command `name`; `cl` absent searches the whole order, `cl` not in the
 * order searches nothing. */
QuarnClass *
SearchOrderAfter(ClassList *order, QuarnClass *cl, const char *name, Tcl_Command *cmdPtr)
{
    if (cl) {
        while (order && order->cl != cl) {
            order = order->next;
        }
        if (order) {
            order = order->next;
        }
    }
    for (; order; order = order->next) {
        if (order->cl->classNs) {
            if (Tcl_Command cmd = LookupMethodInNs(name, order->cl->classNs)) {
                *cmdPtr = cmd;
                return order->cl;
            }
        }
    }
    *cmdPtr = nullptr;
    return nullptr;
}

/* The class of cl's precedence order that provides the method name. */
QuarnClass *
LookupMethodInOrder(QuarnClass *cl, const char *name, Tcl_Command *cmdPtr)
{
    return SearchOrderAfter(GetPrecedenceOrder(cl), nullptr, name, cmdPtr);
}

QuarnClass *
CachedLookupSlow(
    QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Obj *nameObj, Tcl_Command *cmdPtr)
{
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
        for (ClassList *o = order; o && o->cl != found; o = o->next) {
            e->position++;
        }
        e->commandCount = CommandCountBefore(cl, e->position);
    }
    return found;
}

/* The search of a next from `method` (see CachedNextMethod), entered
 * into the next-method cache with the places of the classes it walked. */
NextMethodFound
CachedNextSlow(QuarnRuntimeState *rs, QuarnClass *cl, QuarnClass *after, Tcl_Command method)
{
    if (!rs->methodCache) {
        rs->methodCache = NewZeroed<MethodCache>();
    }
    NextCacheEntry *e = &rs->methodCache->nextEntries[NextCacheSlot(cl, method)];
    ClassList *order = GetPrecedenceOrder(cl);
    Tcl_Command cmd = nullptr;
    QuarnClass *found = SearchOrderAfter(order, after, CommandTail(method), &cmd);
    if (found && !cmd) {
        found = nullptr;
    }
    /* The place the search ended: that of the class found, the end of the
     * order, or its start when `after` is not in it. */
    int position = 0;
    bool searched = !after;
    for (ClassList *o = order; o && !(searched && o->cl == found); o = o->next) {
        position++;
        searched = searched || o->cl == after;
    }
    if (!searched) {
        position = 0;
    }
    /* The new references first: the entry may hold the same commands. */
    CommandPreserve(method);
    if (cmd) {
        CommandPreserve(cmd);
    }
    ClearNextEntry(e);
    e->cl = cl;
    e->after = after;
    e->method = method;
    e->found = cmd;
    e->foundCl = found;
    e->epoch = MethodLookupEpoch();
    e->position = position;
    e->commandCount = CommandCountBefore(cl, position);
    return {cmd, found};
}

void
FreeMethodCache(QuarnRuntimeState *rs)
{
    if (!rs->methodCache) {
        return;
    }
    for (MethodCacheEntry &e : rs->methodCache->entries) {
        ClearEntry(&e);
    }
    for (NextCacheEntry &e : rs->methodCache->nextEntries) {
        ClearNextEntry(&e);
    }
    QuarnFree(rs->methodCache);
    rs->methodCache = nullptr;
}

} // namespace quarn
