// Recordings end to end with a synthetic preview and a synthetic sound input, read back with ffprobe and
// ffmpeg: container and codecs, video size rule, frame times, letterbox bars, pacing, stopping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "record/AsfRecorder.h"
#include "record/RecordGraph.h"
#include "RecordTestSupport.h"
#include "FileSizeLimit.h"
#include "TmpfsMount.h"

using recordtest::FakePreview;
using recordtest::ToneSource;

namespace {

constexpr int kDialogFps = 10;
constexpr int kDialogBitRate = 462500;

RecordDevices WithTone() {
    RecordDevices d;
    d.openAudio = [] { return std::unique_ptr<IAudioSource>(std::make_unique<ToneSource>()); };
    d.screenSize = [] { return cv::Size(1024, 768); };
    return d;
}

RecordDevices Silent(cv::Size screen) {
    RecordDevices d;
    d.openAudio = [] { return std::unique_ptr<IAudioSource>(); };
    d.screenSize = [screen] { return screen; };
    return d;
}

cv::Mat Picture(int w, int h, cv::Scalar colour = cv::Scalar(40, 180, 220)) {
    return cv::Mat(h, w, CV_8UC3, colour);
}

using recordtest::KeepRecording;

// A room query that always finds plenty, whatever the file system and the file-size limit say.
int64_t Plenty(int, int* error) {
    *error = ENOSPC;
    return int64_t{1} << 50;
}

using Clock = std::chrono::steady_clock;

// The most frames a recording paced on the clock may hold when it ran between start and stop: one per
// period begun, and one more for a frame written as stop came. A video that runs fast holds more.
size_t MostFrames(Clock::time_point start, Clock::time_point stop) {
    return static_cast<size_t>(std::chrono::duration<double>(stop - start).count() * kDialogFps) + 2;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A preview whose every picture is new noise, so the video takes its full bit rate.
class NoisePreview : public IRecordImageSource {
public:
    cv::Mat GetRecordImage() override {
        ++calls;
        cv::Mat picture(240, 320, CV_8UC3);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
        return picture;
    }
    std::atomic<int> calls{0};
};

// The pin's trace lines go to the test log as they would to the program's standard output.
class RecordGraphTest : public recordtest::RecordFolder {};

}  // namespace

TEST_F(RecordGraphTest, TwoSecondsWithSoundGiveAsfWithWmv2AndWmav2At100msSteps) {
    FakePreview preview(Picture(640, 480));
    RecordGraph graph;
    const std::string file = Path("clip.asf");
    const auto start = Clock::now();
    ASSERT_EQ(StartRecordGraph(graph, &preview, file, 640, 360, kDialogFps, kDialogBitRate, WithTone()),
              S_OK);
    ASSERT_TRUE(KeepRecording(preview, 2000));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);
    const auto stop = Clock::now();
    EXPECT_FALSE(graph.writer || graph.source || graph.audio);

    const auto probe = recordtest::Probe(file);
    EXPECT_EQ(probe.format, "asf");
    ASSERT_EQ(probe.streams.size(), 2u);
    const auto* video = probe.Stream("video");
    const auto* audio = probe.Stream("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->at("codec_name"), "wmv2");
    EXPECT_EQ(video->at("width"), "640");
    EXPECT_EQ(video->at("height"), "360");
    EXPECT_EQ(audio->at("codec_name"), "wmav2");

    const auto times = recordtest::VideoFrameTimes(file);
    ASSERT_GE(times.size(), 18u);
    EXPECT_LE(times.size(), MostFrames(start, stop));  // about 20: no more than the clock allows
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.1 * i, 0.0015) << i;
    // The sound covers the pictures' span, and no more than the clock allowed. (It may run on a little
    // longer than the pictures: it stops after them, and on a busy machine the pictures lag a few frames
    // behind the clock when the stop comes.)
    const double sound = std::atof(audio->at("duration").c_str());
    EXPECT_GE(sound, times.back() + 0.1 - 0.3);
    EXPECT_LE(sound, std::chrono::duration<double>(stop - start).count() + 0.3);
}

TEST_F(RecordGraphTest, AnAviNameGivesAnAviFileAndEveryOtherNameAsf) {
    struct Case {
        const char* name;
        const char* container;
        bool sound;
    };
    for (const Case& c : {Case{"clip.avi", "avi", true}, Case{"CLIP.AVI", "avi", false},
                          Case{"clip.wmv", "asf", false}, Case{"no-extension", "asf", false}}) {
        SCOPED_TRACE(c.name);
        FakePreview preview(Picture(320, 240));
        RecordGraph graph;
        ASSERT_EQ(StartRecordGraph(graph, &preview, Path(c.name), 320, 240, kDialogFps, kDialogBitRate,
                                   c.sound ? WithTone() : Silent({320, 240})),
                  S_OK);
        ASSERT_TRUE(KeepRecording(preview, 500));
        ASSERT_EQ(StopRecordGraph(graph), S_OK);
        const auto probe = recordtest::Probe(Path(c.name));
        EXPECT_EQ(probe.format, c.container);
        EXPECT_GT(probe.formatDuration, 0.3);
        ASSERT_TRUE(probe.Stream("video"));
        EXPECT_EQ(probe.Stream("video")->at("codec_name"), "wmv2");
        if (c.sound) {
            ASSERT_TRUE(probe.Stream("audio"));
            EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "wmav2");
        }
        // frames on the 100 ms grid, in order (a busy machine may skip some)
        const auto times = recordtest::VideoFrameTimes(Path(c.name));
        ASSERT_GE(times.size(), 4u);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i], std::round(times[i] * 10) / 10, 0.0015) << i;
            if (i > 0) {
                EXPECT_GT(times[i], times[i - 1] + 0.05) << i;
            }
        }
    }
}

TEST_F(RecordGraphTest, AFourThreePictureAt640x360HasBlackBarsOf80Pixels) {
    FakePreview preview(Picture(800, 600));
    RecordGraph graph;
    const std::string file = Path("bars.asf");
    ASSERT_EQ(StartRecordGraph(graph, &preview, file, 640, 360, kDialogFps, kDialogBitRate, WithTone()),
              S_OK);
    ASSERT_TRUE(KeepRecording(preview, 400));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);

    const cv::Mat frame = recordtest::FirstFrame(file, Path("first.png"));
    ASSERT_EQ(frame.size(), cv::Size(640, 360));
    cv::Mat grey;
    cv::extractChannel(frame, grey, 1);
    double barMax = 0;
    cv::minMaxLoc(grey(cv::Rect(0, 0, 76, 360)), nullptr, &barMax);
    EXPECT_LT(barMax, 24) << "left bar";
    cv::minMaxLoc(grey(cv::Rect(564, 0, 76, 360)), nullptr, &barMax);
    EXPECT_LT(barMax, 24) << "right bar";
    const cv::Scalar inside = cv::mean(frame(cv::Rect(84, 4, 472, 352)));
    EXPECT_NEAR(inside[0], 40, 12);
    EXPECT_NEAR(inside[1], 180, 12);
    EXPECT_NEAR(inside[2], 220, 12);
}

TEST_F(RecordGraphTest, VideoSizeIsTheRequestedOneWithSoundAndTheScreensWithout) {
    struct {
        const char* name;
        cv::Size requested;
        bool sound;
        cv::Size screen;
        int width, height, streams;
    } const cases[] = {
        {"sound: requested size", {640, 360}, true, {1024, 768}, 640, 360, 2},
        {"sound: odd requested size rounds down to even", {641, 361}, true, {1024, 768}, 640, 360, 2},
        {"no sound: screen size", {640, 360}, false, {800, 600}, 800, 600, 1},
        {"no sound: odd screen size rounds down to even", {640, 360}, false, {1365, 767}, 1364, 766, 1},
        {"no sound, no usable screen size: requested size", {321, 241}, false, {0, 0}, 320, 240, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path("size.asf");
        std::filesystem::remove(file);  // a recording never writes over a file
        FakePreview preview(Picture(640, 480));
        RecordGraph graph;
        ASSERT_EQ(StartRecordGraph(graph, &preview, file, c.requested.width, c.requested.height, kDialogFps,
                                   kDialogBitRate, c.sound ? WithTone() : Silent(c.screen)),
                  S_OK);
        ASSERT_TRUE(KeepRecording(preview, 300));
        ASSERT_EQ(StopRecordGraph(graph), S_OK);
        const auto probe = recordtest::Probe(file);
        EXPECT_EQ(probe.streams.size(), static_cast<size_t>(c.streams));
        ASSERT_TRUE(probe.Stream("video"));
        EXPECT_EQ(probe.Stream("video")->at("width"), std::to_string(c.width));
        EXPECT_EQ(probe.Stream("video")->at("height"), std::to_string(c.height));
        EXPECT_EQ(probe.Stream("audio") != nullptr, c.sound);
    }
}

TEST_F(RecordGraphTest, ASlowPreviewDoesNotMakeTheVideoRunFast) {
    // Each picture takes longer than a frame period: the frames that fall due meanwhile repeat the last
    // one, so the time line still matches the clock and has no holes.
    FakePreview preview(Picture(320, 240));
    preview.delayMs = 170;
    RecordGraph graph;
    const std::string file = Path("slow.asf");
    const auto start = Clock::now();
    ASSERT_EQ(StartRecordGraph(graph, &preview, file, 320, 240, kDialogFps, kDialogBitRate, WithTone()),
              S_OK);
    ASSERT_TRUE(KeepRecording(preview, 2000));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);
    const auto stop = Clock::now();
    const auto times = recordtest::VideoFrameTimes(file);
    ASSERT_GE(times.size(), 18u);
    EXPECT_LE(times.size(), MostFrames(start, stop));
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.1 * i, 0.0015) << i;
    // Fewer pictures asked than frames written (under three in four: 15 of 20 at the nominal length):
    // the frames that fall due during a slow picture repeat it.
    EXPECT_LT(4 * static_cast<size_t>(preview.calls.load()), 3 * times.size());
}

TEST_F(RecordGraphTest, StoppingWaitsForThePictureInHandAndNeverAsksThePreviewAgain) {
    FakePreview preview(Picture(320, 240));
    preview.delayMs = 300;
    RecordGraph graph;
    ASSERT_EQ(StartRecordGraph(graph, &preview, Path("stop.asf"), 320, 240, kDialogFps, kDialogBitRate,
                               Silent({320, 240})),
              S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return preview.inCall.load(); }));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);
    EXPECT_FALSE(preview.inCall);
    preview.gone = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three frame periods: nobody asks
    EXPECT_EQ(preview.callsAfterGone, 0);
}

TEST_F(RecordGraphTest, StoppingWhenIdleReturnsOneAndChangesNothing) {
    RecordGraph graph;
    EXPECT_EQ(StopRecordGraph(graph), 1);
    EXPECT_EQ(StopRecordGraph(graph), 1);
    FakePreview preview(Picture(320, 240));
    ASSERT_EQ(StartRecordGraph(graph, &preview, Path("a.asf"), 320, 240, kDialogFps, kDialogBitRate,
                               Silent({320, 240})),
              S_OK);
    EXPECT_EQ(StopRecordGraph(graph), S_OK);
    EXPECT_EQ(StopRecordGraph(graph), 1);
}

TEST_F(RecordGraphTest, EveryEndOfARecordingWritesTheTrailer) {
    FakePreview preview(Picture(320, 240));
    const std::string first = Path("first.asf"), second = Path("second.asf");
    // When each recording could have begun and ended: its length is no longer than that span.
    Clock::time_point firstStart, secondStart, firstEnd, secondEnd;
    {
        RecordGraph graph;
        firstStart = Clock::now();
        ASSERT_EQ(StartRecordGraph(graph, &preview, first, 320, 240, kDialogFps, kDialogBitRate, WithTone()),
                  S_OK);
        ASSERT_TRUE(KeepRecording(preview, 500));
        // Starting again stops the running recording first.
        secondStart = Clock::now();
        ASSERT_EQ(StartRecordGraph(graph, &preview, second, 320, 240, kDialogFps, kDialogBitRate, WithTone()),
                  S_OK);
        firstEnd = Clock::now();
        ASSERT_TRUE(KeepRecording(preview, 500));
        // The owner goes away without stopping (a controller closing): the graph stops itself.
    }
    secondEnd = Clock::now();
    const std::pair<std::string, double> recordings[] = {
        {first, std::chrono::duration<double>(firstEnd - firstStart).count()},
        {second, std::chrono::duration<double>(secondEnd - secondStart).count()}};
    for (const auto& [file, span] : recordings) {
        SCOPED_TRACE(file);
        const auto probe = recordtest::Probe(file);
        EXPECT_EQ(probe.format, "asf");
        // The header's play duration is filled in only by the trailer.
        EXPECT_GT(probe.formatDuration, 0.3);
        EXPECT_LT(probe.formatDuration, span + 0.2);
        EXPECT_GE(recordtest::VideoFrameTimes(file).size(), 4u);
    }
}

TEST_F(RecordGraphTest, AWriteThatFailsShowsWhileRecordingAndLeavesNoFile) {
    // The file may not grow past 48 KB, as on a full disk: the header and the first block are written,
    // the next block fails half-way. The room query says there is plenty, as a file system may that
    // promises space it does not have, so the recording meets the failure instead of stopping before it.
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "video only");
        const std::string file = Path("full.asf");
        NoisePreview preview;
        RecordGraph graph;
        int error = -1;
        HRESULT stopped = S_OK;
        {
            testsupport::FileSizeLimit full(48 * 1024);
            ASSERT_TRUE(full.ok());
            RecordDevices devices = sound ? WithTone() : Silent({320, 240});
            devices.roomLeft = Plenty;
            ASSERT_EQ(StartRecordGraph(graph, &preview, file, 320, 240, kDialogFps, kDialogBitRate, devices),
                      S_OK);
            EXPECT_EQ(graph.writer->WriteError(), 0);
            // the failure shows while the recording still runs
            ASSERT_TRUE(testsupport::WaitUntil([&] { return graph.writer->WriteError() != 0; }));
            EXPECT_EQ(graph.writer->WriteError(), EFBIG);
            stopped = StopRecordGraph(graph, &error);
        }
        EXPECT_EQ(stopped, E_FAIL);
        EXPECT_EQ(error, EFBIG);
        EXPECT_FALSE(graph.writer || graph.source || graph.audio);
        // what was written cannot become a playable file: it is gone
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A recording written wholly reports no error.
    FakePreview preview(Picture(320, 240));
    RecordGraph graph;
    ASSERT_EQ(StartRecordGraph(graph, &preview, Path("fine.asf"), 320, 240, kDialogFps, kDialogBitRate,
                               Silent({320, 240})),
              S_OK);
    ASSERT_TRUE(KeepRecording(preview, 200));
    int error = -1;
    EXPECT_EQ(StopRecordGraph(graph, &error), S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("fine.asf")));
}

// The file that cannot be finished is removed by name only while the name still leads to it: a file
// moved there meanwhile stays.
TEST_F(RecordGraphTest, AFileThatCannotBeFinishedIsRemovedOnlyWhileItIsStillTheRecordingsOwn) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "in place");
        const std::string file = Path("swap.asf");
        std::filesystem::remove(file);
        std::filesystem::remove(Path("moved.asf"));
        AsfRecorder recorder;
        recorder.SetRoomQuery(Plenty);
        ASSERT_EQ(recorder.Open(file, 320, 240, kDialogFps, kDialogBitRate, nullptr), S_OK);
        if (replaced) {
            std::filesystem::rename(file, Path("moved.asf"));
            std::ofstream(file) << "another file";
        }
        cv::Mat noise(240, 320, CV_8UC3);
        HRESULT finished = S_OK;
        {
            testsupport::FileSizeLimit full(48 * 1024);
            ASSERT_TRUE(full.ok());
            for (int frame = 0; frame < 1000 && recorder.WriteVideo((cv::randu(noise, 0, 256), noise), frame);
                 ++frame) {
            }
            EXPECT_EQ(recorder.WriteError(), EFBIG);
            finished = recorder.Finish();
        }
        EXPECT_EQ(finished, E_FAIL);
        if (replaced) {
            EXPECT_EQ(ReadAll(file), "another file");
            EXPECT_TRUE(std::filesystem::exists(Path("moved.asf")));
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// A recording that finds no room for its first picture records nothing: its file (a header and a trailer,
// no picture) goes, while it is still the recording's own, and Finish says it failed, WriteError why.
TEST_F(RecordGraphTest, ARecordingStoppedBeforeItsFirstPictureLeavesNoFile) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "in place");
        const std::string file = Path("nothing.asf");
        std::filesystem::remove(file);
        std::filesystem::remove(Path("moved.asf"));
        AsfRecorder recorder;
        recorder.SetRoomQuery([](int, int* error) -> int64_t {
            *error = ENOSPC;
            return AsfRecorder::kFinishMargin / 2;
        });
        ASSERT_EQ(recorder.Open(file, 320, 240, kDialogFps, kDialogBitRate, nullptr), S_OK);
        if (replaced) {
            std::filesystem::rename(file, Path("moved.asf"));
            std::ofstream(file) << "another file";
        }
        EXPECT_FALSE(recorder.WriteVideo(Picture(320, 240), 0));
        EXPECT_EQ(recorder.WriteError(), ENOSPC);
        EXPECT_EQ(recorder.Finish(), E_FAIL);
        EXPECT_EQ(recorder.WriteError(), ENOSPC);
        if (replaced)
            EXPECT_EQ(ReadAll(file), "another file");
        else
            EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A recording only ever writes a file it made: a name that is already taken when Start is pressed (a
// file, a link planted at the name to someone's file, a link leading nowhere) is refused with EEXIST and
// what is there stays as it was.
TEST_F(RecordGraphTest, ANameAlreadyTakenIsRefusedAndWhatIsThereStays) {
    const std::string target = Path("someone-elses.txt");
    std::ofstream(target) << "eleven byte";
    enum Kind { kFile, kLinkToFile, kDanglingLink };
    for (const Kind kind : {kFile, kLinkToFile, kDanglingLink}) {
        SCOPED_TRACE(kind);
        const std::string name = Path("clip" + std::to_string(kind) + ".asf");
        switch (kind) {
            case kFile:
                std::ofstream(name) << "earlier recording";
                break;
            case kLinkToFile:
                std::filesystem::create_symlink(target, name);
                break;
            case kDanglingLink:
                std::filesystem::create_symlink(Path("nowhere.asf"), name);
                break;
        }
        FakePreview preview(Picture(320, 240));
        RecordGraph graph;
        int error = -1;
        EXPECT_EQ(StartRecordGraph(graph, &preview, name, 320, 240, kDialogFps, kDialogBitRate,
                                   Silent({320, 240}), &error),
                  E_FAIL);
        EXPECT_EQ(error, EEXIST);
        EXPECT_FALSE(graph.writer);
        EXPECT_EQ(ReadAll(target), "eleven byte");
        EXPECT_FALSE(std::filesystem::exists(Path("nowhere.asf")));
        if (kind == kFile)
            EXPECT_EQ(ReadAll(name), "earlier recording");
        else
            EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
    // a start that failed for the folder names its error too; a later good start clears it
    FakePreview preview(Picture(320, 240));
    RecordGraph graph;
    int error = -1;
    EXPECT_EQ(StartRecordGraph(graph, &preview, Path("missing/clip.asf"), 320, 240, kDialogFps,
                               kDialogBitRate, Silent({320, 240}), &error),
              E_FAIL);
    EXPECT_EQ(error, ENOENT);
    ASSERT_EQ(StartRecordGraph(graph, &preview, Path("free.asf"), 320, 240, kDialogFps, kDialogBitRate,
                               Silent({320, 240}), &error),
              S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(StopRecordGraph(graph), S_OK);
}

// The container's own refusal of a packet spoils nothing in the file: writing stops and the file is
// finished and kept, like after an encoder's failure. An AVI file refuses a gap of more than 60,000 frames
// (it would fill it with empty frames).
TEST_F(RecordGraphTest, AContainerRefusalStopsWritingAndKeepsAPlayableFile) {
    const std::string file = Path("refused.avi");
    AsfRecorder recorder;
    recorder.SetRoomQuery(Plenty);
    ASSERT_EQ(recorder.Open(file, 320, 240, kDialogFps, kDialogBitRate, nullptr), S_OK);
    const cv::Mat picture = Picture(320, 240);
    for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(recorder.WriteVideo(picture, frame));
    EXPECT_FALSE(recorder.WriteVideo(picture, 100000));
    EXPECT_EQ(recorder.WriteError(), EINVAL);
    EXPECT_FALSE(recorder.WriteVideo(picture, 100001));
    EXPECT_EQ(recorder.Finish(), S_OK);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(recordtest::VideoFrameTimes(file).size(), 10u);
}

// A disk that fills part-way through a recording: writing stops while the file can still be finished,
// which it then is: the video up to there plays, with its duration in the header. Both on a small file
// system (when the test may mount one) and under a file-size limit, for both containers, with and
// without sound.
TEST_F(RecordGraphTest, ADiskThatFillsStopsTheRecordingWithAPlayableFile) {
    constexpr int64_t kDisk = 2 * 1024 * 1024;
    struct Case {
        bool smallFileSystem;
        const char* name;
        bool sound;
    };
    const Case cases[] = {{true, "full.asf", true},
                          {true, "full.avi", false},
                          {false, "full.asf", false},
                          {false, "full.avi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smallFileSystem ? "small file system" : "file-size limit");
        SCOPED_TRACE(c.name);
        std::string folder = Path(c.smallFileSystem ? "tmpfs" : "limited");
        std::filesystem::create_directories(folder);
        std::unique_ptr<testsupport::FileSizeLimit> limit;
        std::unique_ptr<testsupport::TmpfsMount> disk;
        if (c.smallFileSystem) {
            disk = std::make_unique<testsupport::TmpfsMount>(folder, "size=" + std::to_string(kDisk));
            if (!disk->ok()) {
                std::printf("no file system of its own here (%s): the file-size limit stands in\n",
                            disk->why().c_str());
                continue;
            }
        } else {
            limit = std::make_unique<testsupport::FileSizeLimit>(kDisk);
            ASSERT_TRUE(limit->ok());
        }
        const std::string file = folder + "/" + c.name;
        AsfRecorder recorder;
        const AsfAudioFormat tone{44100, 2};
        ASSERT_EQ(recorder.Open(file, 320, 240, kDialogFps, kDialogBitRate, c.sound ? &tone : nullptr), S_OK);
        cv::Mat noise(240, 320, CV_8UC3);
        std::vector<int16_t> sound(4410 * 2, 0);
        int frames = 0;
        for (; frames < 5000; ++frames) {
            cv::randu(noise, 0, 256);
            if (!recorder.WriteVideo(noise, frames)) break;
            if (c.sound) {
                for (size_t i = 0; i < sound.size(); ++i)
                    sound[i] = static_cast<int16_t>((i * 997 + static_cast<size_t>(frames)) % 20000);
                if (!recorder.WriteAudio(sound.data(), 4410)) break;
            }
        }
        EXPECT_GT(frames, 5) << "the recording ran for a while first";
        EXPECT_LT(frames, 5000) << "and stopped for lack of room";
        EXPECT_EQ(recorder.WriteError(), c.smallFileSystem ? ENOSPC : EFBIG);
        EXPECT_FALSE(recorder.WriteVideo(noise, frames + 1)) << "nothing more is written";
        EXPECT_EQ(recorder.Finish(), S_OK);
        limit.reset();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(file)), kDisk);
        const auto probe = recordtest::Probe(file);
        EXPECT_EQ(probe.format, std::string(c.name).ends_with(".avi") ? "avi" : "asf");
        EXPECT_GT(probe.formatDuration, 0.4) << "the duration is read from the finished file";
        const auto times = recordtest::VideoFrameTimes(file);
        EXPECT_GE(times.size(), static_cast<size_t>(frames) - 1);
        EXPECT_LE(times.size(), static_cast<size_t>(frames));
    }
}

TEST_F(RecordGraphTest, BadArgumentsAreRefusedWithoutTouchingAFile) {
    const std::string existing = Path("keep.asf");
    std::ofstream(existing) << "earlier recording";
    struct {
        const char* name;
        std::string path;
        int width, height, fps, bitRate;
    } const cases[] = {
        {"empty path", "", 640, 360, 10, kDialogBitRate},
        {"zero width", existing, 0, 360, 10, kDialogBitRate},
        {"height 1 rounds to 0", existing, 640, 1, 10, kDialogBitRate},
        {"negative size", existing, -640, -360, 10, kDialogBitRate},
        {"side too large", existing, 100000, 360, 10, kDialogBitRate},
        {"zero frame rate", existing, 640, 360, 0, kDialogBitRate},
        {"frame rate too high", existing, 640, 360, 1001, kDialogBitRate},
        {"zero bit rate", existing, 640, 360, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreview preview(Picture(320, 240));
        RecordGraph graph;
        EXPECT_EQ(StartRecordGraph(graph, &preview, c.path, c.width, c.height, c.fps, c.bitRate, WithTone()),
                  E_INVALIDARG);
        EXPECT_EQ(StopRecordGraph(graph), 1);
        EXPECT_EQ(preview.calls, 0);
    }
    EXPECT_EQ(ReadAll(existing), "earlier recording");
}

TEST_F(RecordGraphTest, AFailedStartRemovesOnlyAFileItCreated) {
    FakePreview preview(Picture(320, 240));
    RecordGraph graph;
    // The folder does not exist: nothing can be created.
    EXPECT_TRUE(FAILED(StartRecordGraph(graph, &preview, Path("missing/clip.asf"), 320, 240, kDialogFps,
                                        kDialogBitRate, WithTone())));
    EXPECT_EQ(StopRecordGraph(graph), 1);

    // The sound input cannot start once the file exists.
    RecordDevices broken;
    broken.openAudio = [] {
        auto tone = std::make_unique<ToneSource>();
        tone->startSucceeds = false;
        return std::unique_ptr<IAudioSource>(std::move(tone));
    };
    const std::string fresh = Path("fresh.asf"), existing = Path("existing.asf");
    std::ofstream(existing) << "x";
    EXPECT_EQ(StartRecordGraph(graph, &preview, fresh, 320, 240, kDialogFps, kDialogBitRate, broken), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(StartRecordGraph(graph, &preview, existing, 320, 240, kDialogFps, kDialogBitRate, broken),
              E_FAIL);
    EXPECT_TRUE(std::filesystem::exists(existing));
    EXPECT_EQ(StopRecordGraph(graph), 1);
}

TEST_F(RecordGraphTest, AColonInTheNameIsAPlainFileName) {
    FakePreview preview(Picture(320, 240));
    RecordGraph graph;
    const std::string file = Path("tcp:clip.asf");
    ASSERT_EQ(
        StartRecordGraph(graph, &preview, file, 320, 240, kDialogFps, kDialogBitRate, Silent({320, 240})),
        S_OK);
    ASSERT_TRUE(KeepRecording(preview, 200));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(AsfRecorder, RefusesWhatTheEncodersCannotTake) {
    AsfRecorder recorder;
    const AsfAudioFormat tooFast{96000, 2}, fiveChannels{44100, 5};
    EXPECT_EQ(recorder.Open("/tmp/unused.asf", 641, 360, 10, 462500, nullptr), E_INVALIDARG);
    EXPECT_EQ(recorder.Open("/tmp/unused.asf", 640, 360, 10, 462500, &tooFast), E_INVALIDARG);
    EXPECT_EQ(recorder.Open("/tmp/unused.asf", 640, 360, 10, 462500, &fiveChannels), E_INVALIDARG);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.WriteVideo(cv::Mat(2, 2, CV_8UC3), 0));
    EXPECT_EQ(recorder.Finish(), S_OK);
}
