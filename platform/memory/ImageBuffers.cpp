#include "ImageBuffers.h"

#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <mutex>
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
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        if (data0 != nullptr || !kCacheBuffers)
            return Std()->allocate(dims, sizes, type, data0, step, flags, usage);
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
        b->released = Clock::now();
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
            DropIdle(&stale);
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
            DropIdle(&stale);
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
    void DropIdle(std::vector<Block>* stale) const {
        const Clock::time_point now = Clock::now();
        while (!cache_.empty() && now - cache_.front().released > kIdleLimit) {
            stale->push_back(cache_.front());
            cached_ -= cache_.front().capacity;
            cache_.erase(cache_.begin());
        }
    }

public:
    void ReleaseAll() const {
        std::vector<Block> stale;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stale.swap(cache_);
            cached_ = 0;
        }
        for (const Block& s : stale) UnmapBlock(s);
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<Block> cache_;  // oldest release first
    mutable size_t cached_ = 0;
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
