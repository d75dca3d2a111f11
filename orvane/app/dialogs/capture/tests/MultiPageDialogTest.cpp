/*
 * Tests the multi-page dialog, which collects picture files as pages, shows four at a time in
 * thumbnail slots, and combines them into one TIFF or PDF. Make builds the dialog with recorders
 * for message boxes, opened files, the popup menu and questions, names the output out.tif or
 * out.pdf in the test folder, and calls OnInitDialog; pages then come through AddFile. With
 * keepOriginals 0, as SetUp sets it, the collected page files are deleted when the dialog is
 * destroyed, so tests check files before and after dialog.reset(). The owner records the messages
 * posted to it, among them the one sent when the dialog closes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QTest>
#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "FileSizeLimit.h"
#include "TestFolder.h"
#include "dialogs/capture/CMultiPageDlg.h"
#include "files/ImageFiles.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"

namespace {

using apptest::WritePage;
namespace fs = std::filesystem;
using apptest::CountOf;
using apptest::TiffInfo;

class MultiPageDialogTest : public testsupport::TestFolder {
protected:
    MultiPageDialogTest() : TestFolder("multipage_dialog_") {}

    void SetUp() override {
        TestFolder::SetUp();
        // keepOriginals 0 is the SRC-off case: page files go with the dialog.
        settings.keepOriginals = 0;
    }
    void TearDown() override {
        // The dialog is destroyed before the folder is removed, because its destructor may delete
        // page files in it.
        dialog.reset();
        TestFolder::TearDown();
    }

    // Each call replaces the previous dialog, destroying it and, with SRC off, its page files.
    CMultiPageDlg& Make(int mode, int language = 0) {
        CaptureDialogServices services;
        services.boxes = &boxes;
        services.opener = &opener;
        services.popupMenu = menu.Function();
        services.ask = ask.Function();
        dialog = std::make_unique<CMultiPageDlg>(&owner, mode, language, services);
        dialog->SetSettings(settings);
        dialog->SetFileName(Path(mode == CMultiPageDlg::kPdf ? "out.pdf" : "out.tif"));
        dialog->OnInitDialog();
        return *dialog;
    }
    // Pages named p1.jpg .. pn.jpg, written and added.
    void AddPages(int n, bool grey = false) {
        // Widths differ per page: p3.jpg is 43 × 30. AddPages(0) adds nothing.
        for (int i = 1; i <= n; ++i) {
            const std::string name = Path("p" + std::to_string(i) + ".jpg");
            WritePage(name, 40 + i, 30, cv::Scalar(20 * i, 100, 200), grey);
            dialog->AddFile(name);
        }
    }
    std::vector<int> Shown() const {
        std::vector<int> shown;
        // ShownPage gives the page index in each slot, or -1 for an empty slot.
        for (int i = 0; i < CMultiPageDlg::kSlots; ++i) shown.push_back(dialog->ShownPage(i));
        return shown;
    }
    std::vector<std::string> PageNames() const {
        std::vector<std::string> names;
        for (const std::string& p : dialog->Pages()) names.push_back(fs::path(p).filename().string());
        return names;
    }

    CSystemInfo settings;
    apptest::RecordingOwner owner;
    apptest::RecordingBoxes boxes;
    apptest::RecordingOpener opener;
    apptest::ScriptedMenu menu;
    apptest::ScriptedAsk ask;
    // A unique_ptr, so dialog.reset() destroys the dialog at a point the test chooses.
    std::unique_ptr<CMultiPageDlg> dialog;
};

TEST_F(MultiPageDialogTest, PagingOverSixPages) {
    Make(CMultiPageDlg::kTiff);
    AddPages(6);
    struct Step {
        int command;  // 0: none
        std::vector<int> shown;
    };
    // With six pages the view starts on the last four. Next and Previous move by one, and NextFour
    // jumps ahead but stops at the last four: {1, 2, 3, 4} goes to {2, 3, 4, 5}. Moves past either
    // end change nothing.
    const std::vector<Step> steps{{0, {2, 3, 4, 5}},
                                  {CMultiPageDlg::kNext, {2, 3, 4, 5}},
                                  {CMultiPageDlg::kFirstFour, {0, 1, 2, 3}},
                                  {CMultiPageDlg::kPrevious, {0, 1, 2, 3}},
                                  {CMultiPageDlg::kNext, {1, 2, 3, 4}},
                                  {CMultiPageDlg::kNextFour, {2, 3, 4, 5}},
                                  {CMultiPageDlg::kPrevious, {1, 2, 3, 4}},
                                  {CMultiPageDlg::kFirstFour, {0, 1, 2, 3}},
                                  {CMultiPageDlg::kNextFour, {2, 3, 4, 5}}};
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].command) dialog->OnCommand(steps[i].command);
        EXPECT_EQ(Shown(), steps[i].shown) << "step " << i;
    }
    // Slot 0 then shows index 2, the third page.
    EXPECT_EQ(dialog->Slot(0)->GetPath(), Path("p3.jpg"));
}

TEST_F(MultiPageDialogTest, ThreePagesLeaveTheFourthSlotEmptyAndDoNotPage) {
    Make(CMultiPageDlg::kPdf);
    AddPages(3);
    dialog->AddFile(Path("p2.jpg"));  // listed already
    // The repeated path is not added again, so three pages remain.
    EXPECT_EQ(dialog->Pages().size(), 3u);
    for (int command : {CMultiPageDlg::kNext, CMultiPageDlg::kNextFour, CMultiPageDlg::kPrevious,
                        CMultiPageDlg::kFirstFour})
        dialog->OnCommand(command);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_TRUE(dialog->Slot(3)->GetPath().empty());
    // A right press on the empty slot shows no menu.
    dialog->OnThumbNotify(3, 2);
    EXPECT_TRUE(menu.shown.empty());
}

TEST_F(MultiPageDialogTest, MenuMovesAndDeletesPages) {
    Make(CMultiPageDlg::kTiff);
    AddPages(4);
    // Page 1 moved with the third insert item: before page 3.
    menu.choices = {CMultiPageDlg::kInsertFirst + 2};
    // Slot 0 holds p1.jpg. The third insert item means before the page at index 2, p3.jpg, so p1
    // lands between p3 and p4 once it leaves its own place.
    dialog->OnThumbNotify(0, 2);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"p2.jpg", "p3.jpg", "p1.jpg", "p4.jpg"}));
    ASSERT_EQ(menu.shown.size(), 1u);
    // The menu is 212, with a command entry and a submenu holding one before-item per page, four
    // here.
    EXPECT_EQ(menu.shown[0].first, 212);
    const auto& entries = menu.shown[0].second;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].command, 32786);
    ASSERT_EQ(entries[1].sub.size(), 4u);
    EXPECT_EQ(entries[1].sub[0].text, QStringLiteral("1之前"));
    EXPECT_EQ(entries[1].sub[3].command, 32790);
    EXPECT_EQ(entries[1].sub[3].text, QStringLiteral("4之前"));
    // Moving a page before itself changes nothing.
    menu.choices = {CMultiPageDlg::kInsertFirst + 1};
    // Slot 1 now holds p3.jpg at index 1, and the second item means before index 1, its own place.
    dialog->OnThumbNotify(1, 2);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"p2.jpg", "p3.jpg", "p1.jpg", "p4.jpg"}));
    // Delete the page in slot 1: its file goes too.
    menu.choices = {CMultiPageDlg::kDelete};
    // Delete takes the file too, and the view fills from the first page, leaving slot 3 empty.
    dialog->OnThumbNotify(1, 2);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"p2.jpg", "p1.jpg", "p4.jpg"}));
    EXPECT_FALSE(fs::exists(Path("p3.jpg")));
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, -1}));
}

// A TGA or Sun raster capture comes with a JPEG beside it (the picture of the strips): with SRC off it goes
// with its page, whether the page is deleted, discarded or combined; a file put under that name since the
// page came stays, and so does every file with SRC on.
TEST_F(MultiPageDialogTest, TheJpegBesideATgaOrRasterPageGoesWithIt) {
    enum class End { Delete, Discard, Combine };
    for (const bool keep : {false, true}) {
        for (const End end : {End::Delete, End::Discard, End::Combine}) {
            SCOPED_TRACE(std::string(keep ? "SRC on, " : "SRC off, ") + (end == End::Delete    ? "deleted"
                                                                         : end == End::Discard ? "discarded"
                                                                                               : "combined"));
            // The nested loops try each end with SRC off and on. dialog.reset() is the discard,
            // and it also follows delete and combine.
            settings.keepOriginals = keep ? 1 : 0;
            Make(CMultiPageDlg::kPdf);
            // Each page is a .ras file with a .jpg of the same stem beside it; only the .ras is
            // added.
            for (const char* stem : {"Tmp1", "Tmp2", "Tmp3"}) {
                WritePage(Path(std::string(stem) + ".jpg"), 40, 30, cv::Scalar(10, 100, 200));
                WritePage(Path(std::string(stem) + ".ras"), 40, 30, cv::Scalar(10, 100, 200));
                dialog->AddFile(Path(std::string(stem) + ".ras"));
            }
            // the third page's JPEG is replaced by another file after the page came
            fs::remove(Path("Tmp3.jpg"));
            std::ofstream(Path("Tmp3.jpg")) << "another file";
            if (end == End::Delete) {
                // the page deleted from the menu: its file goes, SRC or not
                menu.choices = {CMultiPageDlg::kDelete};
                dialog->OnThumbNotify(0, 2);
                EXPECT_FALSE(fs::exists(Path("Tmp1.ras")));
                EXPECT_FALSE(fs::exists(Path("Tmp1.jpg")));
            } else if (end == End::Combine) {
                dialog->Button(CMultiPageDlg::kCombine)->click();
                EXPECT_TRUE(fs::exists(Path("out.pdf")));
            }
            dialog.reset();
            // Tmp1 survives only with SRC on when it was not deleted from the menu. Tmp2 and
            // Tmp3.ras follow SRC, and the replaced Tmp3.jpg always stays.
            const bool firstStays = keep && end != End::Delete;
            EXPECT_EQ(fs::exists(Path("Tmp1.ras")), firstStays);
            EXPECT_EQ(fs::exists(Path("Tmp1.jpg")), firstStays);
            EXPECT_EQ(fs::exists(Path("Tmp2.ras")), keep);
            EXPECT_EQ(fs::exists(Path("Tmp2.jpg")), keep);
            EXPECT_EQ(fs::exists(Path("Tmp3.ras")), keep);
            EXPECT_TRUE(fs::exists(Path("Tmp3.jpg")));
            // The folder is emptied so the next case starts without leftovers.
            for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        }
    }
}

TEST_F(MultiPageDialogTest, CombinedPagesCarryTheSettingsResolution) {
    // 300 DPI: every TIFF page says so, and a 2592 × 1944 PDF page is 8.64 × 6.48 inches
    settings.xDpi = 300;
    settings.yDpi = 300;
    for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
        SCOPED_TRACE(mode);
        Make(mode);
        WritePage(Path("colour.jpg"), 2592, 1944, cv::Scalar(30, 140, 230));
        WritePage(Path("grey.jpg"), 2592, 1944, cv::Scalar(128), true);
        dialog->AddFile(Path("colour.jpg"));
        dialog->AddFile(Path("grey.jpg"));
        dialog->OnCommand(CMultiPageDlg::kCombine);
        if (mode == CMultiPageDlg::kTiff) {
            // Each TIFF page carries the resolution line once, so two pages give a count of 2.
            const std::string info = TiffInfo(Path("out.tif"));
            EXPECT_EQ(CountOf(info, "Resolution: 300, 300 pixels/inch"), 2u) << info;
        } else {
            const std::string info = apptest::PdfInfo(Path("out.pdf"));
            // 2592 × 72 / 300 = 622.08 and 1944 × 72 / 300 = 466.56 points, which round to 622 ×
            // 467 on each page.
            EXPECT_EQ(CountOf(info, " 622 x 467 pts"), 2u) << info;
        }
        dialog.reset();
    }
}

TEST_F(MultiPageDialogTest, GifCapturesCombineLikeTheOtherPages) {
    // grey GIF pages make G4 pages, a colour one colour JPEG pages
    struct Case {
        bool grey;
        const char* scheme;
    };
    for (const Case& c :
         {Case{true, "Compression Scheme: CCITT Group 4"}, Case{false, "Compression Scheme: JPEG"}}) {
        SCOPED_TRACE(c.scheme);
        for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
            Make(mode);
            for (int i = 0; i < 2; ++i) {
                const std::string name = Path("page" + std::to_string(i) + ".GIF");
                cv::Mat page(48, 64, CV_8UC3, cv::Scalar(30, 140, 230));
                if (c.grey) cv::cvtColor(page, page, cv::COLOR_BGR2GRAY);
                ASSERT_TRUE(imaging::WriteImageFile(name, page));
                dialog->AddFile(name);
            }
            dialog->OnCommand(CMultiPageDlg::kCombine);
            // No box: GIF pages combine without complaint in both modes.
            EXPECT_TRUE(boxes.shown.empty());
            if (mode == CMultiPageDlg::kTiff) {
                const std::string info = TiffInfo(Path("out.tif"));
                EXPECT_EQ(CountOf(info, c.scheme), 2u) << info;
            } else {
                const std::string info = apptest::PdfInfo(Path("out.pdf"));
                EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
            }
            dialog.reset();
        }
    }
}

TEST_F(MultiPageDialogTest, TiffPagesByColour) {
    struct Case {
        const char* name;
        std::vector<bool> grey;  // per page
        const char* scheme;
    };
    // One colour page makes every page JPEG-compressed, the grey one too; only all-grey pages get
    // CCITT Group 4.
    const std::vector<Case> cases{{"colour and grey", {false, true}, "Compression Scheme: JPEG"},
                                  {"only grey", {true, true, true}, "Compression Scheme: CCITT Group 4"},
                                  {"only colour", {false, false, false}, "Compression Scheme: JPEG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(CMultiPageDlg::kTiff);
        for (size_t i = 0; i < c.grey.size(); ++i) {
            const std::string name = Path("page" + std::to_string(i) + ".jpg");
            // Page i is 48 + 8i high, so Image Length 48 appearing before 56 shows list order.
            WritePage(name, 64, 48 + 8 * static_cast<int>(i), cv::Scalar(30, 140, 230), c.grey[i]);
            dialog->AddFile(name);
        }
        const size_t before = owner.Posted().size();
        dialog->OnCommand(CMultiPageDlg::kCombine);
        const std::string info = TiffInfo(Path("out.tif"));
        EXPECT_EQ(CountOf(info, "TIFF Directory at"), c.grey.size()) << info;
        EXPECT_EQ(CountOf(info, c.scheme), c.grey.size()) << info;
        // Pages in list order.
        EXPECT_LT(info.find("Image Length: 48"), info.find("Image Length: 56")) << info;
        ASSERT_EQ(owner.Posted().size(), before + 1);
        EXPECT_EQ(owner.Posted().back(), (apptest::PostedMessage{1073, 0, 0}));
        EXPECT_TRUE(boxes.shown.empty());
        // The captured pages go with the dialog (SRC off).
        EXPECT_TRUE(fs::exists(Path("page0.jpg")));
        dialog.reset();
        // The page files go only when the dialog is destroyed, not when the pages are combined.
        EXPECT_FALSE(fs::exists(Path("page0.jpg")));
        // out.tif is removed so the next case's report is of its own file.
        fs::remove(Path("out.tif"));
    }
}

TEST_F(MultiPageDialogTest, AFailedWriteKeepsTheFilesAndTheDialog) {
    for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
        SCOPED_TRACE(mode);
        boxes.shown.clear();
        // Language 2 gives the English message checked below.
        Make(mode, 2);
        AddPages(2);
        // A folder that does not exist makes the write fail.
        const std::string out = Path(mode == CMultiPageDlg::kPdf ? "missing/out.pdf" : "missing/out.tif");
        dialog->SetFileName(out);
        dialog->OnCommand(CMultiPageDlg::kCombine);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(owner.Posted().empty());
        EXPECT_EQ(dialog->Pages().size(), 2u);
        EXPECT_TRUE(fs::exists(Path("p1.jpg")));
        EXPECT_TRUE(fs::exists(Path("p2.jpg")));
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The message names the file, then the folder and why it could not be used.
        EXPECT_EQ(boxes.shown[0].text, "Cannot write the file: " + out +
                                           "\nCannot save the image in the folder " + Path("missing") +
                                           ": the folder cannot be created");
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        // Cancel then ends it once the pages may go; SRC off: the files go with the dialog.
        ask.answers = {1};
        dialog->OnCommand(CMultiPageDlg::kCancel);
        EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{1073, 0, 0}}));
        dialog.reset();
        EXPECT_FALSE(fs::exists(Path("p1.jpg")));
        owner.Clear();
    }
}

TEST_F(MultiPageDialogTest, AFailedWriteNeverRemovesTheFileTheUserNamed) {
    // The output name is a file that exists; the file-size limit stops the write from the start (nothing
    // can be created) or part-way. That file stays as it was, no temporary file remains, and the message
    // says why: the limit, never a full disk.
    for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
        for (rlim_t limit : {rlim_t{0}, rlim_t{600}}) {
            SCOPED_TRACE(std::to_string(mode) + " limit " + std::to_string(limit));
            boxes.shown.clear();
            owner.Clear();
            settings.keepOriginals = 1;
            Make(mode);
            AddPages(3);
            const std::string out = Path(mode == CMultiPageDlg::kPdf ? "out.pdf" : "out.tif");
            { std::ofstream(out) << "the user's file"; }
            // The names are taken after the user's file is written, so any temporary file left
            // behind would show as a difference.
            const std::set<std::string> before = apptest::NamesIn(dir_);
            {
                // The limit holds only inside this block; the second Combine below runs without
                // it.
                testsupport::FileSizeLimit full(limit);
                ASSERT_TRUE(full.ok());
                dialog->OnCommand(CMultiPageDlg::kCombine);
            }
            EXPECT_EQ(apptest::ReadText(out), "the user's file");
            EXPECT_EQ(apptest::NamesIn(dir_), before);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
            // the file, the folder and why
            EXPECT_EQ(boxes.shown[0].text, "无法写入文件：" + out + "\n无法把图像保存到文件夹 " +
                                               fs::path(out).parent_path().string() +
                                               "：文件大于允许的大小（文件大小限制）");
            EXPECT_TRUE(owner.Posted().empty()) << "the dialog stays";

            // with room again the file is replaced by the pages
            dialog->OnCommand(CMultiPageDlg::kCombine);
            EXPECT_EQ(apptest::ReadText(out).substr(0, 4),
                      mode == CMultiPageDlg::kPdf ? std::string("%PDF") : std::string("II*\0", 4));
            EXPECT_EQ(owner.Posted().size(), 1u);
            dialog.reset();
            fs::remove(out);
        }
    }
}

TEST_F(MultiPageDialogTest, UnreadablePagesAreLeftOutAndNamed) {
    Make(CMultiPageDlg::kTiff);
    AddPages(1);
    { std::ofstream(Path("broken.jpg")) << "not a picture"; }
    dialog->AddFile(Path("broken.jpg"));
    // AddPages(0) adds nothing.
    AddPages(0);
    WritePage(Path("last.jpg"), 50, 30, cv::Scalar(0, 0, 0), true);
    dialog->AddFile(Path("last.jpg"));
    dialog->OnCommand(CMultiPageDlg::kCombine);
    const std::string info = TiffInfo(Path("out.tif"));
    // Two directories, for p1.jpg and last.jpg: broken.jpg is left out, one box names it, and the
    // dialog still closes.
    EXPECT_EQ(CountOf(info, "TIFF Directory at"), 2u) << info;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(Path("broken.jpg")), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(owner.Posted().size(), 1u);
}

// A page that does not decode whole (cut short as by truncate -s 50%, or a JPEG with corrupt data) is
// left out of the PDF and the TIFF and named, as an unreadable one is: it would have gone into the PDF as
// a cut JPEG stream and into the TIFF half grey. The other pages are written.
TEST_F(MultiPageDialogTest, DamagedPagesAreLeftOutAndNamed) {
    using apptest::CorruptJpeg;
    using apptest::CutShort;
    const struct {
        const char* name;
        bool grey;
        void (*damage)(const std::string&);
    } cases[] = {{"cut.jpg", false, CutShort},        {"cutgrey.jpg", true, CutShort},
                 {"corrupt.jpg", false, CorruptJpeg}, {"cut.png", false, CutShort},
                 {"cut.tif", false, CutShort},        {"cutgrey.tif", true, CutShort}};
    for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == CMultiPageDlg::kPdf ? " PDF" : " TIFF"));
            boxes.shown.clear();
            owner.Clear();
            Make(mode);
            AddPages(1);
            const std::string damaged = Path(c.name);
            // Random pixels, grey or colour as the case says, are written whole and then damaged
            // before the file is added.
            cv::Mat noise(300, 400, c.grey ? CV_8UC1 : CV_8UC3);
            cv::randu(noise, 0, 256);
            ASSERT_TRUE(cv::imwrite(damaged, noise));
            c.damage(damaged);
            dialog->AddFile(damaged);
            WritePage(Path("last.jpg"), 50, 30, cv::Scalar(0, 0, 0), true);
            dialog->AddFile(Path("last.jpg"));
            dialog->OnCommand(CMultiPageDlg::kCombine);
            ASSERT_EQ(boxes.shown.size(), 1u);
            // The skip message is in language 0, the default Make uses.
            EXPECT_EQ(boxes.shown[0].text, "以下图像无法读取，已跳过：" + damaged);
            EXPECT_EQ(owner.Posted().size(), 1u) << "written and closed";
            if (mode == CMultiPageDlg::kTiff) {
                const std::string info = TiffInfo(Path("out.tif"));
                EXPECT_EQ(CountOf(info, "TIFF Directory at"), 2u) << info;
            } else {
                const std::string info = apptest::PdfInfo(Path("out.pdf"));
                EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
            }
            dialog.reset();
            // Both possible outputs are removed, whichever mode ran.
            fs::remove(Path("out.tif"));
            fs::remove(Path("out.pdf"));
        }
    }
}

// Every failure of the PDF writer names its cause in the dialog's language, also when it is no failure
// of the disk (the writer's errno then being 0): here a page the TIFF takes but PDF cannot (alpha).
TEST_F(MultiPageDialogTest, AFailedPdfSaysWhy) {
    const struct {
        int language;
        const char* text;  // around the page's path
        const char* after;
    } cases[] = {{0, "无法写入文件：%1\nPDF 无法收入图像 %2", " 的格式"},
                 {1, "無法寫入檔案：%1\nPDF 無法收入圖像 %2", " 的格式"},
                 {2, "Cannot write the file: %1\nthe format of the picture %2", " cannot go into a PDF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        boxes.shown.clear();
        Make(CMultiPageDlg::kPdf, c.language);
        AddPages(1);
        ASSERT_TRUE(cv::imwrite(Path("alpha.png"), cv::Mat(30, 40, CV_8UC4, cv::Scalar(10, 20, 30, 128))));
        dialog->AddFile(Path("alpha.png"));
        dialog->OnCommand(CMultiPageDlg::kCombine);
        ASSERT_EQ(boxes.shown.size(), 1u);
        // %1 is the output path and %2 the picture's. The English wording ends after the picture's
        // path, hence the separate after part.
        EXPECT_EQ(
            boxes.shown[0].text,
            QString::fromUtf8(c.text).arg(Path("out.pdf").c_str(), Path("alpha.png").c_str()).toStdString() +
                c.after);
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        // The failed PDF leaves no file behind.
        EXPECT_FALSE(fs::exists(Path("out.pdf")));
        EXPECT_TRUE(owner.Posted().empty()) << "the dialog stays";
        dialog.reset();
    }
}

// At any DPI the settings accept (1 to 400) the PDF is written, each page within what PDF allows.
TEST_F(MultiPageDialogTest, APdfIsWrittenAtEveryDpi) {
    for (int dpi : {1, 10, 12, 400}) {
        SCOPED_TRACE(dpi);
        settings.xDpi = dpi;
        settings.yDpi = dpi;
        Make(CMultiPageDlg::kPdf);
        WritePage(Path("frame.jpg"), 2592, 1944, cv::Scalar(30, 140, 230));
        // The 4 × 400 strip is a second page of extreme shape; for it, only that the PDF is
        // written without a box is checked.
        WritePage(Path("strip.jpg"), 4, 400, cv::Scalar(30, 140, 230));
        dialog->AddFile(Path("frame.jpg"));
        dialog->AddFile(Path("strip.jpg"));
        dialog->OnCommand(CMultiPageDlg::kCombine);
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
        const std::string info = apptest::PdfInfo(Path("out.pdf"));
        // The frame page is 2592 × 72 / dpi points wide, capped at 14400. At 400 DPI, 466.56 ×
        // 349.92 rounds to 467 × 350. At 1, 10 and 12 DPI the width passes the cap, for example
        // 15552 at 12, so the page is 14400 × 10800, keeping the 4:3 shape.
        const float frame = std::min(2592.0f * 72 / dpi, 14400.0f);
        EXPECT_NE(info.find(" " + std::to_string(std::lround(frame)) + " x " +
                            std::to_string(std::lround(frame * 1944 / 2592)) + " pts"),
                  std::string::npos)
            << info;
        dialog.reset();
        fs::remove(Path("out.pdf"));
        boxes.shown.clear();
    }
}

TEST_F(MultiPageDialogTest, PdfCombineAndSrcOnKeepsThePages) {
    settings.keepOriginals = 1;
    Make(CMultiPageDlg::kPdf);
    AddPages(3);
    dialog->OnCommand(CMultiPageDlg::kCombine);
    std::ifstream in(Path("out.pdf"), std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    // %PDF heads the file, and with SRC on the page files survive the dialog.
    EXPECT_EQ(head, "%PDF");
    EXPECT_EQ(owner.Posted().size(), 1u);
    dialog.reset();
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(fs::exists(Path("p" + std::to_string(i) + ".jpg")));
}

TEST_F(MultiPageDialogTest, CombineWithNoPageLeftWritesNothingAndCloses) {
    for (int mode : {CMultiPageDlg::kTiff, CMultiPageDlg::kPdf}) {
        SCOPED_TRACE(mode);
        boxes.shown.clear();
        Make(mode, 0);
        AddPages(1);
        menu.choices = {CMultiPageDlg::kDelete};
        // Deleting the only page empties the list; combining then writes nothing, shows no box and
        // still closes.
        dialog->OnThumbNotify(0, 2);
        ASSERT_TRUE(dialog->Pages().empty());
        dialog->OnCommand(CMultiPageDlg::kCombine);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(fs::exists(Path(mode == CMultiPageDlg::kPdf ? "out.pdf" : "out.tif")));
        EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{WM_MULTIPAGE_CLOSED, 0, 0}}));
        dialog.reset();
        owner.Clear();
    }
}

TEST_F(MultiPageDialogTest, CancelWritesNothingAndClosesOnce) {
    Make(CMultiPageDlg::kTiff, 1);
    AddPages(2);
    // Language 1 gives the title checked here.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("儲存到多頁文件"));
    ask.answers = {1};
    dialog->OnCommand(CMultiPageDlg::kCancel);
    // A reject after the Cancel asks nothing more and posts no second close message.
    dialog->reject();
    EXPECT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{1073, 0, 0}}));
    EXPECT_FALSE(fs::exists(Path("out.tif")));
    dialog.reset();
    // The discard answer with SRC off deletes the page files when the dialog is destroyed.
    EXPECT_FALSE(fs::exists(Path("p1.jpg")));
}

// Cancel with SRC off would delete the collected page files with the dialog: it asks the question Escape
// and the close box ask. Going back keeps the dialog and every file; discarding is what Cancel meant;
// combining writes the file. Without pages, or with SRC on (the files stay), it closes at once.
TEST_F(MultiPageDialogTest, CancelAsksBeforeThePageFilesGo) {
    // The enumerators follow the order in which the three answers are offered: 0 Combine, 1
    // Discard, 2 Go Back.
    enum { kCombineAnswer, kDiscardAnswer, kGoBackAnswer };
    for (const int answer : {kGoBackAnswer, kDiscardAnswer, kCombineAnswer}) {
        SCOPED_TRACE(answer);
        owner.Clear();
        ask.asked.clear();
        Make(CMultiPageDlg::kPdf, 2);
        // The dialog is shown so that isVisible tells whether it closed.
        dialog->show();
        AddPages(2);
        ask.answers = {answer};
        dialog->Button(CMultiPageDlg::kCancel)->click();
        ASSERT_EQ(ask.asked.size(), 1u);
        // The question gives the page count and the output name, and says the picture files are
        // deleted, since SRC is off.
        EXPECT_EQ(ask.asked[0].first.toStdString(),
                  "The collected pages (2) are not combined into out.pdf yet.\nCombine them now, or discard "
                  "them (their picture files are deleted)?");
        EXPECT_EQ(ask.asked[0].second, (std::vector<QString>{"Combine", "Discard", "Go Back"}));
        const bool closes = answer != kGoBackAnswer;
        EXPECT_EQ(dialog->isVisible(), !closes);
        EXPECT_EQ(owner.CountOf(WM_MULTIPAGE_CLOSED, 0), closes ? 1u : 0u);
        EXPECT_EQ(fs::exists(Path("out.pdf")), answer == kCombineAnswer);
        // Even the discard answer deletes nothing yet; the files go at dialog.reset() below.
        EXPECT_TRUE(fs::exists(Path("p1.jpg")) && fs::exists(Path("p2.jpg"))) << "nothing deleted yet";
        dialog.reset();
        EXPECT_FALSE(fs::exists(Path("p1.jpg")));
        fs::remove(Path("out.pdf"));
    }
    // nothing to lose: no question
    ask.asked.clear();
    owner.Clear();
    // A fresh dialog with no pages closes from Cancel without a question.
    Make(CMultiPageDlg::kTiff);
    dialog->show();
    dialog->Button(CMultiPageDlg::kCancel)->click();
    EXPECT_TRUE(ask.asked.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(owner.CountOf(WM_MULTIPAGE_CLOSED, 0), 1u);
}

// Escape and the close box ask before collected pages go, in the dialog's language: going back keeps the
// dialog and every page; discarding closes it (SRC off: the files go with the dialog); combining writes the
// file and closes. Cancel stays the explicit discard it is, without a question.
TEST_F(MultiPageDialogTest, EscapeAndTheCloseBoxAskBeforeThePagesGo) {
    enum { kCombineAnswer, kDiscardAnswer, kGoBackAnswer };
    struct Case {
        const char* name;
        int language;
        bool escape;  // else the close box
        int answer;
        std::vector<const char*> offered;
        const char* question;
    };
    const Case cases[] = {
        {"Escape, go back",
         2,
         true,
         kGoBackAnswer,
         {"Combine", "Discard", "Go Back"},
         "The collected pages (2) are not combined into out.pdf yet.\nCombine them now, or discard them "
         "(their picture files are deleted)?"},
        {"close box, go back",
         0,
         false,
         kGoBackAnswer,
         {"合并图像", "放弃", "返回"},
         "已收集的 2 页还没有合并到 out.pdf。\n现在合并，还是放弃这些页面（它们的图像文件将被删除）？"},
        {"Escape, discard",
         1,
         true,
         kDiscardAnswer,
         {"組合圖像", "放棄", "返回"},
         "已收集的 2 頁還沒有組合到 out.pdf。\n現在組合，還是放棄這些頁面（它們的圖像檔案將被刪除）？"},
        {"close box, discard", 2, false, kDiscardAnswer, {"Combine", "Discard", "Go Back"}, nullptr},
        {"Escape, combine", 2, true, kCombineAnswer, {"Combine", "Discard", "Go Back"}, nullptr},
        {"close box, combine", 2, false, kCombineAnswer, {"Combine", "Discard", "Go Back"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        ask.asked.clear();
        Make(CMultiPageDlg::kPdf, c.language);
        dialog->show();
        AddPages(2);
        ask.answers = {c.answer};
        // Escape comes as a key click; the close box path is close().
        if (c.escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
        ASSERT_EQ(ask.asked.size(), 1u);
        std::vector<QString> offered;
        for (const char* o : c.offered) offered.push_back(QString::fromUtf8(o));
        EXPECT_EQ(ask.asked[0].second, offered);
        // Question texts are checked only where a case gives one; the other cases check the
        // answers.
        if (c.question) {
            EXPECT_EQ(ask.asked[0].first.toStdString(), c.question);
        }
        const bool closes = c.answer != kGoBackAnswer;
        EXPECT_EQ(dialog->isVisible(), !closes);
        EXPECT_EQ(owner.CountOf(WM_MULTIPAGE_CLOSED, 0), closes ? 1u : 0u);
        EXPECT_EQ(fs::exists(Path("out.pdf")), c.answer == kCombineAnswer);
        // The pages stay listed whatever the answer; the files go only with the dialog.
        EXPECT_EQ(dialog->Pages().size(), 2u);
        EXPECT_TRUE(fs::exists(Path("p1.jpg")) && fs::exists(Path("p2.jpg")));
        if (!closes) {
            // asked again, the user may still discard them
            ask.answers = {kDiscardAnswer};
            dialog->close();
            EXPECT_EQ(ask.asked.size(), 2u);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(owner.CountOf(WM_MULTIPAGE_CLOSED, 0), 1u);
        }
        dialog.reset();
        EXPECT_FALSE(fs::exists(Path("p1.jpg")));
        fs::remove(Path("out.pdf"));
    }
}

// With SRC on the question says the files stay; a dialog without pages closes without a question; a
// combine that fails keeps the dialog and its pages.
TEST_F(MultiPageDialogTest, TheQuestionFollowsWhatBecomesOfTheFiles) {
    settings.keepOriginals = 1;
    Make(CMultiPageDlg::kTiff, 2);
    dialog->show();
    AddPages(1);
    dialog->close();
    ASSERT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(ask.asked[0].first.toStdString(),
              "The collected pages (1) are not combined into out.tif yet.\nCombine them now, or discard "
              "them (their picture files stay)?");
    // No answer is scripted for this question, and the dialog stays open.
    EXPECT_TRUE(dialog->isVisible());

    dialog->SetFileName(Path("missing/out.tif"));
    // Answer 0 is Combine. It fails in the missing folder, so an error box shows and the dialog
    // stays without posting.
    ask.answers = {0};
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
    EXPECT_TRUE(owner.Posted().empty());

    // With the only page deleted, Escape closes at once, and the count of questions stays at 2.
    menu.choices = {CMultiPageDlg::kDelete};
    dialog->OnThumbNotify(0, 2);
    ASSERT_TRUE(dialog->Pages().empty());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(ask.asked.size(), 2u) << "nothing left to ask about";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{WM_MULTIPAGE_CLOSED, 0, 0}}));

    // Cancel discards at once
    owner.Clear();
    // Make replaces the dialog but ask.asked keeps its count, so the 2 below means Cancel asked
    // nothing with SRC on.
    Make(CMultiPageDlg::kTiff, 2);
    dialog->show();
    AddPages(2);
    dialog->Button(CMultiPageDlg::kCancel)->click();
    EXPECT_EQ(ask.asked.size(), 2u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(owner.Posted(), (std::vector<apptest::PostedMessage>{{WM_MULTIPAGE_CLOSED, 0, 0}}));
}

}  // namespace
