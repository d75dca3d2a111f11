// The simulated streamer library as a library user sees it: the scenario file, the poll script, and the
// records it lends (the streamer source's own tests drive it through the source).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include "ChdScenario.h"
#include "DynamicLibrary.h"
#include "Paths.h"

namespace fs = std::filesystem;
using namespace chdsim;

namespace {

// Each row lists the steps its text should yield: a count of 0 drops the token, and unknown
// letters or a count that is not a number of at least zero are skipped without ending the script.
TEST(ChdScenario, PollScriptTokensAndCounts) {
    struct Row {
        const char* text;
        std::vector<PollStep> steps;
    };
    const Row rows[] = {
        {"", {}},
        {"T*3", {PollStep::Timeout, PollStep::Timeout, PollStep::Timeout}},
        {"F, P PF L O X B",
         {PollStep::Frame, PollStep::ParamChange, PollStep::FrameAndParam, PollStep::Lost, PollStep::Other,
          PollStep::RequestFails, PollStep::Block}},
        {"T*0 F", {PollStep::Frame}},
        {"Q T*x T*-1 F", {PollStep::Frame}},  // unreadable tokens are skipped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::vector<PollToken> script = ParsePollScript(row.text);
        ASSERT_EQ(row.steps.size(), script.size());
        for (size_t i = 0; i < script.size(); ++i) EXPECT_EQ(row.steps[i], script[i].step);
    }
    // The count follows the stated length, so "F=-5*2" gives two tokens that both state -5.
    // Negative and zero lengths are kept as stated.
    const std::vector<PollToken> stated = ParsePollScript("F=-5*2 F=0");
    ASSERT_EQ(3u, stated.size());
    EXPECT_TRUE(stated[0].overrideLength);
    EXPECT_EQ(-5, stated[1].length);
    EXPECT_EQ(0, stated[2].length);
}

class ChdSim : public ::testing::Test {
protected:
    // Each test gets its own folder, named by process id and test name. binDir_ is read before
    // ORVANE_EXE_DIR points at that folder, so the library still loads from the test binary's
    // folder while chdsim.ini is looked up in the new one.
    void SetUp() override {
        binDir_ = platform::ExecutableDir();
        dir_ = fs::temp_directory_path() / ("chdsim_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
        ASSERT_TRUE(lib_.LoadPath(binDir_ + "/libCHD_WMP.so")) << lib_.Error();
        // The counters live in the library's process-wide state, so they are cleared here; this
        // makes the search attempt count and "lent" start at zero for this test.
        lib_.Function<void (*)()>("ChdSim_Reset")();
    }
    void TearDown() override {
        // Opens the gate before unloading, so a poll thread still blocked on a B step after a
        // failed assertion returns instead of hanging.
        lib_.Function<void (*)()>("ChdSim_Release")();
        lib_.Unload();
        ::unsetenv("ORVANE_EXE_DIR");
        fs::remove_all(dir_);
    }
    // The library reads the file again at its next search init or connect whenever the file's size
    // or modification time differs.
    void Scenario(const std::string& text) { std::ofstream(dir_ / "chdsim.ini") << text; }
    template <typename Fn>
    Fn Entry(const char* name) {
        Fn fn = lib_.Function<Fn>(name);
        EXPECT_NE(nullptr, fn) << name;
        return fn;
    }
    int Counter(const char* name) { return Entry<int (*)(const char*)>("ChdSim_Counter")(name); }

    std::string binDir_;
    fs::path dir_;
    platform::DynamicLibrary lib_;
};

// The address is checked before the text, so a wrong address gives -1 even with the right text.
// Handles count from 1, and disconnecting a handle twice gives -1 the second time.
TEST_F(ChdSim, ConnectNeedsTheAddressAndTheConnectText) {
    Scenario("[Scanner]\nAddress=10.1.2.3\nConnectText=abcde\n");
    auto connect = Entry<int (*)(int*, const char*, const char*)>("CHD_WMP_ConnectDevice");
    auto disconnect = Entry<int (*)(int)>("CHD_WMP_Disconnect");
    int handle = 0;
    EXPECT_EQ(-1, connect(&handle, "10.1.2.4", "abcde"));
    EXPECT_EQ(-4, connect(&handle, "10.1.2.3", "vomel"));
    ASSERT_EQ(0, connect(&handle, "10.1.2.3", "abcde"));
    EXPECT_GT(handle, 0);
    EXPECT_EQ(1, Counter("open"));
    EXPECT_EQ(0, disconnect(handle));
    EXPECT_EQ(-1, disconnect(handle));
    EXPECT_EQ(0, Counter("open"));
}

// The table holds four 100-byte groups, each an enabled flag followed by 8-byte entries of (width
// << 16 | height). For example, 2592x1944 sits at offset 4, 1280x960 at 12, and group 2's 640x480
// at 204. The 0xEE fill shows that the whole table is zeroed first; "bad" and "0x5" are both
// dropped, leaving group 3 enabled but with no entries.
TEST_F(ChdSim, AbilityTableLayout) {
    Scenario("[Scanner]\nAddress=a\nGroup0=2592x1944,1280x960\nGroup2=640x480\nGroup3=bad,0x5\n");
    int handle = 0;
    ASSERT_EQ(0,
              Entry<int (*)(int*, const char*, const char*)>("CHD_WMP_ConnectDevice")(&handle, "a", "vomel"));
    unsigned char table[400];
    std::memset(table, 0xEE, sizeof table);
    ASSERT_EQ(0, Entry<int (*)(int, void*)>("CHD_WMP_Video_GetAbility")(handle, table));
    auto at = [&](size_t offset) {
        uint32_t v = 0;
        std::memcpy(&v, table + offset, 4);
        return v;
    };
    EXPECT_EQ(1u, at(0));
    EXPECT_EQ((2592u << 16) | 1944u, at(4));
    EXPECT_EQ((1280u << 16) | 960u, at(12));
    EXPECT_EQ(0u, at(20));
    EXPECT_EQ(0u, at(100));  // group 1 disabled
    EXPECT_EQ(1u, at(200));
    EXPECT_EQ((640u << 16) | 480u, at(204));
    EXPECT_EQ(1u, at(300));  // enabled, but no readable size
    EXPECT_EQ(0u, at(304));
}

TEST_F(ChdSim, ScriptedPollsLendFramesAndBlockUntilReleased) {
    std::ofstream(dir_ / "f.bin", std::ios::binary) << "JPEGDATA";
    Scenario("[Scanner]\nAddress=a\n[Stream]\nFrames=f.bin\nPolls=T F=-5 X L B\n");
    int handle = 0;
    ASSERT_EQ(0,
              Entry<int (*)(int*, const char*, const char*)>("CHD_WMP_ConnectDevice")(&handle, "a", "vomel"));
    ASSERT_EQ(0, Entry<int (*)(int)>("CHD_WMP_Video_Begin")(handle));
    auto poll = Entry<int (*)(int, int*, int)>("CHD_WMP_Poll");
    auto request = Entry<int (*)(int, void**)>("CHD_WMP_Video_RequestVideoData");
    auto release = Entry<int (*)(int, void*)>("CHD_WMP_Video_ReleaseVideoData");
    int events = 0;
    // The T step answers at once, yet the time-out passed in is still recorded.
    EXPECT_EQ(-2, poll(handle, &events, 500));
    EXPECT_EQ(500, Counter("last_poll_ms"));
    EXPECT_EQ(0, poll(handle, &events, 500));
    EXPECT_EQ(1, events);
    void* record = nullptr;
    // F=-5 makes the record state -5 at offset 24, while the bytes from offset 28 are still the
    // file's 8 bytes.
    ASSERT_EQ(0, request(handle, &record));
    int length = 0;
    std::memcpy(&length, static_cast<unsigned char*>(record) + 24, 4);
    EXPECT_EQ(-5, length);
    EXPECT_EQ(0, std::memcmp(static_cast<unsigned char*>(record) + 28, "JPEGDATA", 8));
    EXPECT_EQ(1, Counter("lent"));
    release(handle, record);
    EXPECT_EQ(0, Counter("lent"));
    // X reports a frame event, but the next request fails once.
    EXPECT_EQ(0, poll(handle, &events, 500));  // X: the frame request fails
    EXPECT_EQ(-1, request(handle, &record));
    EXPECT_EQ(-6, poll(handle, &events, 500));

    int blockedResult = 0;
    // Waits until the poll is counted as blocked, so the assertion sees it waiting before the
    // release; the 60-second bound only ends a hang.
    std::thread blocked([&] { blockedResult = poll(handle, &events, 500); });
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard only
    while (Counter("blocked") == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1, Counter("blocked"));
    Entry<void (*)()>("ChdSim_Release")();
    blocked.join();
    EXPECT_EQ(-2, blockedResult);
    EXPECT_EQ(0, Counter("blocked"));
}

// The fresh folder has no chdsim.ini, so the scenario is empty: an empty address is refused, and
// the search clears count to 0 because FoundOn is 0.
TEST_F(ChdSim, WithoutScenarioNothingAnswers) {
    int handle = 0;
    EXPECT_EQ(-1,
              Entry<int (*)(int*, const char*, const char*)>("CHD_WMP_ConnectDevice")(&handle, "", "vomel"));
    unsigned char record[64] = {};
    int count = 7;
    EXPECT_EQ(0, Entry<int (*)(int)>("CHD_WMP_ScanDevice_Init")(1));
    EXPECT_EQ(0, Entry<int (*)(void*, int*)>("CHD_WMP_Scan_GetDeviceInfo")(record, &count));
    EXPECT_EQ(0, count);
}

}  // namespace
