/*
 * Runs the automatic exposure dialog against a fake camera whose paper brightness is a chosen
 * function of the exposure value, with the dialog's timers fired by hand. Each case checks the
 * values the dialog writes to the camera, how it ends (accepted with the best value, or rejected
 * with one message box), the timer periods, the progress counts, and that it cannot be closed
 * during the search.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/capture/CAutoExposureDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "dialogs/capture/tests/FakeDialogCamera.h"

namespace {

// Timers run by hand: the test fires the one pending.
class HandTimedExposureDlg : public CAutoExposureDlg {
public:
    using CAutoExposureDlg::CAutoExposureDlg;
    void SetTimer(int id, int ms) override { timers.push_back({id, ms}); }
    void KillTimer(int) override {}
    // Fires the last timer set; false when none is pending.
    bool Fire() {
        // Each recorded timer fires once, in the order set: fired indexes the next unfired entry,
        // so a timer set inside OnTimer is fired by the following call.
        if (timers.size() <= fired) return false;
        const int id = timers[fired++].first;
        OnTimer(id);
        return true;
    }
    std::vector<std::pair<int, int>> timers;
    size_t fired = 0;
};

// A picture whose paper level is level: half black, half paper.
cv::Mat Picture(int level) {
    cv::Mat frame(200, 300, CV_8UC3, cv::Scalar::all(10));
    // The right half gets the clamped level against a background of 10, so a model may return any
    // int; a level of 300 draws 255.
    frame(cv::Rect(150, 0, 150, 200)).setTo(cv::Scalar::all(std::clamp(level, 0, 255)));
    return frame;
}

class AutoExposureTest : public ::testing::Test {
protected:
    // The paper level follows the exposure value set on the camera.
    void Model(std::function<int(int exposure)> level) {
        // The fake calls frameSource under its own lock, so reading control[4] here sees the last
        // exposure SetCameraControl wrote.
        camera->frameSource = [this, level] { return Picture(level(camera->control[4])); };
    }
    std::unique_ptr<HandTimedExposureDlg> Make(std::shared_ptr<IDialogCamera> cam) {
        CaptureDialogServices services;
        services.boxes = &boxes;
        return std::make_unique<HandTimedExposureDlg>(nullptr, std::move(cam), services);
    }
    // Runs the search to its end; the values set on the camera in order.
    std::vector<int> Run(HandTimedExposureDlg& dlg) {
        EXPECT_TRUE(dlg.OnInitDialog());
        // The guard stops after 1000 firings, so a search that keeps setting timers fails instead
        // of hanging.
        for (int guard = 0; guard < 1000 && dlg.Fire(); ++guard) {
        }
        std::vector<int> set;
        // rfind at position 0 tests the prefix; substr(6) skips "Set 4 ", so "Set 4 -1" yields -1.
        for (const std::string& call : camera->calls)
            if (call.rfind("Set 4 ", 0) == 0) set.push_back(std::stoi(call.substr(6)));
        return set;
    }

    std::shared_ptr<apptest::FakeDialogCamera> camera = std::make_shared<apptest::FakeDialogCamera>();
    apptest::RecordingBoxes boxes;
};

TEST_F(AutoExposureTest, SearchesUpThenDownAndSetsTheBest) {
    struct Case {
        const char* name;
        int start;
        std::function<int(int)> level;
        std::vector<int> set;  // values tried, then the best
        int best;
    };
    // Trace of the third case: at 2 the level is 230, and trying 3 gives 250, so the search turns
    // down through 1, 0 and -1 (210, 190, 170) and sets 0 again. In the last it cannot go below
    // -10.
    const std::vector<Case> cases{
        {"already at the target", 0, [](int v) { return 190 + 10 * v; }, {1, -1, 0}, 0},
        {"every value brighter is closer",
         0,
         [](int v) { return 100 + 5 * v; },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 10},
         10},
        {"the target lies below", 2, [](int v) { return 190 + 20 * v; }, {3, 1, 0, -1, 0}, 0},
        {"at the lower limit", -10, [](int v) { return 190 + 20 * (v + 10); }, {-9, -10}, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fake camera serves every case, so its call log is cleared and its exposure reset
        // first.
        camera->calls.clear();
        camera->control[4] = c.start;
        Model(c.level);
        auto dlg = Make(camera);
        EXPECT_EQ(Run(*dlg), c.set);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->Exposure(), c.best);
        EXPECT_EQ(camera->control[4], c.best);
        // 500 ms to begin, 3 s per value tried, 1 s after the best is set.
        ASSERT_EQ(dlg->timers.size(), c.set.size() + 1);
        // The asserted count is one begin timer, one per value tried and one at the end; set ends
        // with the best, so {1, -1, 0} gives 1 + 2 + 1 = 4.
        EXPECT_EQ(dlg->timers.front(), (std::pair<int, int>{1, 500}));
        EXPECT_EQ(dlg->timers[1].second, 3000);
        EXPECT_EQ(dlg->timers.back(), (std::pair<int, int>{2, 1000}));
        // 21 matches the values from the fake's rangeMin -10 to rangeMax 10.
        EXPECT_EQ(dlg->ProgressMaximum(), 21);
        EXPECT_EQ(dlg->Progress(), static_cast<int>(c.set.size()));
    }
}

TEST_F(AutoExposureTest, RangeFailureAndMissingCameraCancel) {
    // A negative rangeResult makes the range query fail before it fills any output.
    camera->rangeResult = E_FAIL;
    auto dlg = Make(camera);
    Run(*dlg);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "软件自动控制曝光失败！");

    // Without a camera OnInitDialog rejects before setting any timer.
    auto none = Make(nullptr);
    EXPECT_FALSE(none->OnInitDialog());
    EXPECT_EQ(none->result(), QDialog::Rejected);
    EXPECT_TRUE(none->timers.empty());
}

TEST_F(AutoExposureTest, EnterEscapeAndCloseBoxDoNothingDuringTheSearch) {
    camera->control[4] = 0;
    Model([](int v) { return 100 + 5 * v; });
    auto dlg = Make(camera);
    dlg->show();
    ASSERT_TRUE(dlg->OnInitDialog());
    // The first firing is the 500 ms start timer, so the search is under way when the closes are
    // tried.
    dlg->Fire();
    dlg->accept();
    dlg->reject();
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    while (dlg->Fire()) {
    }
    EXPECT_EQ(dlg->Exposure(), 10);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

}  // namespace
