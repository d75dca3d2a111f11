#include "ImageBuffers.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallest = size_t{1} << 20;  // below this, OpenCV's own allocator
constexpr size_t kMaxCachedBlocks = 16;  // a turned page's recognition works with a dozen at once
constexpr size_t kMaxCachedBytes = size_t{320} << 20;
constexpr auto kIdleLimit = std::chrono::seconds(30);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheBuffers = false;
#else
constexpr bool kCacheBuffers = true;
#endif

std::atomic<ImageBufferClock> gClock{nullptr};

Clock::time_point Now() {
    const ImageBufferClock now = gClock.load(std::memory_order_acquire);
    return now != nullptr ? now() : Clock::now();
}

// The build allows caching and the environment does not turn it off.
bool CacheWanted() {
    if (!kCacheBuffers) return false;
    const char* setting = std::getenv("ORVANE_IMAGE_BUFFER_CACHE");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

// The C library's free heap pages back to the system (glibc keeps them resident otherwise, in every
// thread's arena).
void TrimHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// One mapping: the memory handed out starts at the first 2 MB boundary inside it, so that the kernel can
// back it with huge pages.
struct Block {
    void* mapping = nullptr;
    size_t mappingSize = 0;
    uchar* data = nullptr;
    size_t capacity = 0;
    Clock::time_point released;
};

Block MapBlock(size_t bytes) {
    Block b;
    b.capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    b.mappingSize = b.capacity + kHugePage;
    void* m = mmap(nullptr, b.mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return {};
    b.mapping = m;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(m) + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    b.data = reinterpret_cast<uchar*>(start);
#ifdef MADV_HUGEPAGE
    madvise(b.data, b.capacity, MADV_HUGEPAGE);  // a hint; without huge pages the block works as well
#endif
    return b;
}

void UnmapBlock(const Block& b) {
    if (b.mapping != nullptr) munmap(b.mapping, b.mappingSize);
}

class RecyclingAllocator : public cv::MatAllocator {
public:
    RecyclingAllocator() : enabled_(CacheWanted()) {}

    bool Enabled() const { return enabled_; }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        if (data0 != nullptr || !enabled_) {
            if (data0 == nullptr) NoteUse();
            return Std()->allocate(dims, sizes, type, data0, step, flags, usage);
        }
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step != nullptr) step[i] = total;
            total *= static_cast<size_t>(sizes[i]);
        }
        if (total < kSmallest) return Std()->allocate(dims, sizes, type, data0, step, flags, usage);
        Block b = Take(total);
        if (b.data == nullptr) b = MapBlock(total);
        if (b.data == nullptr) return nullptr;  // Mat::create then falls back to OpenCV's allocator
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = b.data;
        u->size = total;
        u->handle = new Block(b);
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return Std()->allocate(u, flags, usage);
    }

    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        auto* b = static_cast<Block*>(u->handle);
        u->handle = nullptr;
        u->origdata = nullptr;
        delete u;
        if (b == nullptr) return;
        b->released = Now();
        Give(*b);
        delete b;
    }

private:
    static const cv::MatAllocator* Std() { return cv::Mat::getStdAllocator(); }

    // The smallest cached block that holds bytes without being more than twice as large; an empty block
    // when none fits.
    Block Take(size_t bytes) const {
        std::vector<Block> stale;
        Block found;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Clock::time_point now = Now();
            DropIdle(now, &stale);
            Used(now);
            size_t best = cache_.size();
            for (size_t i = 0; i < cache_.size(); ++i) {
                const size_t c = cache_[i].capacity;
                if (c >= bytes && c / 2 <= bytes && (best == cache_.size() || c < cache_[best].capacity))
                    best = i;
            }
            if (best != cache_.size()) {
                found = cache_[best];
                cached_ -= found.capacity;
                cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(best));
            }
        }
        for (const Block& s : stale) UnmapBlock(s);
        return found;
    }

    // Keeps the block for reuse; the oldest blocks go back to the system beyond the limits.
    void Give(const Block& b) const {
        std::vector<Block> stale;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Clock::time_point now = Now();
            DropIdle(now, &stale);
            Used(now);
            cache_.push_back(b);
            cached_ += b.capacity;
            while (!cache_.empty() && (cache_.size() > kMaxCachedBlocks || cached_ > kMaxCachedBytes)) {
                stale.push_back(cache_.front());
                cached_ -= cache_.front().capacity;
                cache_.erase(cache_.begin());
            }
        }
        for (const Block& s : stale) UnmapBlock(s);
    }

    // Moves the blocks unused for longer than the idle limit to stale (the cache is in release order).
    void DropIdle(Clock::time_point now, std::vector<Block>* stale) const {
        while (!cache_.empty() && now - cache_.front().released > kIdleLimit) {
            stale->push_back(cache_.front());
            cached_ -= cache_.front().capacity;
            cache_.erase(cache_.begin());
        }
    }

    void NoteUse() const {
        std::lock_guard<std::mutex> lock(mutex_);
        Used(Now());
    }

    // With mutex_ held: an image road is at work, so the heap is trimmed once it has been idle for the
    // idle limit. Starts the reaper's thread the first time; without it (no thread can be made) idle
    // blocks still go at the cache's next use.
    void Used(Clock::time_point now) const {
        lastUse_ = now;
        if (!trimDue_) wake_.notify_all();  // the reaper may be waiting without a deadline
        trimDue_ = true;
        if (reaperStarted_) return;
        reaperStarted_ = true;
        try {
            std::thread([this] { Reap(); }).detach();
        } catch (const std::system_error&) {
        }
    }

    // Returns each block to the system when it has lain idle for the idle limit, and the heap's free pages
    // once the roads have left the buffers alone that long. Runs for the rest of the process; the
    // allocator is never destroyed.
    void Reap() const {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            const Clock::time_point now = Now();
            std::vector<Block> stale;
            DropIdle(now, &stale);
            const bool trim = trimDue_ && cache_.empty() && now - lastUse_ > kIdleLimit;
            if (!stale.empty() || trim) {
                if (trim) trimDue_ = false;
                lock.unlock();
                for (const Block& s : stale) UnmapBlock(s);
                if (trim) TrimHeap();
                lock.lock();
                continue;
            }
            // until the next moment something is due: the oldest block's, else the trim's
            constexpr auto kPast = std::chrono::milliseconds(1);
            if (!cache_.empty())
                wake_.wait_for(lock, cache_.front().released + kIdleLimit - now + kPast);
            else if (trimDue_)
                wake_.wait_for(lock, lastUse_ + kIdleLimit - now + kPast);
            else
                wake_.wait(lock);
        }
    }

public:
    // Makes the reaper look at the cache again (after the clock changed).
    void Wake() const {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }

    size_t Cached() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cached_;
    }

    void ReleaseAll() const {
        std::vector<Block> stale;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stale.swap(cache_);
            cached_ = 0;
            Used(Now());
        }
        for (const Block& s : stale) UnmapBlock(s);
    }

private:
    const bool enabled_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable std::vector<Block> cache_;  // oldest release first
    mutable size_t cached_ = 0;
    mutable bool reaperStarted_ = false;
    mutable Clock::time_point lastUse_;
    mutable bool trimDue_ = false;  // used since the last trim
};

// Never destroyed: images made here may outlive every static object.
RecyclingAllocator* TheAllocator() {
    static RecyclingAllocator* const allocator = new RecyclingAllocator;
    return allocator;
}

}  // namespace

void ReleaseCachedBuffers() {
    TheAllocator()->ReleaseAll();
}

bool ImageBufferCacheEnabled() {
    return TheAllocator()->Enabled();
}

size_t CachedImageBufferBytes() {
    return TheAllocator()->Cached();
}

void SetImageBufferClock(ImageBufferClock now) {
    gClock.store(now, std::memory_order_release);
    TheAllocator()->Wake();
}

cv::Mat EmptyImage() {
    cv::Mat image;
    image.allocator = TheAllocator();
    return image;
}

cv::Mat NewImage(cv::Size size, int type) {
    cv::Mat image = EmptyImage();
    image.create(size, type);
    return image;
}

}  // namespace platform
