#pragma once
// Buffers of frame-sized images. A camera frame of 4160 × 3120 is 39 MB; asking the system for fresh
// memory of that size costs thousands of page faults, often more than the work done on the pixels. The
// images made here take their buffer from a small process-wide cache of recently released ones, so a
// road that runs again at about the same size reuses the memory it had.
//
// A Mat from NewImage behaves as any other Mat: it may be copied, shared, returned and released on any
// thread; its buffer goes back to the cache when the last Mat sharing it lets go, and is never handed
// out while one still holds it. The cache keeps a few buffers (at most 16, 320 MB together); a buffer
// that has lain unused for thirty seconds goes back to the system then, whether or not the cache is used
// again: a thread of the cache's own, started with the first buffer it keeps, waits for that moment and
// then also hands the C library's free heap memory back (malloc_trim), since a process idle that long has
// no use for it either. Buffers under a megabyte, and every buffer in the AddressSanitizer build (so that
// it still sees every overrun), come from OpenCV's own allocator. With the environment variable
// ORVANE_IMAGE_BUFFER_CACHE set to 0 at start every buffer comes from OpenCV's allocator as well (for
// measuring what the cache costs and saves).
#include <chrono>
#include <cstddef>

#include <opencv2/core.hpp>

namespace platform {

// A new image of that size and type, contents undefined. Throws cv::Exception as Mat::create does.
cv::Mat NewImage(cv::Size size, int type);

// Returns every cached buffer that no image holds to the system at once: for a road that has ended and
// will not run again soon (a recognition job), so that its buffers do not stay resident until they have
// lain idle for the full time.
void ReleaseCachedBuffers();

// An empty Mat whose buffer, once an OpenCV function allocates one for it as its output, comes from the
// cache as well (for outputs whose size the function decides).
cv::Mat EmptyImage();

// False when buffers are not cached at all (the AddressSanitizer build, or ORVANE_IMAGE_BUFFER_CACHE=0).
bool ImageBufferCacheEnabled();

// Bytes of the buffers the cache holds for reuse (none of them held by an image).
size_t CachedImageBufferBytes();

// The clock by which buffers are found idle: steady_clock::now unless a test sets its own; nullptr sets
// steady_clock::now back. Setting it (also to the same function again, after that clock has moved) makes
// the cache's thread look at the buffers at once. Any thread.
using ImageBufferClock = std::chrono::steady_clock::time_point (*)();
void SetImageBufferClock(ImageBufferClock now);

}  // namespace platform
