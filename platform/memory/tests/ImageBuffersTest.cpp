#include "ImageBuffers.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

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
