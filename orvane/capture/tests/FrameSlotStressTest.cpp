// Producer -> slot -> relay -> slot -> consumer, the shape of the preview's capture, decode and process
// threads. Run under ThreadSanitizer as well (scripts/test --tsan).
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/FrameSlot.h"
#include "source/usb/SampleGrabberCB.h"
#include "source/usb/SampleGrabberCallback.h"
#include "TestWait.h"

using testsupport::ThreadFailures;

namespace {

// Fewer hand-offs in the sanitizer trees, where each one costs many times more; still many times
// round the 256 sequence bytes.
constexpr int kFrames = testsupport::kSanitizerTree ? 4000 : 20000;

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
    // Set when a worker fails or no frame has come for the hang guard's time: every loop ends, so a fault
    // is reported as a failure instead of a hang. A loaded machine only makes the frames come slower.
    std::atomic<bool> abandon{false};
    ThreadFailures failures;

    std::thread producer([&] {
        std::vector<unsigned char> frame;
        int w = 0, h = 0;
        for (int seq = 1; seq <= kFrames && !abandon; ++seq) {
            MakeFrame(seq, &frame, &w, &h);
            while (!FrameSlotWritable(raw) && !abandon) std::this_thread::yield();
            if (abandon) break;
            if (!failures.Check(WriteFrameSlot(frame.size(), &raw, MEDIASUBTYPE_RGB24, frame.data(), w, h),
                                "producer: frame " + std::to_string(seq) + " not written")) {
                abandon = true;
                break;
            }
        }
        producerDone.store(true);
    });

    std::thread relay([&] {
        std::vector<unsigned char> copy;
        for (int forwarded = 0; forwarded < kFrames && !abandon;) {
            if (!FrameSlotUnreadFrame(raw) || !FrameSlotWritable(decoded)) {
                std::this_thread::yield();
                continue;
            }
            copy.assign(raw.data.get(), raw.data.get() + raw.length);
            const int w = raw.width, h = raw.height;
            ConsumeFrameSlot(raw);
            if (CheckFrame(copy, w, h) < 0) torn.fetch_add(1);
            if (!failures.Check(WriteFrameSlot(copy.size(), &decoded, MEDIASUBTYPE_RGB24, copy.data(), w, h),
                                "relay: frame " + std::to_string(forwarded + 1) + " not written")) {
                abandon = true;
                break;
            }
            ++forwarded;
        }
    });

    int received = 0, last = 0;
    std::vector<unsigned char> copy;
    auto guard = std::chrono::steady_clock::now() + testsupport::HangGuard();
    while (received < kFrames && !abandon) {
        if (!FrameSlotUnreadFrame(decoded)) {
            if (std::chrono::steady_clock::now() > guard) abandon = true;
            std::this_thread::yield();
            continue;
        }
        guard = std::chrono::steady_clock::now() + testsupport::HangGuard();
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
    const bool abandoned = abandon.exchange(true);  // ends the workers if the consumer stopped early
    producer.join();
    relay.join();
    EXPECT_THAT(failures.All(), ::testing::IsEmpty());
    ASSERT_FALSE(abandoned) << received << " of " << kFrames << " frames came through";
    EXPECT_TRUE(producerDone.load());
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(decoded.size, static_cast<size_t>(64 * 48 * 3));
}

// The MJPG receiver's sink is switched by the controlling thread while the streaming thread delivers:
// every frame lands whole in whichever slot was set, and ThreadSanitizer sees no race on the sink.
TEST(FrameSlotStress, SinkSwitchedWhileFramesArrive) {
    constexpr int kSwitches = testsupport::kSanitizerTree ? 1000 : 3000, kTaken = 200;
    qxcam::CSampleGrabberCB cb;
    cb.SetFormat(MEDIASUBTYPE_MJPG, 16, 8);
    FrameSlot slots[2];
    cb.SetFrameSink(&slots[0]);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        std::vector<unsigned char> frame;
        for (int seq = 1; !stop.load(); ++seq) {
            frame.assign(100 + static_cast<size_t>(seq % 50), static_cast<unsigned char>(seq));
            cb.BufferCB(0, frame.data(), frame.size());
        }
    });
    int taken = 0, torn = 0;
    std::vector<unsigned char> copy;
    // ends early only when no frame has come for the hang guard's time
    auto guard = std::chrono::steady_clock::now() + testsupport::HangGuard();
    for (int round = 0; (round < kSwitches || taken < kTaken) && std::chrono::steady_clock::now() < guard;
         ++round) {
        cb.SetFrameSink(round % 3 == 2 ? nullptr : &slots[round % 3]);
        for (FrameSlot& slot : slots) {
            if (!FrameSlotUnreadFrame(slot)) continue;
            copy.assign(slot.data.get(), slot.data.get() + slot.length);
            ConsumeFrameSlot(slot);
            ++taken;
            guard = std::chrono::steady_clock::now() + testsupport::HangGuard();
            if (copy.size() < 100 || copy.size() >= 150) ++torn;
            for (unsigned char b : copy)
                if (b != copy[0]) {
                    ++torn;
                    break;
                }
        }
        std::this_thread::yield();
    }
    stop.store(true);
    streaming.join();
    EXPECT_GE(taken, kTaken);
    EXPECT_EQ(torn, 0);
}

// Still pictures handed from the streaming thread to the controlling thread through the done flag alone
// (release/acquire): each awaited still is whole once IsDone turns true.
TEST(FrameSlotStress, StillImageHandOffAcrossThreads) {
    constexpr int kStills = testsupport::kSanitizerTree ? 100 : 300;
    CSampleGrabberCallback cb;
    cb.SetFrameSize(8, 4);  // YUY2 stills of 64 bytes
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        std::vector<unsigned char> yuy2(8 * 4 * 2);
        for (int seq = 0; !stop.load(); ++seq) {
            // Y = U = V: a grey picture whose level changes from still to still
            std::fill(yuy2.begin(), yuy2.end(), static_cast<unsigned char>(16 + seq % 200));
            cb.BufferCB(0, yuy2.data(), yuy2.size());  // unsolicited ones go to no window
            std::this_thread::yield();
        }
    });
    int whole = 0;
    for (int i = 0; i < kStills; ++i) {
        cb.Arm();
        if (!testsupport::SpinUntil([&] { return cb.IsDone(); })) break;
        cv::Mat still;
        cb.GetStill(&still);
        if (still.size() != cv::Size(8, 4) || still.type() != CV_8UC3) {
            ADD_FAILURE() << "still " << i << " is " << still.cols << " x " << still.rows << ", type "
                          << still.type();
            break;  // the streaming thread is stopped below
        }
        const cv::Vec3b first = still.at<cv::Vec3b>(0, 0);
        bool same = true;
        for (int y = 0; y < still.rows; ++y)
            for (int x = 0; x < still.cols; ++x) same = same && still.at<cv::Vec3b>(y, x) == first;
        if (same) ++whole;
    }
    stop.store(true);
    streaming.join();
    EXPECT_EQ(whole, kStills);
}
