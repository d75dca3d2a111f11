#include "HeapBlocks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "TestWait.h"

namespace {

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Faults taken to make, fill and free a block of the given size.
long FaultsForABlock(size_t bytes) {
    const long before = MinorFaults();
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (!block) return -1;
    std::memset(block, 1, bytes);
    const long faults = MinorFaults() - before;
    std::free(block);
    return faults;
}

}  // namespace

TEST(HeapBlocks, AFrameSizedBlockMadeAgainIsNotFaultedInAgain) {
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizers bring their own allocator";
    platform::KeepLargeBlocksInTheHeap();
    constexpr size_t kFrameFloats = 2592u * 1944u * 4u;  // a 5-megapixel frame as floats, 20 MB
    const long pages = static_cast<long>(kFrameFloats / 4096);
    ASSERT_GE(FaultsForABlock(kFrameFloats), 0);
    // Made again after being freed, the block comes back from the heap with its pages in memory (unmapped
    // and mapped afresh, it would fault in every page).
    for (int round = 0; round < 3; ++round) EXPECT_LT(FaultsForABlock(kFrameFloats), pages / 10) << round;
}

TEST(HeapBlocks, OnAWorkerThreadTooAFrameSizedBlockMadeAgainIsNotFaultedInAgain) {
    // The recogniser runs on a thread of its own, whose blocks come from a heap of that thread's.
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizers bring their own allocator";
    platform::KeepLargeBlocksInTheHeap();
    constexpr size_t kFrameFloats = 2592u * 1944u * 4u;
    const long pages = static_cast<long>(kFrameFloats / 4096);
    std::vector<long> faults;
    std::thread worker([&] {
        for (int round = 0; round < 4; ++round) faults.push_back(FaultsForABlock(kFrameFloats));
    });
    worker.join();
    ASSERT_EQ(faults.size(), 4u);
    for (size_t round = 1; round < faults.size(); ++round) EXPECT_LT(faults[round], pages / 10) << round;
}
