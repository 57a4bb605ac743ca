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

/* Appends a new entry for cl carrying clientData at the end of *list;
 * answers the new entry's next field, so that a caller building a list in
 * order can append there without walking it again. */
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
 * Superclass links
 * ------------------------------------------------------------------- */

namespace {

/* The link whose superEntry / subEntry is entry. */
inline ClassLink *
LinkOfSuperEntry(ClassList *entry)
{
    return reinterpret_cast<ClassLink *>(
        reinterpret_cast<char *>(entry) - offsetof(ClassLink, superEntry));
}

inline ClassLink *
LinkOfSubEntry(ClassList *entry)
{
    return reinterpret_cast<ClassLink *>(
        reinterpret_cast<char *>(entry) - offsetof(ClassLink, subEntry));
}

/* Takes the link out of both lists and frees it. */
void
FreeClassLink(ClassLink *link)
{
    *link->superPrev = link->superEntry.next;
    if (ClassList *next = link->superEntry.next) {
        LinkOfSuperEntry(next)->superPrev = link->superPrev;
    }
    *link->subPrev = link->subEntry.next;
    if (ClassList *next = link->subEntry.next) {
        LinkOfSubEntry(next)->subPrev = link->subPrev;
    }
    QuarnFree(link);
}

} // namespace

void
AddClassLink(QuarnClass *cl, QuarnClass *super)
{
    if (ClassListContains(cl->superClasses, super)) {
        return;
    }
    auto *link = NewZeroed<ClassLink>();
    link->superEntry.cl = super;
    link->superEntry.next = cl->superClasses;
    if (cl->superClasses) {
        LinkOfSuperEntry(cl->superClasses)->superPrev = &link->superEntry.next;
    }
    cl->superClasses = &link->superEntry;
    link->superPrev = &cl->superClasses;
    link->subEntry.cl = cl;
    link->subEntry.next = super->subClasses;
    if (super->subClasses) {
        LinkOfSubEntry(super->subClasses)->subPrev = &link->subEntry.next;
    }
    super->subClasses = &link->subEntry;
    link->subPrev = &super->subClasses;
}

bool
UnlinkSuperclass(QuarnClass *cl, QuarnClass *super)
{
    for (ClassList *s = cl->superClasses; s; s = s->next) {
        if (s->cl == super) {
            FreeClassLink(LinkOfSuperEntry(s));
            return true;
        }
    }
    return false;
}

void
RemoveSuperEntry(ClassList *superEntry)
{
    FreeClassLink(LinkOfSuperEntry(superEntry));
}

void
RemoveSubEntry(ClassList *subEntry)
{
    FreeClassLink(LinkOfSubEntry(subEntry));
}

/* ---------------------------------------------------------------------
 * Command lists
 * ------------------------------------------------------------------- */

/* The entry of list for cmd, or nullptr. */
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

/* The entry of list whose command's name (its last component) is name, or
 * nullptr. Deleted commands keep their name only while Tcl keeps their
 * hash entry; one without it is named "". */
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

/*
 *----------------------------------------------------------------------
 *
 * CommandListAppend --
 *
 *     Appends an entry for cmd, provided by owner, at the end of *list.
 *     With noDuplicates an existing entry for cmd is answered instead.
 *
 * Results:
 *     The new or the existing entry.
 *
 * Side effects:
 *     The new entry holds a command reference to cmd (CommandPreserve),
 *     released when the entry is deleted. No reference is taken on owner
 *     here (AppendFilterEntry takes one for filter lists).
 *
 *----------------------------------------------------------------------
 */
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

/* Takes entry out of *list without freeing it; nothing happens when it is
 * not there. */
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

/* Frees one entry that is in no list: runs cleanup on it (guard and owner
 * references), then releases its command reference. */
void
CommandListDeleteEntry(CommandList *entry, CommandListCleanup cleanup)
{
    if (cleanup) {
        cleanup(entry);
    }
    CommandRelease(entry->cmdPtr);
    QuarnFree(entry);
}

/* Deletes every entry of *list with cleanup. The list head is emptied
 * first, so that *list never shows an entry being deleted. */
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

/*
 *----------------------------------------------------------------------
 *
 * CommandListPurge --
 *
 *     Deletes the entries of *list whose command has been deleted, keeping
 *     the order of the others.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Runs cleanup on each deleted entry and releases its command
 *     reference; the last reference frees Tcl's command record.
 *
 *----------------------------------------------------------------------
 */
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

/* Drops the guard value of a mixin or filter entry and its reference. */
void
ReleaseGuard(CommandList *entry)
{
    if (entry->clientData) {
        Tcl_DecrRefCount(static_cast<Tcl_Obj *>(entry->clientData));
        entry->clientData = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SetGuard --
 *
 *     Gives entry the guard guard. A null guard leaves the entry as it is;
 *     an empty one removes its guard.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the entry's previous guard; a non-empty guard is kept with
 *     a reference of its own (released by ReleaseGuard).
 *
 *----------------------------------------------------------------------
 */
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

/*
 *----------------------------------------------------------------------
 *
 * CopyGuard --
 *
 *     Gives entry the guard with which cmd is registered in registrations
 *     (a mixin or filter registration list), for entries of a computed
 *     order.
 *
 * Results:
 *     True when cmd has a registration; false leaves entry unchanged.
 *
 * Side effects:
 *     As SetGuard: the entry's previous guard is released when the
 *     registration has one, and the copy holds its own reference.
 *
 *----------------------------------------------------------------------
 */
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

/* Frees obj's computed mixin order and marks it as to be computed again. */
void
FreeMixinOrder(QuarnObject *obj)
{
    CommandListClear(&obj->mixinOrder, ReleaseGuard);
    obj->flags &= ~(MIXINS_CURRENT | MIXINS_PRESENT);
}

/* Frees obj's computed filter order, releasing the guards and owner
 * references of its entries, and marks it as to be computed again. */
void
FreeFilterOrder(QuarnObject *obj)
{
    CommandListClear(&obj->filterOrder, ReleaseFilterEntry);
    obj->flags &= ~(FILTERS_CURRENT | FILTERS_PRESENT);
}

} // namespace quarn
