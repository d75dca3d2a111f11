// The terminal stays quiet: without a debug folder a start, a capture with the shutter sound on, a
// recording and an exit print nothing on the standard output or error (the program's diagnostic lines and
// Qt's own messages go to the debug output, and a desktop without sound output plays nothing). The
// capture layer reads ORVANE_VIRTUAL_CAMERA once, at its first device look-up, so this test program
// starts the window once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSoundEffect>
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgcodecs.hpp>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "DebugOutputCapture.h"
#include "MainWindowSupport.h"
#include "VideoController.h"
#include "main/QtDebugMessages.h"
#include "main/ShutterSound.h"

using namespace mainwintest;

namespace {

TEST(QuietTerminal, StartCaptureRecordingAndExitPrintNothing) {
    MainWindowWorld world("quiet_terminal");
    const fs::path pictures = world.Dir() / "pictures";
    fs::create_directories(pictures);
    // noise: the recording's frames do not compress away, so the file grows while it records
    cv::Mat noise(480, 640, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    ASSERT_TRUE(cv::imwrite((pictures / "page.png").string(), noise));
    const std::string camera = "3C4D:1A2B:640x480:" + pictures.string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", camera.c_str(), 1);
    const char* debugDir = std::getenv("ORVANE_DEBUG_DIR");
    const std::string oldDebugDir = debugDir ? debugDir : "";
    ::unsetenv("ORVANE_DEBUG_DIR");
    const fs::path store = world.Dir() / "store";
    world.WriteSysIni({{"FILE", "FOLDPATH", store.string()},
                       {"FILE", "TypeofImageName", "0"},
                       {"FILE", "PREFIX", "IMG"},
                       {"IMAGE", "INDEX", "0"},
                       {"Device", "Type", "0"},
                       {"SOUND", "Play", "true"},
                       {"IMAGE", "DocCamWidth", "640"},
                       {"IMAGE", "DocCamHeight", "480"}});
    OrvaneServices services = world.Services();
    services.playSound = nullptr;  // the window's own player

    SendQtMessagesToDebugOutput();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto dlg = std::make_unique<COrvaneDlg>(services);
    const bool started = dlg->OnInitDialog();
    bool framed = false, captured = false, recorded = false;
    if (started) {
        framed = ctltest::WaitUntil([&] {
            QApplication::processEvents();
            return dlg->docCamera->GetFrame().size() == cv::Size(640, 480);
        });
        FindControl<QAbstractButton>(dlg.get(), 1018)->click();
        captured = dlg->settings.counter == 1;
        const fs::path video = world.Dir() / "video.avi";
        if (dlg->docCamera->StartRecord(video.string(), 320, 240, 10, 1000000) >= 0) {
            recorded = ctltest::WaitUntil([&] {
                QApplication::processEvents();
                std::error_code ec;
                return fs::file_size(video, ec) > 20000;
            });
            dlg->docCamera->StopRecord();
        }
        QApplication::processEvents();
        dlg->DestroyWindow();
    }
    dlg.reset();
    std::fflush(stdout);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    qInstallMessageHandler(nullptr);
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
    if (!oldDebugDir.empty()) ::setenv("ORVANE_DEBUG_DIR", oldDebugDir.c_str(), 1);

    ASSERT_TRUE(started) << err;
    EXPECT_TRUE(framed);
    EXPECT_TRUE(captured);
    EXPECT_TRUE(recorded);
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
}

// Without a sound output the player asks once, plays nothing and says so once in the debug output.
TEST(QuietTerminal, SoundPlayerWithoutOutputAsksOnceAndPlaysNothing) {
    for (const bool output : {false, true}) {
        SCOPED_TRACE(output);
        testsupport::DebugOutputCapture debug;
        QObject parent;
        int asked = 0;
        auto play = MakeSoundPlayer(&parent, [&] {
            ++asked;
            return output;
        });
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) play("/nonexistent/paizhao.wav");
        std::fflush(stdout);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ(1, asked);
        EXPECT_EQ(output ? 1 : 0, parent.children().size());  // the sound effect, made once
        EXPECT_EQ(output ? "" : "no sound output: the sounds are not played\n", debug.Text());
        if (auto* effect = parent.findChild<QSoundEffect*>()) {
            // Let the background load of the missing file end and its sample be deleted, so nothing
            // of it outlives the test.
            EXPECT_TRUE(ctltest::WaitUntil([&] {
                QApplication::processEvents();
                return effect->status() == QSoundEffect::Error || effect->status() == QSoundEffect::Ready;
            }));
            delete effect;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Qt's own messages go to the debug output, never to the terminal.
TEST(QuietTerminal, QtMessagesGoToTheDebugOutput) {
    testsupport::DebugOutputCapture debug;
    SendQtMessagesToDebugOutput();
    testing::internal::CaptureStderr();
    qWarning("PulseAudioService: pa_context_connect() failed");
    qDebug() << "debug" << 2;
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    qInstallMessageHandler(nullptr);
    EXPECT_EQ("PulseAudioService: pa_context_connect() failed\ndebug 2\n", debug.Text());
}

}  // namespace
