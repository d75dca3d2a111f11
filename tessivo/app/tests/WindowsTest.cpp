// Tessivo's small windows and pieces: the message boxes, the print settings dialog, the photo shape and
// the printout of the record grid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "../../cards/qt/tests/FileDialogAnswer.h"
#include "AppTestSupport.h"
#include "PhotoRegion.h"
#include "RecordPrintPreview.h"
#include "TFrm_MessageO.h"
#include "TFrm_MessageT.h"
#include "TForm3.h"
#include "TImageBtn.h"
#include "TmainForm.h"
#include "TessivoServices.h"
#include "FileSizeLimit.h"
#include "TestWait.h"
#include "settings/IniHelpers.h"

using namespace app_test;

namespace {

// Runs the box modally until `act` has answered it.
template <typename Box, typename Act>
int RunBox(Box& box, Act act) {
    box.Lab_Caption->setText(QStringLiteral("q"));
    box.Result = 0;
    box.open();
    act(box);
    EXPECT_FALSE(box.isVisible());
    return box.Result;
}

// True when box is centred on owner (to a pixel: odd sizes have no middle pixel).
bool Over(const QWidget& box, const QWidget& owner) {
    // Compares centres rather than corners, so the check holds whatever the two sizes are. For
    // example, a box whose centre lies one pixel right of the owner's centre still counts as over
    // it.
    const QPoint d = box.geometry().center() - owner.geometry().center();
    return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
}

// Clicks five pixels in from the picture's corner, inside any picture large enough to be clicked,
// with no modifier keys.
void ClickPicture(TImageBtn* picture) {
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(MessageBoxTest, ResultsOfTheTwoButtonAndOneButtonBoxes) {
    TFrm_MessageT question;
    EXPECT_EQ(question.Lab_Header->text(), QStringLiteral("提示窗口"));
    // The same box is run three times; RunBox clears Result each time, so every expected value
    // comes from that run's click.
    EXPECT_EQ(RunBox(question, [](TFrm_MessageT& b) { QTest::mouseClick(b.SB_OK, Qt::LeftButton); }), 1);
    EXPECT_EQ(RunBox(question, [](TFrm_MessageT& b) { QTest::mouseClick(b.SB_Cancel, Qt::LeftButton); }), 2);
    // The close picture counts as Cancel.
    EXPECT_EQ(RunBox(question, [](TFrm_MessageT& b) { ClickPicture(b.I_close); }), 2);

    TFrm_MessageO note;
    // In the one-button box both the OK button and the close picture give 1.
    EXPECT_EQ(RunBox(note, [](TFrm_MessageO& b) { QTest::mouseClick(b.SB_OK, Qt::LeftButton); }), 1);
    EXPECT_EQ(RunBox(note, [](TFrm_MessageO& b) { ClickPicture(b.I_close); }), 1);
}

TEST(MessageBoxTest, DraggedByAnyPointOfItsBody) {
    TFrm_MessageO box;
    box.move(100, 80);
    box.show();
    // Events go straight to the caption label rather than the box, so the drag must start from a
    // press on a child of the body. The pressed button is always the left one; `buttons` tells
    // whether it is still held.
    auto send = [&](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(box.Lab_Caption, &e);
    };
    const QPoint grabbed(40, 30);  // in the caption label
    const QPoint start = box.Lab_Caption->mapToGlobal(grabbed);
    // The grab point in the box's own coordinates. After the move the box's position is the new
    // cursor point minus this offset, so the box shifts by the same (70, 45) the cursor did.
    const QPoint inBox = box.Lab_Caption->mapTo(&box, grabbed);
    send(QEvent::MouseButtonPress, grabbed, start, Qt::LeftButton);
    EXPECT_TRUE(box.Dragging());
    send(QEvent::MouseMove, grabbed, start + QPoint(70, 45), Qt::LeftButton);
    EXPECT_EQ(box.pos(), start + QPoint(70, 45) - inBox);
    send(QEvent::MouseButtonRelease, grabbed, start + QPoint(70, 45), Qt::NoButton);
    EXPECT_FALSE(box.Dragging());
    const QPoint rest = box.pos();
    // After release, a move with no button held must leave the box where it was.
    send(QEvent::MouseMove, grabbed, start + QPoint(200, 200), Qt::NoButton);
    EXPECT_EQ(box.pos(), rest);
}

TEST(MessageBoxTest, OneBoxAtATimeEachOverItsOwner) {
    // A box asked for while another is open (a card's notice while a start-up notice is up) opens only
    // once the first has been answered, and over the same window.
    QWidget owner;
    owner.setGeometry(60, 40, 900, 600);
    owner.show();
    TFrm_MessageO first(&owner), second(&owner);
    first.Lab_Caption->setText(QStringLiteral("first"));
    second.Lab_Caption->setText(QStringLiteral("second"));
    // `both` is sampled on every tick, so any tick with both boxes visible fails the test. The
    // other flags record that each step was actually reached.
    bool asked = false, both = false, secondShown = false, secondOverOwner = false;
    int ticksWithFirstUp = 0;
    QTimer step;
    // The timer only fires while first.exec() below runs its event loop, so each step happens with
    // the first box up or after it.
    QObject::connect(&step, &QTimer::timeout, [&] {
        both = both || (first.isVisible() && second.isVisible());
        if (first.isVisible() && !asked) {
            asked = true;
            // The second exec runs from the event loop, nested inside the first box's exec. The
            // test expects that call to hold the second box back until the first is answered.
            QTimer::singleShot(0, [&] { second.exec(); });
        } else if (first.isVisible() && asked && ++ticksWithFirstUp == 3) {
            QTest::mouseClick(first.SB_OK, Qt::LeftButton);
        } else if (second.isVisible() && !secondShown) {
            secondShown = true;
            // Measured as soon as the second box is seen, before it is answered and hidden.
            secondOverOwner = Over(second, owner);
            QTest::mouseClick(second.SB_OK, Qt::LeftButton);
        }
    });
    step.start(10);
    // After 60 s both boxes are closed, so a box that never shows or never closes ends the test
    // with failed expectations instead of blocking it.
    QTimer guard;  // a hang guard only
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        second.close();
        first.close();
    });
    guard.start(60000);
    first.exec();
    step.stop();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(both) << "two boxes were up at once";
    EXPECT_TRUE(secondShown);
    EXPECT_TRUE(secondOverOwner);
    // Each box was answered by its OK button, which gives 1.
    EXPECT_EQ(first.Result, 1);
    EXPECT_EQ(second.Result, 1);
}

TEST(MessageBoxTest, ABoxStaysOverItsOwnerWhenTheOwnerIsPlacedAfterItUntilItIsDragged) {
    // The window manager places a new main window after the program has shown it: a start-up notice
    // shown before that goes with the window.
    QWidget owner;
    owner.setGeometry(0, 0, 900, 600);
    owner.show();
    TFrm_MessageO box(&owner);
    box.Lab_Caption->setText(QStringLiteral("notice"));
    box.show();
    EXPECT_TRUE(Over(box, owner));
    // Moving the owner after the box is up stands in for the window manager placing the window
    // late. The box must follow it within WaitUntil's wait.
    owner.move(350, 200);
    const bool followed = testsupport::WaitUntil([&] {
        QCoreApplication::processEvents();
        return Over(box, owner);
    });
    EXPECT_TRUE(followed) << "box at " << box.x() << "," << box.y() << ", owner at " << owner.x() << ","
                          << owner.y();
    // dragged away by the user, it stays where it was put
    const QPoint grabbed(40, 30);
    const QPoint start = box.Lab_Caption->mapToGlobal(grabbed);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, grabbed, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(box.Lab_Caption, &e);
    };
    // A drag of (-200, 150) made through the caption label, as a user would.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-200, 150), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(-200, 150), Qt::NoButton);
    const QPoint put = box.pos();
    // Once dragged, the box no longer follows its owner's moves.
    owner.move(300, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.pos(), put);
}

TEST(PrintSettingsTest, ShowsAndSavesThePrintSettings) {
    ExeFolder exe(false);
    RecordingBoxes boxes;
    const std::string ini = exe.File("Quillet.ini");
    {
        // The dialog lives only in this block, so it is destroyed before Quillet.ini is read
        // below.
        TForm3 dialog(boxes);
        dialog.FormShow();
        // With no Quillet.ini these are the values the dialog shows.
        EXPECT_EQ(dialog.CB_Face->currentText(), QStringLiteral("正反面(纵向)"));
        EXPECT_EQ(dialog.E_Scale->text(), QStringLiteral("100"));
        EXPECT_EQ(dialog.CB_Postion->currentText(), QStringLiteral("图像下面"));
        // The face is stored as its index in the list, which is why "3" is expected below.
        dialog.CB_Face->setCurrentIndex(3);
        // An empty scale is saved as "100".
        dialog.E_Scale->clear();
        // Index 0 of the position list is stored as "UP".
        dialog.CB_Postion->setCurrentIndex(0);
        dialog.SpeedButton1Click();
    }
    EXPECT_EQ(ReadIniValue("print", "Face", ini), "3");
    EXPECT_EQ(ReadIniValue("print", "proportion", ini), "100");
    EXPECT_EQ(ReadIniValue("Sys", "Postion", ini), "UP");
    // RecordingBoxes keeps each message as "title|text".
    EXPECT_EQ(boxes.shown, std::vector<QString>{QStringLiteral("提示|配置成功")});

    // "up" in lower case shows as below (the file is compared exactly); cancel saves nothing.
    WriteIniValue("Sys", "Postion", "up", ini);
    // Face 9 matches no entry of the list, so the combo box shows no current item (-1).
    WriteIniValue("print", "Face", "9", ini);
    TForm3 dialog(boxes);
    dialog.FormShow();
    EXPECT_EQ(dialog.CB_Postion->currentText(), QStringLiteral("图像下面"));
    EXPECT_EQ(dialog.CB_Face->currentIndex(), -1);
    dialog.E_Scale->setText(QStringLiteral("80"));
    // SpeedButton2Click leaves the file as it was, so the 80 typed above is not written.
    dialog.SpeedButton2Click();
    EXPECT_EQ(ReadIniValue("print", "proportion", ini), "100");
    // With no face chosen "0" is stored.
    dialog.SpeedButton1Click();
    EXPECT_EQ(ReadIniValue("print", "Face", ini), "0");
    EXPECT_EQ(ReadIniValue("Sys", "Postion", ini), "DOWN");
}

TEST(PrintSettingsTest, ASaveThatWroteNothingSaysWhyAndKeepsTheDialogOpen) {
    using records_test::UnwritableFolder;
    // The same save is tried with the folder refusing writes for each of the two causes.
    for (const auto cause : {UnwritableFolder::Cause::SizeLimit, UnwritableFolder::Cause::NoPermission}) {
        SCOPED_TRACE(UnwritableFolder::Words(cause));
        ExeFolder exe(false);
        const std::string ini = exe.File("Quillet.ini");
        WriteIniValue("print", "Face", "1", ini);
        // A byte-for-byte snapshot, compared after the failed save.
        const std::string before = exe.Read("Quillet.ini");
        RecordingBoxes boxes;
        TForm3 dialog(boxes);
        dialog.show();
        dialog.CB_Face->setCurrentIndex(3);
        dialog.E_Scale->setText(QStringLiteral("80"));
        {
            // The folder is unwritable only within this block; leaving the block ends that state
            // for the checks below.
            UnwritableFolder unwritable(cause, exe.Path());
            dialog.SpeedButton1Click();
        }
        // kNotSaved takes the cause's words as %1 and the file's path as %2.
        EXPECT_EQ(boxes.shown,
                  std::vector<QString>{"提示|" + QString::fromUtf8(TForm3::kNotSaved)
                                                     .arg(QString::fromUtf8(UnwritableFolder::Words(cause)),
                                                          QString::fromStdString(ini))});
        // The dialog stays open with the user's choices still in it, so the save can be tried
        // again.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.CB_Face->currentIndex(), 3);
        EXPECT_EQ(dialog.E_Scale->text(), QStringLiteral("80"));
        EXPECT_TRUE(exe.Read("Quillet.ini") == before);
    }
}

TEST(PrintSettingsTest, TheThreeSettingsAreSavedAllOrNone) {
    // a file that may not grow: the first key fits in place, the scale does not
    ExeFolder exe(false);
    const std::string ini = exe.File("Quillet.ini");
    // Face=1 becomes Face=3 in place, but proportion=100 grows by three bytes to 100000. The file
    // can then no longer fit in its old size.
    exe.Write("Quillet.ini", "[print]\nFace=1\nproportion=100\n[Sys]\nPostion=DOWN\n");
    const std::string before = exe.Read("Quillet.ini");
    RecordingBoxes boxes;
    TForm3 dialog(boxes);
    dialog.show();
    dialog.CB_Face->setCurrentIndex(3);
    dialog.E_Scale->setText(QStringLiteral("100000"));
    dialog.CB_Postion->setCurrentIndex(0);
    {
        // Writes are limited to the file's present size for this block only.
        testsupport::FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.ok());
        dialog.SpeedButton1Click();
    }
    // Not even the Face change, which would have fitted, reached the file.
    EXPECT_EQ(exe.Read("Quillet.ini"), before);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // section() keeps only the text before kNotSaved's first %1, so the check does not depend on
    // which cause words the message carries.
    EXPECT_TRUE(boxes.shown.front().startsWith(
        "提示|" + QString::fromUtf8(TForm3::kNotSaved).section(QStringLiteral("%1"), 0, 0)))
        << boxes.shown.front().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    // room again: all three at once
    dialog.SpeedButton1Click();
    EXPECT_EQ(ReadIniValue("print", "Face", ini), "3");
    EXPECT_EQ(ReadIniValue("print", "proportion", ini), "100000");
    EXPECT_EQ(ReadIniValue("Sys", "Postion", ini), "UP");
}

TEST(PrintSettingsTest, SavingLeavesQuilletIniPrivateWhateverStoodAtItsName) {
    // Quillet.ini holds the database password: a link to an open file is replaced by a private one
    ExeFolder exe(false);
    RecordingBoxes boxes;
    exe.Write("open.ini", "[Sys]\nDbPass=secret\n");
    ASSERT_EQ(::chmod(exe.File("open.ini").c_str(), 0644), 0);
    // Quillet.ini is a symbolic link to a file readable by others.
    ASSERT_EQ(::symlink(exe.File("open.ini").c_str(), exe.File("Quillet.ini").c_str()), 0);
    // With umask 022 a plainly created file would be 0644, so a 0600 result must come from the
    // saving code itself.
    const mode_t old = ::umask(022);
    {
        TForm3 dialog(boxes);
        dialog.FormShow();
        dialog.SpeedButton1Click();
    }
    ::umask(old);
    struct stat st {};
    // lstat does not follow links, so this checks what now stands at the name Quillet.ini itself.
    ASSERT_EQ(::lstat(exe.File("Quillet.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The password from the linked file is carried over into the private one, and the linked file
    // keeps its bytes.
    EXPECT_EQ(ReadIniValue("Sys", "DbPass", exe.File("Quillet.ini")), "secret");
    EXPECT_EQ(exe.Read("open.ini"), "[Sys]\nDbPass=secret\n");
}

TEST(PhotoRegionTest, KeyColouredRunsAreCutOutColumnByColumn) {
    QImage image(4, 5, QImage::Format_RGB32);
    // All white, so pixel (0, 0), which decides the key colour, is white.
    image.fill(qRgb(255, 255, 255));  // the key colour: pixel (0, 0)
    // Ink in column 1, rows 1 to 3, and a single ink pixel at (2, 4), so columns hold different
    // runs.
    for (int y = 1; y < 4; ++y) image.setPixel(1, y, qRgb(10, 20, 30));
    image.setPixel(2, 4, qRgb(10, 20, 30));
    const QRegion region = RegionFromBitmap(image);
    // Each of the 20 pixels must lie in the region exactly when it is not the key colour.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 5; ++y) {
            const bool ink = image.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_EQ(region.contains(QPoint(x, y)), ink) << x << "," << y;
        }
    // A null image gives an empty region.
    EXPECT_TRUE(RegionFromBitmap(QImage()).isEmpty());
}

TEST(RecordPrintTest, PagesCarryTheHeaderTheDateAndThePageCount) {
    ExeFolder exe(false);
    SqlTable rows;
    rows.columns = {"ID", "读卡时间", "身份证号码", "姓名", "性别", "民族", "出生日期", "家庭住址"};
    // 120 rows are enough for at least two A4 pages, so header, date and count are checked on more
    // than one page.
    for (int i = 1; i <= 120; ++i) {
        std::vector<SqlValue> row = {SqlValue::Int(i),
                                     SqlValue::Text("2024-01-01 10:00:00"),
                                     SqlValue::Text("11010119800101" + std::to_string(1000 + i)),
                                     SqlValue::Text("人" + std::to_string(i)),
                                     SqlValue::Text("男"),
                                     SqlValue::Text("汉"),
                                     SqlValue::Text("1980-01-01"),
                                     SqlValue::Text("北京市东城区示例路" + std::to_string(i) + "号")};
        rows.rows.push_back(row);
    }
    const QString pdf = QString::fromStdString(exe.File("grid.pdf"));
    int pages = 0;
    {
        // The writer is destroyed at the end of this block, which finishes the PDF before
        // pdftotext reads it.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        pages = recordprint::PaintRecordPages(writer, rows, QStringLiteral("2024-06-15"));
    }
    ASSERT_GE(pages, 2);
    QProcess text;
    // -layout keeps each row's cells on one line; "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    // pdftotext gives some ideographs as their Kangxi radical look-alikes; NFKC folds them back.
    const QString out =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    EXPECT_EQ(out.count(QString::fromUtf8(recordprint::kHeader)), pages);
    EXPECT_EQ(out.count(QStringLiteral("2024-06-15")), pages);
    // Each page must carry its number over the total, for example "2/3" on the second of three
    // pages.
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(out.contains(QStringLiteral("%1/%2").arg(p).arg(pages))) << p;
    // A following space or line feed tells row 1's name apart from 人10 to 人19 and 人100 to 人120.
    EXPECT_TRUE(out.contains(QStringLiteral("人1 ")) || out.contains(QStringLiteral("人1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("人120")));
    EXPECT_EQ(out.count(QStringLiteral("身份证号码")), pages);  // the title row on every page
}

// The records print is a job named after the program in the print queue, not an empty title.
TEST(RecordPrintTest, TheJobCarriesTheProgramsName) {
    SqlTable rows;
    rows.columns = {"ID", "姓名"};
    rows.rows.push_back({SqlValue::Int(1), SqlValue::Text("张三")});
    // Stays "(no preview)" if no print preview became the active modal window, and the comparison
    // below then fails.
    QString docName = QStringLiteral("(no preview)");
    // Runs once the preview's modal loop is going. It reads the printer's job name and rejects the
    // dialog so Preview returns.
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            docName = preview->printer()->docName();
            preview->reject();
        }
    });
    RecordPrintPreview(std::make_shared<testsupport::FakePrintSystem>()).Preview(nullptr, rows);
    EXPECT_EQ(docName.toStdString(), TmainForm::kApplicationTitle);
}

TEST(BmpToJpegTest, WritesAJpegOfTheBitmapOrKeepsTheOldOne) {
    ExeFolder exe(false);
    QImage face(40, 30, QImage::Format_RGB888);
    face.fill(QColor(30, 200, 10));
    const std::string bmp = exe.File("face.bmp");
    const std::string jpg = exe.File("face.jpg");
    ASSERT_TRUE(face.save(QString::fromStdString(bmp), "BMP"));
    ASSERT_TRUE(BmpToJpegFile(bmp, jpg));
    const QImage back(QString::fromStdString(jpg), "JPG");
    ASSERT_EQ(back.size(), QSize(40, 30));
    // JPEG is lossy, so the green channel only has to come within 8 of 200.
    EXPECT_NEAR(qGreen(back.pixel(20, 15)), 200, 8);

    // The JPEG written above, compared after the two failing calls.
    const std::string before = exe.Read("face.jpg");
    exe.Write("face.bmp", "not a bitmap");
    // Both an unreadable bitmap and a missing one return false and leave the old JPEG as it was.
    EXPECT_FALSE(BmpToJpegFile(bmp, jpg));
    EXPECT_FALSE(BmpToJpegFile(exe.File("missing.bmp"), jpg));
    EXPECT_EQ(exe.Read("face.jpg"), before);
}

// The export's save dialog and the import's open dialog open in the documents folder (not the folder the
// program was started from), the save dialog with the proposed name there; then where the last one chose.
TEST(FileDialogsTest, OpenInTheDocumentsFolderThenWhereTheLastOneChose) {
    // The process id keeps the folder apart from other runs of this test at the same time.
    const fs::path root = fs::temp_directory_path() / ("file_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home" / "Documents");
    fs::create_directories(root / "home" / ".config");
    fs::create_directories(root / "elsewhere");
    // Saved so the environment can be restored at the end.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME is pointed into the temporary tree, so the documents folder is root/home/Documents. The
    // config folder is moved too, so anything written there stays in this tree.
    qputenv("HOME", QByteArray::fromStdString((root / "home").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "home" / ".config").string()));
    const QString documents = QString::fromStdString((root / "home" / "Documents").string());
    const QString elsewhere = QString::fromStdString((root / "elsewhere").string());

    TessivoServices services;
    services.FillDefaults();
    // The next file dialog is answered with this path; `seen` records whether it was shown, its
    // folder and its proposed name.
    auto seen = dialogtest::AnswerNextFileDialog(elsewhere + "/cards.xml");
    EXPECT_EQ(services.dialogs->SaveFileName(nullptr, QStringLiteral("XML file (*.xml)"),
                                             QStringLiteral("2024-05-06读卡记录")),
              elsewhere + "/cards.xml");
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->folder, documents);
    // The proposed name is joined to the documents folder.
    EXPECT_EQ(seen->proposed, documents + QStringLiteral("/2024-05-06读卡记录"));

    { std::ofstream(root / "elsewhere" / "old.xml") << "<xml/>"; }
    // The open dialog starts in the folder the save dialog's answer was in, not in the documents
    // folder.
    seen = dialogtest::AnswerNextFileDialog(elsewhere + "/old.xml");
    EXPECT_EQ(services.dialogs->OpenFileName(nullptr, QStringLiteral("*.xml (*.xml)")),
              elsewhere + "/old.xml");
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->folder, elsewhere);

    qputenv("HOME", oldHome);
    // qgetenv gives an empty value both for an unset and an empty variable, so either case is
    // restored as unset.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    fs::remove_all(root);
}

}  // namespace
