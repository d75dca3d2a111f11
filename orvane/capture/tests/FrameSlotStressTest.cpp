// Producer -> slot -> relay -> slot -> consumer, the shape of the preview's capture, decode and process
// threads. Run under ThreadSanitizer as well (scripts/test --tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FrameSlot.h"

namespace {

constexpr int kFrames = 20000;

// Frame seq: every byte equals seq modulo 256; even frames are 64 x 48, odd ones 31 x 17, RGB24.
void MakeFrame(int seq, std::vector<unsigned char>* frame, int* w, int* h) {
    *w = (seq % 2 == 0) ? 64 : 31;
    *h = (seq % 2 == 0) ? 48 : 17;
    frame->assign(static_cast<size_t>(*w) * *h * 3, static_cast<unsigned char>(seq));
}

// Checks a copied frame; returns its sequence byte or -1 when it is torn.
int CheckFrame(const std::vector<unsigned char>& copy, int w, int h) {
    if (copy.empty() || copy.size() != static_cast<size_t>(w) * h * 3) return -1;
    const unsigned char first = copy[0];
    if ((first % 2 == 0) != (w == 64) || (w == 64 ? h != 48 : (w != 31 || h != 17))) return -1;
    for (unsigned char b : copy)
        if (b != first) return -1;
    return first;
}

}  // namespace

TEST(FrameSlotStress, TwoStageHandOffShowsNoTornFrame) {
    FrameSlot raw, decoded;
    std::atomic<int> torn{0};
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        std::vector<unsigned char> frame;
        int w = 0, h = 0;
        for (int seq = 1; seq <= kFrames; ++seq) {
            MakeFrame(seq, &frame, &w, &h);
            while (!FrameSlotWritable(raw)) std::this_thread::yield();
            ASSERT_TRUE(WriteFrameSlot(frame.size(), &raw, MEDIASUBTYPE_RGB24, frame.data(), w, h));
        }
        producerDone.store(true);
    });

    std::thread relay([&] {
        std::vector<unsigned char> copy;
        for (int forwarded = 0; forwarded < kFrames;) {
            if (!FrameSlotUnreadFrame(raw) || !FrameSlotWritable(decoded)) {
                std::this_thread::yield();
                continue;
            }
            copy.assign(raw.data.get(), raw.data.get() + raw.length);
            const int w = raw.width, h = raw.height;
            ConsumeFrameSlot(raw);
            if (CheckFrame(copy, w, h) < 0) torn.fetch_add(1);
            ASSERT_TRUE(WriteFrameSlot(copy.size(), &decoded, MEDIASUBTYPE_RGB24, copy.data(), w, h));
            ++forwarded;
        }
    });

    int received = 0, last = 0;
    std::vector<unsigned char> copy;
    while (received < kFrames) {
        if (!FrameSlotUnreadFrame(decoded)) {
            std::this_thread::yield();
            continue;
        }
        copy.assign(decoded.data.get(), decoded.data.get() + decoded.length);
        const int w = decoded.width, h = decoded.height;
        ConsumeFrameSlot(decoded);
        const int seqByte = CheckFrame(copy, w, h);
        if (seqByte < 0) {
            torn.fetch_add(1);
        } else {
            EXPECT_EQ(seqByte, (last + 1) % 256);  // nothing lost or repeated: every write waited
            last = seqByte;
        }
        ++received;
    }
    producer.join();
    relay.join();
    EXPECT_TRUE(producerDone.load());
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(decoded.size, static_cast<size_t>(64 * 48 * 3));
}
