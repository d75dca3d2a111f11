/*
 * Tests the timed-shooting page dialogs CPdfTifDlg and CPicDlg: paging through added pages,
 * removing and opening entries, and combining the pages into one multi-page file. The fixture
 * gives each test its own folder and fills in the settings and the service hooks (message boxes,
 * file opener, popup menu) with recording fakes. The written TIFFs are checked through TiffInfo
 * text, and the owner's posted messages show when a dialog reports that it is done. The failure
 * tests check that a failed write keeps the user's existing file, leaves no new files in the
 * folder, shows one box and posts nothing until the dialog is dismissed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "OrvaneMessages.h"
#include "FileSizeLimit.h"
#include "TestFolder.h"
#include "dialogs/capture/CPdfTifDlg.h"
#include "dialogs/capture/CPicDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "files/MultiPageTiffWriter.h"

namespace {

using apptest::PostedMessage;
using apptest::WritePage;
namespace fs = std::filesystem;
using apptest::CountOf;
using apptest::TiffInfo;

class TimedShootingDialogsTest : public testsupport::TestFolder {
protected:
    TimedShootingDialogsTest() : TestFolder("timed_dialogs_") {}
    // The 300 dpi values are what the combined TIFF pages must carry, and the service hooks are
    // wired here so every dialog built from services uses the recording fakes.
    void SetUp() override {
        TestFolder::SetUp();
        settings.keepOriginals = 1;
        settings.xDpi = 300;
        settings.yDpi = 300;
        settings.jpegQuality = 90;
        services.boxes = &boxes;
        services.opener = &opener;
        services.popupMenu = menu.Function();
    }
    // Writes a small JPEG into the test folder and returns its path. The size depends on i, so
    // each page differs, and grey picks a grey page.
    std::string Page(int i, bool grey) {
        const std::string name = Path("p" + std::to_string(i) + ".jpg");
        WritePage(name, 60, 40 + i, cv::Scalar(40, 120, 220), grey);
        return name;
    }

    CSystemInfo settings;
    CaptureDialogServices services;
    apptest::RecordingOwner owner;
    apptest::RecordingBoxes boxes;
    apptest::RecordingOpener opener;
    apptest::ScriptedMenu menu;
};

TEST_F(TimedShootingDialogsTest, PdfTifPagerPagesByOneAndWritesColourPagesWithTheSettingsResolution) {
    CPdfTifDlg dlg(&owner, CMultiPageDlg::kTiff, services);
    dlg.SetSettings(settings);
    dlg.SetFileName(Path("out.tif"));
    dlg.OnInitDialog();
    // The title is the fixed prefix followed by the full output path.
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdString("存为:" + Path("out.tif")));
    EXPECT_EQ(dlg.Slot(0)->GetRect().left, 20);
    // Six pages are added, with the even-numbered ones grey.
    for (int i = 1; i <= 6; ++i) dlg.AddFile(Page(i, i % 2 == 0));
    dlg.OnCommand(CMultiPageDlg::kFirstFour);
    EXPECT_EQ(dlg.ShownPage(0), 2);
    dlg.OnCommand(CMultiPageDlg::kPrevious);
    EXPECT_EQ(dlg.ShownPage(0), 1);
    dlg.OnCommand(CMultiPageDlg::kNextFour);
    EXPECT_EQ(dlg.ShownPage(0), 1);
    // Combining writes all six pages JPEG-compressed at the settings' 300 dpi, the grey ones too,
    // and then posts one message to the owner.
    dlg.OnCommand(CMultiPageDlg::kCombine);
    const std::string info = TiffInfo(Path("out.tif"));
    EXPECT_EQ(CountOf(info, "TIFF Directory at"), 6u) << info;
    EXPECT_EQ(CountOf(info, "Compression Scheme: JPEG"), 6u) << info;
    EXPECT_EQ(CountOf(info, "Resolution: 300, 300"), 6u) << info;
    EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1073, 0, 0}}));
}

TEST_F(TimedShootingDialogsTest, PicListRemovesEntriesAndWritesEachPageInItsMode) {
    CPicDlg dlg(&owner, CPicDlg::kTiff, services);
    dlg.SetSettings(settings);
    dlg.SetFileName(Path("timed.tif"));
    dlg.SetThumbnailSize(64, 48);
    dlg.OnInitDialog();
    // The counter text tracks the number of entries: it reads 0 after init, 3 after three adds and
    // 2 after a removal.
    EXPECT_EQ(dlg.CounterText(), QStringLiteral("当前已经拍摄 0 张"));
    dlg.AddFile(Page(1, false), CMultiPageTiffWriter::kColorJpeg);
    dlg.AddFile(Page(2, true), CMultiPageTiffWriter::kG4);
    dlg.AddFile(Page(3, true), CMultiPageTiffWriter::kG4);
    EXPECT_EQ(dlg.CounterText(), QStringLiteral("当前已经拍摄 3 张"));
    // The scripted menu answers the next popup with the given choice, so right-clicking item 1
    // removes p2 from the list.
    menu.choices = {CPicDlg::kRemove};
    dlg.OnItemRightClick(1);
    EXPECT_EQ(dlg.Files(), (std::vector<std::string>{Path("p1.jpg"), Path("p3.jpg")}));
    // Removing an entry only drops it from the list: the page file stays on disk.
    EXPECT_TRUE(fs::exists(Path("p2.jpg")));
    EXPECT_EQ(dlg.CounterText(), QStringLiteral("当前已经拍摄 2 张"));
    menu.choices = {CPicDlg::kOpen};
    dlg.OnItemRightClick(0);
    EXPECT_EQ(opener.opened, std::vector<std::string>{Path("p1.jpg")});
    // An index past the two remaining entries shows no menu, so only the two earlier popups are
    // counted.
    dlg.OnItemRightClick(5);  // no item: no menu
    EXPECT_EQ(menu.shown.size(), 2u);

    dlg.OnCommand(CPicDlg::kOk);
    const std::string info = TiffInfo(Path("timed.tif"));
    EXPECT_EQ(CountOf(info, "TIFF Directory at"), 2u) << info;
    // Pages are written in list order, each with the mode it was added with: the JPEG page comes
    // before the G4 page.
    EXPECT_LT(info.find("Compression Scheme: JPEG"), info.find("Compression Scheme: CCITT Group 4")) << info;
    EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1073, 0, 0}}));
}

TEST_F(TimedShootingDialogsTest, PicListNeverRemovesTheFileTheUserNamed) {
    // An output name that exists, a disk full from the start or part-way: that file stays as it was.
    for (int mode : {CPicDlg::kTiff, CPicDlg::kPdf}) {
        // A limit of 0 fails the first write, and 600 bytes lets the write start and fail
        // part-way.
        for (rlim_t limit : {rlim_t{0}, rlim_t{600}}) {
            SCOPED_TRACE(std::to_string(mode) + " limit " + std::to_string(limit));
            owner.Clear();
            boxes.shown.clear();
            const std::string out = Path(mode == CPicDlg::kPdf ? "out.pdf" : "out.tif");
            { std::ofstream(out) << "the user's file"; }
            CPicDlg dlg(&owner, mode, services);
            dlg.SetSettings(settings);
            dlg.SetFileName(out);
            dlg.OnInitDialog();
            for (int i = 1; i <= 3; ++i) dlg.AddFile(Page(i, false), CMultiPageTiffWriter::kColorJpeg);
            // Taken before the save, so any temporary or partial file the save left behind would
            // show up as a difference.
            const std::set<std::string> before = apptest::NamesIn(dir_);
            {
                // The size limit is held only while OK runs, and the scope ends before the checks
                // read files back.
                testsupport::FileSizeLimit full(limit);
                ASSERT_TRUE(full.ok());
                dlg.OnCommand(CPicDlg::kOk);
            }
            EXPECT_EQ(apptest::ReadText(out), "the user's file");
            EXPECT_EQ(apptest::NamesIn(dir_), before);
            // Exactly one message box reports the failure, and the owner gets no message because
            // the dialog stays open.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_TRUE(owner.Posted().empty());
            fs::remove(out);
        }
    }
}

TEST_F(TimedShootingDialogsTest, PicListKeepsItsDialogWhenTheWriteFails) {
    for (int mode : {CPicDlg::kTiff, CPicDlg::kPdf}) {
        owner.Clear();
        boxes.shown.clear();
        CPicDlg dlg(&owner, mode, services);
        dlg.SetSettings(settings);
        // The folder in this path does not exist, so the write fails in both modes.
        dlg.SetFileName(Path("missing/out.tif"));
        dlg.OnInitDialog();
        dlg.AddFile(Page(1, false), CMultiPageTiffWriter::kColorJpeg);
        dlg.OnCommand(CPicDlg::kOk);
        EXPECT_TRUE(owner.Posted().empty());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Error);
        // The owner is told only when the dialog is dismissed, and the captured page is still on
        // disk.
        dlg.reject();
        EXPECT_EQ(owner.Posted(), (std::vector<PostedMessage>{{1073, 0, 0}}));
        EXPECT_TRUE(fs::exists(Path("p1.jpg")));
    }
}

}  // namespace
