/*
 * classList.cpp --
 *
 *     Singly linked lists of classes and of command references, and the
 *     guards that mixin and filter entries carry.
 */
#include "core/records.h"

namespace quarn {

/* ---------------------------------------------------------------------
 * Class lists
 * ------------------------------------------------------------------- */

bool
ClassListContains(const ClassList *list, const QuarnClass *cl)
{
    for (; list; list = list->next) {
        if (list->cl == cl) {
            return true;
        }
    }
    return false;
}

void
ClassListAddIfAbsent(ClassList **list, QuarnClass *cl)
{
    if (ClassListContains(*list, cl)) {
        return;
    }
    auto *entry = NewZeroed<ClassList>();
    entry->cl = cl;
    entry->next = *list;
    *list = entry;
}

ClassList **
ClassListAppend(ClassList **list, QuarnClass *cl, ClientData clientData)
{
    while (*list) {
        list = &(*list)->next;
    }
    auto *entry = NewZeroed<ClassList>();
    entry->cl = cl;
    entry->clientData = clientData;
    *list = entry;
    return &entry->next;
}

bool
ClassListRemove(ClassList **list, QuarnClass *cl)
{
    for (; *list; list = &(*list)->next) {
        if ((*list)->cl == cl) {
            ClassList *gone = *list;
            *list = gone->next;
            QuarnFree(gone);
            return true;
        }
    }
    return false;
}

void
ClassListFree(ClassList *list)
{
    while (list) {
        ClassList *next = list->next;
        QuarnFree(list);
        list = next;
    }
}

/* ---------------------------------------------------------------------
 * Command lists
 * ------------------------------------------------------------------- */

CommandList *
CommandListFindCmd(Tcl_Command cmd, CommandList *list)
{
    for (; list; list = list->next) {
        if (list->cmdPtr == cmd) {
            return list;
        }
    }
    return nullptr;
}

CommandList *
CommandListFindName(Tcl_Interp *, const char *name, CommandList *list)
{
    for (; list; list = list->next) {
        if (std::strcmp(CommandTail(list->cmdPtr), name) == 0) {
            return list;
        }
    }
    return nullptr;
}

CommandList *
CommandListAppend(CommandList **list, Tcl_Command cmd, QuarnClass *owner, bool noDuplicates)
{
    if (noDuplicates) {
        if (CommandList *existing = CommandListFindCmd(cmd, *list)) {
            return existing;
        }
    }
    while (*list) {
        list = &(*list)->next;
    }
    auto *entry = NewZeroed<CommandList>();
    entry->cmdPtr = cmd;
    CommandPreserve(cmd);
    entry->owner = owner;
    *list = entry;
    return entry;
}

void
CommandListUnlink(CommandList **list, CommandList *entry)
{
    for (; *list; list = &(*list)->next) {
        if (*list == entry) {
            *list = entry->next;
            entry->next = nullptr;
            return;
        }
    }
}

void
CommandListDeleteEntry(CommandList *entry, CommandListCleanup cleanup)
{
    if (cleanup) {
        cleanup(entry);
    }
    CommandRelease(entry->cmdPtr);
    QuarnFree(entry);
}

void
CommandListClear(CommandList **list, CommandListCleanup cleanup)
{
    CommandList *entry = *list;
    *list = nullptr;
    while (entry) {
        CommandList *next = entry->next;
        CommandListDeleteEntry(entry, cleanup);
        entry = next;
    }
}

void
CommandListPurge(CommandList **list, CommandListCleanup cleanup)
{
    while (*list) {
        CommandList *entry = *list;
        if (CommandIsDeleted(entry->cmdPtr)) {
            *list = entry->next;
            CommandListDeleteEntry(entry, cleanup);
        } else {
            list = &entry->next;
        }
    }
}

/* ---------------------------------------------------------------------
 * Guards
 * ------------------------------------------------------------------- */

void
ReleaseGuard(CommandList *entry)
{
    if (entry->clientData) {
        Tcl_DecrRefCount(static_cast<Tcl_Obj *>(entry->clientData));
        entry->clientData = nullptr;
    }
}

void
SetGuard(Tcl_Interp *, CommandList *entry, Tcl_Obj *guard)
{
    if (!guard) {
        return;
    }
    ReleaseGuard(entry);
    if (Tcl_GetCharLength(guard) > 0) {
        Tcl_IncrRefCount(guard);
        entry->clientData = guard;
    }
}

bool
CopyGuard(Tcl_Interp *interp, CommandList *entry, Tcl_Command cmd, CommandList *registrations)
{
    CommandList *reg = CommandListFindCmd(cmd, registrations);
    if (!reg) {
        return false;
    }
    SetGuard(interp, entry, static_cast<Tcl_Obj *>(reg->clientData));
    return true;
}

/* ---------------------------------------------------------------------
 * Filter entries and computed orders
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ReleaseFilterEntry --
 *
 *     Cleanup of a filter registration or filter order entry: releases
 *     its guard and its reference on the owner record.
 *
 *----------------------------------------------------------------------
 */
void
ReleaseFilterEntry(CommandList *entry)
{
    ReleaseGuard(entry);
    if (entry->owner) {
        QuarnClass *owner = entry->owner;
        entry->owner = nullptr;
        ReleaseObjectRecord(AsObject(owner));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AppendFilterEntry --
 *
 *     CommandListAppend for filter lists: a new entry takes a reference
 *     on its owner record, so that the owner stays readable while the
 *     entry exists even when the owner is destroyed meanwhile.
 *
 * Results:
 *     The new entry, or with noDuplicates the existing one for cmd.
 *
 *----------------------------------------------------------------------
 */
CommandList *
AppendFilterEntry(CommandList **list, Tcl_Command cmd, QuarnClass *owner, bool noDuplicates)
{
    if (noDuplicates) {
        if (CommandList *existing = CommandListFindCmd(cmd, *list)) {
            return existing;
        }
    }
    CommandList *entry = CommandListAppend(list, cmd, owner, false);
    if (owner) {
        AsObject(owner)->refCount++; /* Released in ReleaseFilterEntry. */
    }
    return entry;
}

void
FreeMixinOrder(QuarnObject *obj)
{
    CommandListClear(&obj->mixinOrder, ReleaseGuard);
    obj->flags &= ~(MIXINS_CURRENT | MIXINS_PRESENT);
}

void
FreeFilterOrder(QuarnObject *obj)
{
    CommandListClear(&obj->filterOrder, ReleaseFilterEntry);
    obj->flags &= ~(FILTERS_CURRENT | FILTERS_PRESENT);
}

} // namespace quarn
