#pragma once
// Buffers of frame-sized images. A camera frame of 4160 × 3120 is 39 MB; asking the system for fresh
// memory of that size costs thousands of page faults, often more than the work done on the pixels. The
// images made here take their buffer from a small process-wide cache of recently released ones, so a
// road that runs again at about the same size reuses the memory it had.
//
// A Mat from NewImage behaves as any other Mat: it may be copied, shared, returned and released on any
// thread; its buffer goes back to the cache when the last Mat sharing it lets go, and is never handed
// out while one still holds it. The cache keeps a few buffers and returns them to the system when they
// have lain unused for thirty seconds. Buffers under a megabyte, and every buffer in the AddressSanitizer
// build (so that it still sees every overrun), come from OpenCV's own allocator.
#include <opencv2/core.hpp>

namespace platform {

// A new image of that size and type, contents undefined. Throws cv::Exception as Mat::create does.
cv::Mat NewImage(cv::Size size, int type);

// Returns every cached buffer that no image holds to the system at once: for a road that has ended and
// will not run again soon (a recognition job), so that its buffers do not stay resident until the cache
// is next used.
void ReleaseCachedBuffers();

// An empty Mat whose buffer, once an OpenCV function allocates one for it as its output, comes from the
// cache as well (for outputs whose size the function decides).
cv::Mat EmptyImage();

}  // namespace platform
