// The main window with the desktop's capture dialogs against a fake document camera: merge, multi-page
// TIFF, continuous shooting from the window's button, an unplug while the continuous-shooting or the
// recording dialog is open, and a recording whose file cannot be written.
#include <gtest/gtest.h>

#include <atomic>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "OrvaneMessages.h"
#include "ControlIds.h"
#include "FileSizeLimit.h"
#include "MainWindowSupport.h"
#include "RunCommand.h"
#include "TestWait.h"
#include "VideoController.h"
#include "dialogs/capture/CCVideoToFile.h"
#include "dialogs/capture/CContinuousShootDlg.h"
#include "dialogs/capture/CMultiPageDlg.h"
#include "dialogs/capture/CShowImageDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "main/CaptureDialogs.h"
#include "print/PrintModule.h"

using namespace mainwintest;
using platform::v4l2::FakeFormat;

namespace {

constexpr const char* kVid = "3C4D";  // a model-0 document camera
constexpr const char* kPid = "1A2B";
constexpr int kDocNode = 20;

// The window noting what still stands when the continuous-shooting dialog is deleted.
class WiredDlg : public COrvaneDlg {
public:
    using COrvaneDlg::COrvaneDlg;
    void DeleteContinuousDialog() override {
        if (auto* shoot = dynamic_cast<CContinuousShootDlg*>(continuousDlg.get()))
            workerAtDelete = shoot->Inspector().HasThread();
        cameraOpenAtDelete = docCamera != nullptr;
        ++continuousDeletes;
        COrvaneDlg::DeleteContinuousDialog();
    }
    // The settings dialog edits the settings with edit instead of asking a user.
    bool RunSettingsDialog(CSystemInfo& record) override {
        if (!edit) return false;
        edit(record);
        return true;
    }
    bool workerAtDelete = false;
    bool cameraOpenAtDelete = false;
    int continuousDeletes = 0;
    std::function<void(CSystemInfo&)> edit;
};

// Runs the event loop's work, deferred deletes included, until done holds (false after the hang guard).
bool WaitProcessing(const std::function<bool()>& done) {
    return testsupport::WaitUntil([&] {
        apptest::ProcessEvents();
        return done();
    });
}

// The video files in folder.
std::vector<fs::path> VideosIn(const fs::path& folder) {
    std::vector<fs::path> videos;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        for (const char* extension : {".asf", ".avi", ".wmv"})
            if (entry.path().extension() == extension) videos.push_back(entry.path());
    return videos;
}

// The play time in seconds the header of a finished recording holds (its trailer fills it in); 0 for a
// file that is still being written or is no video.
double FinishedSeconds(const fs::path& file) {
    const std::string out = testsupport::RunCommand(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "' 2>/dev/null");
    return std::atof(out.c_str());
}

class MainWindowCaptureDialogsTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    std::unique_ptr<ICaptureDialogs> dialogs;
    std::unique_ptr<WiredDlg> dlg;
    apptest::ScriptedAsk ask;  // the multi-page dialog's questions; unanswered ones go back
    apptest::RecordingPrinter printer;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("wire_") + info->name());
        world->Machine().AddCamera("1-1", kVid, kPid, kDocNode,
                                   ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}}}}));
    }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        dialogs.reset();
        world.reset();
        BrandingRecord() = CBrandingData{};
    }
    fs::path Store() const { return world->Dir() / "store"; }
    fs::path Folder() const { return dlg->settings.effectiveFolder; }
    QAbstractButton* Button(int id) const { return FindControl<QAbstractButton>(dlg.get(), id); }
    std::string SlotPath(int slot) const { return dlg->Thumbnails()[slot]->GetPath(); }

    // Starts the window with the desktop's dialogs (their message boxes recorded) and waits for the
    // camera's first frame.
    void Start(std::vector<std::array<std::string, 3>> rows = {}) {
        rows.push_back({"FILE", "FOLDPATH", Store().string()});
        rows.push_back({"FILE", "TypeofImageName", "0"});
        rows.push_back({"SOUND", "Play", "false"});
        world->WriteSysIni(rows);
        CaptureDialogServices services;
        services.boxes = &world->boxes;
        services.opener = &world->opener;
        services.ask = ask.Function();
        services.printer = &printer;
        dialogs = MakeDesktopCaptureDialogs(services);
        OrvaneServices s = world->Services();
        s.dialogs = dialogs.get();
        dlg = std::make_unique<WiredDlg>(s);
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(WaitProcessing([&] { return !dlg->docCamera->GetFrame().empty(); }));
    }

    // Clicks the record button and, once the recording dialog shows, its Start button, then runs
    // whileRecording (the dialog's modal loop runs meanwhile). Returns once the record command has
    // returned, with the dialog seen (null when it never recorded); a dialog still open after the hang
    // guard is closed and counts as hung.
    QPointer<CCVideoToFile> RecordWhile(const std::function<void(CCVideoToFile&)>& whileRecording,
                                        bool* hung) {
        QPointer<CCVideoToFile> seen;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* recording = qobject_cast<CCVideoToFile*>(QApplication::activeModalWidget());
            if (!recording || !recording->isVisible()) return;
            poll.stop();
            recording->Button(CCVideoToFile::kStart)->click();
            if (!recording->Recording()) return;
            seen = recording;
            whileRecording(*recording);
        });
        poll.start();
        *hung = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            *hung = true;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        guard.start(testsupport::HangGuard());
        Button(1083)->click();
        guard.stop();
        poll.stop();
        return seen;
    }

    // Ticks the multi-page PDF box and captures two pages; the dialog that collects them (null when none).
    CMultiPageDlg* CollectTwoPdfPages() {
        Button(1036)->click();
        EXPECT_EQ(2, dlg->settings.pdfOrTiff);
        dlg->OnCapture();
        dlg->OnCapture();
        auto* pages = dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get());
        EXPECT_TRUE(pages && pages->Pages().size() == 2u);
        return pages;
    }

    // Opens the continuous-shooting dialog from the window's button and starts intelligent shooting;
    // returns once its worker has reported a page state at least once.
    CContinuousShootDlg* StartContinuous() {
        dlg->show();
        Button(1085)->click();
        auto* shoot = dynamic_cast<CContinuousShootDlg*>(dlg->continuousDlg.get());
        if (!shoot) return nullptr;
        EXPECT_EQ(CContinuousShootDlg::kModeIntelligent, shoot->Mode()) << "the document camera is kind 0";
        EXPECT_EQ(dlg.get(), shoot->parentWidget());
        shoot->SetInspectPeriod(std::chrono::milliseconds(5));
        static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kStart))->click();
        const QString detecting = shoot->StateText();
        EXPECT_TRUE(shoot->Inspector().HasThread());
        EXPECT_TRUE(WaitProcessing([&] { return shoot->StateText() != detecting; }))
            << "no page state reached the dialog";
        return shoot;
    }
};

TEST_F(MainWindowCaptureDialogsTest, TwoMergeCapturesFillBothSlotsAndOkShowsTheMergedFile) {
    struct Case {
        const char* name;
        bool ok;
    };
    for (const Case c : {Case{"ok", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.name);
        Start({{"OTHER", "SRC", "FALSE"}});
        Button(1035)->click();
        ASSERT_EQ(1, dlg->settings.mergeMode);
        dlg->OnCapture();
        dlg->OnCapture();
        QPointer<CShowImageDlg> merge = qobject_cast<CShowImageDlg*>(dlg->mergeDlg.data());
        ASSERT_TRUE(merge);
        EXPECT_TRUE(merge->isVisible());
        EXPECT_EQ(dlg.get(), merge->parentWidget()) << "it opens over the main window and stays above it";
        const std::string first = merge->Slot(0).GetPath(), second = merge->Slot(1).GetPath();
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        EXPECT_TRUE(fs::exists(first) && fs::exists(second));
        EXPECT_GT(merge->SlotBox().right, 0) << "the dialog's window was laid out";

        merge->Button(c.ok ? CShowImageDlg::kOk : CShowImageDlg::kCancel)->click();
        const std::string merged = c.ok ? merge->MergedFile() : std::string();
        // the dialog deletes itself and the window hears of it through WM_MERGE_DONE
        ASSERT_TRUE(WaitProcessing([&] { return merge.isNull() && dlg->mergeDlg.isNull(); }));
        EXPECT_TRUE(dlg->pendingMergeFile.empty());
        if (c.ok) {
            ASSERT_FALSE(merged.empty());
            EXPECT_TRUE(fs::exists(merged));
            EXPECT_EQ(merged, SlotPath(0));
            // SRC off: the sources go once the merged file exists
            EXPECT_FALSE(fs::exists(first));
            EXPECT_FALSE(fs::exists(second));
        } else {
            EXPECT_EQ("", SlotPath(0));
            EXPECT_TRUE(fs::exists(first) && fs::exists(second)) << "a cancel deletes nothing";
        }
        // a later capture opens a new merge dialog
        dlg->OnCapture();
        EXPECT_TRUE(qobject_cast<CShowImageDlg*>(dlg->mergeDlg.data()));
        TearDown();
        SetUp();
    }
}

// The merge dialog left open prints in the print mode the settings have now: 缩放打印 chosen in the
// settings meanwhile fits the combined page to the paper.
TEST_F(MainWindowCaptureDialogsTest, AnOpenMergeDialogPrintsInThePrintModeChosenMeanwhile) {
    Start({{"PRINT", "TYPE", "0"}});
    // paper on which the combined page fits at its real size, so the two modes print it differently
    printer.width = printer.height = 30000;
    Button(1035)->click();
    dlg->OnCapture();
    dlg->OnCapture();
    auto* merge = qobject_cast<CShowImageDlg*>(dlg->mergeDlg.data());
    ASSERT_TRUE(merge);
    for (const int printType : {0, 1}) {
        SCOPED_TRACE(printType ? "scaled print" : "real size");
        dlg->edit = [printType](CSystemInfo& s) { s.printType = printType; };
        dlg->OnSystemSettings();
        ASSERT_EQ(printType, dlg->settings.printType);
        printer.drawn.clear();
        printer.targets.clear();
        merge->Button(CShowImageDlg::kPrint)->click();
        ASSERT_EQ(1u, printer.targets.size());
        const cv::Size page = printer.drawn[0];
        const CSystemInfo& s = dlg->settings;
        EXPECT_EQ(CPrintModule::Placement(page.width, page.height, printer.PrintableWidth(),
                                          printer.PrintableHeight(), printType == 0, printer.DpiX(),
                                          printer.DpiY(), s.xDpi, s.yDpi),
                  printer.targets[0]);
    }
}

TEST_F(MainWindowCaptureDialogsTest, AWindowDestroyedWithoutShutDownTakesItsMergeDialogAlong) {
    Start();
    Button(1035)->click();
    dlg->OnCapture();
    QPointer<QDialog> merge = dlg->mergeDlg;
    ASSERT_TRUE(merge);
    // the dialog reports to the window: left behind, its OK would post to a window that is gone
    dlg.reset();
    EXPECT_TRUE(merge.isNull());
}

TEST_F(MainWindowCaptureDialogsTest, ThreeTiffCapturesGiveOneDialogOfThreePagesThatCombines) {
    Start();
    Button(1037)->click();
    ASSERT_EQ(1, dlg->settings.pdfOrTiff);
    for (int i = 0; i < 3; ++i) dlg->OnCapture();
    auto* pages = dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get());
    ASSERT_NE(nullptr, pages);
    EXPECT_EQ(CMultiPageDlg::kTiff, pages->Mode());
    EXPECT_EQ(dlg.get(), pages->parentWidget());
    EXPECT_TRUE(pages->isVisible());
    ASSERT_EQ(3u, pages->Pages().size());
    for (const std::string& page : pages->Pages()) EXPECT_TRUE(fs::exists(page)) << page;
    const std::string output = (Folder() / "IMG00000.tif").string();
    EXPECT_EQ(output, SlotPath(0));

    pages->Button(CMultiPageDlg::kCombine)->click();
    // the dialog reports its end and the window deletes it
    ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
    const std::string info = apptest::TiffInfo(output);
    EXPECT_EQ(3u, apptest::CountOf(info, "TIFF Directory at")) << info;
    EXPECT_TRUE(world->boxes.shown.empty());
}

// Escape in the main window, wherever its focus is, does nothing: the pages collected for a multi-page
// PDF stay (with keep-pages off, ending the program would delete them unwritten). The multi-page dialog
// keeps its own Escape, which asks first; the close box ends the program.
TEST_F(MainWindowCaptureDialogsTest, EscapeInTheMainWindowKeepsItAndTheCollectedPages) {
    Start({{"OTHER", "SRC", "FALSE"}});
    dlg->show();
    CMultiPageDlg* pages = CollectTwoPdfPages();
    ASSERT_NE(nullptr, pages);
    const std::vector<std::string> collected = pages->Pages();
    QWidget* const receivers[] = {dlg.get(), Button(1018), FindControl<QWidget>(dlg.get(), 1060),
                                  FindControl<QWidget>(dlg.get(), 1099), Button(1045)};
    for (QWidget* receiver : receivers) {
        ASSERT_NE(nullptr, receiver);
        SCOPED_TRACE(receiver->objectName().toStdString());
        receiver->setFocus();
        QTest::keyClick(receiver, Qt::Key_Escape);
        apptest::ProcessEvents();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(pages, dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get()));
        for (const std::string& page : collected) EXPECT_TRUE(fs::exists(page)) << page;
    }
    EXPECT_TRUE(pages->isVisible());
    EXPECT_TRUE(ask.asked.empty());
    // the multi-page dialog's own Escape asks, as its close box does; discarding ends it
    ask.answers = {1};
    QTest::keyClick(pages, Qt::Key_Escape);
    EXPECT_EQ(1u, ask.asked.size());
    ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
    EXPECT_TRUE(dlg->isVisible());
    // the close box ends the program
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
}

// Two pages collected with SRC off: Escape in the multi-page dialog, the main window's close box (Alt+F4)
// and its exit button each ask first, and going back keeps the window, the dialog and every page file.
// Discarding then ends it all: the pages go, and the thumbnail of the PDF that was never written leaves
// the strip. Unticking the PDF box asks too.
TEST_F(MainWindowCaptureDialogsTest, ClosingDuringACollectionAsksAndGoingBackKeepsEverything) {
    Start({{"OTHER", "SRC", "FALSE"}});
    dlg->show();
    CMultiPageDlg* pages = CollectTwoPdfPages();
    ASSERT_NE(nullptr, pages);
    const std::vector<std::string> collected = pages->Pages();
    const std::string output = SlotPath(0);
    ASSERT_EQ(".pdf", fs::path(output).extension().string());
    auto expectAllKept = [&] {
        apptest::ProcessEvents();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(pages, dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get()));
        EXPECT_TRUE(pages->isVisible());
        EXPECT_EQ(collected, pages->Pages());
        for (const std::string& page : collected) EXPECT_TRUE(fs::exists(page)) << page;
        EXPECT_EQ(output, SlotPath(0));
        EXPECT_TRUE(Button(1036)->isChecked());
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape in the multi-page dialog", [&] { QTest::keyClick(pages, Qt::Key_Escape); }},
        {"the multi-page dialog's close box", [&] { EXPECT_FALSE(pages->close()); }},
        {"the main window's close box", [&] { EXPECT_FALSE(dlg->close()); }},
        {"the exit button", [&] { Button(1005)->click(); }},
        {"the PDF box", [&] { Button(1036)->click(); }},
    };
    size_t asked = 0;
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        close();  // no answer queued: the user goes back
        EXPECT_EQ(++asked, ask.asked.size());
        expectAllKept();
    }

    ask.answers = {1};
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
    for (const std::string& page : collected) EXPECT_FALSE(fs::exists(page)) << page;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ("", SlotPath(0)) << "the PDF was never written";
}

// The PDF box unticked and the pages discarded: the collection ends and its thumbnail goes; combined,
// the thumbnail stays with the file it stands for.
TEST_F(MainWindowCaptureDialogsTest, AnEndedCollectionKeepsItsThumbnailOnlyWhenItsFileWasWritten) {
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer == 0 ? "combined" : "discarded");
        Start({{"OTHER", "SRC", "FALSE"}});
        CMultiPageDlg* pages = CollectTwoPdfPages();
        ASSERT_NE(nullptr, pages);
        const std::string output = SlotPath(0);
        ask.answers = {answer};
        Button(1036)->click();
        EXPECT_FALSE(Button(1036)->isChecked());
        EXPECT_EQ(0, dlg->settings.pdfOrTiff);
        ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
        EXPECT_EQ(answer == 0, fs::exists(output));
        EXPECT_EQ(answer == 0 ? output : std::string(), SlotPath(0));
        TearDown();
        SetUp();
    }
}

// A discarded collection takes its PDF's thumbnail off the strip without leaving a blank place: Space,
// Space, Cancel; Space, Cancel; the PDF box unticked; Space: the plain capture's thumbnail is the first on
// the strip, not the third below two blank ones.
TEST_F(MainWindowCaptureDialogsTest, ADiscardedCollectionLeavesNoBlankPlaceOnTheStrip) {
    Start({{"OTHER", "SRC", "FALSE"}});
    Button(1036)->click();
    for (int pages : {2, 1}) {
        SCOPED_TRACE(pages);
        for (int i = 0; i < pages; ++i) dlg->OnCapture();
        auto* dialog = dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get());
        ASSERT_NE(nullptr, dialog);
        ask.answers = {1};  // discard
        dialog->Button(CMultiPageDlg::kCancel)->click();
        ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
    }
    Button(1036)->click();
    ASSERT_EQ(0, dlg->settings.pdfOrTiff);
    ASSERT_TRUE(dlg->OnCapture());
    // the strip's places top to bottom, by the slots' rectangles
    std::vector<const CThumbItem*> places(dlg->Thumbnails().begin(), dlg->Thumbnails().end());
    std::sort(places.begin(), places.end(),
              [](const CThumbItem* a, const CThumbItem* b) { return a->GetRect().top < b->GetRect().top; });
    std::vector<std::string> shown;
    for (const CThumbItem* item : places) shown.push_back(item->GetPath());
    ASSERT_EQ(4u, shown.size());
    EXPECT_EQ(".jpg", fs::path(shown[0]).extension().string()) << shown[0];
    EXPECT_TRUE(fs::exists(shown[0])) << shown[0];
    EXPECT_EQ((std::vector<std::string>{shown[0], "", "", ""}), shown);
    EXPECT_EQ(dlg->Thumbnails()[0]->GetRect(), ThumbnailSlot(0, dlg->height()));
}

// While the multi-page dialog is open the capture keys keep working: it opens without taking the focus
// from the main window, and the keys pressed in it (Space on one of its buttons included) capture the next
// page there instead of pressing the button.
TEST_F(MainWindowCaptureDialogsTest, TheCaptureKeysCaptureTheNextPageWhileTheMultiPageDialogIsOpen) {
    Start({{"OTHER", "SRC", "FALSE"}});
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(WaitProcessing([&] { return QApplication::activeWindow() == dlg.get(); }));
    Button(1036)->click();
    QTest::keyClick(dlg.get(), Qt::Key_Space);
    auto* pages = dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get());
    ASSERT_NE(nullptr, pages);
    apptest::ProcessEvents();
    EXPECT_TRUE(pages->isVisible());
    EXPECT_EQ(dlg.get(), QApplication::activeWindow()) << "the focus stays in the main window";
    const struct {
        QWidget* receiver;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{pages, Qt::Key_Space, Qt::NoModifier},
                {pages->Button(CMultiPageDlg::kCombine), Qt::Key_Space, Qt::NoModifier},
                {pages->Button(CMultiPageDlg::kCancel), Qt::Key_Space, Qt::NoModifier},
                {pages, Qt::Key_E, Qt::ControlModifier},
                {dlg.get(), Qt::Key_Space, Qt::NoModifier}};
    size_t collected = 1;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.receiver->objectName().toStdString() + " " + std::to_string(k.key));
        k.receiver->setFocus();
        QTest::keyClick(k.receiver, k.key, k.modifiers);
        apptest::ProcessEvents();
        ASSERT_EQ(pages, dynamic_cast<CMultiPageDlg*>(dlg->multiPageDlg.get())) << "the dialog stays";
        EXPECT_EQ(++collected, pages->Pages().size());
    }
    EXPECT_TRUE(ask.asked.empty());
    EXPECT_TRUE(world->boxes.shown.empty());
    EXPECT_FALSE(fs::exists(SlotPath(0))) << "nothing combined";
}

// The strip's thumbnail of a multi-page PDF stands for a file that is not written while its dialog
// collects: deleting it says why not and where pages are deleted, and leaves the thumbnail and the pages;
// once the PDF is written, deleting the thumbnail deletes it like any other.
TEST_F(MainWindowCaptureDialogsTest, TheThumbnailOfAMultiPageFileBeingCollectedSaysWhyItStays) {
    Start({{"OTHER", "SRC", "FALSE"}, {"Language", "Current", "EN"}});
    CMultiPageDlg* pages = CollectTwoPdfPages();
    ASSERT_NE(nullptr, pages);
    const std::vector<std::string> collected = pages->Pages();
    const std::string output = SlotPath(0);
    ASSERT_EQ(".pdf", fs::path(output).extension().string());

    dlg->menuItemIndex = 0;
    dlg->OnDeleteFile();
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(
        "This is the multi-page file still being collected, not yet written: delete its pages in the "
        "multi-page window, or Cancel there to drop the whole file.",
        world->boxes.shown[0].text);
    EXPECT_EQ(-1, dlg->menuItemIndex);
    EXPECT_EQ(output, SlotPath(0));
    EXPECT_EQ(collected, pages->Pages());
    for (const std::string& page : collected) EXPECT_TRUE(fs::exists(page)) << page;

    pages->Button(CMultiPageDlg::kCombine)->click();
    ASSERT_TRUE(WaitProcessing([&] { return dlg->multiPageDlg == nullptr; }));
    ASSERT_TRUE(fs::exists(output));
    dlg->menuItemIndex = 0;
    dlg->OnDeleteFile();
    EXPECT_EQ(1u, world->boxes.shown.size());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ("", SlotPath(0));
}

TEST_F(MainWindowCaptureDialogsTest, ContinuousShootingFromTheButtonRunsAndStopsWithNoThreadLeft) {
    Start();
    CContinuousShootDlg* shoot = StartContinuous();
    ASSERT_NE(nullptr, shoot);
    QPointer<CContinuousShootDlg> guard = shoot;
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kStop))->click();
    // Stop has joined the worker before the dialog tells the window
    EXPECT_FALSE(shoot->Inspector().HasThread());
    ASSERT_TRUE(WaitProcessing([&] { return dlg->continuousDlg == nullptr; }));
    EXPECT_TRUE(guard.isNull());
    // a request still queued takes no picture
    dlg->OnWndMsg(1072, 0, 0);
    const int counter = dlg->settings.counter;
    QApplication::processEvents();
    EXPECT_EQ(counter, dlg->settings.counter);
}

// Timed continuous shooting every second into a folder where no picture can be saved (a full disk): the
// first shot that fails stops the series before its message shows, so neither the interval's ticks while
// the box is open nor those after it bring another box, and Stop then ends the dialog at once.
TEST_F(MainWindowCaptureDialogsTest, ContinuousShootingStopsAtTheFirstShotThatCannotBeSaved) {
    Start();
    dlg->show();
    Button(1085)->click();
    auto* shoot = dynamic_cast<CContinuousShootDlg*>(dlg->continuousDlg.get());
    ASSERT_NE(nullptr, shoot);
    const QPointer<CContinuousShootDlg> alive(shoot);
    auto* countdown = shoot->findChild<QTimer*>();
    ASSERT_NE(nullptr, countdown);
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kTimed))->click();
    static_cast<QLineEdit*>(shoot->Control(CContinuousShootDlg::kIntervalEdit))->setText(QStringLiteral("1"));
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kStart))->click();
    ASSERT_EQ(CContinuousShootDlg::kModeTimed, shoot->Mode());
    ASSERT_TRUE(countdown->isActive());
    // The countdown ticks by hand, as its timer would while it runs: each tick asks for a picture.
    const auto tickWhileRunning = [&] {
        for (int i = 0; i < 3 && alive && countdown->isActive(); ++i) {
            shoot->OnTimer(CContinuousShootDlg::kCountdownTimer);
            apptest::ProcessEvents();
        }
    };
    bool runningWhileShown = true;
    world->boxes.whileShown = [&] {
        InNestedLoop([&] {
            runningWhileShown = countdown->isActive();
            tickWhileRunning();
        });
    };
    {
        testsupport::FileSizeLimit diskFull(0);
        ASSERT_TRUE(diskFull.ok());
        shoot->OnTimer(CContinuousShootDlg::kCountdownTimer);
        ASSERT_TRUE(WaitProcessing([&] { return !world->boxes.shown.empty(); }));
        tickWhileRunning();  // the box is closed (OK)
    }
    EXPECT_FALSE(runningWhileShown) << "the series still ran while its message showed";
    ASSERT_TRUE(alive);
    EXPECT_FALSE(countdown->isActive());
    ASSERT_EQ(1u, world->boxes.shown.size()) << world->boxes.shown.back().text;
    EXPECT_EQ(imaging::MessageIcon::Error, world->boxes.shown[0].icon);
    EXPECT_NE(std::string::npos, world->boxes.shown[0].text.find(Folder().string()));
    EXPECT_TRUE(shoot->Control(CContinuousShootDlg::kStart)->isEnabled()) << "it can be started again";
    EXPECT_FALSE(shoot->Control(CContinuousShootDlg::kPause)->isEnabled());
    EXPECT_EQ(0, dlg->settings.counter);
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kStop))->click();
    EXPECT_TRUE(WaitProcessing([&] { return dlg->continuousDlg == nullptr; }));
    EXPECT_EQ(1u, world->boxes.shown.size());
}

TEST_F(MainWindowCaptureDialogsTest, UnplugDeletesTheRunningContinuousDialogBeforeTheCamera) {
    Start();
    ASSERT_NE(nullptr, StartContinuous());
    const std::weak_ptr<CVideoController> oldDoc = dlg->docCamera;
    world->Machine().Unplug(kDocNode);
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    EXPECT_EQ(1, dlg->continuousDeletes);
    EXPECT_TRUE(dlg->workerAtDelete) << "the worker ran up to the unplug";
    EXPECT_TRUE(dlg->cameraOpenAtDelete) << "the dialog goes before the camera";
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    EXPECT_EQ(nullptr, dlg->docCamera);
    EXPECT_TRUE(oldDoc.expired()) << "nothing holds the unplugged camera's controller";
    // requests the worker queued before it ended take no picture
    const int counter = dlg->settings.counter;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(counter, dlg->settings.counter);
}

TEST_F(MainWindowCaptureDialogsTest, ShutDownDeletesTheRunningContinuousDialogBeforeTheCamera) {
    Start();
    ASSERT_NE(nullptr, StartContinuous());
    const std::weak_ptr<CVideoController> oldDoc = dlg->docCamera;
    EXPECT_TRUE(dlg->DestroyWindow());
    EXPECT_EQ(1, dlg->continuousDeletes);
    EXPECT_TRUE(dlg->workerAtDelete);
    EXPECT_TRUE(dlg->cameraOpenAtDelete) << "the dialog goes before the document camera";
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    EXPECT_TRUE(oldDoc.expired());
}

TEST_F(MainWindowCaptureDialogsTest, UnplugStopsTheRecordingAtOnceAndClosesTheRecordingDialog) {
    Start();
    dlg->show();
    std::weak_ptr<CVideoController> oldDoc = dlg->docCamera;
    bool unplugged = false, cameraKeptInDialog = false;
    std::vector<fs::path> videosAtUnplug;
    double finishedAtUnplug = 0;
    size_t boxesAtUnplug = 0;
    bool hung = false;
    const QPointer<CCVideoToFile> seen = RecordWhile(
        [&](CCVideoToFile&) {
            world->Machine().Unplug(kDocNode);
            dlg->NotifyDeviceChange();
            unplugged = true;
            cameraKeptInDialog = dlg->docCamera != nullptr;
            // the recording ended at the unplug: its file is finished now, not when the camera goes
            videosAtUnplug = VideosIn(Folder());
            if (videosAtUnplug.size() == 1) finishedAtUnplug = FinishedSeconds(videosAtUnplug[0]);
            boxesAtUnplug = world->boxes.shown.size();
        },
        &hung);
    EXPECT_TRUE(unplugged) << "the unplug came while the dialog recorded";
    EXPECT_FALSE(hung) << "the recording dialog stayed open after the unplug";
    EXPECT_TRUE(seen.isNull()) << "the recording dialog is gone";
    EXPECT_TRUE(cameraKeptInDialog) << "the unplug waits for the record command";
    ASSERT_EQ(1u, videosAtUnplug.size());
    EXPECT_GT(finishedAtUnplug, 0) << "the video was finished at the unplug";
    ASSERT_EQ(1u, boxesAtUnplug) << "the dialog said so at once";
    EXPECT_EQ("设备被拔出，录像已停止。已录制的视频已保存。", world->boxes.shown[0].text);
    EXPECT_EQ(imaging::MessageIcon::Warning, world->boxes.shown[0].icon);
    // the finished video is kept, on the strip, under its number
    EXPECT_EQ(videosAtUnplug[0].string(), SlotPath(0));
    EXPECT_EQ(1, dlg->settings.counter);
    // then the unplug itself is handled
    EXPECT_TRUE(WaitProcessing([&] { return !dlg->DeviceChangePending(); }));
    EXPECT_EQ(nullptr, dlg->docCamera);
    EXPECT_EQ(nullptr, dlg->recordingCamera);
    EXPECT_TRUE(oldDoc.expired());
    ASSERT_EQ(2u, world->boxes.shown.size());
    EXPECT_EQ(dlg->messageTexts[15], world->boxes.shown[1].text);
    EXPECT_EQ(1, dlg->settings.counter);
}

// The disk fills while the dialog records. When the recording sees the room running out it stops in time:
// the video up to then is finished and kept, on the strip under its number, and the box says the disk is
// nearly full. When a write fails before (here past the file-size limit, which is named), the file
// cannot be finished: it is gone, with the first-frame picture, and the box says why. When no room is
// left for the first picture, nothing is recorded: no file, no slot on the strip, and the box says the
// video is not saved.
TEST_F(MainWindowCaptureDialogsTest, ARecordingWhoseDiskFillsEndsAndSaysWhy) {
    enum class Fill { Seen, WriteFails, AtOnce };
    for (const Fill fill : {Fill::Seen, Fill::WriteFails, Fill::AtOnce}) {
        const bool seen = fill == Fill::Seen;
        SCOPED_TRACE(seen                       ? "room running out seen"
                     : fill == Fill::WriteFails ? "a write that fails"
                                                : "no room from the start");
        Start();
        dlg->show();
        // with the room running out seen, the disk is nearly full once twenty blocks are in the file
        std::atomic<int> blocks{0};
        RecordDevices devices;
        devices.roomLeft = [&blocks, fill](int, int* error) -> int64_t {
            *error = ENOSPC;
            if (fill == Fill::AtOnce) return 0;
            return fill == Fill::Seen && ++blocks > 20 ? 0 : int64_t{1} << 50;
        };
        dlg->docCamera->SetRecordDevices(devices);
        bool hung = false;
        std::unique_ptr<testsupport::FileSizeLimit> full;
        const QPointer<CCVideoToFile> dialog = RecordWhile(
            [&](CCVideoToFile&) {
                // no file may grow past 40 KB any more
                if (fill == Fill::WriteFails) full = std::make_unique<testsupport::FileSizeLimit>(40 * 1024);
            },
            &hung);
        full.reset();
        EXPECT_FALSE(hung) << "the recording went on after its disk filled";
        EXPECT_TRUE(dialog.isNull());
        ASSERT_EQ(1u, world->boxes.shown.size());
        if (seen) {
            EXPECT_EQ(
                "磁盘空间即将用完，录像已停止。已录制的视频已保存在文件夹 " + Folder().string() + " 中。",
                world->boxes.shown[0].text);
            EXPECT_EQ(imaging::MessageIcon::Warning, world->boxes.shown[0].icon);
            const std::vector<fs::path> videos = VideosIn(Folder());
            ASSERT_EQ(1u, videos.size());
            EXPECT_EQ(videos[0].string(), SlotPath(0)) << "the kept video is on the strip";
            EXPECT_GT(FinishedSeconds(videos[0]), 0) << "and plays";
            EXPECT_EQ(1, dlg->settings.counter);
        } else {
            EXPECT_EQ("无法把视频保存到文件夹 " + Folder().string() +
                          (fill == Fill::AtOnce ? "：磁盘已满" : "：文件大于允许的大小（文件大小限制）") +
                          "。录像已停止，视频没有保存。",
                      world->boxes.shown[0].text);
            EXPECT_EQ(imaging::MessageIcon::Error, world->boxes.shown[0].icon);
            EXPECT_EQ("", SlotPath(0)) << "no thumbnail for a broken video";
            EXPECT_EQ(0, dlg->settings.counter) << "its number stays free";
            EXPECT_TRUE(fs::is_empty(Folder())) << "what was written cannot be played: it is gone, and so is "
                                                   "the first-frame picture";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowCaptureDialogsTest, UnplugDuringTheBadIntervalMessageLeavesTheDialogUntilTheMessageCloses) {
    Start();
    dlg->show();
    Button(1085)->click();
    auto* shoot = dynamic_cast<CContinuousShootDlg*>(dlg->continuousDlg.get());
    ASSERT_NE(nullptr, shoot);
    const QPointer<CContinuousShootDlg> alive(shoot);
    auto* interval = static_cast<QLineEdit*>(shoot->Control(CContinuousShootDlg::kIntervalEdit));
    interval->setText(QStringLiteral("abc"));
    world->boxes.whileShown = [&] {
        InNestedLoop([&] {
            world->Machine().Unplug(kDocNode);
            dlg->NotifyDeviceChange();
            EXPECT_FALSE(alive.isNull()) << "the dialog stays while its message shows";
        });
    };
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::kStart))->click();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(QStringLiteral("5"), interval->text()) << "the refused interval is replaced";
    EXPECT_TRUE(WaitProcessing([&] { return !dlg->DeviceChangePending(); }));
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    EXPECT_EQ(nullptr, dlg->docCamera);
    ASSERT_EQ(2u, world->boxes.shown.size());
    EXPECT_EQ("请输入有效的间隔时间", world->boxes.shown[0].text);
    EXPECT_EQ("高拍仪设备被拔出或接触不良，请检查！", world->boxes.shown[1].text);
}

}  // namespace
