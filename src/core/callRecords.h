/*
 * callRecords.h --
 *
 *     The records that live for one call: the pool their blocks come from
 *     (callRecordPool.cpp) and the per-object mixin and filter stacks made
 *     of them.
 */
#ifndef QUARN_CORE_CALLRECORDS_H
#define QUARN_CORE_CALLRECORDS_H

#include "core/records.h"

namespace quarn {

/* Blocks for records that live for one call (mixin
 * and filter stack entries, the state of a filtered call). Given-back
 * blocks wait on a short per-thread list for reuse; sanitizer builds
 * allocate and free every block, so that a use after the give-back is
 * seen. Taking and giving back are inline: every call through a mixin or
 * filter does both. */
constexpr size_t CALL_RECORD_SIZE = 80;
union CallRecordBlock {
    CallRecordBlock *nextSpare;
    unsigned char bytes[CALL_RECORD_SIZE];
};
[[gnu::tls_model("initial-exec")]] extern constinit thread_local CallRecordBlock *spareCallRecords;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int spareCallRecordCount;
/* Set while the thread has its exit handler that frees the spare list. */
[[gnu::tls_model("initial-exec")]] extern constinit thread_local bool spareCallRecordExitHandlerSet;
constexpr int MAX_SPARE_CALL_RECORDS = 32;
void *NewCallRecordBlock();
void KeepCallRecord(void *record);

/* A block from this thread's spare list, or a new one when the list is
 * empty; sanitizer builds always allocate. */
inline void *
TakeCallRecordBlock()
{
#ifndef QUARN_SANITIZE_BUILD
    if (CallRecordBlock *block = spareCallRecords) {
        spareCallRecords = block->nextSpare;
        spareCallRecordCount--;
        return block;
    }
#endif
    return NewCallRecordBlock();
}

/* Gives a block back: onto the spare list while it has room and the exit
 * handler is set, else through KeepCallRecord; sanitizer builds free it. */
inline void
GiveCallRecord(void *record)
{
#ifdef QUARN_SANITIZE_BUILD
    QuarnFree(record);
#else
    if (spareCallRecordExitHandlerSet && spareCallRecordCount < MAX_SPARE_CALL_RECORDS) {
        auto *block = static_cast<CallRecordBlock *>(record);
        block->nextSpare = spareCallRecords;
        spareCallRecords = block;
        spareCallRecordCount++;
        return;
    }
    KeepCallRecord(record);
#endif
}

/* A pool block typed as T; T must fit CALL_RECORD_SIZE. The block is not
 * initialised. */
template <typename T>
T *
TakeCallRecord()
{
    static_assert(sizeof(T) <= CALL_RECORD_SIZE, "a call record must fit a pool block");
    return static_cast<T *>(TakeCallRecordBlock());
}

/* Pushes/pops the per-object stacks. A pushed mixin entry has no current
 * command yet; the pop releases the command reference currentCmd holds,
 * if any, and gives the block back. */
inline void
MixinStackPush(QuarnObject *obj)
{
    auto *entry = TakeCallRecord<MixinStack>();
    entry->currentCmd = nullptr;
    entry->next = obj->mixinStack;
    obj->mixinStack = entry;
}
inline void
MixinStackPop(QuarnObject *obj)
{
    if (MixinStack *entry = obj->mixinStack) {
        obj->mixinStack = entry->next;
        if (entry->currentCmd) {
            CommandRelease(entry->currentCmd);
        }
        GiveCallRecord(entry);
    }
}
void FilterStackPush(QuarnObject *obj, Tcl_Obj *calledProc);
void FilterStackPop(QuarnObject *obj);

} // namespace quarn
#endif /* QUARN_CORE_CALLRECORDS_H */
