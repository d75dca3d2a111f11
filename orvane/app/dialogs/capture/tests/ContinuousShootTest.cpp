/*
 * Tests continuous shooting at three levels: PageInspector alone on reduced synthetic camera
 * frames; the dialog's timed countdown and interval parsing, with its timer calls recorded and
 * ticks delivered by hand; and intelligent mode end to end, where the inspect worker runs with a
 * zero period on the fake camera's scripted frames and the test waits on the camera's grab
 * counters. A shot request reaches the recording owner as message 1072 with wParam 0; stopping or
 * closing posts 1072 with wParam 1. The last test checks that StopEvent resets itself when a wait
 * consumes it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include "OrvaneMessages.h"
#include "DocumentScene.h"
#include "TestWait.h"
#include "dialogs/capture/CContinuousShootDlg.h"
#include "dialogs/capture/InspectThread.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "dialogs/capture/tests/FakeDialogCamera.h"

namespace {

using apptest::PostedMessage;
using apptest::ProcessEvents;

// Camera frames of 640 x 480: the bare desk, or a page lying on it; every shot has its own sensor noise.
enum class Scene { Desk, PageA, PageB };

cv::Mat Shot(Scene scene, unsigned shot) {
    const cv::Size size(640, 480);
    cv::Mat frame = scene::Table(size, 7);
    if (scene == Scene::PageA)
        scene::PlacePage(frame, scene::RenderPage({384, 288}, false, 0, 0, 40),
                         scene::TurnedRect({320, 240}, {384, 288}, 9));
    if (scene == Scene::PageB)
        scene::PlacePage(frame, scene::RenderPage({288, 384}, true, 40, 50, 40),
                         scene::TurnedRect({275, 250}, {288, 384}, -4));
    scene::Finish(frame, 100 + shot);
    return frame;
}

cv::Mat Reduced(const cv::Mat& frame) {
    cv::Mat small;
    // The same 0.2 scale the worker uses: a 640 x 480 shot is inspected at 128 x 96.
    cv::resize(frame, small, cv::Size(), 0.2, 0.2, cv::INTER_LINEAR);
    return small;
}

std::vector<cv::Mat> Shots(const std::vector<std::pair<Scene, int>>& runs) {
    std::vector<cv::Mat> frames;
    // n runs on across all runs, so no two frames of one sequence share a shot number and
    // consecutive frames of one scene still differ by their noise.
    unsigned n = 0;
    for (const auto& [scene, count] : runs)
        for (int i = 0; i < count; ++i) frames.push_back(Shot(scene, n++));
    return frames;
}

TEST(PageInspector, ShootsOncePerPageLaidDownAndHeldStill) {
    using R = PageInspector::Result;
    struct Case {
        const char* name;
        std::vector<std::pair<Scene, int>> runs;
        std::vector<R> results;
    };
    const R N = R::kNoPage, M = R::kMoving, S = R::kShoot, D = R::kScanned;
    // Trace of the first case: desk frames report no page at once; page A's first two frames have
    // the desk two and three inspections back and report moving; the third is the first with page
    // A two back and is shot; the next two, with page A two and three back, report scanned.
    const std::vector<Case> cases{
        {"desk, page A, desk, page B",
         {{Scene::Desk, 3}, {Scene::PageA, 5}, {Scene::Desk, 3}, {Scene::PageB, 5}},
         {N, N, N, M, M, S, D, D, N, N, N, M, M, S, D, D}},
        // The first inspections compare with empty history frames: a page lying there at the start is
        // shot at the third.
        {"page swapped without the desk between",
         {{Scene::PageA, 5}, {Scene::PageB, 5}},
         {M, M, S, D, D, M, M, S, D, D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageInspector inspector;
        std::vector<R> results;
        for (const cv::Mat& frame : Shots(c.runs)) results.push_back(inspector.Inspect(Reduced(frame)));
        EXPECT_EQ(results, c.results);
    }
}

TEST(PageInspector, EmptyFramesCountAsNoPage) {
    PageInspector inspector;
    EXPECT_EQ(inspector.Inspect(cv::Mat()), PageInspector::kNoPage);
    // The empty frame still enters the history, so the page that follows is compared with empties
    // and reports moving rather than shoot.
    EXPECT_EQ(inspector.Inspect(Reduced(Shot(Scene::PageA, 0))), PageInspector::kMoving);
}

// The countdown ticks by hand.
class TickedShootDlg : public CContinuousShootDlg {
public:
    using CContinuousShootDlg::CContinuousShootDlg;
    // Recording timers instead of starting them lets each test tick with OnTimer itself; active
    // tells whether the countdown is live after Start, Pause or Stop.
    void SetTimer(int id, int ms) override {
        timers.push_back({id, ms});
        active = true;
    }
    void KillTimer(int id) override {
        killed.push_back(id);
        active = false;
    }
    std::vector<std::pair<int, int>> timers;
    std::vector<int> killed;
    bool active = false;
};

class ContinuousShootTest : public ::testing::Test {
protected:
    std::unique_ptr<TickedShootDlg> Make(float interval, int kind, int language = 0,
                                         std::shared_ptr<IDialogCamera> cam = nullptr) {
        CaptureDialogServices services;
        services.boxes = &boxes;
        auto dlg = std::make_unique<TickedShootDlg>(&owner, interval, language, services);
        dlg->SetCamera(std::move(cam));
        dlg->SetCameraKind(kind);
        // With a zero period the worker inspects again as soon as a turn ends, so intelligent
        // tests wait on grab counters, not on time.
        dlg->SetInspectPeriod(std::chrono::milliseconds(0));
        dlg->OnInitDialog();
        return dlg;
    }
    static void Type(CContinuousShootDlg& dlg, const char* text) {
        static_cast<QLineEdit*>(dlg.Control(CContinuousShootDlg::kIntervalEdit))
            ->setText(QString::fromUtf8(text));
    }
    static void ChooseTimed(CContinuousShootDlg& dlg) {
        static_cast<QRadioButton*>(dlg.Control(CContinuousShootDlg::kTimed))->setChecked(true);
    }

    apptest::RecordingOwner owner;
    apptest::RecordingBoxes boxes;
};

TEST_F(ContinuousShootTest, TimedModeRequestsAtTicksThreeAndSixForTwoAndAHalfSeconds) {
    auto dlg = Make(2.5f, 1);
    dlg->OnStart();
    // Timed mode ticks on timer 2 every 1000 ms whatever the interval; the interval is kept in
    // milliseconds and each tick takes 1000 from it.
    EXPECT_EQ(dlg->timers, (std::vector<std::pair<int, int>>{{2, 1000}}));
    EXPECT_EQ(dlg->StateText(), QStringLiteral("2.5秒后拍摄下一张图像"));
    std::vector<int> requestTicks;
    std::vector<QString> shown;
    for (int tick = 1; tick <= 6; ++tick) {
        const size_t before = owner.Posted().size();
        // Trace for 2.5 s: 2500 goes to 1500 and 500; at the third tick 500 - 1000 is below 1, so
        // a request is posted and the count goes back to 2500; ticks four to six repeat it.
        dlg->OnTimer(2);
        if (owner.Posted().size() > before) requestTicks.push_back(tick);
        shown.push_back(dlg->StateText());
    }
    EXPECT_EQ(requestTicks, (std::vector<int>{3, 6}));
    EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1072, 0, 0}, {1072, 0, 0}}));
    EXPECT_EQ(shown[0], QStringLiteral("1.5秒后拍摄下一张图像"));
    EXPECT_EQ(shown[1], QStringLiteral("0.5秒后拍摄下一张图像"));
    EXPECT_EQ(shown[2], QStringLiteral("2.5秒后拍摄下一张图像"));
    // a request is not yet a picture: the owner reports each capture that wrote a file
    EXPECT_EQ(dlg->CounterText(), QStringLiteral("当前已经拍摄0张图像"));
    dlg->OnShotWritten();
    EXPECT_EQ(dlg->CounterText(), QStringLiteral("当前已经拍摄1张图像"));
    dlg->OnTimer(1);  // another timer: nothing
    EXPECT_EQ(owner.Posted().size(), 2u);
}

TEST_F(ContinuousShootTest, IntervalsAreCutToTenthsAndTypedOnesUsedAsTyped) {
    constexpr int kRefused = std::numeric_limits<int>::min();
    struct Case {
        float constructed;
        const char* typed;  // null: keep the edit's text
        int remaining;      // after Start, or kRefused
    };
    // Constructed intervals are cut to tenths (2.56 gives 2500) while typed ones keep their digits
    // (2.56 gives 2560). Milliseconds come out as a float product: 2147483.5 s gives 2147483520,
    // and 2147484 s exceeds int's range and is refused. On the negative side -2147482.6 gives
    // -2147482496, whose tick result -2147483496 stays above int's minimum -2147483648, while
    // -2147482.7 is refused.
    const std::vector<Case> cases{{2.56f, nullptr, 2500},
                                  {0.3f, nullptr, 300},
                                  {5.0f, nullptr, 5000},
                                  {5.0f, "2.56", 2560},
                                  {5.0f, "2000000", 2000000000},
                                  {5.0f, "2147484", kRefused},
                                  {5.0f, "2147483.5", 2147483520},
                                  {5.0f, "2147483.7", kRefused},
                                  {5.0f, "1e30", kRefused},
                                  {5.0f, "abc", kRefused},
                                  // the countdown takes 1000 from the milliseconds at each tick
                                  {5.0f, "-2147482", -2147481984},
                                  {5.0f, "-2147482.6", -2147482496},
                                  {5.0f, "-2147482.7", kRefused},
                                  {5.0f, "-2147483", kRefused},
                                  {5.0f, "-1e30", kRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "constructed");
        boxes.shown.clear();
        auto dlg = Make(c.constructed, 1);
        if (c.typed) Type(*dlg, c.typed);
        dlg->OnStart();
        // A refused interval starts no timer, leaves Start enabled, shows one message box and puts
        // the constructed 5 back into the edit.
        if (c.remaining == kRefused) {
            EXPECT_TRUE(dlg->timers.empty());
            EXPECT_TRUE(dlg->Control(CContinuousShootDlg::kStart)->isEnabled());
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(static_cast<QLineEdit*>(dlg->Control(CContinuousShootDlg::kIntervalEdit))->text(),
                      QStringLiteral("5"));
        } else {
            EXPECT_EQ(dlg->Remaining(), c.remaining);
            EXPECT_TRUE(boxes.shown.empty());
            // a tick counts down without overflowing; an interval at or below zero shoots at once
            const size_t before = owner.Posted().size();
            dlg->OnTimer(2);
            // For 300, 300 - 1000 is below 1, so the first tick posts a request and leaves 300;
            // 2500 only counts down to 1500.
            EXPECT_EQ(owner.Posted().size(), before + (c.remaining - 1000 < 1 ? 1u : 0u));
            EXPECT_EQ(dlg->Remaining(), c.remaining - 1000 < 1 ? c.remaining : c.remaining - 1000);
        }
    }
}

TEST_F(ContinuousShootTest, PortraitCamerasShootTimedOnlyAndPauseKeepsTheCounter) {
    // Camera kind 1 disables intelligent mode and forces timed mode; kind 0 starts with
    // intelligent checked.
    auto portrait = Make(1.0f, 1);
    EXPECT_FALSE(portrait->Control(CContinuousShootDlg::kIntelligent)->isEnabled());
    EXPECT_EQ(portrait->Mode(), CContinuousShootDlg::kModeTimed);
    auto document = Make(1.0f, 0);
    EXPECT_TRUE(
        static_cast<QRadioButton*>(document->Control(CContinuousShootDlg::kIntelligent))->isChecked());
    EXPECT_EQ(document->Mode(), CContinuousShootDlg::kModeIntelligent);

    EXPECT_FALSE(portrait->Control(CContinuousShootDlg::kPause)->isEnabled());
    portrait->OnStart();
    // Timed mode starts no inspect worker, and Pause is enabled only while the countdown runs.
    EXPECT_FALSE(portrait->Inspector().HasThread());
    EXPECT_FALSE(portrait->Control(CContinuousShootDlg::kStart)->isEnabled());
    EXPECT_TRUE(portrait->Control(CContinuousShootDlg::kPause)->isEnabled());
    portrait->OnTimer(2);
    // The counter follows OnShotWritten, not ticks: two written before the pause and one after
    // make 3, so pausing keeps the count.
    portrait->OnShotWritten();
    portrait->OnTimer(2);
    portrait->OnShotWritten();
    portrait->OnPause();
    EXPECT_FALSE(portrait->active);
    EXPECT_EQ(portrait->StateText(), QStringLiteral("请单击开始连拍"));
    EXPECT_TRUE(portrait->Control(CContinuousShootDlg::kStart)->isEnabled());
    portrait->OnStart();
    portrait->OnTimer(2);
    portrait->OnShotWritten();
    EXPECT_EQ(portrait->Counter(), 3);
    EXPECT_EQ(portrait->CounterText(), QStringLiteral("当前已经拍摄3张图像"));
}

TEST_F(ContinuousShootTest, StopAndCloseBoxEndTheDialogThroughTheOwner) {
    // Language 2 gives the English texts; the 1.0 s interval is shown with one decimal.
    auto dlg = Make(1.0f, 1, 2);
    EXPECT_EQ(dlg->StateText(), QStringLiteral("Please click \"Start\" to continuous Capturing"));
    EXPECT_EQ(dlg->CounterText(), QStringLiteral("Already shot 0 image now"));
    dlg->OnStart();
    EXPECT_EQ(dlg->StateText(), QStringLiteral("Capture next pic in 1.0 seconds"));
    dlg->OnStop();
    EXPECT_FALSE(dlg->active);
    // reject stands for the close box: like OnStop it posts 1072 with wParam 1, so the two calls
    // leave two such messages.
    dlg->reject();
    EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1072, 1, 0}, {1072, 1, 0}}));
}

TEST_F(ContinuousShootTest, IntelligentShootingRequestsOncePerPage) {
    auto camera = std::make_shared<apptest::FakeDialogCamera>();
    const std::vector<cv::Mat> frames =
        Shots({{Scene::Desk, 3}, {Scene::PageA, 5}, {Scene::Desk, 3}, {Scene::PageB, 5}});
    // The script is 3 desk, 5 page A, 3 desk and 5 page B frames, then empty frames; the inspector
    // shoots at each page's third frame.
    camera->Script(frames);
    auto dlg = Make(5.0f, 0, 0, camera);
    dlg->OnStart();
    EXPECT_EQ(dlg->StateText(), QStringLiteral("检测文档图像"));
    const int scripted = static_cast<int>(frames.size());
    // A second grab after the script has begun: every scripted frame and the first empty one have been
    // inspected and reported.
    ASSERT_TRUE(camera->WaitFor([&](int started, int, bool) { return started > scripted + 1; },
                                testsupport::HangGuard()));
    dlg->OnStop();
    // Two requests, one per page, and the one stop message from OnStop.
    EXPECT_EQ(owner.CountOf(1072, 0), 2u);
    EXPECT_EQ(owner.CountOf(1072, 1), 1u);
    // The worker's state reports are queued to the dialog; processing events delivers them before
    // the texts are read.
    ProcessEvents();
    EXPECT_EQ(dlg->Counter(), 0) << "counted once the owner's capture wrote its file";
    // The last frame inspected was empty, so the text shown is the one for state 1, no page.
    EXPECT_EQ(dlg->StateText(), QStringLiteral("没有检测到新文档"));
}

TEST_F(ContinuousShootTest, StopDuringAGrabWaitsForItAndRequestsNothingLater) {
    auto camera = std::make_shared<apptest::FakeDialogCamera>();
    // Desk, page, page: the next page frame would be a new page at rest.
    camera->Script(Shots({{Scene::Desk, 1}, {Scene::PageA, 2}}));
    camera->HoldNextGrabAfterScript(Shot(Scene::PageA, 9));
    auto dlg = Make(5.0f, 0, 0, camera);
    dlg->OnStart();
    // Waits until the worker is blocked inside its fourth grab, the held one.
    ASSERT_TRUE(camera->WaitFor([](int, int, bool holding) { return holding; }, testsupport::HangGuard()));
    // Released only once Stop has begun, so Stop has to wait for the grab in flight.
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        // The grab is released only after Stop has cleared the running flag, so if OnStop returned
        // without joining, released would still be false.
        testsupport::WaitUntil([&] { return !dlg->Inspector().Running(); });
        released = true;
        camera->Release();
    });
    dlg->OnStop();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(dlg->Inspector().HasThread());
    releaser.join();
    // All four grabs finished, yet only the stop message was posted: the held page frame arrived
    // after Stop began and was never inspected.
    EXPECT_EQ(camera->GrabsFinished(), 4);
    EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1072, 1, 0}}));
    ProcessEvents();
    EXPECT_EQ(dlg->Counter(), 0);
}

TEST_F(ContinuousShootTest, WithoutCameraTheStateIsNoVideoAndDeletionJoinsTheWorker) {
    auto dlg = Make(5.0f, 0);
    dlg->OnStart();
    // Without a camera each turn reports no video (state 3); events are processed inside the wait
    // so the queued report reaches the dialog.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        ProcessEvents();
        return dlg->StateText() == QStringLiteral("获取视频数据失败");
    }));
    EXPECT_TRUE(dlg->Inspector().HasThread());
    // Destroying the dialog must stop and join the worker that is still running; no shot request
    // was ever posted.
    dlg.reset();  // joins the worker, which was still running
    EXPECT_EQ(owner.CountOf(1072, 0), 0u);
}

TEST(StopEvent, AutoResets) {
    StopEvent event;
    // A wait consumes a Set: the first zero wait after Set returns true and the next false, and
    // Reset clears a Set that no wait took.
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(0)));
    event.Set();
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(0)));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(0)));
}

}  // namespace
