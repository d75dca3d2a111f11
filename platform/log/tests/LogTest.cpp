#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "DebugLog.h"
#include "DebugOutput.h"
#include "TextLog.h"

namespace fs = std::filesystem;

namespace {
fs::path FreshDir(const std::string& name) {
    auto p = fs::temp_directory_path() / ("log_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}
std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

TEST(TextLog, WriteBeforeOpenAndDisabledStates) {
    auto dir = FreshDir("states");
    CTextLog log;
    EXPECT_EQ(log.Write("x %d", 1), 0);
    EXPECT_TRUE(fs::is_empty(dir));
    const auto path = (dir / "log.log").string();
    { std::ofstream(path) << "old contents\n"; }
    log.Open(path);
    EXPECT_FALSE(fs::exists(path));  // opening starts a new log
    EXPECT_EQ(log.Write(nullptr), 0);
    EXPECT_EQ(log.Write("plain %s", "line"), 1);
    EXPECT_EQ(Lines(path), std::vector<std::string>{"plain line"});
    CTextLog bad;
    bad.Open((dir / "missing-folder" / "log.log").string());
    EXPECT_EQ(bad.Write("x"), 0);
    fs::remove_all(dir);
}

TEST(TextLog, TimeStampAndCut) {
    auto dir = FreshDir("stamp");
    const auto path = (dir / "log.log").string();
    CTextLog log;
    log.Open(path);
    log.SetTimeStamp(true);
    EXPECT_EQ(log.Write("%s", std::string(5000, 'x').c_str()), 1);
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d : (x+))")));
    EXPECT_EQ(m[1].length(), 2999);
    fs::remove_all(dir);
}

TEST(TextLog, EightThreadsGiveWholeLines) {
    auto dir = FreshDir("threads");
    const auto path = (dir / "log.log").string();
    CTextLog log;
    log.Open(path);
    log.SetTimeStamp(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                log.Write("thread %d line %03d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 4000u);
    std::set<std::string> seen;
    const std::regex shape(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d : thread (\d) line (\d{3}) ([a-h]{100}))");
    for (auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
        EXPECT_EQ(m[3].str(), std::string(100, 'a' + std::stoi(m[1].str())));
        seen.insert(m[1].str() + ":" + m[2].str());
    }
    EXPECT_EQ(seen.size(), 4000u);
    fs::remove_all(dir);
}

// Without a debug folder, opening does nothing and writes fail and create nothing. The log opens once per
// process, so this runs in a fresh child process.
TEST(DebugLog, WithoutDebugFolderNothingIsWritten) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    auto dir = FreshDir("nodebug");
    EXPECT_EXIT(
        {
            ::unsetenv("ORVANE_DEBUG_DIR");
            fs::current_path(dir);
            DebugLog::Instance().OpenOnce("D:\\QX.log");
            DebugLog::Instance().OpenOnce("QX.log");
            const bool wrote = DebugLog::Instance().Write("frame %d", 1);
            std::exit(!wrote && DebugLog::Folder().empty() && fs::is_empty(dir) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// The debug log is a process-wide object: these cases run in one test, in order.
TEST(DebugLog, OnlyWritesIntoTheDebugFolder) {
    auto dir = FreshDir("debug");
    ::unsetenv("ORVANE_DEBUG_DIR");
    EXPECT_FALSE(DebugLog::Instance().Write("before open"));
    { std::ofstream(dir / "QX.log") << "previous run\n"; }
    ::setenv("ORVANE_DEBUG_DIR", dir.c_str(), 1);
    std::vector<std::thread> openers;
    for (int i = 0; i < 8; ++i) openers.emplace_back([] { DebugLog::Instance().OpenOnce("D:\\QX.log"); });
    for (auto& t : openers) t.join();
    EXPECT_TRUE(DebugLog::Instance().Write("decoded %d bytes", 42));
    EXPECT_EQ(Lines(dir / "QX.log"), std::vector<std::string>{"decoded 42 bytes"});
    DebugLog::Instance().OpenOnce("QX.log");  // a later opening changes nothing
    EXPECT_EQ(Lines(dir / "QX.log").size(), 1u);
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::remove_all(dir);
}

// The diagnostic lines of the windowed program: nowhere without a debug folder; with one, the first line
// of the process replaces an earlier run's file, every call's text is written whole and as formatted.
TEST(DebugOutput, GoesOnlyIntoTheDebugFolder) {
    auto dir = FreshDir("output");
    auto cwd = fs::current_path();
    fs::current_path(dir);
    ::unsetenv("ORVANE_DEBUG_DIR");
    EXPECT_EQ(platform::DebugOutputPath(), "");
    platform::DebugPrint("C:\n");
    EXPECT_TRUE(fs::is_empty(dir));

    const fs::path debug = dir / "debug";
    fs::create_directories(debug);
    { std::ofstream(debug / "stdout.log") << "previous run\n"; }
    ::setenv("ORVANE_DEBUG_DIR", debug.c_str(), 1);
    EXPECT_EQ(platform::DebugOutputPath(), (debug / "stdout.log").string());
    platform::DebugPrint("%s", "C:\n");
    platform::DebugPrint("Tovi, ---ret = %d, ", 0);
    platform::DebugPrint("%s\n", std::string(5000, 'x').c_str());
    platform::DebugPrint(nullptr);
    EXPECT_EQ(Lines(debug / "stdout.log"),
              (std::vector<std::string>{"C:", "Tovi, ---ret = 0, " + std::string(5000, 'x')}));

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                platform::DebugPrint("thread %d %s\n", t, std::string(200, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();
    const auto lines = Lines(debug / "stdout.log");
    ASSERT_EQ(lines.size(), 2u + 1600u);
    for (size_t i = 2; i < lines.size(); ++i) {
        const int t = lines[i][7] - '0';
        EXPECT_EQ(lines[i], "thread " + std::to_string(t) + " " + std::string(200, 'a' + t));
    }
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::current_path(cwd);
    fs::remove_all(dir);
}
