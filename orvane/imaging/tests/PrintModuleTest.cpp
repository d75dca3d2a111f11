/*
 * Tests the print module against a fake printer backend that records each call, each drawn
 * rectangle and each error message it is given. The placement test checks the pure Placement
 * computation alone. The fixture tests make a temporary folder the working directory and put a
 * 1200 × 1800 PNG there. They drive Print through dialog, start, draw, end and release, then
 * compare the recorded call order and the lines of log.log in that folder, with their time stamps
 * stripped.
 */
#include "print/PrintModule.h"
#include "CSystemInfo.h"

#include <gtest/gtest.h>

#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include "FilesTestSupport.h"

namespace {

// Records what the print module asks of the printer.
class FakePrinter : public imaging::PrintBackend {
public:
    // Only when dialogOk is true is result copied out; otherwise the caller's result keeps its own
    // fields apart from cancelled.
    bool dialogOk = true;
    imaging::PrintDialogResult result;
    int startResult = 1;
    // The defaults are a page of 8 × 11 inches at 600 dpi.
    int width = 4800, height = 6600, dpiX = 600, dpiY = 600;

    imaging::PrintDialogOptions seenOptions;
    std::vector<std::string> calls;
    std::vector<cv::Rect> drawn;
    std::vector<std::string> messages;

    // cancelled is set after the copy, so it comes back false whenever the dialog succeeds and
    // true only for a failed dialog whose result.cancelled is set.
    bool ShowPrintDialog(const imaging::PrintDialogOptions& options,
                         imaging::PrintDialogResult* out) override {
        seenOptions = options;
        calls.push_back("dialog");
        if (dialogOk) *out = result;
        out->cancelled = !dialogOk && result.cancelled;
        return dialogOk;
    }
    int StartDocument(const std::string& name) override {
        calls.push_back("start " + name);
        return startResult;
    }
    void EndDocument() override { calls.push_back("end"); }
    void AbortDocument() override { calls.push_back("abort"); }
    int PrintableWidth() const override { return width; }
    int PrintableHeight() const override { return height; }
    int DpiX() const override { return dpiX; }
    int DpiY() const override { return dpiY; }
    // Only the image size goes into calls and only the target into drawn, so tests check order and
    // placement separately.
    void DrawImage(const cv::Mat& image, const cv::Rect& target) override {
        calls.push_back("draw " + std::to_string(image.cols) + "x" + std::to_string(image.rows));
        drawn.push_back(target);
    }
    void ReleasePrinter() override { calls.push_back("release"); }
    void ShowErrorMessage(const std::string& text) override { messages.push_back(text); }
};

// True when text is "MM/DD/YYYY HH:MM:SS : " followed by anything.
bool HasTimeStamp(const std::string& line) {
    // Each 'd' matches any digit; the pattern has 22 characters, and sizeof also counts its
    // terminating zero.
    static const char pattern[] = "dd/dd/dddd dd:dd:dd : ";
    if (line.size() < sizeof pattern - 1) return false;
    for (size_t i = 0; i + 1 < sizeof pattern; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == 'd' ? !digit : line[i] != pattern[i]) return false;
    }
    return true;
}

// Lines of log.log without their time stamps (each checked to carry one).
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(HasTimeStamp(line)) << line;
        // substr(22) drops exactly the stamp; a line without one is kept whole after its
        // expectation fails.
        lines.push_back(HasTimeStamp(line) ? line.substr(22) : line);
    }
    return lines;
}

class PrintModuleTest : public filestest::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        char buf[4096];
        // If getcwd fails, TearDown returns to "/".
        oldDir_ = getcwd(buf, sizeof buf) ? buf : "/";
        // The log the tests read is at Path("log.log"), so the module must run with this folder as
        // its working directory.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        cv::imwrite(Path("photo.png"), cv::Mat(1800, 1200, CV_8UC3, cv::Scalar(10, 20, 30)));
    }
    void TearDown() override {
        if (chdir(oldDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDir_;
        TempFolder::TearDown();
    }
    std::string oldDir_;
};

TEST(PrintPlacement, RealSizeAndFit) {
    struct Case {
        int bw, bh, pw, ph;
        bool real;
        int pdx, pdy, idx, idy;
        cv::Rect want;
    } cases[] = {
        // 1200 × 1800 at 300 dpi on a 600-dpi printer: 2400 × 3600, centred on 4800 × 6600.
        {1200, 1800, 4800, 6600, true, 600, 600, 300, 300, {1200, 1500, 2400, 3600}},
        {1200, 1800, 4800, 6600, true, 600, 300, 300, 150, {1200, 1500, 2400, 3600}},
        // Fit: the smaller ratio (height 6600/1800 = 3.67, not width 4800/1200 = 4) wins, aspect kept.
        {1200, 1800, 4800, 6600, false, 600, 600, 300, 300, {200, 0, 4400, 6600}},
        {2000, 500, 4800, 6600, false, 600, 600, 300, 300, {0, 2700, 4800, 1200}},
        // Image DPI not positive: fitted instead of dividing by zero.
        {1200, 1800, 4800, 6600, true, 600, 600, 0, 300, {200, 0, 4400, 6600}},
        {1200, 1800, 4800, 6600, true, 600, 600, 300, -1, {200, 0, 4400, 6600}},
        // Printer DPI not positive: fitted too, never a zero-size (blank) print.
        {1200, 1800, 4800, 6600, true, 0, 600, 300, 300, {200, 0, 4400, 6600}},
        {1200, 1800, 4800, 6600, true, 600, -1, 300, 300, {200, 0, 4400, 6600}},
        // Larger than the page at real size (6000 × 6000): scaled down to fit the page, centred.
        {3000, 3000, 4800, 6600, true, 600, 600, 300, 300, {0, 900, 4800, 4800}},
        // A whole 2592 × 1944 camera frame at 215 dpi (7233 × 5425 printer pixels at real size) and a
        // merged page of two (2592 × 3898) on an A4 page's 4960 × 7016 at 600 dpi: all of each on it.
        {2592, 1944, 4960, 7016, true, 600, 600, 215, 215, {0, 1648, 4960, 3720}},
        {2592, 3898, 4960, 7016, true, 600, 600, 215, 215, {147, 0, 4665, 7016}},
        // Exactly the page's size stays at real size.
        {2400, 3300, 4800, 6600, true, 600, 600, 300, 300, {0, 0, 4800, 6600}},
        // No pixels: nothing to place.
        {0, 1800, 4800, 6600, false, 600, 600, 300, 300, {}},
    };
    // The failure message names the case by its bitmap size and mode.
    for (const auto& c : cases)
        EXPECT_EQ(CPrintModule::Placement(c.bw, c.bh, c.pw, c.ph, c.real, c.pdx, c.pdy, c.idx, c.idy), c.want)
            << c.bw << "x" << c.bh << (c.real ? " real" : " fit");
}

TEST_F(PrintModuleTest, TwoCopiesWithoutDriverCopiesAreTwoDocuments) {
    FakePrinter printer;
    // Two copies with the second result field false come out as two whole documents, each started,
    // drawn and ended, with a single release after both.
    printer.result = {2, false};
    CPrintModule module(0, &printer);
    // With these settings the picture is placed at real size for 300 dpi, as drawn[0] shows.
    module.SetSettings({0, 0, 300, 300});
    ASSERT_TRUE(module.Print(Path("photo.png")));
    const std::string start = "start " + Path("photo.png");
    EXPECT_EQ(printer.calls, (std::vector<std::string>{"dialog", start, "draw 1200x1800", "end", start,
                                                       "draw 1200x1800", "end", "release"}));
    ASSERT_EQ(printer.drawn.size(), 2u);
    EXPECT_EQ(printer.drawn[0], cv::Rect(1200, 1500, 2400, 3600));
    // The dialog is offered pages up to 65535, no selection, driver copies and one copy.
    EXPECT_EQ(printer.seenOptions.maxPage, 65535);
    EXPECT_FALSE(printer.seenOptions.allowSelection);
    EXPECT_TRUE(printer.seenOptions.driverCopies);
    EXPECT_EQ(printer.seenOptions.copies, 1);

    // Each document writes these six lines; the third carries the bitmap handle, whose value
    // varies, so only its form is checked. The logged scale of 4 times 1800 rows gives the 7200 on
    // the same line.
    const std::vector<std::string> job = {"开始打印任务状态：1",
                                          "Print模块pPpPicture:H=1800,W=1200",
                                          "",  // bitmap handle, checked by pattern below
                                          "Print模块bitmap:H=1800,W=1200",
                                          "Print模块pPpPicture:dScale=4.000000,nScaledHeight=7200",
                                          "打印任务结束"};
    auto lines = LogLines(Path("log.log"));
    // Twelve lines are two documents of six.
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i % 6 == 2)
            EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF", std::string("Print模块hBitmap:").size()),
                      std::string::npos)
                << lines[i];
        else
            EXPECT_EQ(lines[i], job[i % 6]);
    }
}

TEST_F(PrintModuleTest, DriverCopiesPrintOnceAndViewModeFits) {
    FakePrinter printer;
    // Five copies with the second field true give a single draw, unlike the previous test.
    printer.result = {5, true};
    CPrintModule module(2, &printer);
    CSystemInfo info;
    info.printType = 0;
    info.viewMode = 3;  // combined views always fit
    info.xDpi = info.yDpi = 300;
    module.SetSettings(PrintSettings::From(info));
    EXPECT_EQ(module.Settings().viewMode, 3);
    ASSERT_TRUE(module.Print(Path("photo.png")));
    ASSERT_EQ(printer.drawn.size(), 1u);
    // View mode 3 gives the fitted rectangle even though the settings carry 300 dpi.
    EXPECT_EQ(printer.drawn[0], cv::Rect(200, 0, 4400, 6600));
}

TEST_F(PrintModuleTest, AFailedDialogShowsFailureACancelledOneNothingAndNeitherLogs) {
    // Language 7 has no text, so a failed dialog shows an empty message.
    const std::pair<int, std::string> texts[] = {
        {0, "打印失败"}, {1, "列印失敗"}, {2, "Print failure"}, {7, ""}};
    for (const bool cancelled : {false, true}) {
        for (const auto& [language, text] : texts) {
            SCOPED_TRACE(std::to_string(language) + (cancelled ? " cancelled" : " failed"));
            FakePrinter printer;
            printer.dialogOk = false;
            printer.result.cancelled = cancelled;
            CPrintModule module(language, &printer);
            EXPECT_FALSE(module.Print(Path("photo.png")));
            EXPECT_EQ(printer.messages,
                      cancelled ? std::vector<std::string>{} : std::vector<std::string>{text});
            // After a failed or cancelled dialog no document is started and nothing is released or
            // logged.
            EXPECT_EQ(printer.calls, std::vector<std::string>{"dialog"});
            EXPECT_TRUE(LogLines(Path("log.log")).empty());
        }
    }
    // These checks and the Print below run with no backend; Print then returns false.
    EXPECT_EQ(CPrintModule(0, nullptr).NoPrinterText(), "没有找到打印机");
    EXPECT_EQ(CPrintModule(1, nullptr).NoPrinterText(), "沒有找到印表機");
    EXPECT_EQ(CPrintModule(2, nullptr).NoPrinterText(), "Could not find the printer");
    EXPECT_EQ(CPrintModule(-1, nullptr).NoPrinterText(), "");
    EXPECT_FALSE(CPrintModule(0, nullptr).Print(Path("photo.png")));
}

TEST_F(PrintModuleTest, FailedStartIsAbortedAndReported) {
    FakePrinter printer;
    printer.result = {1, false};
    // A start result of 0 makes the module abort and release instead of drawing, and log status 0
    // and then the interruption line.
    printer.startResult = 0;
    CPrintModule module(0, &printer);
    EXPECT_FALSE(module.Print(Path("photo.png")));
    EXPECT_EQ(printer.calls,
              (std::vector<std::string>{"dialog", "start " + Path("photo.png"), "abort", "release"}));
    EXPECT_EQ(LogLines(Path("log.log")), (std::vector<std::string>{"开始打印任务状态：0", "打印任务中断"}));
}

TEST_F(PrintModuleTest, UnreadableImagePrintsNothing) {
    FakePrinter printer;
    CPrintModule module(0, &printer);
    EXPECT_FALSE(module.Print(Path("missing.png")));
    // An unreadable image still opens the dialog, but no document is started.
    EXPECT_EQ(printer.calls, (std::vector<std::string>{"dialog", "release"}));
    // DrawImage called directly refuses the missing file too and draws nothing.
    EXPECT_FALSE(module.DrawImage(printer, {0, 0, 100, 100}, Path("missing.png")));
    EXPECT_TRUE(printer.drawn.empty());
    auto lines = LogLines(Path("log.log"));
    // The four lines log zero sizes and a zero scale for the missing picture.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Print模块pPpPicture:H=0,W=0");
    EXPECT_EQ(lines[3], "Print模块pPpPicture:dScale=0.000000,nScaledHeight=0");
}

TEST_F(PrintModuleTest, EveryModuleStartsAFreshLog) {
    // A log left from before is removed when the module is constructed, before anything is
    // printed.
    filestest::WriteBytes(Path("log.log"), {'o', 'l', 'd', '\n'});
    FakePrinter printer;
    CPrintModule module(0, &printer);
    EXPECT_FALSE(std::filesystem::exists(Path("log.log")));
    ASSERT_TRUE(module.Print(Path("photo.png")));
    EXPECT_EQ(LogLines(Path("log.log")).size(), 6u);
}

TEST_F(PrintModuleTest, SaveImageAsPdfBesideTheImage) {
    cv::imwrite(Path("b.jpg"), cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    CPrintModule module(0, nullptr);
    // A return of 1 means b.pdf was written beside b.jpg with the same stem.
    EXPECT_EQ(module.SaveImageAsPdf(Path("b.jpg")), 1);
    auto pdf = filestest::ReadBytes(Path("b.pdf"));
    ASSERT_GT(pdf.size(), 5u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    auto jpg = filestest::ReadBytes(Path("b.jpg"));
    // Embedding is checked as a byte search for the whole JPEG file inside the PDF.
    EXPECT_NE(std::search(pdf.begin(), pdf.end(), jpg.begin(), jpg.end()), pdf.end())
        << "the JPEG is embedded unchanged";
    // A missing source or an empty path gives 0, and no PDF is written.
    EXPECT_EQ(module.SaveImageAsPdf(Path("missing.png")), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("missing.pdf")));
    EXPECT_EQ(module.SaveImageAsPdf(""), 0);
}

}  // namespace
