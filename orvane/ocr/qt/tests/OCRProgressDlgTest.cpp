// The OCR job dialog on the offscreen platform, with scripted recognisers and the real Word layer: texts
// by language, the final notices, the opened result, and every way of closing while the worker runs.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "COCRProgressDlg.h"
#include "FileSizeLimit.h"
#include "TmpfsMount.h"
#include "OcrJobTestSupport.h"
#include "OcrTestSupport.h"
#include "PlantedFifo.h"
#include "TextCodec.h"

using namespace ocr;
using namespace ocrjobtest;

namespace {

namespace fs = std::filesystem;

// Upper bound for every wait in these tests, so a hung worker fails the test instead of blocking
// the run; normal jobs end long before it.
constexpr int kGuardMs = 60000;  // hang guard only

// One QApplication for the run, gone before static destruction (Qt's input devices must not outlive it).
class AppEnvironment : public testing::Environment {
public:
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // lives, so they must outlive app_.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ocr_progress_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The environment's TearDown runs after the last test and before static destruction, so the
    // application goes at the point the class comment asks for.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation; gtest takes ownership of the environment, and the
// variable exists only to make the call happen.
[[maybe_unused]] auto* const kApp = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Records each address the dialog hands over and reports success, so tests can count the opens and
// check what was opened.
class RecordingOpener : public ILinkOpener {
public:
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

// Finds a widget by its "control_<id>" object name; a missing one records a non-fatal failure
// naming the id and comes back as nullptr.
template <typename T>
T* Control(COCRProgressDlg& dlg, int id) {
    T* widget = dlg.findChild<T*>(QString("control_%1").arg(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Tries a label first and then a button under the same name; "<missing>" makes an absent control
// show up plainly in a failed EXPECT_EQ.
QString Text(COCRProgressDlg& dlg, int id) {
    if (auto* label = dlg.findChild<QLabel*>(QString("control_%1").arg(id))) return label->text();
    if (auto* button = dlg.findChild<QPushButton*>(QString("control_%1").arg(id))) return button->text();
    return "<missing>";
}

// The label shows its whole text (wrapped at its width).
bool ShowsWholly(COCRProgressDlg& dlg, int id) {
    auto* label = Control<QLabel>(dlg, id);
    const QRect room = label->contentsRect();
    // The bounding rectangle is laid out with word wrap inside the label's contents rectangle, so
    // a long path counts as shown only if it fits in both width and height.
    const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The job ended: its final notice shown and its thread gone.
bool WaitForEnd(COCRProgressDlg& dlg) {
    // Both conditions are needed: the thread may be gone before the final notice has been handled,
    // and the final notice is what enables OK.
    return QTest::qWaitFor(
        [&dlg] { return !dlg.WorkerRunning() && Control<QPushButton>(dlg, 1)->isEnabled(); }, kGuardMs);
}

// Converted once; the scripted recognisers hand back GBK bytes, and the tests then check the
// written files in UTF-8.
const std::string kGbkText = platform::Utf8ToGbk("第一行\r\n第二行");

// A nonzero callback return asks for cancellation: a cancel at the first notice leaves the text
// unset, and success needs the last callback to return 0.
bool ReadsTheText(const cv::Mat&, std::string* text, const OcrProgressCallback& callback) {
    if (callback(0.0, platform::Utf8ToGbk("图像预处理").c_str())) return false;
    *text = kGbkText;
    return callback(1.0, platform::Utf8ToGbk("完成").c_str()) == 0;
}

// Reports progress until told to cancel, then holds until released (so the test sees the dialog while the
// worker is still running after the stop).
struct BusyRecognizer {
    // Raised when the recogniser starts, so the test knows the worker is busy before it tries to
    // close.
    Flag recognizing;
    // Raised by the test to let a cancelled recogniser return.
    Flag release;
    std::atomic<bool> cancelled{false};

    // Polls the callback at 0.42 (the bar shows 42) every millisecond until it asks to cancel or
    // 60 s pass, then marks the cancel seen, waits for release and reports failure.
    PageRecognizerFactory Factory() {
        return ScriptedFactory([this](const cv::Mat&, std::string*, const OcrProgressCallback& callback) {
            recognizing.Raise();
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!callback(0.42, "busy") && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancelled = true;
            release.Wait();
            return false;
        });
    }
};

}  // namespace

// Language 7 must read like language 0. No image is set in any case, so every job ends with the
// no-image notice and state kOcrIdle.
TEST(OCRProgressDlg, TextsAndTheEmptyImageNoticeByLanguage) {
    struct Case {
        int language;
        const char* progressCaption;
        const char* statusCaption;
        const char* ok;
        const char* stop;
        const char* noImage;
    };
    const Case cases[] = {
        {0, "       识别进度：", "       进度反馈：", "确定", "停止识别", "没有采集到图像"},
        {2, "Identification progress", "Progress feedback:", "OK", "Stop", "No images for OCR"},
        {7, "       识别进度：", "       进度反馈：", "确定", "停止识别", "没有采集到图像"},
    };
    for (const Case& c : cases) {
        ocrtest::TempFolder folder;
        const std::string path = folder.File("page.doc");
        // A stale file at the output path shows whether the ended job deletes it.
        ocrtest::WriteFileBytes(path, "stale");
        RecordingOpener opener;
        COCRProgressDlg dlg(nullptr, c.language, 0, opener);
        dlg.SetFilePath(path);
        dlg.show();
        EXPECT_EQ(Text(dlg, 1096), QString::fromUtf8(c.progressCaption)) << c.language;
        EXPECT_EQ(Text(dlg, 1098), QString::fromUtf8(c.statusCaption)) << c.language;
        EXPECT_EQ(Text(dlg, 1), QString::fromUtf8(c.ok)) << c.language;
        EXPECT_EQ(Text(dlg, 1163), QString::fromUtf8(c.stop)) << c.language;
        // The status is checked only after the end because the notice comes from the worker's
        // queued call.
        ASSERT_TRUE(WaitForEnd(dlg)) << c.language;
        EXPECT_EQ(Text(dlg, 1086), QString::fromUtf8(c.noImage)) << c.language;
        EXPECT_FALSE(fs::exists(path)) << c.language;  // the pre-set output is deleted
        EXPECT_FALSE(Control<QPushButton>(dlg, 1163)->isEnabled());
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_EQ(dlg.GetState(), kOcrIdle);
    }
}

// Language 1 starts no worker: the factory is never called, OK stays disabled, and stop closes
// without waiting, with state kOcrFailedOrStopped.
TEST(OCRProgressDlg, TraditionalChineseOffersNoRecognitionAndStopClosesAtOnce) {
    RecordingOpener opener;
    bool built = false;
    COCRProgressDlg dlg(nullptr, 1, 0, opener);
    dlg.SetRecognizerFactory([&built]() -> std::unique_ptr<IPageRecognizer> {
        built = true;
        return nullptr;
    });
    dlg.SetImage(SomePage());
    dlg.show();
    EXPECT_EQ(Text(dlg, 1086), QString::fromUtf8("目前版本不支持文本識別功能"));
    EXPECT_EQ(Text(dlg, 1), QString::fromUtf8("確認"));
    EXPECT_EQ(Text(dlg, 1163), QString::fromUtf8("停止"));
    EXPECT_FALSE(dlg.WorkerRunning());
    EXPECT_FALSE(Control<QPushButton>(dlg, 1)->isEnabled());
    Control<QPushButton>(dlg, 1163)->click();
    // The stop is a queued close, so the test waits for the dialog to hide instead of checking at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kGuardMs));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.GetState(), kOcrFailedOrStopped);
    EXPECT_FALSE(built);
}

TEST(OCRProgressDlg, AWrittenDocumentIsOpenedAndOkEndsWithStateTwo) {
    ocrtest::TempFolder folder;
    // A name with Chinese characters and a space checks that the opener gets a strict, well-formed
    // local-file URL that maps back to the exact path.
    const std::string path = folder.File("识别 1.doc");
    RecordingOpener opener;
    COCRProgressDlg dlg(nullptr, 2, 1, opener);
    dlg.SetRecognizerFactory(ScriptedFactory(ReadsTheText));
    dlg.SetImage(SomePage());
    dlg.SetFilePath(path);
    dlg.show();
    ASSERT_TRUE(WaitForEnd(dlg));
    EXPECT_EQ(Text(dlg, 1086), QString::fromStdString("OCR is completed: " + path))
        << "says where the file is";
    EXPECT_EQ(Control<QProgressBar>(dlg, 1095)->value(), 100);
    ASSERT_EQ(opener.opened.size(), 1u);
    const QUrl url(QString::fromStdString(opener.opened[0]), QUrl::StrictMode);
    EXPECT_TRUE(url.isLocalFile()) << opener.opened[0];
    EXPECT_EQ(url.toLocalFile().toStdString(), path);
    std::string document;
    ASSERT_TRUE(ReadZipEntry(path, "word/document.xml", &document));
    std::vector<Paragraph> paragraphs;
    ASSERT_TRUE(DocumentParagraphs(document, &paragraphs));
    // The two recognised lines and a trailing empty paragraph, each paragraph flagged true.
    EXPECT_EQ(paragraphs, (std::vector<Paragraph>{{"第一行", true}, {"第二行", true}, {"", true}}));

    // OK closes at once, without a queued step, so visibility is checked right after the click.
    Control<QPushButton>(dlg, 1)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetState(), kOcrWriting);
    EXPECT_EQ(dlg.Mode(), 1);
    std::string out;
    dlg.GetFilePath(&out);
    EXPECT_EQ(out, path);
}

TEST(OCRProgressDlg, WhenNoDocumentCanBeWrittenTheTextFileIsOpened) {
    ocrtest::TempFolder folder;
    // A directory at page.doc keeps the document from being written, so the job falls back to
    // page.txt, and GetFilePath and the opener both report the .txt.
    fs::create_directories(folder.File("page.doc"));
    RecordingOpener opener;
    COCRProgressDlg dlg(nullptr, 0, 0, opener);
    dlg.SetRecognizerFactory(ScriptedFactory(ReadsTheText));
    dlg.SetImage(SomePage());
    dlg.SetFilePath(folder.File("page.doc"));
    dlg.show();
    ASSERT_TRUE(WaitForEnd(dlg));
    EXPECT_EQ(Text(dlg, 1086), QString::fromStdString("OCR 完成：" + folder.File("page.txt")));
    // The fallback path is long, so the label must wrap it rather than cut it off.
    EXPECT_TRUE(ShowsWholly(dlg, 1086));
    std::string out;
    dlg.GetFilePath(&out);
    EXPECT_EQ(out, folder.File("page.txt"));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(QUrl(QString::fromStdString(opener.opened[0])).toLocalFile().toStdString(), out);
    // The text file holds the recognised lines in UTF-8 with the CRLF kept.
    EXPECT_EQ(ocrtest::ReadFileBytes(out), "第一行\r\n第二行");
    EXPECT_EQ(dlg.GetState(), kOcrWriting);
}

// A result that cannot be written (a full disk, a read-only file system) ends with the owner's text for
// the path and the cause, not the plain failure, and leaves no file.
TEST(OCRProgressDlg, AResultThatCannotBeWrittenSaysWhy) {
    struct Case {
        const char* name;
        bool readOnly;
        int error;
    };
    // Two ways a write fails: a file-size limit of 0 gives EFBIG, a read-only tmpfs mount over the
    // folder gives EROFS.
    for (const Case& c : {Case{"full disk", false, EFBIG}, Case{"read-only file system", true, EROFS}}) {
        SCOPED_TRACE(c.name);
        ocrtest::TempFolder folder;
        std::string dir = folder.File("out");
        fs::create_directories(dir);
        std::unique_ptr<testsupport::FileSizeLimit> full;
        std::unique_ptr<testsupport::TmpfsMount> readOnly;
        if (c.readOnly) {
            readOnly = std::make_unique<testsupport::TmpfsMount>(dir, "size=64k", true);
            // Where no private read-only mount can be made, the case is reported and skipped, not
            // failed.
            if (!readOnly->ok()) {
                std::printf("no read-only file system of its own here (%s)\n", readOnly->why().c_str());
                continue;
            }
        } else {
            full = std::make_unique<testsupport::FileSizeLimit>(0);
            ASSERT_TRUE(full->ok());
        }
        RecordingOpener opener;
        COCRProgressDlg dlg(nullptr, 0, 0, opener);
        dlg.SetWriteFailureText([](const std::string& path, int error) {
            return QString::fromStdString("cannot write " + path + ": " + std::strerror(error));
        });
        dlg.SetRecognizerFactory(ScriptedFactory(ReadsTheText));
        dlg.SetImage(SomePage());
        dlg.SetFilePath(dir + "/page.doc");
        dlg.show();
        ASSERT_TRUE(WaitForEnd(dlg));
        // The size limit is lifted as soon as the job has ended, so the checks and clean-up that
        // follow are not held by it.
        full.reset();
        EXPECT_EQ(Text(dlg, 1086),
                  QString::fromStdString("cannot write " + dir + "/page.txt: " + std::strerror(c.error)));
        EXPECT_TRUE(ShowsWholly(dlg, 1086));
        EXPECT_EQ(Control<QProgressBar>(dlg, 1095)->value(), 0);  // nothing came of the job
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_EQ(dlg.GetState(), kOcrFailedOrStopped);
        // Neither the document nor the fallback text may be left behind.
        EXPECT_TRUE(fs::is_empty(dir));
        // Each dialog is closed before its mount and folder go out of scope.
        dlg.close();
    }
}

// Stop, the close box and Escape while the worker recognises: the dialog stays until the worker has
// ended, the job ends with result 4 and leaves no file, and the dialog then closes by itself.
TEST(OCRProgressDlg, EveryCloseWhileRecognisingWaitsForTheWorkerAndLeavesNoFile) {
    struct Case {
        const char* how;
        std::function<void(COCRProgressDlg&)> close;
    };
    const Case cases[] = {
        {"stop button", [](COCRProgressDlg& d) { Control<QPushButton>(d, 1163)->click(); }},
        {"close box", [](COCRProgressDlg& d) { d.close(); }},
        {"escape", [](COCRProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        ocrtest::TempFolder folder;
        const std::string path = folder.File("page.doc");
        ocrtest::WriteFileBytes(path, "stale");
        RecordingOpener opener;
        BusyRecognizer busy;
        COCRProgressDlg dlg(nullptr, 0, 0, opener);
        dlg.SetRecognizerFactory(busy.Factory());
        dlg.SetImage(SomePage());
        dlg.SetFilePath(path);
        dlg.show();
        // The close must come while the recogniser is inside its loop, not before the worker
        // starts.
        ASSERT_TRUE(busy.recognizing.Wait()) << c.how;
        ASSERT_TRUE(
            QTest::qWaitFor([&dlg] { return Control<QProgressBar>(dlg, 1095)->value() == 42; }, kGuardMs));
        EXPECT_EQ(Text(dlg, 1086), "busy");

        c.close(dlg);
        // The stop request is seen while the recogniser still waits for release, so the dialog
        // must stay visible and the worker count as running.
        ASSERT_TRUE(QTest::qWaitFor([&dlg] { return dlg.GetState() == kOcrFailedOrStopped; }, kGuardMs))
            << c.how;
        EXPECT_TRUE(dlg.isVisible()) << c.how;  // the worker still runs: held back
        EXPECT_TRUE(dlg.WorkerRunning()) << c.how;
        // Letting the worker return ends its thread, and only then is the held-back close carried
        // out.
        busy.release.Raise();
        ASSERT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kGuardMs)) << c.how;
        EXPECT_TRUE(busy.cancelled) << c.how;
        EXPECT_FALSE(dlg.WorkerRunning()) << c.how;
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << c.how;
        EXPECT_EQ(dlg.GetState(), kOcrFailedOrStopped) << c.how;
        EXPECT_EQ(Text(dlg, 1086), QString::fromUtf8("OCR 失败或者被停止")) << c.how;
        EXPECT_FALSE(fs::exists(path)) << c.how;
        EXPECT_TRUE(opener.opened.empty()) << c.how;
    }
}

// The recogniser throws after one notice at 0.05: the state becomes kOcrException, the bar stays
// at 5, and OK is never enabled, so WaitForEnd cannot be used and stop must still close.
TEST(OCRProgressDlg, AnExceptionLeavesStateFourAndStopStillCloses) {
    RecordingOpener opener;
    COCRProgressDlg dlg(nullptr, 2, 0, opener);
    dlg.SetRecognizerFactory(
        ScriptedFactory([](const cv::Mat&, std::string*, const OcrProgressCallback& callback) -> bool {
            callback(0.05, "started");
            throw std::runtime_error("engine");
        }));
    dlg.SetImage(SomePage());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.WorkerRunning(); }, kGuardMs));
    EXPECT_EQ(dlg.GetState(), kOcrException);
    EXPECT_EQ(Control<QProgressBar>(dlg, 1095)->value(), 5);  // where it was
    EXPECT_FALSE(Control<QPushButton>(dlg, 1)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dlg, 1163)->isEnabled());
    Control<QPushButton>(dlg, 1163)->click();
    ASSERT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kGuardMs));
    EXPECT_EQ(dlg.GetState(), kOcrException);
}

TEST(OCRProgressDlg, TheDefaultRecogniserLooksForTheTemplateBesideTheExecutable) {
    ocrtest::TempFolder exeDir, folder;
    const char* old = std::getenv("ORVANE_EXE_DIR");
    const std::string saved = old ? old : "";
    // An empty folder as the executable's folder leaves the default recogniser without a template;
    // no factory is set, so the default is the one used.
    setenv("ORVANE_EXE_DIR", exeDir.Path().c_str(), 1);  // no template there
    RecordingOpener opener;
    COCRProgressDlg dlg(nullptr, 2, 0, opener);
    dlg.SetImage(SomePage());
    dlg.SetFilePath(folder.File("page.doc"));
    dlg.show();
    // The result is kept so the environment is restored before an ASSERT could leave the test
    // early.
    const bool ended = WaitForEnd(dlg);
    if (old)
        setenv("ORVANE_EXE_DIR", saved.c_str(), 1);
    else
        unsetenv("ORVANE_EXE_DIR");
    ASSERT_TRUE(ended);
    EXPECT_EQ(Text(dlg, 1086), "OCR library files are missing");
    EXPECT_EQ(dlg.GetState(), kOcrIdle);
}

// The template beside the programs is there but does not load: the status says it is damaged, not
// missing. At a FIFO it holds neither the job nor the dialog: stop closes it.
TEST(OCRProgressDlg, ADamagedTemplateIsNamedSoAndOneAtAFifoHoldsNothing) {
    const char* old = std::getenv("ORVANE_EXE_DIR");
    const std::string saved = old ? old : "";
    struct Case {
        int language;
        bool fifo;
        const char* status;
    };
    // The FIFO case runs in language 0 and the unreadable-file case in language 2, so both texts
    // of the damaged notice are checked.
    for (const Case& c : {Case{0, true, "OCR 库文件已损坏或无法读取"},
                          Case{2, false, "The OCR library file is damaged or cannot be read"}}) {
        SCOPED_TRACE(c.status);
        ocrtest::TempFolder exeDir, folder;
        setenv("ORVANE_EXE_DIR", exeDir.Path().c_str(), 1);
        const std::string path = exeDir.File(kOcrTemplateName);
        std::unique_ptr<testsupport::PlantedFifo> fifo;
        if (c.fifo) {
            fifo = std::make_unique<testsupport::PlantedFifo>(path);
            ASSERT_TRUE(fifo->ok());
        } else {
            // Forty filler bytes that are present but do not load as a template.
            ocrtest::WriteFileBytes(path, std::string(40, '\x7f'));
        }
        RecordingOpener opener;
        COCRProgressDlg dlg(nullptr, c.language, 0, opener);
        dlg.SetImage(SomePage());
        dlg.SetFilePath(folder.File("page.doc"));
        dlg.show();
        // With the FIFO, stop is pressed right after show; the dialog must close without anything
        // having written to the FIFO.
        if (c.fifo) Control<QPushButton>(dlg, 1163)->click();
        const bool ended =
            c.fifo ? QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kGuardMs) : WaitForEnd(dlg);
        // If the dialog did not close, the FIFO is fed while events are processed until the worker
        // ends, so the test fails instead of hanging.
        if (!ended && fifo)
            fifo->ReleaseUntil([&dlg] {
                QCoreApplication::processEvents();
                return !dlg.WorkerRunning();
            });
        EXPECT_TRUE(ended) << "the dialog waited for the template";
        // The final notice may still be queued when the dialog hides, so the test waits for a
        // status text.
        EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !Text(dlg, 1086).isEmpty(); }, kGuardMs));
        EXPECT_EQ(Text(dlg, 1086), QString::fromUtf8(c.status));
        EXPECT_EQ(Control<QProgressBar>(dlg, 1095)->value(), 0);
        EXPECT_FALSE(fs::exists(folder.File("page.doc")));
    }
    // Restored once after both cases; each case set its own folder.
    if (old)
        setenv("ORVANE_EXE_DIR", saved.c_str(), 1);
    else
        unsetenv("ORVANE_EXE_DIR");
}

TEST(OCRProgressDlg, ADialogDestroyedWhileItsWorkerRunsStopsAndJoinsIt) {
    RecordingOpener opener;
    BusyRecognizer busy;
    // Released in advance, so the recogniser returns as soon as the destructor's stop request
    // reaches it.
    busy.release.Raise();  // the worker returns as soon as it is cancelled
    auto* dlg = new COCRProgressDlg(nullptr, 0, 0, opener);
    dlg->SetRecognizerFactory(busy.Factory());
    dlg->SetImage(SomePage());
    dlg->show();
    ASSERT_TRUE(busy.recognizing.Wait());
    // Deleting without closing leaves the stop and the wait to the destructor, so the cancel must
    // be seen by the time delete returns.
    delete dlg;
    EXPECT_TRUE(busy.cancelled);
    // Notices the worker queued for the destroyed dialog must be discarded without touching it.
    QCoreApplication::processEvents();  // notices queued for the dialog are dropped with it
}
