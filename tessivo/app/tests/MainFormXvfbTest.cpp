// The whole program under an X server: the main window with the reader thread over the simulated reader,
// the real card-face library and JPEG writer, and the records database. Each page is saved as a picture
// under the build folder's screenshots/ folder.
#include "TmainForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../../core/tests/ReaderTestSupport.h"
#include "../../core/tests/RecordsTestSupport.h"
#include "AppTestSupport.h"
#include "TessivoBox.h"
#include "reader/ThReadCard.h"
#include "settings/IniHelpers.h"

using namespace app_test;

namespace {

constexpr int kHangGuardMs = 60000;

class MainFormXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The card stays on the reader; each read takes a few milliseconds.
        exe.Write("cardsim.ini", reader_test::OneCardScenario(1000000, "20300101", 5));
    }
    void TearDown() override { ReaderAborted = false; }
    // The real card-face library and JPEG conversion; recording stand-ins for boxes, dialogs and programs.
    std::unique_ptr<TmainForm> Start(const char* cycRead) {
        WriteIniValue("print", "AotoJPG", "1", Quillet());
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"CycRead", cycRead},
                                         {"SaveReadInfo", "1"},
                                         {"RemainMsg", "0"},
                                         {"e_CycTime", "60"}})
            WriteIniValue("Sys", key, value, Quillet());
        TessivoServices services = fakes.Services();
        services.faces = nullptr;
        auto form = std::make_unique<TmainForm>(services);
        form->show();
        return form;
    }
    std::string Quillet() const { return exe.File("Quillet.ini"); }
    long long Rows() const { return StoredRows(exe.File("idcardinfocard.mdb")); }
    // Waits until the reader thread has handed over `more` further results.
    static bool MoreReads(TmainForm& form, long long more) {
        const long long target = form.ReaderResults() + more;
        return QTest::qWaitFor([&] { return form.ReaderResults() >= target; }, kHangGuardMs);
    }
    static void Screenshot(TmainForm& form, const char* page) {
        const std::filesystem::path dir = SUITE_SCREENSHOT_DIR;
        std::filesystem::create_directories(dir);
        // Texts set just now have their layout requests still queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.grab().save(
            QString::fromStdString((dir / (std::string("tessivo_") + page + ".png")).string())));
    }

    ExeFolder exe{true};
    FakeServices fakes;
};

TEST_F(MainFormXvfbTest, AutomaticReadingShowsStoresAndPicturesTheCardOnce) {
    auto form = Start("1");
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    const std::string jpg = exe.File("JPG/张三.jpg");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Rows() == 1 && std::filesystem::exists(jpg) &&
                   form->l_Name->text() == QStringLiteral("张三");
        },
        kHangGuardMs));
    EXPECT_EQ(form->l_IDCardNum->text(), QStringLiteral("110101198001010010"));
    EXPECT_EQ(form->l_Birthdau->text(), QStringLiteral("1980     01    01"));
    EXPECT_EQ(form->l_To->text(), QStringLiteral("2030.01.01"));
    EXPECT_EQ(form->lab_StatusPort->text(), QStringLiteral("USB口1001"));
    EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), CardRoad::kReadOk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->l_addAddress1->text().isEmpty(); }, kHangGuardMs));
    EXPECT_EQ(form->l_addAddress1->text(), QStringLiteral("新址路3号"));
    EXPECT_EQ(exe.Read("JPG/张三.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(std::filesystem::exists(exe.File("JPG/张三.bmp")));

    // The card stays on the reader: read again and again, stored once.
    ASSERT_TRUE(MoreReads(*form, 10));
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(fakes.boxes->shown.empty());  // valid until 2030: no expiry box
    Screenshot(*form, "readcard");

    // Reading stops on the other pages.
    records_test::AddRows(form->Database().Connection(), 12);
    form->SB_findClick();
    ASSERT_EQ(form->CurrentPage(), Page::Find);
    EXPECT_FALSE(form->ReaderThread()->ReadingEnabled());
    EXPECT_EQ(form->dbg_ShowInfo->item(0, 2)->text(), QStringLiteral("张三"));
    Screenshot(*form, "find");
    form->SB_configClick();
    Screenshot(*form, "config");
    form->SpeedButton2Click();
    Screenshot(*form, "black");
}

TEST_F(MainFormXvfbTest, EveryFileHoldingACardIsItsOwnersAloneUnderAnOpenMask) {
    const mode_t old = ::umask(022);
    auto form = Start("1");  // Quillet.ini was written by the test first, with the mask's 0644
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    const std::string jpg = exe.File("JPG/张三.jpg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 1 && std::filesystem::exists(jpg); }, kHangGuardMs));
    ::umask(old);
    auto mode = [&](const char* name) { return std::filesystem::status(exe.File(name)).permissions(); };
    // the settings, the records, the reader library's photo files and the copy shown, the face picture
    for (const char* name : {"Quillet.ini", "idcardinfocard.mdb", "idcardinfocard.mdb-wal", "XP.wlt",
                             "zp.bmp", "photo.bmp", "JPG/张三.jpg"})
        EXPECT_EQ(mode(name), std::filesystem::perms(0600)) << name;
    EXPECT_EQ(mode("JPG"), std::filesystem::perms(0700));
}

TEST_F(MainFormXvfbTest, ManualReadingStoresOneReadPerPressOnTheReadCardPage) {
    auto form = Start("0");
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    EXPECT_EQ(form->lab_page->text(), QStringLiteral("读卡页面(手工读卡)"));
    ASSERT_TRUE(MoreReads(*form, 5));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(form->l_Name->text().isEmpty());

    for (int press = 1; press <= 2; ++press) {
        form->SB_readcardClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == press; }, kHangGuardMs));
        ASSERT_TRUE(MoreReads(*form, 5));
        EXPECT_EQ(Rows(), press);
    }
    EXPECT_EQ(form->l_Name->text(), QStringLiteral("张三"));

    // A press that brings the user back from another page arms nothing.
    form->SB_findClick();
    form->SB_readcardClick();
    ASSERT_TRUE(MoreReads(*form, 5));
    EXPECT_EQ(Rows(), 2);
}

// What the X server shows of box (its frame on the screen, not the widget's own rendering): true when
// the header band and the body carry their colours.
bool DrawnOnTheScreen(const QWidget& box) {
    const QRect frame = box.frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .toImage();
    if (shot.size() != frame.size()) return false;
    // beside the header's text and the body's left margin
    return shot.pixelColor(frame.width() * 3 / 5, 4) == QColor(0x2f, 0x5d, 0x8c) &&
           shot.pixelColor(5, frame.height() / 2) == QColor(0xf4, 0xf7, 0xfb);
}

// The exit question and the about box, opened by clicking the main window's buttons while the reader
// thread reads, are painted on the X screen, and closing them keeps the program running.
TEST_F(MainFormXvfbTest, BoxesOpenedFromTheWindowsButtonsAreDrawnOnTheScreen) {
    TessivoServices services = fakes.Services();
    services.faces = nullptr;
    services.boxes = nullptr;  // the real boxes
    TmainForm form(services);
    form.move(0, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(form.ReaderThread(), nullptr) << form.SdkMessage();
    ASSERT_TRUE(MoreReads(form, 2));

    // the timer below may outlive a pass whose click opened nothing: its state lives as long as the form
    bool opened = false, drawn = false;
    for (QPushButton* button : {form.SB_close, form.SB_about}) {
        SCOPED_TRACE(button->text().toStdString());
        opened = drawn = false;
        // runs inside the box's own event loop
        QTimer::singleShot(0, &form, [&] {
            TessivoBox* box = nullptr;
            opened = QTest::qWaitFor(
                [&] {
                    return (box = qobject_cast<TessivoBox*>(QApplication::activeModalWidget())) != nullptr;
                },
                kHangGuardMs);
            if (!opened) return;
            drawn = QTest::qWaitFor([&] { return DrawnOnTheScreen(*box); }, kHangGuardMs);
            box->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(form.isVisible());
    }
}

}  // namespace
