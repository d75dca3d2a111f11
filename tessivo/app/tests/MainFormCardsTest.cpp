// The main window's card pieces on the offscreen platform: photo and Excel export from the find page,
// the compare with the wanted-persons list and the black page, and the card preview of the record grid
// driven by mouse events through the application's event filter, its timers on a test clock.
#include "TmainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "CardPreviewTracker.h"
#include "TExcelFieldSelFrm.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TOutFileFrm.h"
#include "TShowIDInfoFrm.h"
#include "TextCodec.h"
#include "reader/TTessivo.h"
#include "records/SqlDatabase.h"

using namespace app_test;

namespace {

// Upper bound for each wait on the export progress and on unzip, so a hang fails after 60000 ms
// instead of stalling the run.
constexpr int kHangGuardMs = 60000;

// Encodes a w by h gradient to JPEG in memory through a QBuffer and returns the bytes for a photo
// column, so the preview gets an image it can decode. For example, pixel (10, 3) gets red 70,
// green 15 and blue 13.
std::string Jpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// Returns the sorted names of the directory's direct entries, so the comparisons don't depend on
// the order the file system lists them in.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// withReader: the simulated reader library in the executable's folder (no card on it).
template <bool withReader>
class CardsFixture : public ::testing::Test {
protected:
    // Clears the global abort flag so no test inherits it from the one before.
    void TearDown() override { ReaderAborted = false; }
    // The window is shown at 1000 by 700 so the record grid lays out rows whose visualRect gives
    // real points for the mouse events below.
    std::unique_ptr<TmainForm> MakeForm() {
        auto form = std::make_unique<TmainForm>(fakes.Services());
        form->resize(1000, 700);
        form->show();
        return form;
    }
    // Inserts one ReadHistory row with fixed fields. The ID, name and photo bytes are bound as
    // parameters, so an ID such as "../escape" is stored exactly as given. Because this ASSERT
    // sits in a void helper, a failed insert returns only from the helper, not from the calling
    // test.
    static void AddRecord(TmainForm& form, const std::string& id, const std::string& photo,
                          const std::string& name = "张三") {
        ASSERT_TRUE(form.Database().Connection().Execute(
            "INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别, 民族, 出生日期, 家庭住址, 签发机关, "
            "开始有效期, 截止有效期, 照片信息) VALUES ('2024-03-05 08:09:10', ?, ?, '男', '汉', "
            "'1990-01-02', "
            "'北京市东城区1号', '东城分局', '2010-01-01', '2030-01-01', ?)",
            {SqlValue::Text(id), SqlValue::Text(name), SqlValue::Blob(photo)}));
    }

    // The template argument decides whether the simulated reader library sits in the executable's
    // folder.
    ExeFolder exe{withReader};
    FakeServices fakes;
};

using MainFormCardsTest = CardsFixture<false>;

// The find page lists three rows and the export runs TForm1 then TOutFileFrm. Two photos are
// written under their IDs, the "../escape" row is refused, and the find page still lists all three
// afterwards.
TEST_F(MainFormCardsTest, PhotoExportWritesEachRecordOnceAndShowsThePageAgain) {
    auto form = MakeForm();
    // Two photos with different sizes and filler bytes. The checks expect the first to be saved as
    // .jpg and the second as .bmp, each byte for byte.
    const std::string jpeg(5000, 'j'), bitmap(12000, 'b');
    AddRecord(*form, "110101199001020011", jpeg);
    AddRecord(*form, "11010119900102002X", bitmap);
    AddRecord(*form, "../escape", jpeg);  // never a file name
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 3);

    const std::filesystem::path out = exe.Path() + "/photos";
    std::filesystem::create_directories(out);
    // The trailing slash is on purpose; the expected names show that it doesn't change where the
    // files go.
    fakes.dialogs->folderName = QString::fromStdString(out.string() + "/");
    std::vector<QString> dialogs;
    PhotoExportResult last;
    *fakes.runDialog = [&](QDialog& d) -> int {
        dialogs.push_back(d.metaObject()->className());
        if (auto* type = qobject_cast<TForm1*>(&d)) {
            type->RadioButton2->setChecked(true);  // "JPG类型"
            type->Button1Click();
        } else if (auto* progress = qobject_cast<TOutFileFrm*>(&d)) {
            // The progress dialog runs the export while it is open. The cancel button's text
            // turning into kFinished marks the end, and only then is its Result read and the
            // dialog closed.
            progress->open();
            const bool finished = QTest::qWaitFor(
                [&] { return progress->But_cancel->text() == QString::fromUtf8(TOutFileFrm::kFinished); },
                kHangGuardMs);
            EXPECT_TRUE(finished);
            last = progress->Result();
            progress->But_cancelClick();
        }
        return d.result();
    };

    form->OutFileBtnClick();
    EXPECT_EQ(dialogs, (std::vector<QString>{"TForm1", "TOutFileFrm"}));
    EXPECT_EQ(last.written, 2);
    // "../escape" is counted as refused instead of being written outside the chosen folder.
    EXPECT_EQ(last.refused, 1);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"110101199001020011.jpg", "11010119900102002X.bmp"}));
    EXPECT_EQ(exe.Read("photos/110101199001020011.jpg"), jpeg);
    EXPECT_EQ(exe.Read("photos/11010119900102002X.bmp"), bitmap);
    EXPECT_EQ(form->dbg_ShowInfo->rowCount(), 3);

    // The second export into the same folder writes nothing.
    std::filesystem::remove(out / "110101199001020011.jpg");
    exe.Write("photos/110101199001020011.jpg", "mine");
    form->OutFileBtnClick();
    EXPECT_EQ(last.written, 0);
    EXPECT_EQ(last.existing, 2);
    EXPECT_EQ(exe.Read("photos/110101199001020011.jpg"), "mine");
    EXPECT_EQ(Names(out).size(), 2u);

    // Cancelling the type or the folder exports nothing.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // An empty folder name acts as a cancelled folder dialog: only TForm1 runs and the folder
    // stays empty.
    fakes.dialogs->folderName.clear();
    dialogs.clear();
    form->OutFileBtnClick();
    EXPECT_EQ(dialogs, std::vector<QString>{"TForm1"});
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Unchecking every field must write no workbook. With the fields left as FormShow sets them, the
// workbook names its sheet CardData and holds the ID and the name in its shared strings. One box
// then gives the path on a line of its own.
TEST_F(MainFormCardsTest, ExcelButtonWritesTheCardDataSheetWithTheChosenColumns) {
    auto form = MakeForm();
    AddRecord(*form, "110101199001020011", std::string(5000, 'j'), "李四");
    form->SB_findClick();
    const std::string book = exe.File("cards.xlsx");
    bool uncheckAll = false;
    *fakes.runDialog = [&](QDialog& d) -> int {
        auto* fields = qobject_cast<TExcelFieldSelFrm*>(&d);
        // Any other dialog is rejected, so only the field dialog acts.
        if (fields == nullptr) return QDialog::Rejected;
        fields->FormShow();
        if (uncheckAll)
            for (int i = 0; i < fields->FieldList->count(); ++i)
                fields->FieldList->item(i)->setCheckState(Qt::Unchecked);
        // setChooseFile replaces the save dialog with the fixed path.
        fields->setChooseFile([&](QWidget*) { return QString::fromStdString(book); });
        fields->Button1Click();
        return d.result();
    };

    uncheckAll = true;
    form->OutData2ExcelBtnClick();
    EXPECT_FALSE(std::filesystem::exists(book));

    uncheckAll = false;
    form->OutData2ExcelBtnClick();
    ASSERT_TRUE(std::filesystem::exists(book));
    // An .xlsx file is a zip archive. unzip -p writes one member to standard output, so the XML
    // can be searched as text; this needs unzip on the PATH.
    const auto unzip = [&](const char* member) {
        QProcess p;
        p.start("unzip", {"-p", QString::fromStdString(book), member});
        EXPECT_TRUE(p.waitForFinished(kHangGuardMs));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    EXPECT_TRUE(unzip("xl/workbook.xml").contains(QStringLiteral("name=\"CardData\"")))
        << unzip("xl/workbook.xml").toStdString();
    const QString strings = unzip("xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(QStringLiteral("110101199001020011")));
    EXPECT_TRUE(strings.contains(QStringLiteral("李四")));
    // it says where the workbook went, the path on a line of its own
    ASSERT_EQ(fakes.boxes->shown.size(), 1u);
    EXPECT_EQ(fakes.boxes->shown[0].toStdString(), "导出EXCEL完成，共1条记录，已保存到:\n" + book);
}

// The wanted-persons list is a GBK text file whose header line starts with #. Its one data line
// has 26 comma-separated fields with the ID in seventh place. Each matching compare opens TForm2
// and stores a row that the black page lists, so comparing twice gives two rows.
TEST_F(MainFormCardsTest, ComparingTwiceStoresTwoRowsThatTheBlackPageListsAndDeletes) {
    std::string values;
    // Field 7 (index 6 after the split) is the ID; every other field is "v" plus its position, and
    // the line ends in a comma.
    for (int i = 1; i <= 26; ++i)
        values += (i == 7 ? std::string("110101198001010010") : "v" + std::to_string(i)) + ",";
    exe.Write("全国在逃人员信息库.txt", platform::Utf8ToGbk("#编号,姓名\n" + values + "\n"));
    auto form = MakeForm();
    std::vector<std::vector<QString>> results;
    *fakes.runDialog = [&](QDialog& d) -> int {
        if (auto* result = qobject_cast<TForm2*>(&d)) {
            // FormShow fills ListView1; the columns of its first item are kept as one result.
            result->FormShow();
            std::vector<QString> row;
            const QTreeWidgetItem* item = result->ListView1->topLevelItem(0);
            for (int c = 0; item != nullptr && c < item->columnCount(); ++c) row.push_back(item->text(c));
            results.push_back(row);
        }
        return QDialog::Accepted;
    };

    const QString status = form->Lab_StatusMsg->text();
    // With no card on screen the compare does nothing: the status is unchanged and no result
    // dialog opens.
    form->SpeedButton1Click();  // no card shown: nothing
    EXPECT_EQ(form->Lab_StatusMsg->text(), status);
    EXPECT_TRUE(results.empty());

    ShowReadCard(*form, "张三", "110101198001010010");
    form->SpeedButton1Click();
    EXPECT_EQ(form->Lab_StatusMsg->text(), QStringLiteral("...查询到符合条件的记录..."));
    form->SpeedButton1Click();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results[0].size(), 26u);
    EXPECT_EQ(results[0][0], QStringLiteral("v1"));
    EXPECT_EQ(results[0][6], QStringLiteral("110101198001010010"));

    // An ID that is not in the list sets the no-match status and opens no dialog.
    ShowReadCard(*form, "李四", "110101198001010029");
    form->SpeedButton1Click();
    EXPECT_EQ(form->Lab_StatusMsg->text(), QStringLiteral("...未查询到符合条件的记录..."));
    EXPECT_EQ(results.size(), 2u);

    form->SpeedButton2Click();
    EXPECT_EQ(form->CurrentPage(), Page::Black);
    ASSERT_EQ(form->DBGridEh1->rowCount(), 2);
    // Each stored row keeps all 26 fields as columns.
    EXPECT_EQ(form->DBGridEh1->columnCount(), 26);
    EXPECT_EQ(form->DBGridEh1->item(0, 6)->text(), QStringLiteral("110101198001010010"));

    // Answer 2 declines the delete and answer 1 confirms it, whether the slot runs directly or
    // through Button1->click().
    fakes.boxes->answers = {2};
    form->Button1Click();
    EXPECT_EQ(fakes.boxes->shown.back(), QStringLiteral("  你确定要删除该记录吗?"));
    EXPECT_EQ(form->DBGridEh1->rowCount(), 2);
    fakes.boxes->answers = {1};
    form->Button1->click();
    EXPECT_EQ(form->DBGridEh1->rowCount(), 1);
    fakes.boxes->answers = {1};
    form->Button2Click();
    EXPECT_EQ(fakes.boxes->shown.back(), QStringLiteral("  你确定要删除所有记录吗?"));
    EXPECT_EQ(form->DBGridEh1->rowCount(), 0);
}

// Sends a synthetic mouse event synchronously, so the application's event filter has seen it by
// the time this returns. A move carries no buttons; a press carries its button both as the cause
// and among the held buttons.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The tracker exists but has not hooked the application's events. Resting on a row still opens the
// preview after 1500 ms of the test clock, and the preview closes by itself 3000 ms later.
TEST_F(MainFormCardsTest, WithoutTheReaderLibraryRestingOnARowStillPreviewsIt) {
    auto form = MakeForm();
    ASSERT_NE(form->PreviewTracker(), nullptr);
    EXPECT_FALSE(form->PreviewTracker()->ApplicationHooked());
    AddRecord(*form, "110101199001020011", Jpeg(102, 126), "甲");
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 1);
    QWidget* viewport = form->dbg_ShowInfo->viewport();
    SendMouse(viewport, QEvent::MouseMove,
              form->dbg_ShowInfo->visualRect(form->dbg_ShowInfo->model()->index(0, 1)).center());
    fakes.clock->Advance(1500);
    ASSERT_TRUE(form->ShowIDInfoFrm->isVisible());
    // One face is composed for each preview shown.
    EXPECT_EQ(fakes.faces->composed.size(), 1u);
    fakes.clock->Advance(3000);  // not pinned: it closes by itself
    EXPECT_FALSE(form->ShowIDInfoFrm->isVisible());
}

// With the reader library the application's mouse events close the preview too.
using MainFormPreviewTest = CardsFixture<true>;

// With the hook in place, the preview opens after exactly 1500 ms of rest and follows the mouse to
// another row at once. It closes on a move over another widget unless pinned, and on a press
// elsewhere even when pinned. Unpinned, it closes 3000 ms after it was filled.
TEST_F(MainFormPreviewTest, RestingOnARowPreviewsItUntilTheMouseMovesOrClicksElsewhere) {
    auto form = MakeForm();
    ASSERT_NE(form->PreviewTracker(), nullptr) << form->SdkMessage();
    const std::string photo = Jpeg(102, 126);
    ASSERT_NE(photo.size(), 1024u);
    AddRecord(*form, "110101199001020011", photo, "甲");
    AddRecord(*form, "110101199001020029", photo, "乙");
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 2);
    TShowIDInfoFrm* preview = form->ShowIDInfoFrm;
    QWidget* viewport = form->dbg_ShowInfo->viewport();
    const auto rowPoint = [&](int row) {
        return form->dbg_ShowInfo->visualRect(form->dbg_ShowInfo->model()->index(row, 1)).center();
    };
    cardtest::FakeClock& clock = *fakes.clock;

    SendMouse(viewport, QEvent::MouseMove, rowPoint(1));
    // 1499 ms leaves it hidden and the next 1 ms shows it, so the delay is exactly 1500 ms.
    clock.Advance(1499);
    EXPECT_FALSE(preview->isVisible());
    clock.Advance(1);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(fakes.faces->composed.size(), 1u);
    // Out of the grid's way: a move over the preview itself would not count as one over a row.
    preview->move(form->frameGeometry().bottomRight() + QPoint(100, 100));
    ASSERT_FALSE(preview->frameGeometry().contains(viewport->mapToGlobal(rowPoint(0))));

    // Another row while it shows: updated at once.
    SendMouse(viewport, QEvent::MouseMove, rowPoint(0));
    // The second row is composed at once, without a new 1500 ms wait.
    EXPECT_EQ(fakes.faces->composed.size(), 2u);
    EXPECT_TRUE(preview->isVisible());

    // A move over another window closes it; pinned, only a click elsewhere does.
    SendMouse(form->SB_find, QEvent::MouseMove, QPoint(2, 2));
    EXPECT_FALSE(preview->isVisible());
    SendMouse(viewport, QEvent::MouseMove, rowPoint(1));
    clock.Advance(1500);
    ASSERT_TRUE(preview->isVisible());
    // Pinned, neither a move elsewhere nor 10000 ms closes it; a button press elsewhere does.
    preview->sb_NailedClick();
    SendMouse(form->SB_find, QEvent::MouseMove, QPoint(2, 2));
    clock.Advance(10000);
    EXPECT_TRUE(preview->isVisible());
    SendMouse(form->SB_find, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    EXPECT_FALSE(preview->isVisible());
    // Unpins the preview again for the last part.
    preview->sb_NailedClick();

    // Unpinned, it closes by itself 3000 ms after it was filled.
    SendMouse(viewport, QEvent::MouseMove, rowPoint(0));
    clock.Advance(1500);
    ASSERT_TRUE(preview->isVisible());
    // 2999 ms after it was filled the preview still shows; the next 1 ms closes it.
    clock.Advance(2999);
    EXPECT_TRUE(preview->isVisible());
    clock.Advance(1);
    EXPECT_FALSE(preview->isVisible());
}

}  // namespace
