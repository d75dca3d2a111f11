// The recording's video thread on a busy machine: pictures that come late and irregularly, writes that
// take longer than a frame's time. Played on a clock that moves only when the fakes say time passed, then
// the written file is read back: it lasts as long as the recording, and each frame shows the picture the
// preview had at its time.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "record/AsfRecorder.h"
#include "record/PushSourceVideo.h"
#include "RecordTestSupport.h"

using recordtest::FakeRecordClock;
using Ms = std::chrono::milliseconds;

namespace {

constexpr int kFps = 10;
constexpr int kWidth = 320, kHeight = 240;
constexpr double kFrameSeconds = 1.0 / kFps;

// The grey level a picture taken in slot n shows: neighbouring slots differ by at least 50 levels.
int LevelOfSlot(int64_t slot) {
    return 30 + static_cast<int>((slot * 53) % 190);
}

// A preview whose pictures take the scripted times (round and round) on the fake clock, each showing the
// grey level of the slot it was asked in.
class LatePreview : public IRecordImageSource {
public:
    LatePreview(FakeRecordClock& clock, std::vector<int> delaysMs)
        : clock_(clock), delays_(std::move(delaysMs)) {}

    cv::Mat GetRecordImage() override {
        const int64_t slot = (clock_.Now() - clock_.Start()) / Ms(1000 / kFps);
        slots.push_back(slot);
        clock_.Advance(Ms(delays_[next_++ % delays_.size()]));
        return cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar::all(LevelOfSlot(slot)));
    }

    std::vector<int64_t> slots;  // the slot of every picture handed out, in order (writer thread)

private:
    FakeRecordClock& clock_;
    std::vector<int> delays_;
    size_t next_ = 0;
};

// The mean grey level of every video frame of file, in order.
std::vector<double> FrameLevels(const std::string& file, const std::string& rawPath) {
    recordtest::RunCommand("ffmpeg -v error -y -i " + recordtest::Quote(file) +
                           " -fps_mode passthrough -f rawvideo -pix_fmt gray " + recordtest::Quote(rawPath) +
                           " 2>/dev/null");
    std::vector<double> levels;
    std::FILE* in = std::fopen(rawPath.c_str(), "rb");
    if (!in) return levels;
    std::vector<unsigned char> frame(kWidth * kHeight);
    while (std::fread(frame.data(), 1, frame.size(), in) == frame.size())
        levels.push_back(cv::mean(cv::Mat(kHeight, kWidth, CV_8UC1, frame.data()))[0]);
    std::fclose(in);
    return levels;
}

class PushSourceVideoTest : public recordtest::RecordFolder {};

}  // namespace

TEST_F(PushSourceVideoTest, ABusyMachineGivesAVideoAsLongAsTheRecordingShowingEachPictureAtItsTime) {
    struct Case {
        const char* name;
        int recordingMs;
        std::vector<int> pictureMs;  // how long each picture takes, round and round
        std::vector<int> writeMs;    // how long each frame takes to write
        bool everySlot;              // writes are quick: slots without a picture of their own repeat one
    };
    const Case cases[] = {
        {"late irregular pictures, quick writes", 9340, {20, 180, 40, 260, 90, 30, 410, 10}, {5}, true},
        {"every write longer than a frame's time", 12370, {15, 35}, {130, 160, 110}, false},
        {"both, writes around a frame's time",
         15050,
         {60, 220, 10, 5, 330},
         {40, 160, 90, 230, 70, 120},
         false},
        {"a stop while far behind", 6980, {900, 20}, {250}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path("busy.asf");
        std::filesystem::remove(file);  // a recording never writes over a file
        AsfRecorder writer;
        ASSERT_EQ(writer.Open(file, kWidth, kHeight, kFps, 462500, nullptr), S_OK);
        FakeRecordClock clock{Ms(c.recordingMs)};
        LatePreview preview(clock, c.pictureMs);
        size_t writes = 0;
        CPushSourceVideo source(kFps, kWidth, kHeight);
        source.Pin().SetPreview(&preview);
        ASSERT_TRUE(source.Start(
            [&](const cv::Mat& frame, int64_t index) {
                clock.Advance(Ms(c.writeMs[writes++ % c.writeMs.size()]));
                return writer.WriteVideo(frame, index);
            },
            &clock));
        ASSERT_TRUE(clock.WaitParked());
        // the user presses Stop now
        const double recorded = std::chrono::duration<double>(clock.Now() - clock.Start()).count();
        source.Stop();
        ASSERT_EQ(writer.Finish(), S_OK);

        const auto probe = recordtest::Probe(file);
        EXPECT_GE(probe.formatDuration, recorded - 0.001);
        EXPECT_LE(probe.formatDuration, recorded + kFrameSeconds + 0.001);

        // Every frame lies on the 100 ms grid, in order, and shows the last picture taken by its time.
        const auto times = recordtest::VideoFrameTimes(file);
        const auto levels = FrameLevels(file, Path("frames.gray"));
        ASSERT_EQ(times.size(), levels.size());
        ASSERT_FALSE(times.empty());
        // the last frame stands in the slot the stop came in
        EXPECT_NEAR(times.back(), std::floor(recorded / kFrameSeconds + 1e-6) * kFrameSeconds, 0.0015);
        if (c.everySlot) {
            EXPECT_EQ(times.size(), std::llround(times.back() / kFrameSeconds) + 1u);
        }
        int64_t previous = -1;
        size_t picture = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            const int64_t slot = std::llround(times[i] / kFrameSeconds);
            EXPECT_NEAR(times[i], slot * kFrameSeconds, 0.0015) << i;
            EXPECT_GT(slot, previous) << i;
            previous = slot;
            while (picture + 1 < preview.slots.size() && preview.slots[picture + 1] <= slot) ++picture;
            ASSERT_LE(preview.slots[picture], slot) << i;
            EXPECT_NEAR(levels[i], LevelOfSlot(preview.slots[picture]), 12)
                << "frame " << i << " at " << times[i];
        }
    }
}
