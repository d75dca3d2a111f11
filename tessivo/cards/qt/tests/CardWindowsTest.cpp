/*
 * Drives the Qt windows of the card module through their public members and simulated input: the
 * floating card preview, the grid tracker that previews the row the mouse rests on, the photo
 * export dialog, the export and compare dialogs, and the blacklist page. Each test starts from
 * CardsFixture with the database open and a fresh TShowIDInfoFrm whose keep timer is a FakeTimer
 * on clock_, so advancing clock_ fires timeouts synchronously. The window's two message callbacks
 * append to informed_ and messages_, which lets a test check which box a message went to.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "../../../widgets/tests/QtAppEnvironment.h"
#include "../../tests/CardsTestSupport.h"
#include "../../tests/FakeTimers.h"
#include "BlackPageWidget.h"
#include "CardPreviewTracker.h"
#include "ExcelExport.h"
#include "FakePrintSystem.h"
#include "records/RecordQuery.h"
#include "TExcelFieldSelFrm.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TOutFileFrm.h"
#include "TShowIDInfoFrm.h"
#include "WantedCompare.h"
#include "reader/WltDecoder.h"

using namespace cardtest;

namespace {

// A fake Pennalo whose portrait face is red above (front) and blue below (back).
struct TwoToneFaces : FakeCardFaces {
    // Lets the base fake record the call and decide success first, then overwrites its file with a
    // 324 × 412 bitmap: rows 0 to 205 red, rows 206 to 411 blue. This is face 0's layout in
    // CardPreviewTest, front above back, so one pixel of the 323 × 200 image tells which half is
    // drawn.
    bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& path, unsigned face) override {
        if (!FakeCardFaces::SaveCardFaceData2Bmp(card, path, face)) return false;
        QImage image(324, 412, QImage::Format_RGB32);
        image.fill(qRgb(255, 0, 0));
        for (int y = 206; y < 412; ++y)
            for (int x = 0; x < 324; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
        WriteAll(path, Encoded(image, "BMP"));
        return true;
    }
};

class CardWindowsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        OpenDatabase();
        // The window takes ownership of the timer, so keepTimer_ is only a raw pointer and is
        // valid only while frm_ lives.
        auto keep = std::make_unique<FakeTimer>(clock_);
        keepTimer_ = keep.get();
        frm_ = std::make_unique<TShowIDInfoFrm>(faces_, printSystem_, std::move(keep));
        frm_->setInform([this](const QString& t) { informed_.push_back(t); });
        frm_->setMessage([this](const QString& t) { messages_.push_back(t); });
    }
    void TearDown() override {
        frm_.reset();
        CardsFixture::TearDown();
    }
    // Writes a fresh 102 × 126 bitmap named tt.bmp in the executable's folder on each call, so
    // every ShowCard gets a readable photo.
    std::string Photo() {
        const std::string path = (exe_ / "tt.bmp").string();
        WriteAll(path, Encoded(Picture(102, 126), "BMP"));
        return path;
    }
    // Reads back what the window drew. Point (160, 100) is near the centre of the 323 × 200 image
    // and lies well inside whichever half is shown.
    QRgb FacePixel(int x, int y) { return frm_->Image1->pixmap().toImage().pixel(x, y); }

    FakeClock clock_;
    FakeTimer* keepTimer_ = nullptr;
    TwoToneFaces faces_;
    testsupport::FakePrintSystem printSystem_;
    // Declared after faces_ and printSystem_, so it is destroyed before them, which keeps the
    // constructor's rule that both outlive the window.
    std::unique_ptr<TShowIDInfoFrm> frm_;
    std::vector<QString> informed_, messages_;
};

}  // namespace

// Checks the flags before any show, then checks turning the card, pinning, and the 3000 ms
// self-close on the fake clock.
TEST_F(CardWindowsTest, PreviewWindowShowsTurnsPinsAndClosesByItself) {
    EXPECT_EQ(frm_->parentWidget(), nullptr);
    const Qt::WindowFlags flags = frm_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(frm_->isVisible());

    // ShowCard starts on the front, the red upper half.
    ASSERT_TRUE(frm_->ShowCard(CardTextRecord{}, Photo()));
    EXPECT_TRUE(frm_->isVisible());
    EXPECT_EQ(frm_->Image1->size(), QSize(323, 200));
    EXPECT_EQ(FacePixel(160, 100), qRgb(255, 0, 0));  // the front
    frm_->sb_ChangeGroundClick();
    EXPECT_EQ(FacePixel(160, 100), qRgb(0, 0, 255));  // face 0: the back is the lower half
    // DrawFace(true) draws the front directly, whichever side was shown before.
    frm_->DrawFace(true);
    EXPECT_EQ(FacePixel(160, 100), qRgb(255, 0, 0));

    // A real mouse click on sb_Nailed, rather than a direct call, also checks that the button is
    // wired to the toggle.
    EXPECT_EQ(frm_->i_Nailed->pixmap().toImage(), frm_->il_Icon[0].toImage());
    QTest::mouseClick(frm_->sb_Nailed, Qt::LeftButton);
    EXPECT_TRUE(frm_->Preview().Pinned());
    EXPECT_EQ(frm_->i_Nailed->pixmap().toImage(), frm_->il_Icon[1].toImage());
    // 30000 ms is far past the 3000 ms wait, yet the pinned window stays up.
    clock_.Advance(30000);
    EXPECT_TRUE(frm_->isVisible());
    // Unpinning restarts a full 3000 ms wait from now, so the window is still up at 2999 ms and is
    // closed by the keep timer at 3000 ms.
    frm_->sb_NailedClick();
    EXPECT_EQ(frm_->i_Nailed->pixmap().toImage(), frm_->il_Icon[0].toImage());
    clock_.Advance(2999);
    EXPECT_TRUE(frm_->isVisible());
    clock_.Advance(1);
    EXPECT_FALSE(frm_->isVisible());

    ASSERT_TRUE(frm_->ShowCard(CardTextRecord{}, Photo()));
    // The close button hides the window at once, without waiting for the timer.
    QTest::mouseClick(frm_->sb_Close, Qt::LeftButton);
    EXPECT_FALSE(frm_->isVisible());
}

// A successful print goes to inform and a failed one goes to message; both lists are checked, so
// neither callback receives the other's text.
TEST_F(CardWindowsTest, PrintButtonReportsInTheRightBox) {
    ASSERT_TRUE(frm_->ShowCard(CardTextRecord{}, Photo()));
    QTest::mouseClick(frm_->sb_Print, Qt::LeftButton);
    ASSERT_EQ(faces_.prints.size(), 1u);
    EXPECT_EQ(faces_.prints[0].bmpPath, frm_->Preview().FacePath());
    EXPECT_EQ(informed_, std::vector<QString>{QStringLiteral("打印任务已成功发向打印机")});
    // With printOk false the fake library fails, and informed_ stays at its single earlier entry.
    faces_.printOk = false;
    frm_->sb_PrintClick();
    EXPECT_EQ(messages_, std::vector<QString>{QStringLiteral("未发现打印机，请确保本机的打印机配置正确。")});
    EXPECT_EQ(informed_.size(), 1u);
}

// Three records with IDs ending 1, 2 and 3 fill a 3 × 2 grid. The tracker reads rows through the
// lambda and waits on its own FakeTimer on the same clock_.
TEST_F(CardWindowsTest, RestingOnAGridRowPreviewsItAndClicksElsewhereCloseIt) {
    for (int i = 1; i <= 3; ++i)
        AddRecord("11010119900102000" + std::to_string(i), Encoded(Picture(102, 126), "JPEG"),
                  "人" + std::to_string(i));
    const SqlTable rows = *Db().Query(AllRowsQuery(kAllRecordsQuery));
    QWidget main;
    auto* grid = new QTableWidget(3, 2, &main);
    auto* other = new QPushButton(QStringLiteral("其他"), &main);
    grid->setGeometry(0, 0, 300, 200);
    other->setGeometry(0, 210, 100, 30);
    main.show();
    WltDecoder decoder;
    auto rest = std::make_unique<FakeTimer>(clock_);
    CardPreviewTracker tracker(
        grid, frm_.get(), decoder, [&]() -> const SqlTable& { return rows; }, std::move(rest));
    // Installs application-wide handling, so the Enter events and clicks sent to other widgets
    // below reach the tracker.
    tracker.HookApplication();

    // Sends the centre of a row's first cell, in viewport and in global coordinates, as the grid's
    // mouse move.
    auto moveTo = [&](int row) {
        const QPoint p = grid->visualRect(grid->model()->index(row, 0)).center();
        tracker.GridMouseMove(p, grid->viewport()->mapToGlobal(p));
    };
    moveTo(1);
    // Grid row 1 (counted from 0) is hover row 2, because hover rows count the title row as 0 and
    // data rows from 1, as in CardHoverTest.
    EXPECT_EQ(tracker.Hover().Row(), 2);
    // The 1500 ms rest shows nothing at 1499 ms and shows the second record at the 1500th.
    clock_.Advance(1499);
    EXPECT_FALSE(frm_->isVisible());
    clock_.Advance(1);
    ASSERT_TRUE(frm_->isVisible());
    EXPECT_EQ(CardFieldText(faces_.lastCard.idNumber), "110101199001020002");
    moveTo(2);  // showing: the next row at once
    EXPECT_EQ(CardFieldText(faces_.lastCard.idNumber), "110101199001020003");

    // a move over another window closes it unless pinned; a click closes it even when pinned
    frm_->sb_NailedClick();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(other, &enter);
    EXPECT_TRUE(frm_->isVisible());
    QApplication::sendEvent(grid->viewport(), &enter);  // the grid itself closes nothing
    EXPECT_TRUE(frm_->isVisible());
    QTest::mouseClick(frm_->sb_ChangeGround, Qt::LeftButton);  // clicks on the preview close nothing
    EXPECT_TRUE(frm_->isVisible());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(frm_->isVisible());

    frm_->sb_NailedClick();  // unpinned again
    // Unpinned again, the 1500 ms wait applies, and then an Enter on the other button closes the
    // preview.
    moveTo(0);
    clock_.Advance(1500);
    ASSERT_TRUE(frm_->isVisible());
    QApplication::sendEvent(other, &enter);
    EXPECT_FALSE(frm_->isVisible());

    // leaving the grid stops the wait
    moveTo(1);
    // Leaving the grid clears the hover row to -1 and stops the wait, so nothing shows even 5000
    // ms later.
    tracker.GridMouseLeave();
    EXPECT_EQ(tracker.Hover().Row(), -1);
    clock_.Advance(5000);
    EXPECT_FALSE(frm_->isVisible());
}

TEST_F(CardWindowsTest, PhotoExportDialogRunsToTheEndAndReportsWhatItSkipped) {
    // Three 3000-byte blobs, which the export classes as JPEG. The middle ID is not a safe file
    // name, so two files are written and one record is noted as skipped.
    for (const char* id : {"110101199001021111", "../bad", "110101199001022222"}) AddRecord(id, Blob(3000));
    const fs::path out = root_ / "out";
    fs::create_directories(out);
    WltDecoder decoder;
    TOutFileFrm dlg(Db(), decoder);
    std::vector<QString> asked;
    bool runningWhenAsked = false;
    // Records each question and whether the export was still running when it was asked; returning
    // true answers OK.
    dlg.setConfirm([&](const QString& q) {
        asked.push_back(q);
        runningWhenAsked = dlg.Running();
        return true;
    });
    dlg.SetJob(kAllRecordsQuery, out.string() + "/", PhotoType::Jpg);
    dlg.show();
    // a close asked while the export runs: OK lets it finish, then the dialog closes
    QMetaObject::invokeMethod(&dlg, "close", Qt::QueuedConnection);
    // QTRY turns the event loop for up to 60000 ms until the cancel button shows the finished
    // text.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.But_cancel->text(), QStringLiteral("完成"), 60000);
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("  是否确定退出?")});
    EXPECT_TRUE(runningWhenAsked);
    EXPECT_EQ(dlg.Result().rows, 3);
    EXPECT_EQ(dlg.Result().written, 2);
    EXPECT_EQ(dlg.Gauge->value(), dlg.Gauge->maximum());
    EXPECT_TRUE(dlg.Lab_Note->text().contains(QStringLiteral("1条记录的身份证号码含非法字符")))
        << dlg.Lab_Note->text().toStdString();
    EXPECT_FALSE(dlg.isVisible());

    // a second run into the same folder: nothing new, and once finished it closes without a question
    TOutFileFrm again(Db(), decoder);
    again.setConfirm([&](const QString& q) {
        asked.push_back(q);
        return false;
    });
    // This time the folder has no trailing slash, and the same files are found.
    again.SetJob(kAllRecordsQuery, out.string(), PhotoType::Jpg);
    again.show();
    QTRY_COMPARE_WITH_TIMEOUT(again.But_cancel->text(), QStringLiteral("完成"), 60000);
    EXPECT_EQ(again.Result().written, 0);
    // Both files from the first run exist, so nothing is written and 2 are counted as existing.
    EXPECT_EQ(again.Result().existing, 2);
    EXPECT_TRUE(again.isVisible());
    // A close after the run has finished asks nothing, so asked still holds only the first run's
    // question.
    again.But_cancelClick();
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(CardWindowsTest, DialogsOfTheExportsAndTheCompare) {
    TForm1 type;
    EXPECT_EQ(type.windowTitle(), QStringLiteral("选择照片类型"));
    EXPECT_EQ(type.Type(), PhotoType::Bmp);
    type.RadioButton2->setChecked(true);
    EXPECT_EQ(type.Type(), PhotoType::Jpg);

    TExcelFieldSelFrm fields;
    EXPECT_EQ(fields.windowTitle(), QStringLiteral("导出EXCEL"));
    ASSERT_EQ(fields.FieldList->count(), 11);
    QString chosen = QString::fromStdString((root_ / "a.xlsx").string());
    // Replaces the save dialog with a lambda that returns chosen; an empty string makes
    // Button1Click reject.
    fields.setChooseFile([&](QWidget*) { return chosen; });
    // Unchecking items 0 and 4 leaves 9 of the 11 columns, in list order.
    fields.FieldList->item(0)->setCheckState(Qt::Unchecked);
    fields.FieldList->item(4)->setCheckState(Qt::Unchecked);
    fields.Button1Click();
    EXPECT_EQ(fields.result(), QDialog::Accepted);
    EXPECT_EQ(fields.FileName(), chosen.toStdString());
    ASSERT_EQ(fields.Columns().size(), 9u);
    EXPECT_EQ(fields.Columns().front(), "身份证号码");
    EXPECT_EQ(fields.Columns()[3], "出生日期");
    fields.show();  // showing it again checks every column
    EXPECT_EQ(fields.FieldList->item(0)->checkState(), Qt::Checked);
    chosen.clear();
    fields.Button1Click();  // the save dialog cancelled
    EXPECT_EQ(fields.result(), QDialog::Rejected);

    // 28 values for 26 columns, so only the first 26 become cells. Value 2 is GBK bytes, which
    // SetValues turns into text.
    std::vector<std::string> values;
    for (int k = 1; k <= 28; ++k) values.push_back("v" + std::to_string(k));
    values[1] = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
    TForm2 result;
    EXPECT_EQ(result.windowTitle(), QStringLiteral("查询结果"));
    ASSERT_EQ(result.ListView1->columnCount(), 26);
    EXPECT_EQ(result.ListView1->headerItem()->text(0), QStringLiteral("在逃人员编号"));
    EXPECT_EQ(result.ListView1->columnWidth(0), 110);
    EXPECT_EQ(result.ListView1->columnWidth(4), 100);
    result.SetValues(values);
    result.show();
    ASSERT_EQ(result.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(result.ListView1->topLevelItem(0)->text(0), QStringLiteral("v1"));
    EXPECT_EQ(result.ListView1->topLevelItem(0)->text(1), QStringLiteral("张三"));
    EXPECT_EQ(result.ListView1->topLevelItem(0)->text(25), QStringLiteral("v26"));
    // Button1Click empties the list and hides the window.
    result.Button1Click();
    EXPECT_EQ(result.ListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(result.isVisible());
}

// Three blacklist rows. Button1 deletes the current row and Button2 deletes all of them, each
// after one confirm question.
TEST_F(CardWindowsTest, BlackPageListsAndDeletes) {
    WantedCompare compare(Db());
    for (const char* no : {"A1", "A2", "A3"}) ASSERT_TRUE(compare.InsertBlackDB({no, "\xD5\xC5\xC8\xFD"}));
    BlackPageWidget page(Db());
    std::vector<std::string> asked;
    page.setConfirm([&](const std::string& q) {
        asked.push_back(q);
        return true;
    });
    page.Open();
    ASSERT_EQ(page.DBGridEh1->columnCount(), 26);
    EXPECT_EQ(page.DBGridEh1->columnWidth(0), 200);
    EXPECT_EQ(page.DBGridEh1->columnWidth(25), 80);
    ASSERT_EQ(page.DBGridEh1->rowCount(), 3);
    EXPECT_EQ(page.DBGridEh1->item(0, 1)->text(), QStringLiteral("张三"));
    // Current row 1 is A2, so A1 and A3 remain.
    page.DBGridEh1->setCurrentCell(1, 0);
    QTest::mouseClick(page.Button1, Qt::LeftButton);
    ASSERT_EQ(page.DBGridEh1->rowCount(), 2);
    EXPECT_EQ(page.DBGridEh1->item(0, 0)->text(), QStringLiteral("A1"));
    EXPECT_EQ(page.DBGridEh1->item(1, 0)->text(), QStringLiteral("A3"));
    QTest::mouseClick(page.Button2, Qt::LeftButton);
    EXPECT_EQ(page.DBGridEh1->rowCount(), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"  你确定要删除该记录吗?", "  你确定要删除所有记录吗?"}));
}
