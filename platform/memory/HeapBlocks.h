#pragma once
// How the C library's heap keeps large blocks. Camera frames and the page recogniser's working images are
// 5 to 80 MB. By default each such block is mapped afresh and unmapped when freed, so every one is
// faulted into memory page by page each time it is made; on a virtual machine a fault costs microseconds,
// and the recognition of a camera frame spent about a third of its time on them. After this call blocks up
// to 64 MB come from the heap, and up to 128 MB freed at its top stay there for the next frame.
//
// Process-wide: called once at the start of main(), before threads start.
namespace platform {

void KeepLargeBlocksInTheHeap();

}  // namespace platform
