// The reader thread against the simulated reader SDK, and the messenger that carries its messages to
// the main thread. Failures seen on the reader thread are recorded and checked on the test thread.
#include "reader/ThReadCard.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <deque>
#include <stdexcept>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DynamicLibrary.h"
#include "ReaderTestSupport.h"
#include "TessivoMessages.h"
#include "reader/MainThreadMessenger.h"

using namespace reader_test;
using namespace std::chrono_literals;

namespace {

constexpr auto kHangGuard = 60s;

struct Message {
    uint32_t msg;
    int64_t lParam;
    bool sent;             // false: posted
    std::string idNumber;  // the reader's ID number while a sent message was handled
};

// A window that handles each message on the thread that sends it.
class FakeWindow : public ReaderWindow {
public:
    // Runs for each sent message before it is logged; its result is the send's result.
    std::function<bool(const Message&)> onSend;
    ThReadCard* thread = nullptr;

    bool SendMessage(uint32_t msg, int64_t lParam) override {
        Message m{msg, lParam, true, {}};
        if (thread != nullptr && thread->Reader() != nullptr)
            m.idNumber = CardFieldText(thread->Reader()->Card.text.idNumber);
        const bool ok = onSend ? onSend(m) : true;
        Add(m);
        return ok;
    }
    void PostMessage(uint32_t msg, int64_t lParam) override { Add({msg, lParam, false, {}}); }

    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return pred(log_); });
    }
    std::vector<Message> Log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

private:
    void Add(const Message& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(m);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> log_;
};

size_t Count(const std::vector<Message>& log, uint32_t msg) {
    size_t n = 0;
    for (const auto& m : log) n += m.msg == msg;
    return n;
}

std::unique_ptr<TTessivo> LoadedReader() {
    auto reader = std::make_unique<TTessivo>(1);
    std::string message;
    if (!reader->LoadSdk(message)) return nullptr;
    return reader;
}

// The ports the simulator was asked to open so far.
int PortsOpened() {
    platform::DynamicLibrary sim;
    if (!sim.Load("termb")) return -1;
    auto log = sim.Function<int (*)(int*, int)>("CardSim_PortLog");
    return log != nullptr ? log(nullptr, 0) : -1;
}

class ReaderThreadTest : public ::testing::Test {
protected:
    void TearDown() override { ReaderAborted = false; }
    SimFolder folder;
};

// The main thread of these tests: work scheduled by the messenger runs when Pump() is called.
class WorkQueue {
public:
    void Schedule(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
        changed_.notify_all();
    }
    // Runs scheduled work until done() holds; false when nothing came for the hang guard's time.
    bool PumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!changed_.wait_for(lock, kHangGuard, [&] { return !queue_.empty(); })) return false;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
};

TEST_F(ReaderThreadTest, EachReadReachesTheMainThreadWhileTheThreadWaits) {
    folder.Scenario(OneCardScenario(2));
    WorkQueue mainThread;
    std::vector<Message> handled;  // main thread only
    ThReadCard* thread = nullptr;
    MainThreadMessenger messenger([&](std::function<void()> work) { mainThread.Schedule(std::move(work)); },
                                  [&](uint32_t msg, int64_t lParam) {
                                      Message m{msg, lParam, true, {}};
                                      // The card is read here, on the main thread, while the reader waits.
                                      if (thread->Reader() != nullptr)
                                          m.idNumber = CardFieldText(thread->Reader()->Card.text.idNumber);
                                      handled.push_back(m);
                                  });
    auto reader = LoadedReader();
    ASSERT_NE(reader, nullptr);
    ThReadCard readerThread(std::move(reader), messenger);
    thread = &readerThread;
    readerThread.SetReadingEnabled(true);

    ASSERT_TRUE(mainThread.PumpUntil([&] { return handled.size() >= 5; }));
    const std::vector<std::pair<uint32_t, int64_t>> expected = {
        {WM_READER_RESULT, kCardRead}, {WM_CARD_COMPLETE, 0},       {WM_READER_RESULT, kCardRead},
        {WM_CARD_COMPLETE, 0},         {WM_READER_RESULT, kNoCard},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(handled[i].msg, expected[i].first) << i;
        EXPECT_EQ(handled[i].lParam, expected[i].second) << i;
    }
    EXPECT_EQ(handled[0].idNumber, "110101198001010010");

    readerThread.Terminate();
    ASSERT_TRUE(
        mainThread.PumpUntil([&] { return !handled.empty() && handled.back().msg == WM_READER_STOPPED; }));
    readerThread.Join();
    EXPECT_TRUE(readerThread.Finished());
    EXPECT_EQ(readerThread.Reader(), nullptr);  // the reader and its SDK are freed by the thread
}

TEST_F(ReaderThreadTest, WithReadingOffTheThreadSleepsUntilSwitchedOn) {
    folder.Scenario(OneCardScenario());
    FakeWindow window;
    auto reader = LoadedReader();
    ASSERT_NE(reader, nullptr);
    ThReadCard thread(std::move(reader), window);
    window.thread = &thread;
    // The main window switches reading off while it handles a message, as the page commands do.
    window.onSend = [&](const Message& m) {
        if (m.msg == WM_CARD_COMPLETE) thread.SetReadingEnabled(false);
        return true;
    };
    thread.SetReadingEnabled(true);
    ASSERT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_CARD_COMPLETE) == 1; }));

    // Nothing more happens: no message, no call into the reader.
    ASSERT_TRUE(thread.WaitUntilSleeping(kHangGuard));
    const int opened = PortsOpened();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window.Log().size(), 2u);
    EXPECT_EQ(PortsOpened(), opened);
    EXPECT_TRUE(thread.ReadingEnabled() == false);

    window.onSend = nullptr;
    thread.SetReadingEnabled(true);
    EXPECT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_READER_RESULT) >= 3; }));
    thread.Terminate();
    thread.Join();
}

TEST_F(ReaderThreadTest, AFatalReaderErrorEndsTheThreadAndSaysSo) {
    // No reader answers the USB ports, and serial port 1 reports a fatal error.
    folder.Scenario("[Reader]\nPort=0\nFatalPort=1\n");
    FakeWindow window;
    auto reader = LoadedReader();
    ASSERT_NE(reader, nullptr);
    ThReadCard thread(std::move(reader), window);
    thread.SetReadingEnabled(true);
    ASSERT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_READER_STOPPED) == 1; }));
    thread.Join();
    const auto log = window.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].msg, WM_READER_RESULT);
    EXPECT_EQ(log[0].lParam, kReaderNotFound);
    EXPECT_FALSE(log[1].sent);
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.Reader(), nullptr);
}

TEST_F(ReaderThreadTest, TestModeSendsTheTestMessageUntilTheWindowSwitchesBack) {
    folder.Scenario(OneCardScenario());
    FakeWindow window;
    auto reader = LoadedReader();
    ASSERT_NE(reader, nullptr);
    ThReadCard thread(std::move(reader), window);
    window.onSend = [&](const Message& m) {
        if (m.msg == WM_READER_TEST) thread.SetMode(ThReadCard::kModeRead);
        return true;
    };
    // Wait until the thread sleeps with reading off, so the mode change has to wake it.
    ASSERT_TRUE(thread.WaitUntilSleeping(kHangGuard));
    const int opened = PortsOpened();
    thread.SetMode(ThReadCard::kModeTest);  // reading stays off: the test message comes all the same
    ASSERT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_READER_TEST) == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window.Log().size(), 1u);
    EXPECT_EQ(PortsOpened(), opened);
    thread.Terminate();
    thread.Join();
}

TEST_F(ReaderThreadTest, ARefusedSendOrTerminateEndsTheThread) {
    folder.Scenario(OneCardScenario());
    {
        FakeWindow window;
        window.onSend = [](const Message&) { return false; };  // the window is closing
        auto reader = LoadedReader();
        ASSERT_NE(reader, nullptr);
        ThReadCard thread(std::move(reader), window);
        thread.SetReadingEnabled(true);
        ASSERT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_READER_STOPPED) == 1; }));
        EXPECT_EQ(Count(window.Log(), WM_READER_RESULT), 1u);
    }
    {
        FakeWindow window;
        auto reader = LoadedReader();
        ASSERT_NE(reader, nullptr);
        ThReadCard thread(std::move(reader), window);  // reading off: waiting
        thread.Terminate();
        ASSERT_TRUE(window.WaitFor([](const auto& log) { return Count(log, WM_READER_STOPPED) == 1; }));
        thread.Join();
        EXPECT_EQ(window.Log().size(), 1u);
    }
}

TEST_F(ReaderThreadTest, RunsInTheNormalSchedulingClassLikeTheProgramsOtherThreads) {
    // Linux's idle class would leave the reads almost no time beside one busy program on the core.
    folder.Scenario(OneCardScenario());
    FakeWindow window;
    std::atomic<int> policy{-2};
    std::atomic<int> niceness{INT_MIN};
    window.onSend = [&](const Message&) {
        // on the reader thread itself
        policy = ::sched_getscheduler(0);
        errno = 0;
        const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        if (errno == 0) niceness = n;
        return true;
    };
    auto reader = LoadedReader();
    ASSERT_NE(reader, nullptr);
    ThReadCard thread(std::move(reader), window);
    thread.SetReadingEnabled(true);
    ASSERT_TRUE(window.WaitFor([](const auto& log) { return !log.empty(); }));
    thread.Terminate();
    thread.Join();
    EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_OTHER) << "policy " << policy;
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    EXPECT_GE(niceness, ours);  // a lower priority at most, and that only as a higher nice value
}

// --- the messenger on its own ---

TEST(MainThreadMessengerTest, ASendWaitsForTheHandlerOnTheMainThread) {
    WorkQueue mainThread;
    int shared = 0;  // written by the sender before and after its send, read by the handler
    int seenByHandler = -1;
    MainThreadMessenger messenger([&](std::function<void()> w) { mainThread.Schedule(std::move(w)); },
                                  [&](uint32_t, int64_t) { seenByHandler = shared; });
    bool result = false;
    std::thread sender([&] {
        shared = 1;
        result = messenger.SendMessage(WM_READER_RESULT, 1);
        shared = 2;
    });
    ASSERT_TRUE(mainThread.PumpUntil([&] { return seenByHandler != -1; }));
    sender.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(seenByHandler, 1);
    EXPECT_EQ(shared, 2);
}

TEST(MainThreadMessengerTest, CloseReleasesAWaitingSenderAndDropsItsMessage) {
    WorkQueue mainThread;
    int handled = 0;
    std::atomic<int> scheduled{0};
    MainThreadMessenger messenger(
        [&](std::function<void()> w) {
            mainThread.Schedule(std::move(w));
            ++scheduled;
        },
        [&](uint32_t, int64_t) { ++handled; });
    std::atomic<int> result{-1};
    std::thread sender([&] { result = messenger.SendMessage(WM_READER_RESULT, 1) ? 1 : 0; });
    while (scheduled == 0) std::this_thread::yield();  // the send is waiting now
    messenger.Close();
    sender.join();
    EXPECT_EQ(result, 0);
    // The queued work runs later and does nothing; later sends and posts are refused at once.
    bool ran = false;
    mainThread.Schedule([&] { ran = true; });
    ASSERT_TRUE(mainThread.PumpUntil([&] { return ran; }));
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(messenger.SendMessage(WM_READER_RESULT, 1));
    messenger.PostMessage(WM_READER_STOPPED, 0);
    EXPECT_EQ(scheduled, 1);
}

TEST(MainThreadMessengerTest, AHandlerThatClosesOrThrowsStillCompletesItsSend) {
    WorkQueue mainThread;
    MainThreadMessenger* self = nullptr;
    std::vector<uint32_t> handled;
    MainThreadMessenger messenger([&](std::function<void()> w) { mainThread.Schedule(std::move(w)); },
                                  [&](uint32_t msg, int64_t) {
                                      handled.push_back(msg);
                                      if (msg == 1) throw std::runtime_error("swallowed");
                                      if (msg == 2) self->Close();
                                  });
    self = &messenger;
    std::vector<int> results;
    std::thread sender([&] {
        results.push_back(messenger.SendMessage(1, 0));
        results.push_back(messenger.SendMessage(2, 0));
        results.push_back(messenger.SendMessage(3, 0));
    });
    ASSERT_TRUE(mainThread.PumpUntil([&] { return handled.size() == 2; }));
    sender.join();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(handled, (std::vector<uint32_t>{1, 2}));
}

TEST(MainThreadMessengerTest, PostsDoNotWait) {
    WorkQueue mainThread;
    std::vector<int64_t> handled;
    MainThreadMessenger messenger([&](std::function<void()> w) { mainThread.Schedule(std::move(w)); },
                                  [&](uint32_t, int64_t l) { handled.push_back(l); });
    messenger.PostMessage(WM_READER_STOPPED, 7);  // returns without the main thread running
    messenger.PostMessage(WM_READER_STOPPED, 8);
    ASSERT_TRUE(mainThread.PumpUntil([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled, (std::vector<int64_t>{7, 8}));
}

}  // namespace
