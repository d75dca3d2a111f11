#include "CardPrint.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "FakePrintSystem.h"
#include "QtPrintBackend.h"
#include "TestSupport.h"
#include "TextCodec.h"

using namespace pennalo;
using namespace pennalo::test;

namespace {

struct Drawn {
    QRect target;
    QImage image;
    QRect source;
};

// Records every job and what it printed.
struct FakeState {
    std::vector<std::string> printers;
    std::vector<std::string> startedOn;  // printer argument of each StartJob
    std::vector<std::string> docNames;
    std::vector<Drawn> drawn;
    bool acceptNamed = true;  // whether a non-empty printer name opens
    bool finishResult = true;
    int finished = 0;
    int dpi = 600;
    QSize printable{4960, 7016};  // A4 at 600 dpi
};

class FakeJob : public PrintJob {
public:
    explicit FakeJob(FakeState& s) : s_(s) {}
    int DpiX() const override { return s_.dpi; }
    int DpiY() const override { return s_.dpi; }
    QSize PrintableSize() const override { return s_.printable; }
    void DrawImage(const QRect& target, const QImage& image, const QRect& source) override {
        s_.drawn.push_back({target, image, source});
    }
    bool Finish() override {
        ++s_.finished;
        return s_.finishResult;
    }

private:
    FakeState& s_;
};

class FakeBackend : public PrintBackend {
public:
    explicit FakeBackend(FakeState& s) : s_(s) {}
    std::vector<std::string> PrinterNames() override { return s_.printers; }
    std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& docName) override {
        s_.startedOn.push_back(printer);
        s_.docNames.push_back(docName);
        if (!printer.empty() && !s_.acceptNamed) return nullptr;
        return std::make_unique<FakeJob>(s_);
    }

private:
    FakeState& s_;
};

QImage SolidImage(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class CardPrintTest : public ::testing::Test {
protected:
    std::string Bitmap(int w, int h, QRgb colour = qRgb(0, 0, 0)) {
        const std::string path = dir_.File("card" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
        WriteBmp(SolidImage(w, h, colour), path);
        return path;
    }
    TempDir dir_;
    FakeState state_;
    FakeBackend backend_{state_};
};

// Ink rows of the band (non-white) at or below row `from`.
int InkRowsFrom(const QImage& image, int from, int to) {
    int rows = 0;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

int RightmostInk(const QImage& image, int from, int to) {
    int right = -1;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) right = std::max(right, x);
    return right;
}

}  // namespace

TEST(PrintGeometry, MillimetresAndScreenSizeInPrinterPixels) {
    struct Case {
        int dpiX, dpiY;
        short x, y;
        int w, h, scale;
        PrintPlacement expected;
    } cases[] = {
        {600, 600, 50, 0, 324, 206, 100, {1181, 0, 2025, 1287}},
        {600, 600, 0, 50, 324, 206, 50, {0, 1181, 1012, 643}},
        {300, 600, 10, 10, 648, 206, 100, {118, 236, 2025, 1287}},
        {96, 96, 0, 0, 324, 412, 100, {0, 0, 324, 412}},
        {1200, 1200, 254, 254, 96, 96, 200, {12000, 12000, 2400, 2400}},
        {600, 600, -10, 5, 324, 246, 100, {-236, 118, 2025, 1537}},
    };
    for (const auto& c : cases) {
        const PrintPlacement p = PlaceOnPage(c.dpiX, c.dpiY, c.x, c.y, c.w, c.h, c.scale);
        EXPECT_EQ(p.left, c.expected.left) << c.x;
        EXPECT_EQ(p.top, c.expected.top) << c.y;
        EXPECT_EQ(p.width, c.expected.width) << c.w;
        EXPECT_EQ(p.height, c.expected.height) << c.h;
    }
}

TEST(PrintGeometry, TheCardStaysInsideThePrintableArea) {
    const QSize a4(4960, 7016);  // A4 portrait at 600 dpi, no margins
    struct Case {
        const char* what;
        PrintPlacement placed;
        QSize printable;
        PrintPlacement expected;
    } cases[] = {
        {"inside: as placed", {1181, 1181, 2025, 2575}, a4, {1181, 1181, 2025, 2575}},
        {"touching the right edge", {2935, 0, 2025, 1287}, a4, {2935, 0, 2025, 1287}},
        // 正反面(横向) at 50 mm: 171.5 mm wide, 15 mm past the right edge; moved in, its size kept
        {"landscape face at 50 mm", {1181, 1181, 4050, 1287}, a4, {910, 1181, 4050, 1287}},
        {"past the bottom", {100, 6500, 2025, 1287}, a4, {100, 5729, 2025, 1287}},
        {"left of the origin", {-236, -10, 2025, 1287}, a4, {0, 0, 2025, 1287}},
        // larger than the area (scale 200 %): scaled down to its width, proportions kept, then moved in
        {"wider than the page", {1181, 1181, 8100, 2574}, a4, {0, 1181, 4960, 1576}},
        {"taller than the page", {0, 0, 4050, 14000}, a4, {0, 0, 2029, 7016}},
        {"unknown area: as placed", {1181, 1181, 8100, 2574}, QSize(), {1181, 1181, 8100, 2574}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintPlacement p = KeepInPrintableArea(c.placed, c.printable);
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST_F(CardPrintTest, PrinterListHoldsWholeNamesOnly) {
    char buffer[40];
    EXPECT_FALSE(GetPrintLst(backend_, nullptr, 10));
    EXPECT_FALSE(GetPrintLst(backend_, buffer, 0));
    EXPECT_FALSE(GetPrintLst(backend_, buffer, -5));
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(GetPrintLst(backend_, buffer, 32));  // no printer
    EXPECT_EQ(buffer[0], '\0');

    state_.printers = {"Alpha", "Beta"};
    struct Case {
        int size;
        std::string text;
    } cases[] = {
        {32, "Alpha\r\nBeta\r\n"},
        {14, "Alpha\r\nBeta\r\n"},
        {13, "Alpha\r\n"},
        {8, "Alpha\r\n"},
        {7, ""},
        {1, ""},
    };
    for (const auto& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_TRUE(GetPrintLst(backend_, buffer, c.size)) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        for (int i = static_cast<int>(c.text.size()); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0') << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer, size " << c.size;
    }
}

TEST_F(CardPrintTest, PrinterChoice) {
    const std::string bmp = Bitmap(324, 206);
    state_.printers = {"Office Laser", "Card Printer"};
    struct Case {
        std::string printer;
        std::vector<std::string> startedOn;
    } cases[] = {
        {"", {""}},
        {"Card Printer", {"Card Printer"}},
        {"Office", {"Office"}},  // a substring is accepted and passed on unchanged
        {"Label Printer", {""}},
    };
    for (const auto& c : cases) {
        state_.startedOn.clear();
        EXPECT_TRUE(PrintCard3(backend_, c.printer, bmp, 0, 0, nullptr, 100, 0)) << c.printer;
        EXPECT_EQ(state_.startedOn, c.startedOn) << c.printer;
        state_.startedOn.clear();
        EXPECT_TRUE(PrintCard2(backend_, c.printer, bmp, 0, 0, nullptr)) << c.printer;
        EXPECT_EQ(state_.startedOn, c.startedOn) << c.printer;
    }
    EXPECT_EQ(state_.docNames.front(), "printer");

    // a named printer that cannot be opened is a failure, not a fall-back
    state_.acceptNamed = false;
    EXPECT_FALSE(PrintCard3(backend_, "Card Printer", bmp, 0, 0, nullptr, 100, 0));
    // without printers the list fails and the default printer is taken
    state_.printers.clear();
    state_.startedOn.clear();
    EXPECT_TRUE(PrintCard3(backend_, "Card Printer", bmp, 0, 0, nullptr, 100, 0));
    EXPECT_EQ(state_.startedOn, std::vector<std::string>{""});
}

TEST_F(CardPrintTest, UnloadableBitmapFailsBeforeAnyJobAndFailedSubmissionIsReported) {
    const std::string missing = dir_.File("missing.bmp");
    EXPECT_FALSE(PrintCard(backend_, missing, 0, 0));
    EXPECT_FALSE(PrintCardByFace(backend_, missing, 0, 0, 1));
    EXPECT_FALSE(PrintCard2(backend_, "", missing, 0, 0, "x"));
    EXPECT_FALSE(PrintCard3(backend_, "", missing, 0, 0, "x", 100, 1));
    EXPECT_TRUE(state_.startedOn.empty());

    const std::string bmp = Bitmap(324, 206);
    state_.finishResult = false;
    EXPECT_FALSE(PrintCard(backend_, bmp, 0, 0));
    EXPECT_FALSE(PrintCard3(backend_, "", bmp, 0, 0, "x", 100, 1));
    EXPECT_FALSE(PrintCard2(backend_, "", bmp, 0, 0, "x"));
    EXPECT_FALSE(PrintCardByFace(backend_, bmp, 0, 0, 1));
    EXPECT_EQ(state_.finished, 4);
}

TEST_F(CardPrintTest, FaceSelectsTheHalfToPrint) {
    const std::string bmp = Bitmap(324, 412);
    struct Case {
        short face;
        QRect source;
        QRect target;
    } cases[] = {
        {0, QRect(0, 0, 324, 412), QRect(1181, 236, 2025, 2575)},
        {1, QRect(0, 0, 324, 206), QRect(1181, 236, 2025, 1287)},
        {2, QRect(0, 206, 324, 206), QRect(1181, 236, 2025, 1287)},
        {7, QRect(0, 0, 324, 412), QRect(1181, 236, 2025, 2575)},
    };
    for (const auto& c : cases) {
        state_.drawn.clear();
        ASSERT_TRUE(PrintCardByFace(backend_, bmp, 50, 10, c.face));
        ASSERT_EQ(state_.drawn.size(), 1u);
        EXPECT_EQ(state_.drawn[0].source, c.source) << c.face;
        EXPECT_EQ(state_.drawn[0].target, c.target) << c.face;
    }
    state_.drawn.clear();
    ASSERT_TRUE(PrintCard(backend_, bmp, 50, 10));
    EXPECT_EQ(state_.drawn.at(0).source, QRect(0, 0, 324, 412));
    EXPECT_EQ(state_.startedOn, std::vector<std::string>(5, ""));
}

TEST_F(CardPrintTest, CaptionBandPlacementAndScale) {
    const QRgb blue = qRgb(0, 0, 255);
    const std::string bmp = Bitmap(324, 206, blue);
    struct Case {
        int captionBelow;
        int imageTop, bandTop;
    } cases[] = {{1, 0, 206}, {0, 40, 0}, {2, 40, 0}};
    for (const auto& c : cases) {
        state_.drawn.clear();
        ASSERT_TRUE(PrintCard3(backend_, "", bmp, 0, 0, "A", 50, c.captionBelow));
        const Drawn& d = state_.drawn.at(0);
        ASSERT_EQ(d.image.size(), QSize(324, 246));
        EXPECT_EQ(d.source, QRect(0, 0, 324, 246));
        EXPECT_EQ(d.target.size(), QSize(1012, 768));  // 600 × 246 / 96 = 1537, halved
        EXPECT_EQ(d.image.pixel(5, c.imageTop) & 0xFFFFFF, blue & 0xFFFFFF) << c.captionBelow;
        EXPECT_EQ(d.image.pixel(300, c.bandTop + 39) & 0xFFFFFF, 0xFFFFFFu) << c.captionBelow;
        EXPECT_GT(InkRowsFrom(d.image, c.bandTop + 10, c.bandTop + 40), 3) << c.captionBelow;
        EXPECT_EQ(InkRowsFrom(d.image, c.bandTop, c.bandTop + 10), 0) << "caption starts 10 pixels down";
    }
    // PrintCard2 puts the band on top; a null caption prints the bitmap alone
    state_.drawn.clear();
    ASSERT_TRUE(PrintCard2(backend_, "", bmp, 0, 0, "A"));
    EXPECT_EQ(state_.drawn.at(0).image.pixel(5, 40) & 0xFFFFFF, blue & 0xFFFFFF);
    EXPECT_GT(InkRowsFrom(state_.drawn.at(0).image, 0, 40), 3);
    state_.drawn.clear();
    ASSERT_TRUE(PrintCard2(backend_, "", bmp, 0, 0, nullptr));
    EXPECT_EQ(state_.drawn.at(0).image.size(), QSize(324, 206));
    // an empty caption still prints the band
    state_.drawn.clear();
    ASSERT_TRUE(PrintCard3(backend_, "", bmp, 0, 0, "", 100, 1));
    EXPECT_EQ(state_.drawn.at(0).image.size(), QSize(324, 246));
}

TEST_F(CardPrintTest, LongCaptionBreaksOnlyOnNarrowImages) {
    const std::string caption = std::string(38, 'A') + "BC";
    const QImage narrow =
        AddCaptionBand(SolidImage(324, 206, qRgb(0, 0, 255)), caption, true, CaptionStyle::LeftSongTi);
    const QImage wide =
        AddCaptionBand(SolidImage(648, 206, qRgb(0, 0, 255)), caption, true, CaptionStyle::LeftSongTi);
    // the second line starts below the first one's 14-pixel characters
    const int secondLine = 206 + 10 + 16;
    EXPECT_GT(InkRowsFrom(narrow, secondLine, 246), 2);
    EXPECT_EQ(InkRowsFrom(wide, secondLine, 246), 0);
    // "BC" alone on the second line: its ink ends near the left edge; on one line the text runs on
    EXPECT_LT(RightmostInk(narrow, secondLine, 246), 30);
    EXPECT_GT(RightmostInk(wide, 206, 246), 250);
}

// A caption that a Linux editor wrote in UTF-8 prints as the same text in GBK does, and a caption of two
// lines shows both whole inside its band, above or below the card, in either style.
TEST_F(CardPrintTest, CaptionsInUtf8OrGbkPrintAlikeWithBothLinesInTheBand) {
    const std::string utf8 = "北京市东城区公安分局证件查验  2024-06-15 10:00:00";
    const std::string gbk = platform::Utf8ToGbk(utf8);
    ASSERT_FALSE(gbk.empty());
    const QImage card = SolidImage(324, 206, qRgb(0, 0, 255));
    for (const CaptionStyle style : {CaptionStyle::LeftSongTi, CaptionStyle::Centred}) {
        for (const bool below : {true, false}) {
            SCOPED_TRACE(std::string(style == CaptionStyle::Centred ? "centred" : "left") +
                         (below ? ", below" : ", above"));
            const QImage fromGbk = AddCaptionBand(card, gbk, below, style);
            EXPECT_TRUE(AddCaptionBand(card, utf8, below, style) == fromGbk) << "UTF-8 drawn differently";
            const int bandTop = below ? 206 : 0;
            // the caption breaks after 38 bytes: the second line has ink in the band's lower half, and the
            // band's last rows none (nothing cut off at its edge)
            EXPECT_GT(InkRowsFrom(fromGbk, bandTop + 22, bandTop + 40), 6);
            EXPECT_EQ(InkRowsFrom(fromGbk, bandTop + 38, bandTop + 40), 0);
            // the card itself stays untouched
            const int cardTop = below ? 0 : 40;
            EXPECT_EQ(fromGbk.copy(0, cardTop, 324, 206), card.convertToFormat(fromGbk.format()));
        }
    }
}

// The page as the spooler would get it: printed into a PDF and rasterised at 600 dpi, the ink box lies where
// the millimetres put it, at the bitmap's 96-dpi screen size.
TEST_F(CardPrintTest, PrintCard3IntoPdfLandsWhereTheMillimetresSay) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
    const std::string bmp = Bitmap(324, 206);
    struct Case {
        short x, y;
        int scale;
        QRect ink;
    } cases[] = {
        {50, 20, 100, QRect(1181, 472, 2025, 1287)},
        {10, 30, 50, QRect(236, 708, 1012, 643)},
    };
    for (const auto& c : cases) {
        const std::string pdf = dir_.File("page.pdf");
        QtPrintBackend pdfBackend(pdf, 600);
        ASSERT_TRUE(PrintCard3(pdfBackend, "", bmp, c.x, c.y, nullptr, c.scale, 0));
        const std::string prefix = dir_.File("page");
        const std::string cmd = "pdftoppm -r 600 -gray -f 1 -l 1 -x 0 -y 0 -W 3600 -H 2400 -singlefile '" +
                                pdf + "' '" + prefix + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const QImage page =
            QImage(QString::fromStdString(prefix + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(page.isNull());
        int left = page.width(), top = page.height(), right = -1, bottom = -1;
        for (int y = 0; y < page.height(); ++y) {
            const uchar* row = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x) {
                if (row[x] < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_NEAR(left, c.ink.left(), 2) << c.scale;
        EXPECT_NEAR(top, c.ink.top(), 2) << c.scale;
        EXPECT_NEAR(right - left + 1, c.ink.width(), 2) << c.scale;
        EXPECT_NEAR(bottom - top + 1, c.ink.height(), 2) << c.scale;
    }
}

// The real back end over a print system that stands in for CUPS: a queue that refuses jobs, or no queue
// to take a job without a printer name, gives failure before any job starts.
TEST_F(CardPrintTest, QueueThatRefusesJobsOrNoQueueToTakeTheJobIsAFailure) {
    const std::string bmp = Bitmap(324, 206);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> queues;  // name, accepting jobs
        std::string defaultName;
        std::string printer;
        std::vector<std::string> askedAbout;  // the queues whose state was asked
    } cases[] = {
        {"the default queue refuses jobs", {{"PDF", false}}, "PDF", "", {"PDF"}},
        {"the one queue refuses jobs", {{"PDF", false}}, "", "", {"PDF"}},
        {"several queues, none the default", {{"PDF", true}, {"Office", true}}, "", "", {}},
        {"no queue", {}, "", "", {}},
    };
    for (const Case& c : cases) {
        testsupport::FakePrintSystem system;
        for (const auto& [name, accepting] : c.queues) system.AddPrinter(name, accepting, "maintenance");
        system.list.defaultName = c.defaultName;
        QtPrintBackend backend(system);
        EXPECT_FALSE(PrintCard2(backend, c.printer, bmp, 10, 10, "caption")) << c.what;
        EXPECT_FALSE(PrintCard3(backend, c.printer, bmp, 10, 10, "caption", 100, 1)) << c.what;
        std::vector<std::string> askedTwice = c.askedAbout;
        askedTwice.insert(askedTwice.end(), c.askedAbout.begin(), c.askedAbout.end());
        EXPECT_EQ(system.asked, askedTwice) << c.what;
        EXPECT_EQ(system.submissionsAsked, 0) << c.what;
    }
}

// 正反面(横向) (648 × 206, 171.5 mm wide) at the first-start position (50 mm, 50 mm) on an A4 page: the whole
// card lands on the paper, at its real size, moved in from the right edge.
TEST_F(CardPrintTest, ALandscapeCardAtFiftyMillimetresLiesWholeOnTheA4Page) {
    const std::string bmp = Bitmap(648, 206);
    ASSERT_TRUE(PrintCard3(backend_, "", bmp, 50, 50, nullptr, 100, 1));
    ASSERT_EQ(state_.drawn.size(), 1u);
    EXPECT_EQ(state_.drawn[0].target, QRect(4960 - 4050, 1181, 4050, 1287));

    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
    const std::string pdf = dir_.File("landscape.pdf");
    QtPrintBackend pdfBackend(pdf, 600);
    ASSERT_TRUE(PrintCard3(pdfBackend, "", bmp, 50, 50, nullptr, 100, 1));
    const std::string prefix = dir_.File("landscape");
    const std::string cmd = "pdftoppm -r 150 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const QImage page =
        QImage(QString::fromStdString(prefix + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    int left = page.width(), right = -1;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // 4050 printer pixels at 600 dpi are 1012.5 pixels at 150 dpi, ending at the page's right edge
    EXPECT_NEAR(right - left + 1, 1012, 2);
    EXPECT_NEAR(right, page.width() - 1, 2);
}
