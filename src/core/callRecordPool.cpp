/*
 * callRecordPool.cpp --
 *
 *     Memory for the small records that live exactly as long as one call:
 *     the entries of the per-object mixin and filter stacks and the state
 *     a filtered call keeps until it completes. They are taken and given
 *     back on every call through a mixin or filter, so given-back blocks
 *     are kept for reuse on a short per-thread list instead of going back
 *     to the allocator each time; the list is freed when the thread ends.
 *     Sanitizer builds allocate every block, so that a use after the give
 *     back is seen.
 */
#include "core/callRecords.h"

namespace quarn {

[[gnu::tls_model("initial-exec")]] constinit thread_local CallRecordBlock *spareCallRecords =
    nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local int spareCallRecordCount = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool spareCallRecordExitHandlerSet =
    false;

namespace {

/* Thread exit handler: frees the blocks on this thread's spare list and
 * marks the handler as gone, so a later give-back registers it again. */
void
FreeSpareBlocks(ClientData)
{
    while (CallRecordBlock *block = spareCallRecords) {
        spareCallRecords = block->nextSpare;
        QuarnFree(block);
    }
    spareCallRecordCount = 0;
    spareCallRecordExitHandlerSet = false;
}

} // namespace

/* A fresh block from the allocator, used when the spare list is empty
 * (and always in sanitizer builds). */
void *
NewCallRecordBlock()
{
    return QuarnAlloc(sizeof(CallRecordBlock));
}

/*
 *----------------------------------------------------------------------
 *
 * KeepCallRecord --
 *
 *     The slow path of GiveCallRecord: puts a given-back block on this
 *     thread's spare list, registering the thread exit handler that frees
 *     the list the first time, or frees the block when the list is full.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     May register FreeSpareBlocks as a thread exit handler; the block
 *     belongs to the spare list or is freed.
 *
 *----------------------------------------------------------------------
 */
void
KeepCallRecord(void *record)
{
    if (spareCallRecordCount >= MAX_SPARE_CALL_RECORDS) {
        QuarnFree(record);
        return;
    }
    if (!spareCallRecordExitHandlerSet) {
        spareCallRecordExitHandlerSet = true;
        Tcl_CreateThreadExitHandler(FreeSpareBlocks, nullptr);
    }
    auto *block = static_cast<CallRecordBlock *>(record);
    block->nextSpare = spareCallRecords;
    spareCallRecords = block;
    spareCallRecordCount++;
}

/* The per-object filter stack. */

/*
 *----------------------------------------------------------------------
 *
 * FilterStackPush --
 *
 *     Pushes an entry for a filter call of obj on the object's filter
 *     stack; calledProc is the name of the method the filter was invoked
 *     for, which the filter's introspection and next use.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Takes a call record block and a reference to calledProc (released
 *     in FilterStackPop). The entry has no current command yet.
 *
 *----------------------------------------------------------------------
 */
void
FilterStackPush(QuarnObject *obj, Tcl_Obj *calledProc)
{
    auto *entry = TakeCallRecord<FilterStack>();
    entry->currentCmd = nullptr;
    entry->calledProc = calledProc;
    Tcl_IncrRefCount(calledProc); /* Released in FilterStackPop. */
    entry->next = obj->filterStack;
    obj->filterStack = entry;
}

/*
 *----------------------------------------------------------------------
 *
 * FilterStackPop --
 *
 *     Pops the top entry of obj's filter stack, if there is one.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Releases the entry's reference to calledProc and the command
 *     reference currentCmd holds, if any, and gives the block back to the
 *     pool. No script runs.
 *
 *----------------------------------------------------------------------
 */
void
FilterStackPop(QuarnObject *obj)
{
    FilterStack *entry = obj->filterStack;
    if (entry) {
        obj->filterStack = entry->next;
        Tcl_DecrRefCount(entry->calledProc);
        if (entry->currentCmd) {
            CommandRelease(entry->currentCmd);
        }
        GiveCallRecord(entry);
    }
}

} // namespace quarn
