/*
 * Raises glibc's mmap and trim thresholds so large image blocks are reused from the heap.
 */
#include "HeapBlocks.h"

#include <malloc.h>

namespace platform {

namespace {

constexpr int kLargestHeapBlock = 64 << 20;
constexpr int kFreeKeptAtTop = 128 << 20;

}  // namespace

void KeepLargeBlocksInTheHeap() {
    // Setting this threshold explicitly also stops glibc from adjusting it dynamically.
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kFreeKeptAtTop);
}

}  // namespace platform
