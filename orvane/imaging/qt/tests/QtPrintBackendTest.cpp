#include "QtPrintBackend.h"
#include "print/PrintModule.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "../../tests/FilesTestSupport.h"
#include "FakePrintSystem.h"

namespace {

// Chooses "print to a PDF file" on A4 without margins instead of asking a user.
class PdfFilePrinter : public QtPrintBackend {
public:
    explicit PdfFilePrinter(std::string path, platform::PrintSystem* system = nullptr)
        : QtPrintBackend(nullptr, system), path_(std::move(path)) {}
    int dialogs = 0;

protected:
    bool ExecDialog(QPrintDialog&) override {
        ++dialogs;
        printer()->setOutputFormat(QPrinter::PdfFormat);
        printer()->setOutputFileName(QString::fromStdString(path_));
        printer()->setPageSize(QPageSize(QPageSize::A4));
        printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        return true;
    }

private:
    std::string path_;
};

class CancellingPrinter : public QtPrintBackend {
protected:
    bool ExecDialog(QPrintDialog&) override { return false; }
};

// Bounding box of the dark pixels of the first page rendered at 72 dpi (one pixel per point).
cv::Rect DarkBox(const std::string& pdf, const std::string& base, cv::Size* pageSize) {
    filestest::RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "'");
    cv::Mat page = cv::imread(base + ".pgm", cv::IMREAD_GRAYSCALE);
    if (page.empty()) return {};
    *pageSize = page.size();
    std::vector<cv::Point> dark;
    cv::findNonZero(page < 128, dark);
    return dark.empty() ? cv::Rect() : cv::boundingRect(dark);
}

class QtPrintBackendTest : public filestest::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        if (!filestest::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
        char buf[4096];
        oldDir_ = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // 600 × 300 black pixels: 2 × 1 inches at 300 dpi.
        cv::imwrite(Path("card.png"), cv::Mat(300, 600, CV_8UC3, cv::Scalar::all(0)));
    }
    void TearDown() override {
        if (chdir(oldDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDir_;
        TempFolder::TearDown();
    }
    std::string oldDir_;
};

TEST_F(QtPrintBackendTest, RealSizePrintIsCentredOnThePage) {
    PdfFilePrinter printer(Path("out.pdf"));
    CPrintModule module(2, &printer);
    module.SetSettings({0, 0, 300, 300});
    ASSERT_TRUE(module.Print(Path("card.png")));
    EXPECT_EQ(printer.dialogs, 1);
    EXPECT_EQ(printer.printer(), nullptr) << "released after printing";
    cv::Size page;
    cv::Rect box = DarkBox(Path("out.pdf"), Path("out"), &page);
    ASSERT_EQ(page, cv::Size(595, 842));
    EXPECT_NEAR(box.width, 144, 2);
    EXPECT_NEAR(box.height, 72, 2);
    EXPECT_NEAR(box.x, (595 - 144) / 2, 2);
    EXPECT_NEAR(box.y, (842 - 72) / 2, 2);
}

// The default print, at real size: a whole camera frame (2592 × 1944 at 215 dpi, 868 points wide) and a
// merged page of two (2592 × 3898) are larger than A4 (595 × 842 points): each is scaled down to the page,
// all of it on the paper, centred, in its proportions.
TEST_F(QtPrintBackendTest, RealSizePrintOfAPictureLargerThanThePageFitsItWhole) {
    struct Case {
        int width, height;
        cv::Rect box;  // points
    } cases[] = {
        {2592, 1944, {0, 198, 595, 446}},
        {2592, 3898, {17, 0, 560, 842}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string picture = Path("frame.png");
        cv::imwrite(picture, cv::Mat(c.height, c.width, CV_8UC3, cv::Scalar::all(0)));
        PdfFilePrinter printer(Path("frame.pdf"));
        CPrintModule module(0, &printer);
        module.SetSettings({0, 0, 215, 215});
        ASSERT_TRUE(module.Print(picture));
        cv::Size page;
        const cv::Rect box = DarkBox(Path("frame.pdf"), Path("frame"), &page);
        ASSERT_EQ(page, cv::Size(595, 842));
        EXPECT_NEAR(box.x, c.box.x, 2);
        EXPECT_NEAR(box.y, c.box.y, 2);
        EXPECT_NEAR(box.width, c.box.width, 2);
        EXPECT_NEAR(box.height, c.box.height, 2);
    }
}

TEST_F(QtPrintBackendTest, FittedPrintFillsThePageWidth) {
    PdfFilePrinter printer(Path("fit.pdf"));
    CPrintModule module(2, &printer);
    module.SetSettings({1, 0, 300, 300});
    ASSERT_TRUE(module.Print(Path("card.png")));
    cv::Size page;
    cv::Rect box = DarkBox(Path("fit.pdf"), Path("fit"), &page);
    EXPECT_NEAR(box.x, 0, 2);
    EXPECT_NEAR(box.width, 595, 2);
    EXPECT_NEAR(box.height, 297, 3);
    EXPECT_NEAR(box.y + box.height / 2, 421, 3);
}

TEST_F(QtPrintBackendTest, CancelledDialogStartsNothing) {
    CancellingPrinter printer;
    imaging::PrintDialogResult result;
    EXPECT_FALSE(printer.ShowPrintDialog({}, &result));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(printer.printer(), nullptr);
    EXPECT_EQ(printer.StartDocument("x"), 0);
}

// Shows the printer dialog as a user would see it, notes where it lies, then cancels.
class PlacedDialogReader : public QtPrintBackend {
public:
    using QtPrintBackend::QtPrintBackend;
    QRect frame;
    QRect grownFrame;  // after the dialog grew by 300 pixels downwards (its options opened)
    QRect screen;

protected:
    bool ExecDialog(QPrintDialog& dialog) override {
        dialog.show();
        QApplication::processEvents();
        frame = dialog.frameGeometry();
        screen = dialog.screen()->availableGeometry();
        dialog.resize(dialog.width(), dialog.height() + 300);
        QApplication::processEvents();
        grownFrame = dialog.frameGeometry();
        dialog.hide();
        return false;
    }
};

// The printer dialog opens whole on the screen, whatever the place of the window that opens it (over a
// window in the lower right corner of the screen too), and stays whole on it when it grows.
TEST_F(QtPrintBackendTest, ThePrinterDialogOpensWholeOnTheScreen) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* where;
        QPoint topLeft;
    } cases[] = {
        {"top left", room.topLeft()},
        {"centre", room.center() - QPoint(150, 100)},
        {"bottom right", room.bottomRight() - QPoint(300, 200)},
        {"bottom left", QPoint(room.left(), room.bottom() - 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget owner;
        owner.setGeometry(QRect(c.topLeft, QSize(300, 200)));
        owner.show();
        QApplication::processEvents();
        PlacedDialogReader printer(&owner);
        imaging::PrintDialogResult result;
        EXPECT_FALSE(printer.ShowPrintDialog({}, &result));
        ASSERT_FALSE(printer.frame.isEmpty());
        for (const QRect& frame : {printer.frame, printer.grownFrame})
            EXPECT_TRUE(printer.screen.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
                << printer.screen.width() << "x" << printer.screen.height();
    }
}

// Reads the file name the dialog offers for printing to a file, then cancels.
class OfferedFileReader : public QtPrintBackend {
public:
    std::string offered;

protected:
    bool ExecDialog(QPrintDialog& dialog) override {
        if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            offered = file->text().toStdString();
        return false;
    }
};

// Printing to a file offers print.pdf in the documents folder (the home folder without one), never the
// working folder, which for Orvane is a hidden folder in the home folder.
TEST_F(QtPrintBackendTest, PrintingToAFileOffersTheDocumentsFolder) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Path(".config").c_str(), 1);
    const std::string hidden = Path(".local/share/Varnoy Software");
    std::filesystem::create_directories(hidden);
    ASSERT_EQ(chdir(hidden.c_str()), 0);
    for (bool documents : {true, false}) {
        SCOPED_TRACE(documents ? "with a documents folder" : "without one");
        if (documents) std::filesystem::create_directories(Path("Documents"));
        OfferedFileReader printer;
        imaging::PrintDialogResult result;
        EXPECT_FALSE(printer.ShowPrintDialog({}, &result));
        EXPECT_EQ(printer.offered, documents ? Path("Documents/print.pdf") : Path("print.pdf"));
        std::filesystem::remove_all(Path("Documents"));
    }
    for (const auto& [name, was, value] :
         {std::tuple{"HOME", oldHome != nullptr, savedHome},
          std::tuple{"XDG_CONFIG_HOME", oldConfig != nullptr, savedConfig}}) {
        if (was)
            ::setenv(name, value.c_str(), 1);
        else
            ::unsetenv(name);
    }
}

// Prints to a PDF file standing in for a queue of a print system that stands in for CUPS, and keeps the
// error boxes instead of showing them.
class QueuePrinter : public PdfFilePrinter {
public:
    QueuePrinter(std::string path, platform::PrintSystem& system)
        : PdfFilePrinter(std::move(path), &system) {}
    std::vector<std::string> errors;
    void ShowErrorMessage(const std::string& text) override { errors.push_back(text); }

protected:
    std::string ChosenQueue() const override { return printer() ? "PDF" : ""; }
};

// A queue that refuses jobs, found before the document starts or in the print system's answer once it
// was handed over, is a failure the user is told of, with its cause, in the program's language.
TEST_F(QtPrintBackendTest, DocumentTheQueueRefusesIsReportedWithItsCause) {
    struct Case {
        const char* what;
        bool accepting;               // the queue's state before the document starts
        platform::Submission answer;  // the print system's answer once it was handed over
        int language;
        const char* error;  // empty: printed, no box
    } cases[] = {
        {"refusing jobs",
         false,
         {},
         2,
         "The printer \"PDF\" does not accept jobs at present (Rejecting Jobs): nothing was printed. Let it "
         "accept jobs in the printer settings, then print again."},
        {"refusing jobs",
         false,
         {},
         0,
         "打印机“PDF”目前不接受打印任务（Rejecting "
         "Jobs），没有打印。请在打印机设置中让它接受打印任务后再打印。"},
        {"refusing jobs",
         false,
         {},
         1,
         "印表機「PDF」目前不接受列印工作（Rejecting "
         "Jobs），沒有列印。請在印表機設定中讓它接受列印工作後再列印。"},
        {"refused once handed over",
         true,
         {false, false, false, "Forbidden"},
         2,
         "The print system did not take the job for the printer \"PDF\" (Forbidden): nothing was printed."},
        {"taken", true, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.language));
        testsupport::FakePrintSystem system;
        system.AddPrinter("PDF", c.accepting, "Rejecting Jobs");
        system.submission = c.answer;
        std::filesystem::remove(Path("queue.pdf"));
        QueuePrinter printer(Path("queue.pdf"), system);
        CPrintModule module(c.language, &printer);
        EXPECT_EQ(module.Print(Path("card.png")), *c.error == '\0');
        if (*c.error == '\0') {
            EXPECT_TRUE(printer.errors.empty());
        } else {
            EXPECT_EQ(printer.errors, std::vector<std::string>{c.error});
        }
        // a queue refusing jobs gets no document
        EXPECT_EQ(std::filesystem::exists(Path("queue.pdf")), c.accepting);
        EXPECT_EQ(system.asked.front(), "PDF");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
