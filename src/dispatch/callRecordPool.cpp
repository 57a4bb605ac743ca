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
#include "dispatch/dispatch.h"

namespace quarn {

namespace {

union PoolBlock {
    PoolBlock *nextSpare;
    unsigned char bytes[CALL_RECORD_SIZE];
};

constexpr int MAX_SPARE_BLOCKS = 32;
[[gnu::tls_model("initial-exec")]] thread_local PoolBlock *spareBlocks = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local int spareCount = 0;
[[gnu::tls_model("initial-exec")]] thread_local bool spareHandlerSet = false;

void FreeSpareBlocks(ClientData) {
    while (PoolBlock *block = spareBlocks) {
        spareBlocks = block->nextSpare;
        QuarnFree(block);
    }
    spareCount = 0;
    spareHandlerSet = false;
}

} // namespace

void *TakeCallRecordBlock() {
#ifndef QUARN_SANITIZE_BUILD
    if (PoolBlock *block = spareBlocks) {
        spareBlocks = block->nextSpare;
        spareCount--;
        return block;
    }
#endif
    return QuarnAlloc(sizeof(PoolBlock));
}

void GiveCallRecord(void *record) {
#ifndef QUARN_SANITIZE_BUILD
    if (spareCount < MAX_SPARE_BLOCKS) {
        if (!spareHandlerSet) {
            spareHandlerSet = true;
            Tcl_CreateThreadExitHandler(FreeSpareBlocks, nullptr);
        }
        auto *block = static_cast<PoolBlock *>(record);
        block->nextSpare = spareBlocks;
        spareBlocks = block;
        spareCount++;
        return;
    }
#endif
    QuarnFree(record);
}

} // namespace quarn
