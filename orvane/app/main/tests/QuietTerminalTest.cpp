// The terminal stays quiet: without a debug folder a start, a capture with the shutter sound on and
// barcode reading, a recording, a multi-page PDF combined with a page gone and a page cut short and an
// exit print nothing on
// the standard output or error (the program's diagnostic lines, Qt's own messages and those of the
// barcode, video and image libraries go to the debug output, and a desktop without sound output plays
// nothing). The capture layer reads ORVANE_VIRTUAL_CAMERA once, at its first device look-up, so this test
// program starts the window once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QSoundEffect>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "DebugOutputCapture.h"
#include "TestFolder.h"
#include "barcode/BarcodeReader.h"
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "MainWindowSupport.h"
#include "VideoController.h"
#include "record/AsfRecorder.h"
#include "dialogs/capture/CMultiPageDlg.h"
#include "main/CaptureDialogs.h"
#include "main/LibraryMessages.h"
#include "main/QtDebugMessages.h"
#include "main/ShutterSound.h"

using namespace mainwintest;

namespace {

// A bright page on a dark desk, at the left or the right: the video encoder clips coefficients of the
// frame in which the page moves across, and says so.
cv::Mat PageOnDesk(bool right) {
    cv::Mat desk(480, 640, CV_8UC3, cv::Scalar::all(30));
    desk(cv::Rect(right ? 340 : 40, 40, 260, 400)).setTo(cv::Scalar::all(250));
    return desk;
}

// A page of black and white bars, a new random row of bar widths 1..6 every two rows (a 32-bit linear
// congruential generator from seed). On seed 59 the barcode library's DataBar decoder trips over its own
// assertion and prints it; the sharp bars also make the video encoder clip coefficients, and say so.
cv::Mat BarPage(uint32_t seed) {
    cv::Mat page(480, 640, CV_8UC1);
    uint32_t state = seed;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
    };
    for (int y0 = 0; y0 < page.rows; y0 += 2) {
        uchar* row = page.ptr<uchar>(y0);
        for (int x = 0, colour = 255; x < page.cols; colour = 255 - colour)
            for (int width = 1 + next(6); width > 0 && x < page.cols; --width)
                row[x++] = static_cast<uchar>(colour);
        page.row(y0).copyTo(page.row(y0 + 1));
    }
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

TEST(QuietTerminal, StartCaptureRecordingAndExitPrintNothing) {
    MainWindowWorld world("quiet_terminal");
    const fs::path pictures = world.Dir() / "pictures";
    fs::create_directories(pictures);
    // the recording's frames do not compress away, so the file grows while it records
    ASSERT_TRUE(cv::imwrite((pictures / "page.png").string(), BarPage(59)));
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
                       {"IMAGE", "DocCamHeight", "480"},
                       {"IMAGE", "DATEFOLDER", "0"},
                       {"OTHER", "RECOGNIZE", "TRUE"}});
    OrvaneServices services = world.Services();
    services.playSound = nullptr;  // the window's own player
    CaptureDialogServices dialogServices;
    dialogServices.boxes = &world.boxes;
    dialogServices.opener = &world.opener;
    const std::unique_ptr<ICaptureDialogs> dialogs = MakeDesktopCaptureDialogs(dialogServices);
    services.dialogs = dialogs.get();

    SendQtMessagesToDebugOutput();
    SendLibraryMessagesToDebugOutput();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto dlg = std::make_unique<COrvaneDlg>(services);
    const bool started = dlg->OnInitDialog();
    bool framed = false, captured = false, recorded = false, combined = false;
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
        // the page moves on the desk while it is recorded
        AsfRecorder recorder;
        const fs::path moved = world.Dir() / "moved.asf";
        if (recorder.Open(moved.string(), 320, 240, 10, 1000000, nullptr) == S_OK) {
            for (int frame = 0; frame < 10; ++frame) recorder.WriteVideo(PageOnDesk(frame >= 5), frame);
            recorded = recorder.Finish() == S_OK && recorded;
        }
        // three pages for a multi-page PDF, the first of them gone and the second cut short (a JPEG
        // whose end is missing) when it is combined
        FindControl<QAbstractButton>(dlg.get(), 1036)->click();
        dlg->OnCapture();
        dlg->OnCapture();
        dlg->OnCapture();
        if (auto* pages = dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get());
            pages && pages->Pages().size() == 3) {
            const std::string output = dlg->Thumbnails()[1]->GetPath();
            fs::remove(pages->Pages().front());
            fs::resize_file(pages->Pages()[1], fs::file_size(pages->Pages()[1]) / 2);
            pages->Button(CMultiPageDlg::kCombine)->click();
            combined = fs::exists(output);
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
    EXPECT_TRUE(combined);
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

// With a debug folder, what the barcode, video and image libraries say is found there, and nothing on the
// terminal.
TEST(QuietTerminal, LibraryMessagesGoToTheDebugOutput) {
    testsupport::DebugOutputCapture debug;
    const fs::path dir = testsupport::FreshProcessFolder("quiet_terminal_", "libraries");
    SendLibraryMessagesToDebugOutput();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::string> codes;
    imaging::ScanBarcodes(BarPage(59), &codes, nullptr, true);
    AsfRecorder recorder;
    if (recorder.Open((dir / "moved.asf").string(), 320, 240, 10, 1000000, nullptr) == S_OK) {
        for (int frame = 0; frame < 10; ++frame) recorder.WriteVideo(PageOnDesk(frame >= 5), frame);
        recorder.Finish();
    }
    const cv::Mat missing = cv::imread((dir / "missing.jpg").string());
    // a JPEG cut short, read as the program reads pictures: refused, and libjpeg's word on it kept
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", PageOnDesk(false), jpeg));
    const fs::path cut = dir / "cut.jpg";
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size() / 2));
    EXPECT_TRUE(imaging::LoadImageAsBgr(cut.string()).empty());
    EXPECT_TRUE(imaging::ReadImageFile(cut.string()).empty());
    std::fflush(stdout);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(missing.empty());
    const std::string text = debug.Text();
    for (const char* said : {"WARNING: decoder/databar.c", "[wmv2 @ ", "warning, clipping", "imread_(",
                             "Premature end of JPEG file"})
        EXPECT_NE(std::string::npos, text.find(said)) << said << " in:\n" << text;
    fs::remove_all(dir);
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
