#include "ImageBuffers.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestWait.h"

namespace {

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Faults taken to make, fill and release a frame-sized image (a 5-megapixel frame as floats, 20 MB).
long FaultsForAFrame() {
    const long before = MinorFaults();
    cv::Mat frame = platform::NewImage(cv::Size(2592, 1944), CV_32FC1);
    frame.setTo(1);
    const long faults = MinorFaults() - before;
    frame.release();
    return faults;
}

constexpr long kFramePages = 2592L * 1944 * 4 / 4096;

// The cache's clock in these tests stands still unless the test moves it: however slowly the test runs
// (a loaded machine, the sanitizer trees), only the time the test moves passes for the cache. A test
// takes it at the steady clock's time or later, so that no time the cache noted before lies ahead of it.
std::atomic<std::chrono::steady_clock::rep> gTestNow{0};

std::chrono::steady_clock::time_point TestClock() {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(gTestNow.load()));
}

void UseTestClock() {
    const std::chrono::steady_clock::rep now = std::chrono::steady_clock::now().time_since_epoch().count();
    if (gTestNow.load() < now) gTestNow = now;
    platform::SetImageBufferClock(&TestClock);
}

void MoveClock(std::chrono::seconds by) {
    gTestNow += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    platform::SetImageBufferClock(&TestClock);
}

// Bytes that releasing image adds to the cache.
size_t Cache(cv::Mat& image) {
    const size_t before = platform::CachedImageBufferBytes();
    image.release();
    return platform::CachedImageBufferBytes() - before;
}

cv::Mat Frame() {
    return platform::NewImage(cv::Size(2592, 1944), CV_32FC1);
}

}  // namespace

TEST(ImageBuffers, AFrameSizedImageMadeAgainIsNotFaultedInAgain) {
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizer build takes every buffer from OpenCV";
    // On the main thread and on a worker thread (the page recogniser and the capture roads run on
    // threads of their own): made again after being released, the image has its pages in memory.
    std::vector<long> faults;
    for (int round = 0; round < 3; ++round) faults.push_back(FaultsForAFrame());
    std::thread worker([&] {
        for (int round = 0; round < 3; ++round) faults.push_back(FaultsForAFrame());
    });
    worker.join();
    ASSERT_EQ(faults.size(), 6u);
    for (size_t round = 1; round < faults.size(); ++round)
        EXPECT_LT(faults[round], kFramePages / 10) << round;
}

TEST(ImageBuffers, ReleasedCachedBuffersGoBackToTheSystem) {
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizer build takes every buffer from OpenCV";
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);  // counted in pages of 4 KB
    FaultsForAFrame();
    // A frame-sized image made after the release is new memory again, faulted in page by page.
    platform::ReleaseCachedBuffers();
    EXPECT_GT(FaultsForAFrame(), kFramePages / 2);
    EXPECT_LT(FaultsForAFrame(), kFramePages / 10) << "cached again";
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

TEST(ImageBuffers, IdleBuffersGoBackToTheSystemAfterThirtySecondsWithoutAnyFurtherUse) {
    if (!platform::ImageBufferCacheEnabled()) GTEST_SKIP() << "this build takes every buffer from OpenCV";
    platform::ReleaseCachedBuffers();
    UseTestClock();
    // Two frames released twenty seconds apart: each goes when it has lain idle for thirty seconds, with
    // no image made or released in the meantime.
    cv::Mat a = Frame(), b = Frame();
    const size_t first = Cache(a);
    ASSERT_GT(first, 0u);
    MoveClock(std::chrono::seconds(20));
    const size_t second = Cache(b);
    ASSERT_GT(second, 0u);
    MoveClock(std::chrono::seconds(9));
    EXPECT_EQ(platform::CachedImageBufferBytes(), first + second) << "kept for thirty seconds";
    MoveClock(std::chrono::seconds(2));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return platform::CachedImageBufferBytes() == second; }))
        << "the first buffer, idle for 31 s, is still cached";
    MoveClock(std::chrono::seconds(20));
    EXPECT_TRUE(testsupport::WaitUntil([] { return platform::CachedImageBufferBytes() == 0; }))
        << "the second buffer, idle for 31 s, is still cached";
    platform::SetImageBufferClock(nullptr);
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(ImageBuffers, TheHeapsFreeMemoryGoesBackOnceTheImageRoadsHaveBeenIdleForThirtySeconds) {
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizers bring their own heap";
    UseTestClock();
    // 64 MB of small blocks freed below one that stays: the C library keeps such memory resident.
    constexpr size_t kBlock = 64 << 10;
    std::vector<void*> blocks;
    for (int i = 0; i < 1024; ++i) {
        blocks.push_back(std::malloc(kBlock));
        std::memset(blocks.back(), 1, kBlock);
    }
    void* pin = std::malloc(kBlock);
    std::memset(pin, 1, kBlock);
    for (void* b : blocks) std::free(b);
    const long before = ResidentKb();
    platform::EmptyImage().create(cv::Size(2592, 1944), CV_32FC1);  // an image road at work
    MoveClock(std::chrono::seconds(29));
    EXPECT_GT(ResidentKb(), before - 32 * 1024) << "given back before the roads were idle";
    MoveClock(std::chrono::seconds(2));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ResidentKb() < before - 32 * 1024; }))
        << "resident " << ResidentKb() << " kB, " << before << " kB before";
    std::free(pin);
    platform::SetImageBufferClock(nullptr);
}

// Registered a second time with ORVANE_IMAGE_BUFFER_CACHE=0: every buffer then comes from OpenCV.
TEST(ImageBuffers, TheEnvironmentTurnsTheCacheOff) {
    const char* setting = std::getenv("ORVANE_IMAGE_BUFFER_CACHE");
    if (setting == nullptr || std::string(setting) != "0") GTEST_SKIP() << "runs with the cache turned off";
    EXPECT_FALSE(platform::ImageBufferCacheEnabled());
    cv::Mat frame = Frame();
    EXPECT_EQ(Cache(frame), 0u);
    EXPECT_EQ(platform::CachedImageBufferBytes(), 0u);
}
