// The page-orientation thread with a scripted detector and frame source: what it posts, which picture the
// detector sees (the page cut out of the frame, or the whole frame when no page is found), how it ends by
// itself, and stops from another thread. Turns are handed out by the test, so no step depends on time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "OrientationThread.h"
#include "PlantedFifo.h"
#include "TestWait.h"

using namespace orientation;
using platform::AutoResetEvent;
using namespace std::chrono_literals;

namespace {

// What the thread did, written on the thread and read by the test under the lock.
struct Record {
    std::mutex lock;
    std::vector<std::pair<int, int>> posts;
    std::vector<cv::Size> detected;  // sizes of the pictures given to Detect
    std::string templatePath;
    bool released = false;

    size_t Posts() {
        std::lock_guard<std::mutex> g(lock);
        return posts.size();
    }
};

class FakeDetector : public IOrientationDetector {
public:
    FakeDetector(Record& record, bool loads, std::deque<int> answers)
        : record_(record), loads_(loads), answers_(std::move(answers)) {}
    ~FakeDetector() override {
        std::lock_guard<std::mutex> g(record_.lock);
        record_.released = true;
    }
    bool Initialize(const char* path) override {
        std::lock_guard<std::mutex> g(record_.lock);
        record_.templatePath = path;
        return loads_;
    }
    bool Detect(cv::Mat frame, int* angle, bool bilevel) override {
        std::lock_guard<std::mutex> g(record_.lock);
        record_.detected.push_back(frame.size());
        *angle = 0;
        if (bilevel || answers_.empty()) return false;
        *angle = answers_.front();
        answers_.pop_front();
        return true;
    }

private:
    Record& record_;
    bool loads_;
    std::deque<int> answers_;
};

// A white page of 300 x 200 on a dark table of 640 x 480.
cv::Mat PageFrame() {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));
    cv::rectangle(frame, cv::Rect(170, 140, 300, 200), cv::Scalar(235, 235, 235), cv::FILLED);
    return frame;
}

// The hooks of one run: `turns` turns are handed out at once, then the thread waits for its stop event.
struct Scripted {
    Record record;
    std::atomic<int> turns{0};
    std::atomic<bool> camera{true};
    cv::Mat frame = PageFrame();

    OrientationThreadHooks Hooks(bool loads, std::deque<int> answers) {
        OrientationThreadHooks h;
        h.templatePath = "/opt/orvane/OCR_RLDA_LN_Gra.tpl";
        h.makeDetector = [this, loads, answers] {
            return std::make_unique<FakeDetector>(record, loads, answers);
        };
        h.grabFrame = [this](cv::Mat* out) {
            if (!camera.load()) return false;
            *out = frame.clone();
            return true;
        };
        h.post = [this](int w, int l) {
            std::lock_guard<std::mutex> g(record.lock);
            record.posts.emplace_back(w, l);
        };
        h.wait = [this](AutoResetEvent& stop) {
            if (turns.load() > 0) {
                --turns;
                return stop.WaitFor(0ms);
            }
            stop.Wait();
            return true;
        };
        return h;
    }
};

TEST(OrientationThread, EachDecisionIsPostedInTurnWithThePageCutOut) {
    Scripted run;
    run.turns = 3;
    OrientationThread thread(run.Hooks(true, {90, 270}));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        std::lock_guard<std::mutex> g(run.record.lock);
        return run.record.detected.size() == 3;
    }));
    EXPECT_FALSE(thread.Ended());
    EXPECT_FALSE(thread.JoinEnded());  // a running thread is not waited for
    thread.Stop();
    EXPECT_TRUE(thread.Ended());
    std::lock_guard<std::mutex> g(run.record.lock);
    // the third turn found no decision and posted nothing; a stop posts nothing either
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 90}, {1, 270}}), run.record.posts);
    EXPECT_EQ("/opt/orvane/OCR_RLDA_LN_Gra.tpl", run.record.templatePath);
    EXPECT_TRUE(run.record.released);
    // the detector sees the page, not the table around it
    for (const cv::Size& s : run.record.detected) {
        EXPECT_LT(s.width, 400);
        EXPECT_GT(s.width, 250);
        EXPECT_LT(s.height, 300);
    }
}

TEST(OrientationThread, AFrameWithoutAPageGoesToTheDetectorWhole) {
    Scripted run;
    run.frame = cv::Mat(240, 320, CV_8UC3, cv::Scalar(128, 128, 128));
    run.turns = 1;
    OrientationThread thread(run.Hooks(true, {180}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return run.record.Posts() == 1; }));
    thread.Stop();
    std::lock_guard<std::mutex> g(run.record.lock);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 180}}), run.record.posts);
    EXPECT_EQ((std::vector<cv::Size>{cv::Size(320, 240)}), run.record.detected);
}

TEST(OrientationThread, EndsByItselfWithZeroZero) {
    struct Case {
        const char* what;
        bool loads;
        bool camera;
    };
    for (const Case& c : {Case{"template missing", false, true}, Case{"document camera gone", true, false}}) {
        SCOPED_TRACE(c.what);
        Scripted run;
        run.camera = c.camera;
        run.turns = 1;
        OrientationThread thread(run.Hooks(c.loads, {90}));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return thread.Ended(); }));
        EXPECT_TRUE(thread.JoinEnded());
        thread.Stop();  // nothing left to stop
        std::lock_guard<std::mutex> g(run.record.lock);
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), run.record.posts);
        EXPECT_TRUE(run.record.detected.empty());
        EXPECT_TRUE(run.record.released);
    }
}

// The real detector with a template at a FIFO: the template is refused at once (nothing waits for a
// writer), and the thread ends by itself.
TEST(OrientationThread, ATemplateAtAFifoEndsTheThreadInsteadOfHoldingIt) {
    char folder[] = "/tmp/orientation_fifo_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    {
        const testsupport::PlantedFifo fifo(std::string(folder) + "/" + kOrientationTemplateName);
        ASSERT_TRUE(fifo.ok());
        Scripted run;
        run.turns = 1;
        OrientationThreadHooks hooks = run.Hooks(true, {});
        hooks.templatePath = fifo.Path();
        hooks.makeDetector = nullptr;  // the character engine's detector
        OrientationThread thread(std::move(hooks));
        const bool ended = testsupport::WaitUntil([&] { return thread.Ended(); });
        if (!ended) fifo.ReleaseUntil([&] { return thread.Ended(); });
        EXPECT_TRUE(ended) << "the template's open waited for a writer";
        thread.Stop();
        std::lock_guard<std::mutex> g(run.record.lock);
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), run.record.posts);
    }
    ::rmdir(folder);
}

// The window joins the thread when the (0, 0) notice arrives, which may be before the thread has run
// another step: the notice must find the thread already counted as ended.
TEST(OrientationThread, IsEndedWhenItsEndNoticeGoesOut) {
    Scripted run;
    std::mutex gate;
    std::condition_variable opened;
    bool posted = false, released = false;
    OrientationThreadHooks hooks = run.Hooks(false, {});
    hooks.post = [&](int, int) {
        std::unique_lock<std::mutex> g(gate);
        posted = true;
        opened.notify_all();
        opened.wait_for(g, testsupport::HangGuard(), [&] { return released; });  // hold the thread here
    };
    OrientationThread thread(std::move(hooks));
    {
        std::unique_lock<std::mutex> g(gate);
        ASSERT_TRUE(opened.wait_for(g, testsupport::HangGuard(), [&] { return posted; }));
        EXPECT_TRUE(thread.Ended());
        released = true;
        opened.notify_all();
    }
    EXPECT_TRUE(thread.JoinEnded());
}

TEST(OrientationThread, StartedAndStoppedTwiceFromAnotherThreadLeavesNothingRunning) {
    // With the real pause of 300 ms: a stop in the middle of a wait ends the thread at once.
    std::atomic<int> grabs{0};
    for (int round = 0; round < 2; ++round) {
        Record record;
        OrientationThreadHooks h;
        h.makeDetector = [&record] {
            return std::make_unique<FakeDetector>(record, true, std::deque<int>{});
        };
        h.grabFrame = [&grabs](cv::Mat* out) {
            ++grabs;
            *out = PageFrame();
            return true;
        };
        h.post = [&record](int w, int l) {
            std::lock_guard<std::mutex> g(record.lock);
            record.posts.emplace_back(w, l);
        };
        auto thread = std::make_unique<OrientationThread>(h);
        std::thread stopper([&thread] { thread->Stop(); });
        stopper.join();
        EXPECT_TRUE(thread->Ended());
        thread.reset();
        std::lock_guard<std::mutex> g(record.lock);
        EXPECT_TRUE(record.posts.empty());
        EXPECT_TRUE(record.released);
    }
}

}  // namespace
