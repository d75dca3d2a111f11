/*
 * Tests the image merge dialog, which holds pictures in two slots and combines them into one JPEG,
 * stacked or side by side, or prints the combination. Make wires the dialog to recorders for
 * message boxes, opened files, printing and the owner, and to a scripted popup menu, with the
 * output base name merged in the test folder. OK hands the merged path to the owner and posts a
 * message, after which the dialog deletes itself. Each test starts with wide.jpg (640 × 480, red)
 * and tall.jpg (480 × 640, blue) in the current directory, which is the test folder.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <filesystem>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "OrvaneMessages.h"
#include "TestFolder.h"
#include "dialogs/capture/CShowImageDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"

namespace {

using apptest::ProcessEvents;
using apptest::WritePage;
namespace fs = std::filesystem;

class MergeDialogTest : public testsupport::TestFolder {
protected:
    MergeDialogTest() : TestFolder("merge_dialog_") {}

    void SetUp() override {
        TestFolder::SetUp();
        oldDir_ = fs::current_path();
        // Print writes its temporary file under a relative name, so the current directory must be
        // the test folder; TearDown restores the old one.
        fs::current_path(dir_);
        WritePage(Path("wide.jpg"), 640, 480, cv::Scalar(0, 0, 255));  // red
        WritePage(Path("tall.jpg"), 480, 640, cv::Scalar(255, 0, 0));  // blue
        // Sources are kept unless a test turns keepOriginals off.
        settings.keepOriginals = 1;
        settings.colorMode = 0;
    }
    void TearDown() override {
        // Deleting through the QPointer does nothing once the dialog has ended itself, since the
        // pointer is then null.
        delete dialog.data();
        fs::current_path(oldDir_);
        TestFolder::TearDown();
    }

    // stacked 1 lays the pictures one above the other, as WindowLayoutFollowsDirection measures.
    CShowImageDlg* Make(int stacked = 1, int language = 0) {
        CaptureDialogServices services;
        services.boxes = &boxes;
        services.opener = &opener;
        services.printer = &printer;
        services.popupMenu = menu.Function();
        // The owner keeps the merged path handed to it in pending and records the messages posted
        // to it.
        dialog = new CShowImageDlg(stacked, &owner, language, services);
        dialog->SetSettings(settings);
        dialog->SetBaseName(Path("merged"));
        return dialog;
    }
    // Two files in the slots, the window set up.
    CShowImageDlg* MakeWithTwo(int stacked = 1) {
        Make(stacked);
        dialog->AddImage(Path("wide.jpg"));
        dialog->AddImage(Path("tall.jpg"));
        // OnInitDialog comes after both adds, so the window is laid out for the slot box the first
        // picture set.
        dialog->OnInitDialog();
        return dialog;
    }

    fs::path oldDir_;
    CSystemInfo settings;
    apptest::RecordingOwner owner;
    apptest::RecordingBoxes boxes;
    apptest::RecordingOpener opener;
    apptest::RecordingPrinter printer;
    apptest::ScriptedMenu menu;
    // QPointer goes null when the dialog deletes itself, which the tests read as the dialog having
    // ended.
    QPointer<CShowImageDlg> dialog;
};

TEST_F(MergeDialogTest, SlotsFillInTurnAndARemovedSlotIsFilledNext) {
    for (const char* name : {"c.jpg", "d.jpg", "e.jpg"}) WritePage(Path(name), 64, 48, cv::Scalar(9, 9, 9));
    Make();
    struct Step {
        std::string add;  // empty: remove slot 1 through menu 147
        std::string slot0, slot1;
    };
    // Adds fill slots 0 and 1 in turn: c.jpg replaces wide.jpg, then d.jpg replaces tall.jpg.
    // After slot 1 is emptied, e.jpg goes into that empty slot rather than into slot 0.
    const std::vector<Step> steps{
        {"wide.jpg", "wide.jpg", ""},
        {"tall.jpg", "wide.jpg", "tall.jpg"},
        {"c.jpg", "c.jpg", "tall.jpg"},
        {"d.jpg", "c.jpg", "d.jpg"},
        {"", "c.jpg", ""},
        {"e.jpg", "c.jpg", "e.jpg"},
    };
    for (const Step& step : steps) {
        if (step.add.empty()) {
            menu.choices = {CShowImageDlg::kDeleteFile};
            // The second argument 2 opens the popup menu for slot 1, and the scripted menu answers
            // kDeleteFile.
            dialog->OnThumbNotify(1, 2);
        } else {
            dialog->AddImage(Path(step.add));
        }
        const std::string want0 = step.slot0.empty() ? "" : Path(step.slot0);
        const std::string want1 = step.slot1.empty() ? "" : Path(step.slot1);
        EXPECT_EQ(dialog->Slot(0).GetPath(), want0) << "after " << step.add;
        EXPECT_EQ(dialog->Slot(1).GetPath(), want1) << "after " << step.add;
    }
    // The removed slot's file stays on disk; the menu was 147 with its two entries.
    EXPECT_TRUE(fs::exists(Path("d.jpg")));
    ASSERT_EQ(menu.shown.size(), 1u);
    EXPECT_EQ(menu.shown[0].first, 147);
    ASSERT_EQ(menu.shown[0].second.size(), 2u);
    EXPECT_EQ(menu.shown[0].second[0].command, 32771);
    EXPECT_EQ(menu.shown[0].second[1].command, 32773);
    // Count is five: each readable add is counted, and the removal does not lower it.
    EXPECT_EQ(dialog->Count(), 5);
}

TEST_F(MergeDialogTest, FirstImageSetsTheSlotBoxAndAnUnreadableOneIsNotCounted) {
    WritePage(Path("small_tall.jpg"), 30, 40, cv::Scalar(1, 2, 3));
    struct Case {
        const char* file;
        IntRect box;
    };
    for (const Case& c : {Case{"wide.jpg", {0, 0, 360, 240}}, Case{"small_tall.jpg", {0, 0, 360, 320}}}) {
        Make();
        // missing.jpg cannot be read, so it neither counts nor sets the slot box; the next
        // readable picture does.
        dialog->AddImage(Path("missing.jpg"));
        EXPECT_EQ(dialog->Count(), 0);
        dialog->AddImage(Path(c.file));
        EXPECT_EQ(dialog->Count(), 1);
        // The small 30 × 40 picture still gets a box 360 wide, so the box is not bounded by the
        // picture's own pixels.
        EXPECT_EQ(dialog->SlotBox(), c.box) << c.file;
        // Deleting here lets the next case start from a fresh dialog and leaves the QPointer null
        // for TearDown.
        delete dialog.data();
    }
}

TEST_F(MergeDialogTest, MergedSizesFollowDirectionAndOrder) {
    struct Case {
        bool toggleDirection;
        bool swap;
        cv::Size size;
        cv::Vec3b firstPixel;  // top-left pixel: the first file's colour
    };
    // Stacking 640 × 480 over 480 × 640 gives the wider width, 640, and heights 480 + 640 = 1120.
    // Side by side turns this into 1120 × 640. Swapping puts tall.jpg first, so the top-left pixel
    // turns blue.
    const std::vector<Case> cases{{false, false, {640, 1120}, {0, 0, 255}},
                                  {true, false, {1120, 640}, {0, 0, 255}},
                                  {false, true, {640, 1120}, {255, 0, 0}}};
    for (const Case& c : cases) {
        // pending is cleared so that index 0 is this case's merged file.
        owner.pending.clear();
        MakeWithTwo(1);
        if (c.toggleDirection) dialog->OnCommand(CShowImageDlg::kDirection);
        if (c.swap) dialog->OnCommand(CShowImageDlg::kSwap);
        dialog->OnCommand(CShowImageDlg::kOk);
        ASSERT_EQ(owner.pending.size(), 1u);
        const cv::Mat merged = cv::imread(owner.pending[0]);
        ASSERT_FALSE(merged.empty()) << owner.pending[0];
        EXPECT_EQ(merged.size(), c.size);
        const cv::Vec3b px = merged.at<cv::Vec3b>(2, 2);
        // JPEG colours drift, hence the tolerance of 8 per channel.
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], c.firstPixel[ch], 8);
        // The dialog ends itself by a deferred delete, so it is gone only after events are
        // processed.
        ProcessEvents();
        EXPECT_TRUE(dialog.isNull());
        // The file is removed so the next case reads its own merge.
        fs::remove(owner.pending[0]);
    }
}

TEST_F(MergeDialogTest, WindowLayoutFollowsDirection) {
    MakeWithTwo(1);
    // The layout depends on the button row height bh, read from the OK button.
    const int bh = dialog->Button(CShowImageDlg::kOk)->height();
    // The direction button names the layout a click switches to: SideBySideText while stacked,
    // StackedText after the toggle.
    EXPECT_EQ(dialog->Button(CShowImageDlg::kDirection)->text(), dialog->SideBySideText());
    // Stacked uses 7-pixel gaps: 7 + 360 + 7 = 374 wide, and 7 + bh + 7 + 240 + 7 + 240 + 7 = bh +
    // 480 + 28 high. Slot 0 starts at bh + 14, and slot 1 starts 7 pixels below it at bh + 21 +
    // 240.
    EXPECT_EQ(dialog->size(), QSize(360 + 14, bh + 2 * 240 + 28));
    EXPECT_EQ(dialog->Slot(1).GetRect(), (IntRect{7, bh + 21 + 240, 367, bh + 21 + 480}));
    dialog->OnCommand(CShowImageDlg::kDirection);
    EXPECT_EQ(dialog->Button(CShowImageDlg::kDirection)->text(), dialog->StackedText());
    // Side by side is 7 + 360 + 7 + 360 + 7 = 741 wide and one slot high: 7 + bh + 7 + 240 + 7.
    EXPECT_EQ(dialog->size(), QSize(2 * 360 + 21, bh + 240 + 21));
    dialog->OnCommand(CShowImageDlg::kSwap);
    // After the swap, slot 1 takes the left place and slot 0 the right, starting at 367 + 7 = 374.
    EXPECT_EQ(dialog->Slot(1).GetRect(), (IntRect{7, bh + 14, 367, bh + 14 + 240}));
    EXPECT_EQ(dialog->Slot(0).GetRect(), (IntRect{374, bh + 14, 734, bh + 14 + 240}));
}

TEST_F(MergeDialogTest, EveryButtonTextFitsItsButtonInEachLanguage) {
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        // The previous language's dialog is deleted first, because Make reuses the QPointer.
        delete dialog.data();
        Make(1, language);
        dialog->AddImage(Path("wide.jpg"));
        dialog->OnInitDialog();
        // Each button is checked in both layouts, since the toggle changes the direction button's
        // text.
        for (int direction = 0; direction < 2; ++direction) {
            for (int id : {CShowImageDlg::kPrint, CShowImageDlg::kDirection, CShowImageDlg::kSwap,
                           CShowImageDlg::kCancel, CShowImageDlg::kOk}) {
                EXPECT_TRUE(apptest::TextFitsButton(*dialog->Button(id))) << id;
                // A fit must not come from a font under 10 pixels.
                EXPECT_GE(dialog->Button(id)->font().pixelSize(), 10) << id;
            }
            dialog->OnCommand(CShowImageDlg::kDirection);
        }
    }
}

TEST_F(MergeDialogTest, OkHandsTheMergedFileToTheOwnerAndTheDialogEndsItself) {
    MakeWithTwo();
    // The address is taken before OK, because the posted message carries it and the dialog then
    // deletes itself.
    const uintptr_t self = reinterpret_cast<uintptr_t>(dialog.data());
    dialog->OnCommand(CShowImageDlg::kOk);
    ASSERT_EQ(owner.pending, std::vector<std::string>{Path("merged.jpg")});
    EXPECT_TRUE(fs::exists(Path("merged.jpg")));
    EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{1077, self, 0}}));
    // SRC on: the sources stay.
    EXPECT_TRUE(fs::exists(Path("wide.jpg")));
    EXPECT_TRUE(fs::exists(Path("tall.jpg")));
    ProcessEvents();
    EXPECT_TRUE(dialog.isNull());
    // No second message is posted when the dialog is destroyed.
    EXPECT_EQ(owner.Posted().size(), 1u);
}

TEST_F(MergeDialogTest, SourcesGoWithSrcOffOnlyOnceTheMergedFileExists) {
    // With keepOriginals 0 the sources are deleted, but only once the merged file exists, and
    // never a source the merge has just overwritten.
    settings.keepOriginals = 0;
    struct Case {
        const char* name;
        bool removeTallFirst;  // the merge cannot load a source and fails
        std::string baseName;  // merged base name ("" = Path("merged"))
        bool wideKept, tallKept;
        bool merged;
    };
    const std::vector<Case> cases{
        {"merge written", false, "", false, false, true},
        {"merge failed", true, "", true, false, false},
        // The base name makes the merged file one of the sources: it is kept as the result.
        {"merged over a source", false, "wide", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sources are rewritten for each case because the previous case may have deleted them.
        WritePage(Path("wide.jpg"), 640, 480, cv::Scalar(0, 0, 255));
        WritePage(Path("tall.jpg"), 480, 640, cv::Scalar(255, 0, 0));
        owner.pending.clear();
        MakeWithTwo();
        if (!c.baseName.empty()) dialog->SetBaseName(Path(c.baseName));
        // Removing tall.jpg after the slots were filled makes the merge fail when it reads that
        // source.
        if (c.removeTallFirst) fs::remove(Path("tall.jpg"));
        dialog->OnCommand(CShowImageDlg::kOk);
        EXPECT_EQ(fs::exists(Path("wide.jpg")), c.wideKept);
        EXPECT_EQ(fs::exists(Path("tall.jpg")), c.tallKept);
        if (c.merged) {
            ASSERT_EQ(owner.pending.size(), 1u);
            EXPECT_TRUE(fs::exists(owner.pending[0]));
            ProcessEvents();
            EXPECT_TRUE(dialog.isNull());
        } else {
            // a failed merge is no result: the dialog stays (see AFailedMergeSaysSoAndTheDialogStays)
            EXPECT_TRUE(owner.pending.empty());
            ProcessEvents();
            ASSERT_FALSE(dialog.isNull());
            // A failed merge leaves the dialog alive, so it is deleted here before the next Make.
            delete dialog.data();
        }
        fs::remove(Path("merged.jpg"));
    }
}

TEST_F(MergeDialogTest, AFailedMergeSaysSoAndTheDialogStays) {
    const char* expected[] = {"图像合并失败，没有写入合并后的文件。", "圖像合併失敗，沒有寫入合併後的檔案。",
                              "The images could not be combined: no combined file was written."};
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        boxes.shown.clear();
        // owner.Clear empties the recorded posts; pending is cleared at the end of each pass.
        owner.Clear();
        Make(1, language);
        dialog->AddImage(Path("wide.jpg"));
        dialog->AddImage(Path("tall.jpg"));
        dialog->OnInitDialog();
        // the combined file's folder does not exist: nothing can be written
        dialog->SetBaseName(Path("missing/merged"));
        dialog->OnCommand(CShowImageDlg::kOk);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, expected[language]);
        // The failure box has an empty caption, and the slots keep both files, so a later OK with
        // a writable base name succeeds.
        EXPECT_EQ(boxes.shown[0].caption, "");
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        EXPECT_TRUE(owner.pending.empty());
        EXPECT_TRUE(owner.Posted().empty());
        ProcessEvents();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_EQ(dialog->Slot(0).GetPath(), Path("wide.jpg"));
        EXPECT_EQ(dialog->Slot(1).GetPath(), Path("tall.jpg"));

        // once the merge can be written, OK ends the dialog with the file
        dialog->SetBaseName(Path("merged"));
        dialog->OnCommand(CShowImageDlg::kOk);
        EXPECT_EQ(owner.pending, std::vector<std::string>{Path("merged.jpg")});
        ProcessEvents();
        EXPECT_TRUE(dialog.isNull());
        fs::remove(Path("merged.jpg"));
        owner.pending.clear();
    }
}

// A picture that no longer decodes whole (cut short as by truncate -s 50%, or a JPEG with corrupt data) is
// named and nothing is combined or printed: it would have gone into the combined page half grey. The
// dialog stays with both pictures, their files kept (SRC off).
TEST_F(MergeDialogTest, DamagedPicturesAreNamedAndNothingIsCombined) {
    settings.keepOriginals = 0;
    const struct {
        const char* name;
        void (*damage)(const std::string&);
        int language;
        const char* text;
    } cases[] = {
        {"cut.jpg", apptest::CutShort, 0, "以下图像无法读取，没有合并：%1"},
        {"corrupt.jpg", apptest::CorruptJpeg, 1, "以下圖像無法讀取，沒有合併：%1"},
        {"cut.png", apptest::CutShort, 2, "These pictures could not be read, nothing was combined: %1"},
        {"cut.tif", apptest::CutShort, 0, "以下图像无法读取，没有合并：%1"}};
    for (const auto& c : cases) {
        for (const int command : {CShowImageDlg::kOk, CShowImageDlg::kPrint}) {
            SCOPED_TRACE(std::string(c.name) + (command == CShowImageDlg::kOk ? " OK" : " print"));
            boxes.shown.clear();
            owner.Clear();
            const std::string damaged = Path(c.name);
            // Random noise is written whole, so the picture can be added and laid out. The damage
            // comes only after OnInitDialog, so it must be caught when OK or Print reads the
            // files.
            cv::Mat noise(480, 640, CV_8UC3);
            cv::randu(noise, 0, 256);
            ASSERT_TRUE(cv::imwrite(damaged, noise));
            Make(1, c.language);
            dialog->AddImage(Path("wide.jpg"));
            dialog->AddImage(damaged);
            dialog->OnInitDialog();
            ASSERT_EQ(dialog->Slot(1).GetPath(), damaged);
            c.damage(damaged);
            dialog->OnCommand(command);
            ASSERT_EQ(boxes.shown.size(), 1u);
            // %1 in the expected text is filled with the damaged file's path.
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text).arg(damaged.c_str()).toStdString());
            EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
            EXPECT_FALSE(fs::exists(Path("merged.jpg")));
            EXPECT_TRUE(printer.drawn.empty());
            EXPECT_TRUE(owner.pending.empty());
            // SRC is off, yet both files stay because nothing was combined.
            EXPECT_TRUE(fs::exists(Path("wide.jpg")) && fs::exists(damaged));
            ProcessEvents();
            ASSERT_FALSE(dialog.isNull()) << "the dialog stays";
            delete dialog.data();
        }
    }
}

TEST_F(MergeDialogTest, CancelAndCloseBoxHandAnEmptyFileAndPostMergeDone) {
    for (bool closeBox : {false, true}) {
        owner.pending.clear();
        MakeWithTwo();
        // Cancel and reject, which the close box calls, must both hand the owner an empty path and
        // post the same message as OK, with the dialog's address.
        const uintptr_t self = reinterpret_cast<uintptr_t>(dialog.data());
        const size_t before = owner.Posted().size();
        if (closeBox)
            dialog->reject();
        else
            dialog->OnCommand(CShowImageDlg::kCancel);
        EXPECT_EQ(owner.pending, std::vector<std::string>{""});
        ASSERT_EQ(owner.Posted().size(), before + 1);
        EXPECT_EQ(owner.Posted().back(), (apptest::PostedMessage{1077, self, 0}));
        EXPECT_FALSE(fs::exists(Path("merged.jpg")));
        ProcessEvents();
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(MergeDialogTest, OneEmptySlotGivesTheNeedTwoMessageAndTheDialogStays) {
    for (int language : {0, 2}) {
        Make(1, language);
        dialog->AddImage(Path("wide.jpg"));
        dialog->OnInitDialog();
        boxes.shown.clear();
        // OK and Print with one picture each give the same warning, so there are two boxes.
        // Neither merges, prints nor posts.
        dialog->OnCommand(CShowImageDlg::kOk);
        dialog->OnCommand(CShowImageDlg::kPrint);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text,
                  language == 2 ? "You need 2 pictures for combination" : "需要2张图片才能合并");
        EXPECT_EQ(boxes.shown[0].caption, "");
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Warning);
        EXPECT_TRUE(owner.pending.empty());
        EXPECT_TRUE(owner.Posted().empty());
        EXPECT_TRUE(printer.drawn.empty());
        ProcessEvents();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_FALSE(fs::exists(Path("merged.jpg")));
        delete dialog.data();
    }
}

TEST_F(MergeDialogTest, PrintMergesWithAGapThroughATemporaryFileAndLeavesColourSettings) {
    // After Print the dialog's settings read colorMode 0 and jpegQuality 80, not the 2 and 30 set
    // here.
    settings.colorMode = 2;
    settings.jpegQuality = 30;
    MakeWithTwo();
    dialog->OnCommand(CShowImageDlg::kPrint);
    ASSERT_EQ(printer.drawn.size(), 1u);
    // The printed page is 640 × 1130: the stacked 1120 plus a 10-pixel gap between the pictures.
    EXPECT_EQ(printer.drawn[0], cv::Size(640, 1130));
    // The print document has the relative name PTmp.bmp.jpg, so it lies in the test folder, and it
    // is gone once printing ends.
    EXPECT_EQ(printer.documents, std::vector<std::string>{"PTmp.bmp.jpg"});
    EXPECT_FALSE(fs::exists(Path("PTmp.bmp.jpg")));
    EXPECT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->Settings().colorMode, 0);
    EXPECT_EQ(dialog->Settings().jpegQuality, 80);
    // A later merge is written in colour as JPEG.
    dialog->OnCommand(CShowImageDlg::kOk);
    ASSERT_EQ(owner.pending, std::vector<std::string>{Path("merged.jpg")});
    // Three channels show that the later merge is in colour, although the settings passed in had
    // colorMode 2.
    EXPECT_EQ(cv::imread(owner.pending[0], cv::IMREAD_UNCHANGED).channels(), 3);
}

TEST_F(MergeDialogTest, BrowseOpensTheContextSlotsFile) {
    MakeWithTwo();
    menu.choices = {CShowImageDlg::kBrowseFile};
    dialog->OnThumbNotify(1, 2);
    dialog->OnThumbNotify(0, 1);  // a left click notification shows no menu
    // Only slot 1's file is opened, and only the notification with 2 showed a menu.
    EXPECT_EQ(opener.opened, std::vector<std::string>{Path("tall.jpg")});
    EXPECT_EQ(menu.shown.size(), 1u);
}

TEST_F(MergeDialogTest, TextsFollowTheLanguage) {
    struct Case {
        int language;
        const char* caption;
        const char* swap;
    };
    for (const Case& c : {Case{0, "图像合并", "交换位置"}, Case{1, "圖像合併", "交換順序"},
                          Case{2, "Image combination", "Swap"}, Case{7, "图像合并", "交换位置"}}) {
        Make(1, c.language);
        dialog->OnInitDialog();
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dialog->Button(CShowImageDlg::kSwap)->text(), QString::fromUtf8(c.swap));
        delete dialog.data();
    }
}

}  // namespace
