#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "DebugLog.h"
#include "DebugOutput.h"
#include "DebugOutputStreamBuf.h"
#include "StderrToDebugOutput.h"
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

namespace {

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Something another user (or a careless one) left under a log's name in a folder the logs go into.
struct Planted {
    const char* what;
    bool rootOnly;  // needs a file of another user
    std::function<void(const fs::path& name, const fs::path& outside)> plant;
};

const std::vector<Planted>& PlantedThings() {
    static const std::vector<Planted> things = {
        {"a link to a file", false,
         [](const fs::path& name, const fs::path& outside) { fs::create_symlink(outside, name); }},
        {"a link to nothing", false,
         [](const fs::path& name, const fs::path& outside) {
             fs::remove(outside);
             fs::create_symlink(outside, name);
         }},
        {"a hard link", false,
         [](const fs::path& name, const fs::path& outside) { fs::create_hard_link(outside, name); }},
        {"a FIFO", false,
         [](const fs::path& name, const fs::path&) { ASSERT_EQ(0, ::mkfifo(name.c_str(), 0666)); }},
        {"another user's file", true,
         [](const fs::path& name, const fs::path&) {
             std::ofstream(name) << "theirs\n";
             ASSERT_EQ(0, ::chown(name.c_str(), 65534, 65534));
         }},
    };
    return things;
}

// What a planted thing must still be after the program wrote its logs: the file outside unchanged (or
// still missing), the planted name still what it was.
void ExpectUntouched(const Planted& p, const fs::path& name, const fs::path& outside) {
    const std::string what = p.what;
    if (what == "a link to nothing") {
        EXPECT_FALSE(fs::exists(outside));
    } else {
        EXPECT_EQ("precious\n", Contents(outside));
    }
    if (what.rfind("a link", 0) == 0) {
        EXPECT_TRUE(fs::is_symlink(name));
    } else if (what == "a FIFO") {
        EXPECT_TRUE(fs::is_fifo(name));
    } else if (what == "another user's file") {
        EXPECT_EQ("theirs\n", Contents(name));
    }
}

}  // namespace

// The debug output never follows what is planted under its name in the debug folder: neither at the
// first line of the run (which replaces an earlier file) nor at the later ones (appended).
TEST(DebugOutput, NothingPlantedUnderItsNameReceivesText) {
    for (const Planted& p : PlantedThings()) {
        SCOPED_TRACE(p.what);
        if (p.rootOnly && ::geteuid() != 0) continue;
        auto dir = FreshDir(std::string("planted_") + std::to_string(&p - PlantedThings().data()));
        const fs::path debug = dir / "debug";
        fs::create_directories(debug);
        const fs::path outside = dir / "precious";
        std::ofstream(outside) << "precious\n";
        const fs::path name = debug / "stdout.log";
        p.plant(name, outside);
        ::setenv("ORVANE_DEBUG_DIR", debug.c_str(), 1);
        platform::DebugPrint("first line\n");
        platform::DebugPrint("second line\n");
        ::unsetenv("ORVANE_DEBUG_DIR");
        ExpectUntouched(p, name, outside);
        fs::remove_all(dir);
    }
}

// A log's file is removed when it opens and made anew at its first line: something planted between the
// two steps gets nothing either, and a file of this user's from an earlier run is replaced.
TEST(TextLog, NothingPlantedAfterOpeningReceivesText) {
    for (const Planted& p : PlantedThings()) {
        SCOPED_TRACE(p.what);
        if (p.rootOnly && ::geteuid() != 0) continue;
        auto dir = FreshDir(std::string("between_") + std::to_string(&p - PlantedThings().data()));
        const fs::path outside = dir / "precious";
        std::ofstream(outside) << "precious\n";
        const fs::path name = dir / "log.log";
        std::ofstream(name) << "earlier run\n";
        CTextLog log;
        log.Open(name.string());
        EXPECT_FALSE(fs::exists(name));
        p.plant(name, outside);
        EXPECT_EQ(0, log.Write("line %d", 1));
        ExpectUntouched(p, name, outside);
        fs::remove_all(dir);
    }
}

// A debug folder of another user takes no debug file, and the program says so once on the standard
// error; a folder of this user's behind a link of another user's likewise.
TEST(DebugOutput, AnotherUsersDebugFolderIsRefusedInOneLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    auto dir = FreshDir("others");
    const fs::path theirs = dir / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(0, ::chown(theirs.c_str(), 65534, 65534));
    const fs::path ours = dir / "ours";
    fs::create_directories(ours);
    const fs::path link = dir / "link";
    fs::create_symlink(ours, link);
    ASSERT_EQ(0, ::lchown(link.c_str(), 65534, 65534));
    for (const fs::path& folder : {theirs, link}) {
        SCOPED_TRACE(folder.string());
        ::setenv("ORVANE_DEBUG_DIR", folder.c_str(), 1);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) platform::DebugPrint("line %d\n", i);
        EXPECT_EQ("", platform::DebugOutputPath());
        EXPECT_EQ("", DebugLog::Folder());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ("the debug folder " + folder.string() +
                      " belongs to another user (uid 65534): no debug files are written\n",
                  err);
        EXPECT_TRUE(fs::is_empty(folder));
    }
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::remove_all(dir);
}

// A debug folder that cannot be used, or a debug file that cannot be written in it, loses the debug output
// with one line on the standard error (once however many lines are lost), also when the first loss
// happens inside a span that catches the thread's stderr stream.
TEST(DebugOutput, ADebugFolderThatCannotBeUsedIsSaidOnce) {
    auto dir = FreshDir("unusable");
    const fs::path linked = dir / "linked";
    fs::create_directories(linked);
    const fs::path outside = dir / "precious";
    std::ofstream(outside) << "precious\n";
    fs::create_symlink(outside, linked / "stdout.log");
    const fs::path missing = dir / "missing";
    const fs::path file = dir / "file";
    std::ofstream(file) << "x";
    struct Case {
        fs::path folder;
        std::string line;
    } const cases[] = {
        {linked, "the debug file " + (linked / "stdout.log").string() +
                     " cannot be written (a link, another user's file or no plain file stands there, or the "
                     "folder takes no file): it gets no debug output\n"},
        {missing, "the debug folder " + missing.string() +
                      " cannot be used (No such file or directory): no debug files are written\n"},
        {file, "the debug folder " + file.string() +
                   " cannot be used (not a folder): no debug files are written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        ::setenv("ORVANE_DEBUG_DIR", c.folder.c_str(), 1);
        testing::internal::CaptureStderr();
        {
            platform::StderrToDebugOutput quiet;
            platform::DebugPrint("line 0\n");
        }
        for (int i = 1; i < 3; ++i) platform::DebugPrint("line %d\n", i);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    ::unsetenv("ORVANE_DEBUG_DIR");
    EXPECT_EQ("precious\n", Contents(outside));
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(dir);
}

// What the span's own thread writes through stderr while a diversion lives goes to the debug output; before
// and after it, what other threads write meanwhile and what is written straight to descriptor 2 reach the
// standard error at once. Spans nest.
TEST(StderrToDebugOutput, CatchesOnlyItsOwnThreadsStreamForItsSpan) {
    auto dir = FreshDir("stderr");
    ::setenv("ORVANE_DEBUG_DIR", dir.c_str(), 1);
    testing::internal::CaptureStderr();
    std::fprintf(stderr, "before\n");
    {
        platform::StderrToDebugOutput quiet;
        std::fprintf(stderr, "WARNING: %s\n\tdetail\n", "inside");
        ::write(STDERR_FILENO, "raw\n", 4);
        std::thread([] { std::fprintf(stderr, "another thread\n"); }).join();
        {
            platform::StderrToDebugOutput nested;
            std::fputs("nested\n", stderr);
        }
        std::fputs("still inside\n", stderr);
    }
    std::fprintf(stderr, "after\n");
    EXPECT_EQ("before\nraw\nanother thread\nafter\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<std::string>{"WARNING: inside", "\tdetail", "nested", "still inside"}),
              Lines(dir / "stdout.log"));
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::remove_all(dir);
}

namespace {
// A division the undefined-behaviour sanitizer leaves alone, so that the processor's own fault ends it.
__attribute__((noinline, no_sanitize_undefined)) int DivideUnchecked(int a, int b) {
    volatile int dividend = a, divisor = b;
    return dividend / divisor;
}
}  // namespace

// A process that ends while a span runs still says why on its standard error: another thread's uncaught
// exception or assertion, a message written straight to descriptor 2, and the span's own thread ending
// the process after it printed inside the span, by every road a crash inside a library takes (an abort, a
// fault of each kind, exit(); in the sanitizer trees the sanitizer's own report of a bad memory access).
TEST(StderrToDebugOutputDeathTest, LastWordsDuringASpanReachTheStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(platform::StderrToDebugOutput::Routing());
    struct Case {
        const char* name;
        void (*body)();
        bool onSpanThread;
        const char* said;
    };
    static const std::string kScratch =
        (fs::temp_directory_path() / ("log_test_bus_" + std::to_string(::getpid()))).string();
    const Case cases[] = {
        {"uncaught exception", [] { throw std::runtime_error("last words of a worker"); }, false,
         "what\\(\\): +last words of a worker"},
        {"message and abort",
         [] {
             std::fprintf(stderr, "worker: assertion `frame != nullptr' failed.\n");
             std::abort();
         },
         false, "assertion `frame != nullptr' failed"},
        {"raw write and abort",
         [] {
             ::write(STDERR_FILENO, "heap corrupted\n", 15);
             std::abort();
         },
         false, "heap corrupted"},
        {"the span's own thread aborts",
         [] {
             std::fprintf(stderr, "library: Assertion failed\n");
             std::abort();
         },
         true, "library: Assertion failed"},
        {"a store into memory it may not touch (SIGSEGV)",
         [] {
             std::fprintf(stderr, "library: decoding row 12\n");
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
             std::abort();  // no mapping: end the same way
         },
         true, "library: decoding row 12"},
        {"a division by zero (SIGFPE)",
         [] {
             std::fprintf(stderr, "library: table of 0 entries\n");
             volatile int quotient = DivideUnchecked(7, 0);
             (void)quotient;
         },
         true, "library: table of 0 entries"},
        {"an illegal instruction (SIGILL)",
         [] {
             std::fprintf(stderr, "library: unreachable state\n");
             __builtin_trap();
         },
         true, "library: unreachable state"},
        {"a mapping past the end of its file (SIGBUS)",
         [] {
             std::fprintf(stderr, "library: reading the mapped file\n");
             const int fd = ::open(kScratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
             void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
             ::unlink(kScratch.c_str());
             if (map != MAP_FAILED) std::printf("%d\n", *static_cast<volatile char*>(map));
             std::abort();  // no mapping: end the same way
         },
         true, "library: reading the mapped file"},
#if defined(__SANITIZE_ADDRESS__)
        {"a sanitizer's report (use after free)",
         [] {
             std::fprintf(stderr, "library: freed its table\n");
             int* volatile table = new int[4];
             delete[] table;
             std::printf("%d\n", table[1]);
         },
         true, "library: freed its table"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                platform::StderrToDebugOutput quiet;
                if (c.onSpanThread)
                    c.body();
                else
                    std::thread(c.body).join();
            },
            c.said);
    }
    // exit() inside a span: the process ends with its status, and what was held is said first
    EXPECT_EXIT(
        {
            platform::StderrToDebugOutput quiet;
            std::fprintf(stderr, "library: giving up\n");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "library: giving up");
}

// The stream is put in place once, before any thread, and never swapped: a thread that prints all the
// while spans come and go on another thread always finds descriptor 2 behind stderr, and its lines reach
// the standard error whole while the spans' text goes to the debug output. (In the thread-sanitizer tree
// a stream swapped under the printing thread is reported as a data race.)
TEST(StderrToDebugOutput, AThreadPrintingThroughoutSpansOfAnotherIsNeverTouched) {
    auto dir = FreshDir("printing");
    ::setenv("ORVANE_DEBUG_DIR", dir.c_str(), 1);
    testing::internal::CaptureStderr();
    std::atomic<bool> done{false};
    std::atomic<int> badDescriptor{0};
    int printed = 0;
    std::thread printer([&] {
        while (!done.load()) {
            if (::fileno(stderr) != STDERR_FILENO) ++badDescriptor;
            std::fprintf(stderr, "printer %d\n", printed++);
        }
    });
    constexpr int kSpans = 300;
    for (int i = 0; i < kSpans; ++i) {
        platform::StderrToDebugOutput quiet;
        EXPECT_EQ(::fileno(stderr), STDERR_FILENO);
        std::fprintf(stderr, "span %d\n", i);
    }
    done = true;
    printer.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(badDescriptor.load(), 0);
    std::istringstream lines(err);
    int next = 0;
    for (std::string line; std::getline(lines, line); ++next)
        ASSERT_EQ(line, "printer " + std::to_string(next));
    EXPECT_EQ(next, printed);
    EXPECT_EQ(Lines(dir / "stdout.log").size(), static_cast<size_t>(kSpans));
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::remove_all(dir);
}

// The stream buffer passes whole lines on as they end, and the rest when the stream is flushed.
TEST(DebugOutputStreamBuf, PassesLinesOn) {
    auto dir = FreshDir("streambuf");
    ::setenv("ORVANE_DEBUG_DIR", dir.c_str(), 1);
    platform::DebugOutputStreamBuf buffer;
    std::ostream out(&buffer);
    out << "[ WARN:0] one" << ' ' << 1 << "\ntwo";
    EXPECT_EQ(std::vector<std::string>{"[ WARN:0] one 1"}, Lines(dir / "stdout.log"));
    out << " and more" << std::flush;
    EXPECT_EQ((std::vector<std::string>{"[ WARN:0] one 1", "two and more"}), Lines(dir / "stdout.log"));
    ::unsetenv("ORVANE_DEBUG_DIR");
    fs::remove_all(dir);
}
