/*
 * Tests the recording dialog CCVideoToFile against fakes, calling its handlers (OnStart, OnTimer,
 * OnCancel, OnCameraRemoved, button clicks) directly rather than through real timers or devices.
 * Make builds each dialog with services that read the fixture's hand-moved clock, resolve and
 * start programs from fixture lists, and record every message box, then attaches the shared fake
 * camera and runs OnInitDialog. Each check compares the camera's call log, the recorded boxes,
 * button states and label text for language indices 0, 1 and 2. Fixture fields live for the whole
 * test, so each loop iteration clears the logs and resets the camera fields it changed before
 * building its dialog.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "dialogs/capture/CCVideoToFile.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "dialogs/capture/tests/FakeDialogCamera.h"

namespace {

class RecordingDialogTest : public ::testing::Test {
protected:
    // Sets the file path and, unless withCamera is false, the camera, all before OnInitDialog, so
    // the dialog starts fully set up. The services capture this, so later changes to now,
    // installed or broken take effect on a dialog that already exists.
    std::unique_ptr<CCVideoToFile> Make(int language, bool withCamera = true) {
        RecordingDialogServices services;
        services.boxes = &boxes;
        // The clock is the fixture's now, read at each call, so tests move time by adding to now
        // between OnTimer calls.
        services.tickCount = [this] { return now; };
        // An installed name resolves to "/usr/bin/" plus the name; any other name resolves to an
        // empty string, which the dialog sees as not found.
        services.findProgram = [this](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        // Programs whose resolved path is in broken fail to start. The others are logged as "path
        // args" joined by spaces, so a start with no arguments leaves a trailing space, as in
        // "/usr/bin/mate-volume-control ".
        services.startProgram = [this](const QString& program, const QStringList& arguments) {
            if (broken.contains(program)) return false;
            started.push_back(program + " " + arguments.join(' '));
            return true;
        };
        auto dlg = std::make_unique<CCVideoToFile>(nullptr, 640, 480, language, services);
        dlg->SetFilePath("/videos/a.avi");
        if (withCamera) dlg->SetCamera(camera);
        dlg->OnInitDialog();
        return dlg;
    }

    // Tests only ever add to now, so the dialog's elapsed time is the sum added since OnStart read
    // the clock.
    int64_t now = 5000;
    apptest::RecordingBoxes boxes;
    // Holds bare program names, while broken holds full paths, because startProgram receives the
    // path findProgram returned.
    QStringList installed;
    QStringList started;
    QStringList broken;  // installed programs that cannot be started
    // Shared with the dialog through SetCamera; the unplug test checks use_count falls back to 1
    // once the dialog lets go of it.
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
        // The camera outlives each dialog, so its log is cleared to compare only this iteration's
        // calls.
        camera->calls.clear();
        auto dlg = Make(c.language);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.prompt));
        dlg->OnStart();
        // Exactly one call: the path from Make, the 640x480 size given to the constructor, and 10,
        // the frame count the test name refers to.
        EXPECT_EQ(camera->calls, std::vector<std::string>{"StartRecord /videos/a.avi 640x480 10 462500"});
        EXPECT_FALSE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
        EXPECT_EQ(dlg->Button(CCVideoToFile::kCancel)->text(), QString::fromUtf8(c.stop));
        // 200 ms after the start the label shows 0.2 seconds, one decimal, in each language's
        // wording.
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.atFirstTick));
        // 200 + 12200 = 12400 ms since start, shown as 12.4; only the suffix is checked because
        // the wording differs per language.
        now += 12200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_TRUE(dlg->LabelText().endsWith(QStringLiteral("12.4"))) << dlg->LabelText().toStdString();
        // Cancel while recording stops the camera and rejects the dialog, yet Recorded stays true
        // because a video was written, and no box appears.
        dlg->OnCancel();
        EXPECT_EQ(camera->calls.back(), "StopRecord");
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_TRUE(dlg->Recorded());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// A recording that stops writing ends without the user. A disk that became nearly full leaves a finished
// video, kept, and the box says so; a write that failed leaves none.
TEST_F(RecordingDialogTest, AWriteFailureEndsTheRecordingAndSaysWhy) {
    using imaging::MessageIcon;
    struct Case {
        int language;
        bool foundAtStop;  // the failure came after the last tick: Stop finds it
        bool finished;     // the file could still be finished (the disk nearly full)
        const char* message;
    };
    const std::vector<Case> cases{
        {0, false, false, "无法把视频保存到文件夹 /videos：磁盘已满。录像已停止，视频没有保存。"},
        {1, false, false, "無法把視訊儲存到資料夾 /videos：磁碟已滿。錄影已停止，視訊沒有儲存。"},
        {2, false, false,
         "Cannot save the video in the folder /videos: the disk is full. The recording stopped; the video is "
         "not "
         "saved."},
        {0, true, false, "无法把视频保存到文件夹 /videos：磁盘已满。录像已停止，视频没有保存。"},
        {0, false, true, "磁盘空间即将用完，录像已停止。已录制的视频已保存在文件夹 /videos 中。"},
        {1, false, true, "磁碟空間即將用完，錄影已停止。已錄製的視訊已儲存在資料夾 /videos 中。"},
        {2, false, true,
         "The disk is nearly full: the recording stopped. The video recorded until then is saved in the "
         "folder "
         "/videos."},
        {2, true, true,
         "The disk is nearly full: the recording stopped. The video recorded until then is saved in the "
         "folder "
         "/videos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SCOPED_TRACE(c.foundAtStop);
        SCOPED_TRACE(c.finished);
        boxes.shown.clear();
        camera->calls.clear();
        // Starting with no error lets StartRecord succeed; finishedAfterError decides whether the
        // later failure still leaves a kept video.
        camera->recordError = 0;
        camera->finishedAfterError = c.finished;
        auto dlg = Make(c.language);
        dlg->OnStart();
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        ASSERT_TRUE(boxes.shown.empty());
        // The error is set only after a clean tick, so it is found either by the next tick or by
        // Cancel, never at start.
        camera->recordError = ENOSPC;
        if (c.foundAtStop) {
            dlg->OnCancel();
        } else {
            // the next tick finds the failure: the recording ends without the user
            now += 200;
            dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        }
        // Exactly one StopRecord whichever path found the failure, so the failure handling and
        // Cancel do not both stop.
        EXPECT_EQ(camera->calls,
                  (std::vector<std::string>{"StartRecord /videos/a.avi 640x480 10 462500", "StopRecord"}));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, "");
        // A kept video gives a Warning, a lost one an Error; both use an empty caption.
        EXPECT_EQ(boxes.shown[0].icon, c.finished ? MessageIcon::Warning : MessageIcon::Error);
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_FALSE(dlg->Recording());
        EXPECT_EQ(dlg->Recorded(), c.finished) << "a kept video goes to the strip";
        // later ticks change nothing
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_EQ(boxes.shown.size(), 1u);
        // Still two calls: a tick after the failure sends no second stop and shows no second box.
        EXPECT_EQ(camera->calls.size(), 2u);
    }
    camera->finishedAfterError = false;
}

// Each button is checked before and after OnStart, because starting changes the texts (the cancel
// button becomes the stop button), and a font below 10 pixels fails even if the text fits.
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
        // Stops the recording begun in the second pass before the dialog is destroyed.
        dlg->OnCancel();
    }
}

// Even with no recording, Cancel sends the camera a single StopRecord and shows nothing.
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
        // E_FAIL makes the fake's StartRecord fail while still logging the call, so every attempt
        // adds one entry.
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
        // A tick after a failed start leaves the prompt in place: no elapsed count runs.
        now += 200;
        dlg->OnTimer(CCVideoToFile::kElapsedTimer);
        EXPECT_EQ(dlg->LabelText(), QString::fromUtf8(c.prompt));

        // a later start that succeeds records
        camera->startResult = S_OK;
        dlg->OnStart();
        EXPECT_TRUE(dlg->Recording());
        EXPECT_FALSE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
        // Two entries: the failed StartRecord and the successful one. The box count stays at 1, so
        // the retry shows nothing new.
        EXPECT_EQ(camera->calls.size(), 2u);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// A start that failed because the file could not be made names the folder and the cause.
TEST_F(RecordingDialogTest, AFailedStartNamesTheFolderAndTheCauseWhenTheFileFailed) {
    struct Case {
        int language;
        int error;
        const char* message;
    };
    const std::vector<Case> cases{
        {0, EROFS, "视频录制无法开始：无法把视频保存到文件夹 /videos：文件系统是只读的。"},
        {0, EEXIST, "视频录制无法开始：无法把视频保存到文件夹 /videos：已有同名的文件。"},
        {1, EACCES, "錄影無法開始：無法把視訊儲存到資料夾 /videos：沒有寫入權限。"},
        {2, EEXIST,
         "The video recording could not start: cannot save the video in the folder /videos: a file of that "
         "name is already there."},
        {2, ENOSPC,
         "The video recording could not start: cannot save the video in the folder /videos: the disk is "
         "full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.shown.clear();
        // With recordError set as well as E_FAIL, the box names the folder and the cause. With
        // recordError 0, as in the previous test, the shorter message without a folder appears.
        // ENOSPC at start also uses different words than the mid-recording ENOSPC box.
        camera->startResult = E_FAIL;
        camera->recordError = c.error;
        auto dlg = Make(c.language);
        dlg->OnStart();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        EXPECT_FALSE(dlg->Recording());
        // Cleared before Cancel so that closing runs with no pending write error.
        camera->recordError = 0;
        dlg->OnCancel();
    }
}

// Unlike CancelBeforeStart, with no camera neither Start nor Cancel reaches the fake, so its log
// stays empty.
TEST_F(RecordingDialogTest, WithoutCameraStartDoesNothing) {
    auto dlg = Make(2, false);
    dlg->OnStart();
    EXPECT_FALSE(dlg->Recording());
    EXPECT_TRUE(dlg->Button(CCVideoToFile::kStart)->isEnabled());
    EXPECT_EQ(dlg->LabelText(), QStringLiteral("Please click \"Start\" button to start video recording"));
    dlg->OnCancel();
    EXPECT_TRUE(camera->calls.empty());
}

TEST_F(RecordingDialogTest, UnplugStopsTheRecordingAtOnceSaysSoAndClosesTheModalDialog) {
    struct Case {
        int language;
        bool recording;
        int writeError;  // a write that failed before the unplug
        const char* message;
        imaging::MessageIcon icon;
        bool recorded;
    };
    using imaging::MessageIcon;
    // The ENOSPC case shows a write error pending at the unplug taking precedence: the disk-full
    // box with an Error icon, and no kept video.
    const std::vector<Case> cases{
        {0, true, 0, "设备被拔出，录像已停止。已录制的视频已保存。", MessageIcon::Warning, true},
        {1, true, 0, "裝置被拔出，錄影已停止。已錄製的視訊已儲存。", MessageIcon::Warning, true},
        {2, true, 0,
         "The camera was unplugged: the recording stopped. The video recorded until then is saved.",
         MessageIcon::Warning, true},
        {0, true, ENOSPC, "无法把视频保存到文件夹 /videos：磁盘已满。录像已停止，视频没有保存。",
         MessageIcon::Error, false},
        // before Start nothing records: the dialog just closes
        {0, false, 0, nullptr, MessageIcon::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SCOPED_TRACE(c.recording);
        boxes.shown.clear();
        camera->recordError = 0;
        auto dlg = Make(c.language);
        // The log is cleared after OnStart so only the calls the unplug causes are compared.
        if (c.recording) dlg->OnStart();
        camera->calls.clear();
        camera->recordError = c.writeError;
        // singleShot(0) runs the unplug inside the event loop exec starts, so it acts on a modal
        // dialog; exec returning Rejected shows the unplug closed it.
        QTimer::singleShot(0, dlg.get(), [&] {
            dlg->OnCameraRemoved();
            dlg->OnCameraRemoved();  // told twice: one stop, one message
        });
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_EQ(camera->calls,
                  c.recording ? std::vector<std::string>{"StopRecord"} : std::vector<std::string>{});
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.message);
            EXPECT_EQ(boxes.shown[0].icon, c.icon);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_FALSE(dlg->Recording());
        EXPECT_EQ(dlg->Recorded(), c.recorded);
        // The dialog holds no reference to the gone controller's camera any more.
        EXPECT_EQ(camera.use_count(), 1);
    }
}

// The first installed sound settings program that starts is started, detached; with none installed, or
// none that starts, a box in the dialog's language says so.
TEST_F(RecordingDialogTest, AudioButtonOpensTheFirstInstalledSoundSettingsOrSaysWhyNot) {
    // started holds the log lines the fixture's startProgram wrote; box is an empty string when no
    // box is expected.
    struct Case {
        int language;
        QStringList installed;
        QStringList broken;
        QStringList started;
        const char* box;  // empty: none
    };
    // The cases fix which program wins when several are installed and the arguments each gets.
    // When the preferred program is broken, the next installed one is started instead, and no box
    // appears.
    const std::vector<Case> cases{
        {0, {"pavucontrol-qt", "gnome-control-center"}, {}, {"/usr/bin/pavucontrol-qt "}, ""},
        {0, {"pavucontrol", "pavucontrol-qt"}, {}, {"/usr/bin/pavucontrol --tab=4"}, ""},
        {0, {"gnome-control-center"}, {}, {"/usr/bin/gnome-control-center sound"}, ""},
        {2, {"mate-volume-control"}, {}, {"/usr/bin/mate-volume-control "}, ""},
        {0,
         {"pavucontrol", "gnome-control-center"},
         {"/usr/bin/pavucontrol"},
         {"/usr/bin/gnome-control-center sound"},
         ""},
        {0, {}, {}, {}, "没有找到声音设置程序（如 pavucontrol），无法打开音频设备管理。"},
        {1, {}, {}, {}, "沒有找到聲音設定程式（如 pavucontrol），無法開啟音訊裝置管理。"},
        {2,
         {},
         {},
         {},
         "No sound settings program (such as pavucontrol) is installed: the audio devices cannot be managed "
         "from here."},
        {0, {"pavucontrol"}, {"/usr/bin/pavucontrol"}, {}, "声音设置程序 /usr/bin/pavucontrol 无法启动。"},
        {1, {"pavucontrol"}, {"/usr/bin/pavucontrol"}, {}, "聲音設定程式 /usr/bin/pavucontrol 無法啟動。"},
        {2,
         {"pavucontrol"},
         {"/usr/bin/pavucontrol"},
         {},
         "The sound settings program /usr/bin/pavucontrol could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.installed.join(',').toStdString());
        installed = c.installed;
        broken = c.broken;
        started.clear();
        boxes.shown.clear();
        auto dlg = Make(c.language);
        dlg->Button(CCVideoToFile::kAudioDevices)->click();
        EXPECT_EQ(started, c.started);
        // An empty C string marks the cases where no box is expected.
        if (*c.box == 0) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(1u, boxes.shown.size());
            EXPECT_EQ(c.box, boxes.shown[0].text);
            // Nothing installed gives an Information box; a program found but failing to start
            // gives an Error.
            EXPECT_EQ(c.broken.isEmpty() ? imaging::MessageIcon::Information : imaging::MessageIcon::Error,
                      boxes.shown[0].icon);
        }
        EXPECT_TRUE(camera->calls.empty()) << "the recording is not touched";
    }
}

// Uses default services and no camera; SetPlacement is given before OnInitDialog, which positions
// the dialog.
TEST_F(RecordingDialogTest, SitsCentredOnTheBottomOfThePreview) {
    RecordingDialogServices services;
    CCVideoToFile dlg(nullptr, 640, 480, 0, services);
    const QRect preview(100, 200, 800, 600);
    dlg.SetPlacement(preview);
    dlg.OnInitDialog();
    const QRect frame = dlg.frameGeometry();
    // QRect(100, 200, 800, 600) has right 899 and bottom 799, so its centre x is (100 + 899) / 2 =
    // 499; the frame must share that centre and bottom.
    EXPECT_EQ(frame.center().x(), preview.center().x()) << frame.width();
    EXPECT_EQ(frame.bottom(), preview.bottom());
}

}  // namespace
