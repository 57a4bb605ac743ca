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

void *
NewCallRecordBlock()
{
    return QuarnAlloc(sizeof(CallRecordBlock));
}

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
