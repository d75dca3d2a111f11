#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <memory>

#include "dialogs/capture/CCVideoToFile.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "dialogs/capture/tests/FakeDialogCamera.h"

namespace {

class RecordingDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<CCVideoToFile> Make(int language, bool withCamera = true) {
        RecordingDialogServices services;
        services.boxes = &boxes;
        services.tickCount = [this] { return now; };
        services.findProgram = [this](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        services.startProgram = [this](const QString& program, const QStringList& arguments) {
            started.push_back(program + " " + arguments.join(' '));
            return true;
        };
        auto dlg = std::make_unique<CCVideoToFile>(nullptr, 640, 480, language, services);
        dlg->SetFilePath("/videos/a.avi");
        if (withCamera) dlg->SetCamera(camera);
        dlg->OnInitDialog();
        return dlg;
    }

    int64_t now = 5000;
    apptest::RecordingBoxes boxes;
    QStringList installed;
    QStringList started;
    std::shared_ptr<apptest::FakeDialogCamera> camera = std::make_shared<apptest::FakeDialogCamera>();
};

TEST_F(RecordingDialogTest, StartRecordsAtTenFramesAndShowsTheElapsedTime) {
    struct Case {
        int language;
        const char* prompt;
        const char* stop;
        const char* atFirstTick;
    };
    const std::vector<Case> cases{
        {0, "请单击开始录像按钮", "停止录像", "视频录制中，录制时长：0.2"},
        {1, "請按一下“開始錄影”按鈕", "停止", "錄影中,錄製時長為0.2"},
        {2, "Please click \"Start\" button to start video recording", "Stop", "Video is being recorded 0.2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        camera->calls.clear();
        auto dlg = Make(c.language);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.prompt));
        dlg->OnStart();
        EXPECT_EQ(camera->calls, std::vector<std::string>{"StartRecord /videos/a.avi 640x480 10 462500"});
        EXPECT_FALSE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
        EXPECT_EQ(dlg->Button(CCVideoToFile::kCancel)->text(), QString::fromUtf8(c.stop));
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.atFirstTick));
        now += 12200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_TRUE(dlg->LabelText().endsWith(QStringLiteral("12.4"))) << dlg->LabelText().toStdString();
        dlg->OnCancel();
        EXPECT_EQ(camera->calls.back(), "StopRecord");
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
    }
}

TEST_F(RecordingDialogTest, ButtonTextsFitTheirButtonsInEachLanguageAlsoWhileRecording) {
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        auto dlg = Make(language);
        for (bool recording : {false, true}) {
            if (recording) dlg->OnStart();
            for (int id : {CCVideoToFile::kStart, CCVideoToFile::kAudioDevices, CCVideoToFile::kCancel}) {
                EXPECT_TRUE(apptest::TextFitsButton(*dlg->Button(id))) << id;
                EXPECT_GE(dlg->Button(id)->font().pixelSize(), 10) << id;
            }
        }
        dlg->OnCancel();
    }
}

TEST_F(RecordingDialogTest, CancelBeforeStartOnlyStops) {
    auto dlg = Make(0);
    dlg->OnCancel();
    EXPECT_EQ(camera->calls, std::vector<std::string>{"StopRecord"});
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RecordingDialogTest, AFailedStartSaysSoAndWaitsForTheNextStart) {
    struct Case {
        int language;
        const char* message;
        const char* prompt;
        const char* cancel;
    };
    const std::vector<Case> cases{{0, "视频录制无法开始，没有写入视频文件。", "请单击开始录像按钮", "取消"},
                                  {1, "錄影無法開始，沒有寫入視訊檔案。", "請按一下“開始錄影”按鈕", "取消"},
                                  {2, "The video recording could not start: no video file is written.",
                                   "Please click \"Start\" button to start video recording", "Cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        boxes.shown.clear();
        camera->calls.clear();
        camera->startResult = E_FAIL;
        auto dlg = Make(c.language);
        dlg->OnStart();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, "");
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        // back in the start state: no count, Start enabled, the second button cancels
        EXPECT_FALSE(dlg->Recording());
        EXPECT_TRUE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
        EXPECT_EQ(dlg->Button(CCVideoToFile::kCancel)->text(), QString::fromUtf8(c.cancel));
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.prompt));

        // a later start that succeeds records
        camera->startResult = S_OK;
        dlg->OnStart();
        EXPECT_TRUE(dlg->Recording());
        EXPECT_FALSE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
        EXPECT_EQ(camera->calls.size(), 2u);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

TEST_F(RecordingDialogTest, WithoutCameraStartDoesNothing) {
    auto dlg = Make(2, false);
    dlg->OnStart();
    EXPECT_FALSE(dlg->Recording());
    EXPECT_TRUE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
    EXPECT_EQ(dlg->LabelText(), QStringLiteral("Please click \"Start\" button to start video recording"));
    dlg->OnCancel();
    EXPECT_TRUE(camera->calls.empty());
}

TEST_F(RecordingDialogTest, UnplugClosesTheModalDialogWithoutTouchingTheCamera) {
    auto dlg = Make(0);
    dlg->OnStart();
    camera->calls.clear();
    QTimer::singleShot(0, dlg.get(), [&] { dlg->OnCameraRemoved(); });
    EXPECT_EQ(dlg->exec(), QDialog::Rejected);
    EXPECT_TRUE(camera->calls.empty());
    EXPECT_FALSE(dlg->Recording());
    // The dialog holds no reference to the gone controller's camera any more.
    EXPECT_EQ(camera.use_count(), 1);
}

TEST_F(RecordingDialogTest, AudioButtonOpensTheFirstInstalledMixer) {
    struct Case {
        QStringList installed;
        QStringList started;
    };
    const std::vector<Case> cases{{{}, {}},
                                  {{"pavucontrol-qt", "gnome-control-center"}, {"/usr/bin/pavucontrol-qt "}},
                                  {{"pavucontrol", "pavucontrol-qt"}, {"/usr/bin/pavucontrol --tab=4"}},
                                  {{"gnome-control-center"}, {"/usr/bin/gnome-control-center sound"}}};
    for (const Case& c : cases) {
        installed = c.installed;
        started.clear();
        auto dlg = Make(0);
        dlg->OnAudioDevices();
        EXPECT_EQ(started, c.started) << c.installed.join(',').toStdString();
    }
}

TEST_F(RecordingDialogTest, SitsCentredOnTheBottomOfThePreview) {
    RecordingDialogServices services;
    CCVideoToFile dlg(nullptr, 640, 480, 0, services);
    const QRect preview(100, 200, 800, 600);
    dlg.SetPlacement(preview);
    dlg.OnInitDialog();
    const QRect frame = dlg.frameGeometry();
    EXPECT_EQ(frame.center().x(), preview.center().x()) << frame.width();
    EXPECT_EQ(frame.bottom(), preview.bottom());
}

}  // namespace
