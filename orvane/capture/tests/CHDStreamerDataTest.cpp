// The network scanner source against the simulated streamer library: each test puts the library (or an
// incomplete variant) and a scenario into a folder of its own that stands for the executable's folder,
// and reads the library's counters through a handle of its own on the same loaded library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../../imaging/tests/support/TestFolder.h"
#include "ControllerTestSupport.h"
#include "DebugOutputCapture.h"
#include "NetworkScanner.h"
#include "VideoController.h"
#include "frame/DPrgb24.h"
#include "source/network/CHDStreamerData.h"
#include "source/network/TcpRemoteData.h"

namespace fs = std::filesystem;
using ctltest::WaitUntil;

namespace {

// The scanner address that every [Scanner] section written by Scanner names and that every
// successful Open passes.
constexpr const char* kAddress = "192.168.1.64";

// A JPEG of a flat colour (three channels) or grey level (one channel).
std::vector<unsigned char> Jpeg(int width, int height, const cv::Scalar& colour, bool grey = false) {
    // A flat picture decodes back to pixels within a few levels of the colour, which is why the
    // pixel checks below use EXPECT_NEAR.
    cv::Mat picture(height, width, grey ? CV_8UC1 : CV_8UC3, colour);
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    return bytes;
}

// Each test gets a folder of its own from TestFolder; rows of a table test get a new one by
// calling TearDown and SetUp themselves.
class StreamerTest : public testsupport::TestFolder {
protected:
    StreamerTest() : TestFolder("streamer_") {}

    // The library (or the named incomplete variant; "none": no library at all) and the scenario text.
    void Use(const std::string& scenario, const std::string& variant = "") {
        // With "none" there is neither a link nor a handle, so sim_ stays null and Counter and
        // Release must not be called.
        if (variant != "none") {
            const std::string library =
                variant.empty() ? std::string(CHDSIM_LIBRARY)
                                : std::string(CHDSIM_VARIANTS_DIR) + "/" + variant + "/libCHD_WMP.so";
            // The source finds the library through this link in the folder named by
            // ORVANE_EXE_DIR, while the test opens the link's target; Counter then reads the
            // library the source's calls went to.
            fs::create_symlink(library, dir_ / "libCHD_WMP.so");
            sim_ = ::dlopen(library.c_str(), RTLD_NOW);
            ASSERT_NE(nullptr, sim_) << ::dlerror();
            // The reset runs before any source is made, so the counters a test checks come from
            // its own calls.
            reinterpret_cast<void (*)()>(::dlsym(sim_, "ChdSim_Reset"))();
        }
        // The scenario is written before the environment variable is set, and both happen before
        // Make, so the source made afterwards reads this folder's scenario.
        testsupport::WriteText(dir_ / "chdsim.ini", scenario);
        ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
    }
    // The frame files are read by the name listed in the scenario's Frames= line.
    void WriteFrame(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Assigning the unique_ptr builds the new source before the old one is destroyed; the returned
    // reference stays valid until the next Make or TearDown.
    CCHDStreamerData& Make(const std::string& connectText = "vomel") {
        source_ = std::make_unique<CCHDStreamerData>(connectText);
        return *source_;
    }
    // Looks the symbol up on every call; sim_ must be a loaded library.
    int Counter(const char* name) {
        return reinterpret_cast<int (*)(const char*)>(::dlsym(sim_, "ChdSim_Counter"))(name);
    }
    // Lets a poll that is held inside the library (a B in Polls) return.
    void Release() { reinterpret_cast<void (*)()>(::dlsym(sim_, "ChdSim_Release"))(); }
    // True once the counter reaches at least the value; false when WaitUntil gives up first.
    bool WaitFor(const char* counter, int value) {
        return WaitUntil([&] { return Counter(counter) >= value; });
    }
    // Release comes before the source is destroyed so a held poll can end and the source can stop;
    // dlclose comes after it, while the source no longer calls into the library.
    void TearDown() override {
        if (sim_) Release();  // a poll still blocked lets the source stop
        source_.reset();
        if (sim_) ::dlclose(sim_);
        sim_ = nullptr;
        ::unsetenv("ORVANE_EXE_DIR");
        TestFolder::TearDown();
    }

    // Counts non-overlapping occurrences: each search starts past the last match, so
    // Count("x\nx\n", "x\n") finds offsets 0 and 2, then npos, giving 2.
    static int Count(const std::string& text, const std::string& line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++n;
        return n;
    }

    // The log lines written since the last call: the streamer logs to the debug output, which this
    // test's own folder catches from before any stream thread starts until after the last has ended.
    std::string TakeLog() {
        const std::string all = debug_.Text();
        // std::min keeps substr from throwing when taken_ is beyond the current text; the capture
        // and taken_ live across the row loops that rerun TearDown and SetUp.
        std::string fresh = all.substr(std::min(taken_, all.size()));
        taken_ = all.size();
        return fresh;
    }

    testsupport::DebugOutputCapture debug_;
    size_t taken_ = 0;
    void* sim_ = nullptr;
    std::unique_ptr<CCHDStreamerData> source_;
};

// Extra text follows the Address line, so its keys belong to [Scanner] until it opens a section of
// its own such as [Stream].
std::string Scanner(const std::string& extra = "") {
    return std::string("[Scanner]\nAddress=") + kAddress + "\n" + extra;
}

TEST_F(StreamerTest, BindingNamesTheFirstMissingEntryPoint) {
    struct Row {
        const char* variant;
        const char* line;  // what the binding writes; empty: nothing
        int open;
        bool start;
    };
    // Open gives 1 only when there is no library at all; Start succeeds only with the complete
    // library.
    const Row rows[] = {
        {"", "", 0, true},
        {"no_scandevice_init", "Tovi, Get CHD_WMP_ScanDevice_Init() failed\n", 0, false},
        {"no_video_begin", "Tovi, Get QX_Video_Begin() failed\n", 0, false},
        // a stream that could not be polled, ended and closed is never begun
        {"no_poll", "Tovi, Get QX_Poll() failed\n", 0, false},
        {"none", "", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variant);
        TearDown();
        SetUp();
        // Polls "B L": the stream is held at its first poll, so a row that starts keeps running
        // until TearDown releases it.
        Use(Scanner("[Stream]\nPolls=B L\n"), row.variant);
        TakeLog();
        // Capturing standard output around construction shows that the binding's message goes only
        // to the debug output.
        testing::internal::CaptureStdout();
        CCHDStreamerData& s = Make();
        EXPECT_EQ("", testing::internal::GetCapturedStdout());  // never on the terminal
        // The binding happens in the constructor, so its line is in the log before Open is called.
        const std::string bound = TakeLog();
        EXPECT_EQ(row.line, bound);
        EXPECT_EQ(row.open, s.Open(kAddress, "0", "", nullptr, false, 0));
        EXPECT_EQ(row.start, s.Start());
        // The expected state: 2 running, 1 opened but not started, 0 not opened; a variant missing
        // an entry point opens (0) but does not start, giving 1.
        EXPECT_EQ(row.start ? 2 : row.open == 0 ? 1 : 0, s.GetState());
        // The "none" row has no library handle, so the connect counter is read only where sim_ was
        // loaded.
        if (sim_ && !row.start) {
            EXPECT_EQ(0, Counter("connect"));
        }
    }
}

TEST_F(StreamerTest, OverlongAddressIsRefusedNotCut) {
    Use(Scanner());
    CCHDStreamerData& s = Make();
    int kind = 7;
    // Before any Open there is no address, so PollDeviceEvent reports nothing and leaves kind
    // untouched.
    EXPECT_FALSE(s.PollDeviceEvent(&kind, nullptr));  // no address yet
    EXPECT_EQ(1, s.Open("", "0", "", nullptr, false, 0));
    // Twenty characters are refused outright: the state stays 0, and the format query below is
    // also refused without any connect call.
    EXPECT_EQ(E_INVALIDARG, s.Open("1234567890123456789X", "0", "", nullptr, false, 0));
    EXPECT_EQ(0, s.GetState());
    EXPECT_EQ(-1, s.GetFormatCountOf("1234567890123456789X", "0", 0));
    EXPECT_EQ(0, Counter("connect"));
    // Nineteen characters are taken whole; after this Open PollDeviceEvent reports kind 0.
    EXPECT_EQ(0, s.Open("123456789012345678X", "0", "", nullptr, false, 0));  // 19 bytes fit
    EXPECT_EQ(1, s.GetState());
    ASSERT_TRUE(s.PollDeviceEvent(&kind, nullptr));
    EXPECT_EQ(0, kind);
}

TEST_F(StreamerTest, AbilityTableIsReadOnceOnAConnectionThatIsClosedAgain) {
    Use(Scanner("Group0=2592x1944,1280x960\n"));
    CCHDStreamerData& s = Make();
    TakeLog();
    EXPECT_EQ(2, s.GetFormatCountOf(kAddress, "0", 0));
    const std::string log = TakeLog();
    EXPECT_EQ("Tovi, Resolution: 2592 * 1944, i = 0\nTovi, Resolution: 1280 * 960, i = 1\n", log);
    // Reading the size table costs one ability call on a connection opened and closed for the
    // query; the later queries reuse the kept table.
    EXPECT_EQ(1, Counter("ability"));
    // the test connection is closed again
    EXPECT_EQ(1, Counter("connect"));
    EXPECT_EQ(1, Counter("disconnect"));
    EXPECT_EQ(0, Counter("open"));

    EXPECT_EQ(2, s.GetFormatCount());
    EXPECT_EQ(1, s.GetDeviceCount(kAddress, "0"));
    EXPECT_EQ(1, Counter("ability"));  // kept, not asked again
    EXPECT_EQ(0, Counter("open"));
    int w = 0, h = 0;
    EXPECT_EQ(0, s.GetFormatSizeOf(kAddress, "0", 0, 1, &w, &h));
    EXPECT_EQ(1280, w);
    EXPECT_EQ(960, h);
    // Index 2 is one past the two formats and -1 is below them, so both fail for size queries (-1)
    // and for SetFormatIndex (1).
    EXPECT_EQ(-1, s.GetFormatSize(2, &w, &h));
    EXPECT_EQ(-1, s.GetFormatSize(-1, &w, &h));
    EXPECT_EQ(1, s.SetFormatIndex(2));
    EXPECT_EQ(1, s.SetFormatIndex(-1));
    EXPECT_EQ(0, s.SetFormatIndex(1));  // not connected: kept for the next start

    TakeLog();
    // An address that cannot be reached gives -1 formats and 0 devices, and each of the two calls
    // logs its own connect failure.
    EXPECT_EQ(-1, s.GetFormatCountOf("10.9.9.9", "0", 0));
    EXPECT_EQ(0, s.GetDeviceCount("10.9.9.9", "0"));
    EXPECT_EQ("connect fail, error code:-1\nconnect fail, error code:-1\n", TakeLog());
}

TEST_F(StreamerTest, NoSizeMeansNoDevice) {
    Use(Scanner("AbilityResult=-3\n"));
    CCHDStreamerData& s = Make();
    EXPECT_EQ(0, s.GetDeviceCount(kAddress, "0"));
    // With the table read failing, no device is counted, and the format count returns the read's
    // own result.
    EXPECT_EQ(-3, s.GetFormatCountOf(kAddress, "0", 0));  // the table read's own error passes through
    EXPECT_EQ(0, Counter("open"));
}

TEST_F(StreamerTest, PendingSizeIsSentOnceTheStreamBegan) {
    Use(Scanner("[Stream]\nPolls=B L\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    // Before Start the size is only kept: no resolution call reaches the library, and
    // GetResolution reports width 0.
    EXPECT_EQ(0, s.SetResolution(1600, 1200));
    EXPECT_EQ(0, Counter("set_resolu"));
    int w = -1, h = -1;
    s.GetResolution(&w, &h);
    EXPECT_EQ(0, w);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(1, Counter("set_resolu"));
    // The library records the size as width << 16 | height: 1600 * 65536 + 1200 = 104858800.
    EXPECT_EQ((1600 << 16) | 1200, Counter("last_resolu"));
    s.GetResolution(&w, &h);
    EXPECT_EQ(1600, w);
    EXPECT_EQ(1200, h);
    EXPECT_TRUE(s.Start());  // already running
}

TEST_F(StreamerTest, StopJoinsBothThreadsOfAPollThatBlocks) {
    WriteFrame("colour.jpg", Jpeg(64, 48, cv::Scalar(200, 40, 10)));
    Use(Scanner("[Stream]\nFrames=colour.jpg\nPolls=F B L\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    TakeLog();
    ASSERT_TRUE(s.Start());
    // Both conditions are needed: the library must be holding the second poll, and the first frame
    // must already be the image.
    const bool blocked = WaitFor("blocked", 1) && WaitUntil([&] { return !s.GetImage().empty(); });

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        s.Stop();
        stopped = true;
    });
    // The image goes away once Stop has raised the stop flag; Stop then cannot end while the poll thread
    // is held inside the library.
    const bool stopping = blocked && WaitUntil([&] { return s.GetImage().empty(); });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(0, Counter("disconnect"));
    Release();
    const bool ended = WaitUntil([&] { return stopped.load(); });
    stopper.join();
    const std::string log = TakeLog();
    // The assertions come after Release and join, so a failed wait can never leave the stopper
    // thread joinable when the test returns.
    ASSERT_TRUE(blocked);
    ASSERT_TRUE(stopping);
    ASSERT_TRUE(ended);
    EXPECT_EQ(1, s.GetState());
    // The polls were the frame and the held one; the raised stop flag ended the loop before the L
    // was polled.
    EXPECT_EQ(2, Counter("poll"));  // the stop flag ended the loop
    EXPECT_EQ(1, Counter("video_end"));
    EXPECT_EQ(1, Counter("disconnect"));
    EXPECT_EQ(0, Counter("open"));
    EXPECT_EQ(1, Count(log, "Exit ClientDecodeThd\n"));
    EXPECT_EQ(1, Count(log, "Exit Client2ServerThread\n"));
    EXPECT_EQ(1, Count(log, "CHD_RET_TIMEOUT \n"));
    // Stop's own line is the last text in the log, written after both thread exit lines.
    EXPECT_EQ(log.size() - std::string("CCHDStreamerData::Stop\n").size(),
              log.rfind("CCHDStreamerData::Stop\n"));
    EXPECT_TRUE(s.GetImage().empty());
    s.Stop();  // nothing more
    EXPECT_EQ(1, Count(log, "CCHDStreamerData::Stop\n"));
}

TEST_F(StreamerTest, TimeOutsInARowUntilTheConnectionCountsAsLost) {
    struct Row {
        const char* polls;
        int lost;
        const char* waitFor;  // the counter that says the script got where it ends
        int timeouts;
        int disconnects;
    };
    // T*n stands for n time-outs in a row; the rows show 50 in a row counting as a loss while a
    // frame in between keeps a run from reaching it.
    const Row rows[] = {
        // a blocked poll gives one more time-out once released; the L after it ends the loop at once
        {"T*49 F B L", 0, "blocked", 50, 0},
        {"T*49 F T*49 B L", 0, "blocked", 99, 0},
        {"T*50 B L", 1, "disconnect", 50, 1},
        {"L B", 1, "disconnect", 0, 1},
        {"O O T B L", 0, "blocked", 2, 0},
        {"X B", 0, "disconnect", 0, 1},  // a failed frame request ends the poll thread, not the device
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.polls);
        TearDown();
        SetUp();
        WriteFrame("colour.jpg", Jpeg(64, 48, cv::Scalar(200, 40, 10)));
        Use(Scanner("[Stream]\nFrames=colour.jpg\nPolls=") + row.polls + "\n");
        CCHDStreamerData& s = Make();
        ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
        TakeLog();
        ASSERT_TRUE(s.Start());
        // Rows that end in a loss wait for the disconnect, which comes at once; the others wait
        // until the poll is held.
        const bool reached = WaitFor(row.waitFor, 1);
        int kind = -1;
        EXPECT_TRUE(s.PollDeviceEvent(&kind, nullptr));
        EXPECT_EQ(row.lost, kind);
        // Even after a loss the state stays running until Stop.
        EXPECT_EQ(2, s.GetState());  // a loss leaves the source running until Stop
        EXPECT_EQ(row.disconnects, Counter("disconnect"));
        Release();
        EXPECT_TRUE(s.Stop());
        const std::string log = TakeLog();
        ASSERT_TRUE(reached);
        EXPECT_EQ(row.timeouts, Count(log, "CHD_RET_TIMEOUT \n"));
        // After Stop there is exactly one disconnect in every row, so a connection already closed
        // by a loss is not closed again.
        EXPECT_EQ(1, Counter("disconnect"));
        EXPECT_EQ(0, Counter("open"));
    }
}

TEST_F(StreamerTest, LossIsForgottenByTheNextStart) {
    Use(Scanner("[Stream]\nPolls=L\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitFor("disconnect", 1));
    int kind = 0;
    s.PollDeviceEvent(&kind, nullptr);
    EXPECT_EQ(1, kind);
    s.Stop();
    // The new scenario is written while stopped, so the next Start runs it; that Start clears the
    // earlier loss, and the poll held in it is released by TearDown.
    testsupport::WriteText(dir_ / "chdsim.ini", Scanner("[Stream]\nPolls=B B L\n"));
    ASSERT_TRUE(s.Start());
    s.PollDeviceEvent(&kind, nullptr);
    EXPECT_EQ(0, kind);
}

TEST_F(StreamerTest, FramesBecomeTheLatestImageAndReachTheSinkAsMjpg) {
    const std::vector<unsigned char> colour = Jpeg(64, 48, cv::Scalar(200, 40, 10));
    const std::vector<unsigned char> grey = Jpeg(32, 16, cv::Scalar(90), true);
    WriteFrame("colour.jpg", colour);
    WriteFrame("grey.jpg", grey);
    Use(Scanner("[Stream]\nFrames=colour.jpg,grey.jpg\nPolls=F B F B L\n"));
    CCHDStreamerData& s = Make();
    FrameSlot slot;
    s.SetFrameSink(&slot);
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());

    ASSERT_TRUE(WaitUntil([&] { return !s.GetImage().empty(); }));
    cv::Mat image = s.GetImage();
    EXPECT_EQ(64, image.cols);
    EXPECT_EQ(48, image.rows);
    // Channel 0 holds the scalar's first value, and the sink receives the JPEG bytes unchanged as
    // MJPG.
    EXPECT_NEAR(200, image.at<cv::Vec3b>(10, 10)[0], 4);
    ASSERT_TRUE(FrameSlotUnreadFrame(slot));
    EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_MJPG);
    EXPECT_EQ(64, slot.width);
    EXPECT_EQ(48, slot.height);
    ASSERT_EQ(colour.size(), slot.length);
    EXPECT_EQ(0, std::memcmp(colour.data(), slot.data.get(), colour.size()));
    CDPrgb24 frame;
    ASSERT_TRUE(s.GetFrame(&frame));
    int w = 0, h = 0;
    ASSERT_TRUE(frame.GetSize(&w, &h));
    EXPECT_EQ(64, w);
    EXPECT_EQ(48, h);
    // Consuming the slot lets the next frame into the sink, which receives one only after its
    // previous frame was consumed.
    ConsumeFrameSlot(slot);

    // the grey frame: one channel decoded, handed out as three
    Release();
    ASSERT_TRUE(WaitUntil([&] { return s.GetImage().cols == 32; }));
    ASSERT_TRUE(s.GetFrame(&frame));
    ASSERT_TRUE(frame.GetSize(&w, &h));
    EXPECT_EQ(32, w);
    EXPECT_EQ(16, h);
    // The pixel at row 5, column 5 of a 32-wide three-byte buffer starts at 3 * (5 * 32 + 5) =
    // 495; +2 is its third channel.
    EXPECT_NEAR(90, frame.GetBuffer()[3 * (5 * 32 + 5) + 2], 4);
    ASSERT_TRUE(WaitUntil([&] { return FrameSlotUnreadFrame(slot); }));
    EXPECT_EQ(32, slot.width);

    s.SetFrameSink(nullptr);
    s.Stop();
    EXPECT_FALSE(s.GetFrame(&frame));
    EXPECT_TRUE(s.GetImage().empty());
    // After Stop no frame or image remains, and no buffer lent by the library is still held.
    EXPECT_EQ(0, Counter("lent"));
}

TEST_F(StreamerTest, FrameLengthsTheSourceCannotTrustAreGivenBackUncopied) {
    WriteFrame("colour.jpg", Jpeg(64, 48, cv::Scalar(200, 40, 10)));
    // Negative, zero and very large lengths: each frame is requested and given back, none is lent
    // or decoded, so no image ever appears.
    Use(Scanner("[Stream]\nFrames=colour.jpg\nPolls=F=-5 F=0 F=2000000000 F=67108865 B\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitFor("blocked", 1));
    EXPECT_EQ(4, Counter("request"));
    EXPECT_EQ(4, Counter("release"));
    EXPECT_EQ(0, Counter("lent"));
    EXPECT_TRUE(s.GetImage().empty());
}

TEST_F(StreamerTest, ParameterChangeIsReadAndLogged) {
    Use(Scanner("[Stream]\nParamType=42\nPolls=P B L\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    TakeLog();
    ASSERT_TRUE(s.Start());
    const bool reached = WaitFor("blocked", 1);
    Release();
    s.Stop();
    const std::string log = TakeLog();
    ASSERT_TRUE(reached);
    // The parameter type 42 is logged in hexadecimal, 0x2a.
    EXPECT_EQ(1, Count(log, "Tovi, -------------------------------para_change_type = 0x2a\n"));
}

TEST_F(StreamerTest, ConnectAndStreamFailuresCloseWhatWasOpened) {
    struct Row {
        const char* scenario;
        const char* connectText;
        const char* line;
        int disconnects;
    };
    // Failed connects open nothing and disconnect nothing; a failed video begin comes after a
    // connect, so it disconnects once.
    const Row rows[] = {
        {"ConnectText=abcde\n", "vomel", "connect fail, error code:-4\n", 0},
        {"ConnectResult=-9\n", "vomel", "connect fail, error code:-9\n", 0},
        {"VideoBeginResult=-3\n", "vomel", "open video stream fail, error code:-3\n", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TearDown();
        SetUp();
        Use(Scanner(row.scenario));
        CCHDStreamerData& s = Make(row.connectText);
        ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
        TakeLog();
        EXPECT_FALSE(s.Start());
        EXPECT_EQ(row.line, TakeLog());
        EXPECT_EQ(1, s.GetState());
        EXPECT_EQ(row.disconnects, Counter("disconnect"));
        EXPECT_EQ(0, Counter("open"));
    }
}

TEST_F(StreamerTest, OnlyExposureIsAControlAndItIsStreamerControlNine) {
    Use(Scanner("Control9=1,0,50,100,1,50,2\n[Stream]\nPolls=B L\n"));
    CCHDStreamerData& s = Make();
    ASSERT_EQ(0, s.Open(kAddress, "0", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    int32_t value = 0, flags = 0, min = 0, max = 0, step = 0, def = 0;
    TakeLog();
    EXPECT_EQ(0, s.GetCameraControl(CameraControl_Exposure, &value, &flags));
    EXPECT_EQ(0, s.SetCameraControl(CameraControl_Exposure, 70));
    // Get and set each log one read of the current value, so the line appears twice, and the set
    // passes control 9 with value 70 to the library.
    EXPECT_EQ("Tovi, ---ret = 0, val_valid = 1, curval = 50\nTovi, ---ret = 0, val_valid = 1, curval = 50\n",
              TakeLog());
    EXPECT_EQ(50, value);
    EXPECT_EQ(2, flags);
    EXPECT_EQ(9, Counter("last_ctrl_id"));
    EXPECT_EQ(70, Counter("last_ctrl_value"));
    EXPECT_EQ(0, s.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags));
    EXPECT_EQ(0, min);
    EXPECT_EQ(100, max);
    EXPECT_EQ(1, step);
    EXPECT_EQ(50, def);
    // Every other property fails with E_FAIL without reaching the library, so set_ctrl stays at
    // the one call made above.
    for (int32_t property : {int32_t{CameraControl_Pan}, int32_t{CameraControl_Focus}, 7, -1}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(E_FAIL, s.SetCameraControl(property, 1));
        EXPECT_EQ(E_FAIL, s.GetCameraControl(property, &value, &flags));
        EXPECT_EQ(E_FAIL, s.GetCameraControlRange(property, &min, &max, &step, &def, &flags));
    }
    EXPECT_EQ(1, Counter("set_ctrl"));
}

// ---- through the capture controller ----

TEST_F(StreamerTest, ConnectTextComesFromTheSettings) {
    struct Row {
        const char* sysIni;  // null: no Sys.ini
        const char* expected;
    };
    // No Sys.ini, a missing key or an empty value gives the default; section and key match in any
    // case, and spaces around the '=' are dropped.
    const Row rows[] = {
        {nullptr, "vomel"},
        {"[Device]\nType=18\n", "vomel"},
        {"[Device]\nConnectText=\n", "vomel"},
        {"[device]\nconnecttext = qwert\n", "qwert"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        fs::remove(dir_ / "Sys.ini");
        if (row.sysIni) testsupport::WriteText(dir_ / "Sys.ini", row.sysIni);
        ::setenv("ORVANE_USER_APPDATA", dir_.c_str(), 1);
        EXPECT_EQ(row.expected, ScannerConnectText());
    }
    ::unsetenv("ORVANE_USER_APPDATA");
}

TEST_F(StreamerTest, ControllerCreatesTheNetworkSourcesByType) {
    Use(Scanner());
    // Type 1 makes the TCP source and type 2 the streamer source.
    EXPECT_NE(nullptr, dynamic_cast<CTcpRemoteData*>(CVideoController::CreateSource(1).get()));
    EXPECT_NE(nullptr, dynamic_cast<CCHDStreamerData*>(CVideoController::CreateSource(2).get()));
}

TEST_F(StreamerTest, ScannerFramesReachThePreviewThroughTheController) {
    WriteFrame("page.jpg", Jpeg(96, 64, cv::Scalar(30, 160, 220)));
    Use(Scanner("ConnectText=qwert\n[Stream]\nFrames=page.jpg\nFrameMs=20\n"));
    // The connect text in Sys.ini must match the scenario's, or the connect fails as in the -4 row
    // above.
    testsupport::WriteText(dir_ / "Sys.ini", "[Device]\nConnectText=qwert\n");
    ::setenv("ORVANE_USER_APPDATA", dir_.c_str(), 1);
    ctltest::FakeParent parent;
    CVideoController c;
    c.Init(1, 2);
    ASSERT_EQ(0, c.Open(&parent, kAddress, "0", "", PreviewRect{0, 0, 640, 480}, false, 0));
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(WaitUntil([&] { return c.GetFrame().cols == 96; }));
    cv::Mat frame = c.GetFrame();
    EXPECT_EQ(64, frame.rows);
    // The wait above is only an EXPECT, so the guard keeps at() off an empty Mat when no frame
    // arrived.
    if (!frame.empty()) {
        EXPECT_NEAR(160, frame.at<cv::Vec3b>(20, 20)[1], 6);
    }
    c.Close();
    ::unsetenv("ORVANE_USER_APPDATA");
    // Closing the controller ends the stream and gives back every buffer the library lent.
    EXPECT_EQ(0, Counter("open"));
    EXPECT_EQ(0, Counter("lent"));
}

}  // namespace
