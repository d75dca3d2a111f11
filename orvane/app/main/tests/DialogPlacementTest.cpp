// Every dialog of the program opens over its owner with its whole title showing (DialogPlacement,
// installed as the program installs it): the modeless capture dialogs, the modal settings, naming, OCR and
// camera dialogs, the message boxes, and the dialogs no command opens.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include <opencv2/imgcodecs.hpp>

#include "COCRProgressDlg.h"
#include "QtMessageNotifier.h"
#include "TestFolder.h"
#include "dialogs/CCustomFileNameDlg.h"
#include "dialogs/CDialogFileName.h"
#include "dialogs/CSystemInfoDialog.h"
#include "dialogs/DialogPlacement.h"
#include "dialogs/capture/CContinuousShootDlg.h"
#include "dialogs/capture/CIDCardTestDlg.h"
#include "dialogs/capture/CMultiPageDlg.h"
#include "dialogs/capture/CPdfTifDlg.h"
#include "dialogs/capture/CPicDlg.h"
#include "dialogs/capture/CShowImageDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"
#include "source/QtCameraPropertyPages.h"
#include "tests/FakeCameraSizeProbe.h"
#include "tests/TextRoom.h"

namespace {

namespace fs = std::filesystem;

// A camera whose name is longer than its page is wide.
class NamedCamera : public ICameraPageModel {
public:
    std::string DeviceName() override { return "Orvane Virtual Camera"; }
    std::vector<platform::v4l2::ControlInfo> Controls() override {
        return {{V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, 0, 10, 1, 5, {}}};
    }
    bool GetControl(uint32_t, int32_t* value) override {
        *value = 5;
        return true;
    }
    bool SetControl(uint32_t, int32_t) override { return true; }
    std::vector<CaptureCapability> Formats() override { return {{V4L2_PIX_FMT_YUYV, 640, 480}}; }
    CaptureCapability CurrentFormat() override { return {V4L2_PIX_FMT_YUYV, 640, 480}; }
    bool ApplyFormat(const CaptureCapability&) override { return true; }
};

class DialogPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogPlacement::Install();
        dir = testsupport::FreshProcessFolder("dialog_placement_", "pages");
        for (const char* name : {"a.jpg", "b.jpg"})
            cv::imwrite((dir / name).string(), cv::Mat(300, 400, CV_8UC3, cv::Scalar(200, 180, 160)));
        // the owner in the screen's upper left part, so that neither the screen's corner nor its centre
        // is over it
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        owner = std::make_unique<QWidget>();
        owner->setWindowTitle(QStringLiteral("Lorimet V1.1"));
        owner->setGeometry(room.left() + room.width() / 10, room.top() + room.height() / 8, room.width() / 3,
                           room.height() / 3);
        owner->show();
        owner->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        owner.reset();
        fs::remove_all(dir);
    }

    // A capture dialog (owned by the capture owner) with the owner window as its parent, as the main
    // window gives it, created.
    template <typename D>
    std::unique_ptr<QDialog> Owned(std::unique_ptr<D> dialog) {
        dialog->setParent(owner.get(), dialog->windowFlags());
        dialog->OnInitDialog();
        return dialog;
    }

    // Where a window of size opens: centred over the owner, but not above the owner's top edge (a
    // window taller than the owner would stick out above its title bar), kept on the screen.
    QPoint ExpectedCentre(const QSize& size) const {
        const QRect room = owner->screen()->availableGeometry();
        QRect placed(QPoint(), size);
        placed.moveCenter(owner->frameGeometry().center());
        placed.moveTop(std::max(placed.top(), owner->frameGeometry().top()));
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
        return placed.center();
    }

    // The dialog as shown lies centred over the owner (Qt's own centring allows for a frame it cannot
    // see here: up to 10 pixels across and 40 down), and is as wide as its title needs: the caption in
    // the bold application font and at least three frame buttons.
    void ExpectOverOwnerWithItsTitle(const QWidget& dialog) {
        ASSERT_TRUE(dialog.isVisible());
        const QRect frame = dialog.frameGeometry();
        const QPoint expected = ExpectedCentre(frame.size());
        EXPECT_LE(std::abs(frame.center().x() - expected.x()), 12)
            << frame.center().x() << " against " << expected.x();
        EXPECT_LE(std::abs(frame.center().y() - expected.y()), 42)
            << frame.center().y() << " against " << expected.y();
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
        EXPECT_GE(dialog.width(), title + 3 * 16) << dialog.windowTitle().toStdString();
    }

    // Runs a modal dialog's call; checks the modal window it shows, then closes it.
    void ExpectModalOverOwner(const std::function<void()>& run) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = true;
                ExpectOverOwnerWithItsTitle(*modal);
                modal->close();
            }
        });
        run();
        EXPECT_TRUE(seen);
    }

    fs::path dir;
    std::unique_ptr<QWidget> owner;
    apptest::RecordingBoxes boxes;
    apptest::RecordingOpener opener;
    apptest::RecordingOwner captureOwner;
};

TEST_F(DialogPlacementTest, ModelessDialogsOpenOverTheirOwner) {
    CaptureDialogServices services;
    services.boxes = &boxes;
    services.opener = &opener;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    // the merge dialog with both slots filled
    auto merge = [&](int stacked, int language) {
        auto d = std::make_unique<CShowImageDlg>(stacked, &captureOwner, language, services);
        d->AddImage((dir / "a.jpg").string());
        d->AddImage((dir / "b.jpg").string());
        return Owned(std::move(d));
    };
    const std::vector<Case> cases = {
        {"merge", [&] { return merge(1, 2); }},
        {"merge side by side", [&] { return merge(0, 0); }},
        {"multi-page", [&] { return Owned(std::make_unique<CMultiPageDlg>(&captureOwner, 0, 2, services)); }},
        {"continuous shooting",
         [&] { return Owned(std::make_unique<CContinuousShootDlg>(&captureOwner, 5.0f, 2, services)); }},
        {"timed shooting", [&] { return Owned(std::make_unique<CPicDlg>(&captureOwner, 2, services)); }},
        {"PDF/TIFF pages", [&] { return Owned(std::make_unique<CPdfTifDlg>(&captureOwner, 0, services)); }},
        {"ID-card test", [&] { return std::make_unique<CIDCardTestDlg>(owner.get(), services); }},
        {"OCR job",
         [&] {
             // the traditional-Chinese job offers no recognition, so no worker starts
             return std::make_unique<COCRProgressDlg>(owner.get(), 1, 0, opener);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        QPointer<QDialog> guard = dialog.get();
        dialog->show();
        QApplication::processEvents();
        ASSERT_TRUE(guard);
        ExpectOverOwnerWithItsTitle(*dialog);
        dialog->hide();
    }
}

TEST_F(DialogPlacementTest, ModalDialogsOpenOverTheirOwner) {
    apptest::FakeMainWindow mainWindow;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"settings",
         [&] {
             CSystemInfoDialog d(
                 owner.get(), boxes,
                 [] {
                     return std::make_unique<apptest::FakeCameraSizeProbe>(apptest::Sizes{{640, 480}});
                 },
                 [](const QString&, const QString&) { return QString(); });
             CSystemInfo record;
             record.language = 2;
             d.SetSettings(record);
             d.exec();
         }},
        {"free name",
         [&] {
             CCustomFileNameDlg d(owner.get(), 2, boxes);
             d.exec();
         }},
        {"prefix editor",
         [&] {
             CDialogFileName d(owner.get(), 2, mainWindow, boxes);
             d.exec();
         }},
        {"camera page",
         [&] {
             NamedCamera camera;
             CQtCameraPropertyPages().ShowCameraPage(owner.get(), camera);
         }},
        {"format page",
         [&] {
             NamedCamera camera;
             CQtCameraPropertyPages().ShowFormatPage(owner.get(), camera);
         }},
        {"message box",
         [&] { QtMessageNotifier().ShowMessage("A message", std::string(), imaging::MessageIcon::Warning); }},
        {"message box with no window active",
         [&] {
             // as from a menu command: the pop-up has just gone and no window is active yet
             QApplication::setActiveWindow(nullptr);
             QtMessageNotifier().ShowMessage("Another message", std::string(), imaging::MessageIcon::Error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->activateWindow();
        QApplication::processEvents();
        ExpectModalOverOwner(c.run);
    }
}

// Every text of the settings dialog fits its control in each language, on every page: the title the
// placement makes room for does not take the place of the room the dialog's layout asks for.
TEST_F(DialogPlacementTest, EveryTextOfTheSettingsDialogFitsInEachLanguage) {
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        CSystemInfoDialog d(
            owner.get(), boxes,
            [] {
                return std::make_unique<apptest::FakeCameraSizeProbe>(apptest::Sizes{{2592, 1944}});
            },
            [](const QString&, const QString&) { return QString(); });
        CSystemInfo record;
        record.language = language;
        record.docWidth = 2592;
        record.docHeight = 1944;
        d.SetSettings(record);
        ASSERT_TRUE(d.OnInitDialog());
        d.show();
        QApplication::processEvents();
        int measured = 0;
        for (int tab = 0; tab < d.Tabs()->count(); ++tab) {
            d.Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            for (QWidget* w : d.Tabs()->widget(tab)->findChildren<QWidget*>()) {
                if (!w->isVisible() || apptest::Measure(w).text.isEmpty()) continue;
                ++measured;
                EXPECT_TRUE(apptest::TextFits(w)) << "tab " << tab << ", " << w->objectName().toStdString();
            }
        }
        EXPECT_GE(measured, 40);
        d.hide();
    }
}

}  // namespace
