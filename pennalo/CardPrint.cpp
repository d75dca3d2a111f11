/*
 * Turns a bitmap file into one printed page. Each public print function loads the BMP first, so an
 * unreadable file never opens a job. It then starts a job through the PrintBackend, on the default
 * printer or, for PrintCard2 and PrintCard3, on a named printer found in the printer list. It may
 * add a caption band before handing the rows to PrintRows. PrintRows converts the millimetre
 * position and the 96-dpi pixel size into device pixels with PlaceOnPage, pulls the result inside
 * the printable area with KeepInPrintableArea, draws once and finishes the job.
 */
#include "CardPrint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BmpFile.h"
#include "CardFonts.h"
#include "CardText.h"
#include "TextCodec.h"

namespace pennalo {

namespace {

// Passed as docName to every StartJob call in this file.
constexpr const char* kDocName = "printer";

// Placement arithmetic runs in 64 bits and is narrowed here, so a huge dpi, size or scale
// saturates at INT_MIN or INT_MAX instead of wrapping.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Chooses the device for PrintCard2 and PrintCard3.
std::unique_ptr<PrintJob> StartNamedOrDefault(PrintBackend& backend, const std::string& printer) {
    // An empty name skips the list lookup. The match is a substring search over the "\r\n"-joined
    // list, so "Office" also matches "Office 2". StartJob then receives printer unchanged, and a
    // null from it is returned without falling back to the default.
    if (!printer.empty()) {
        // GetPrintLst cuts a longer list at whole names, so a printer listed past
        // kPrinterListBytes - 1 bytes is never matched and the default is used.
        std::vector<char> list(kPrinterListBytes);
        if (GetPrintLst(backend, list.data(), kPrinterListBytes) && std::strstr(list.data(), printer.c_str()))
            return backend.StartJob(printer, kDocName);
    }
    // Empty name, no printer list, or no match: the default printer.
    return backend.StartJob(std::string(), kDocName);
}

// Prints rows [srcTop, srcTop + srcHeight) of image, sized as if the image were layoutHeight high.
bool PrintRows(PrintJob& job, const QImage& image, short x, short y, int srcTop, int srcHeight,
               int layoutHeight, int scalePercent) {
    // layoutHeight, not srcHeight, sets the printed height, so one half of a bitmap is laid out as
    // half the image high and the source rows are stretched onto that target.
    const PrintPlacement p = KeepInPrintableArea(
        PlaceOnPage(job.DpiX(), job.DpiY(), x, y, image.width(), layoutHeight, scalePercent),
        job.PrintableSize());
    job.DrawImage(QRect(p.left, p.top, p.width, p.height), image, QRect(0, srcTop, image.width(), srcHeight));
    // Finish ends the page and submits it, so the single DrawImage must come before it and nothing
    // may use job afterwards.
    return job.Finish();
}

}  // namespace

PrintPlacement PlaceOnPage(int dpiX, int dpiY, short xMm, short yMm, int imageWidth, int imageHeight,
                           int scalePercent) {
    PrintPlacement p{};
    // Millimetres to device pixels at 254 tenths of a millimetre per inch, truncated: 20 mm at 300
    // dpi gives 300 × 20 × 10 / 254 = 236.
    p.left = ClampToInt(int64_t{dpiX} * xMm * 10 / 254);
    p.top = ClampToInt(int64_t{dpiY} * yMm * 10 / 254);
    // 96-dpi screen pixels to device pixels: a 324-pixel width at 300 dpi gives 300 × 324 / 96 =
    // 1012.
    const int width = ClampToInt(int64_t{dpiX} * imageWidth / kScreenDpi);
    const int height = ClampToInt(int64_t{dpiY} * imageHeight / kScreenDpi);
    // Scaling follows the dpi conversion, and each step truncates on its own: 1012 at 50 % gives
    // 506.
    p.width = ClampToInt(int64_t{scalePercent} * width / 100);
    p.height = ClampToInt(int64_t{scalePercent} * height / 100);
    return p;
}

PrintPlacement KeepInPrintableArea(const PrintPlacement& placement, QSize printable) {
    // A zero or negative size means the device gave no printable area, so the placement is used as
    // computed.
    if (printable.width() <= 0 || printable.height() <= 0) return placement;
    PrintPlacement p = placement;
    if (p.width > printable.width() || p.height > printable.height()) {
        // One factor, the smaller ratio, is used for both axes to keep proportions. The max with 1
        // prevents division by zero. Example: 3000 × 2000 in a 2400 × 3000 area gives ratios 0.8
        // and 1.5, so the card becomes 2400 × 1600.
        const double scale = std::min(static_cast<double>(printable.width()) / std::max(p.width, 1),
                                      static_cast<double>(printable.height()) / std::max(p.height, 1));
        // The min bounds each side by the area after the truncating cast.
        p.width = std::min(printable.width(), static_cast<int>(p.width * scale));
        p.height = std::min(printable.height(), static_cast<int>(p.height * scale));
    }
    // Once the size fits, the upper bound is not negative, so clamp is well defined. A card at
    // left 2000 and 1000 wide in a 2400-wide area moves to left 1400; a negative left becomes 0.
    p.left = std::clamp(p.left, 0, printable.width() - p.width);
    p.top = std::clamp(p.top, 0, printable.height() - p.height);
    return p;
}

QImage AddCaptionBand(const QImage& image, std::string_view caption, bool below, CaptionStyle style) {
    const int w = image.width();
    const int h = image.height();
    // The output is RGB32 and kCaptionBandHeight rows taller. The white fill is the band's
    // background and lies under any transparent pixels of image.
    QImage out(w, h + kCaptionBandHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    // With below, the image sits at row 0 and the band under it; otherwise the band fills rows 0
    // to 39 and the image starts at row 40.
    const int imageTop = below ? 0 : kCaptionBandHeight;
    const int bandTop = below ? h : 0;
    const int bandBottom = bandTop + kCaptionBandHeight;

    // a caption a Linux editor wrote (UTF-8) is broken and drawn as the same text in GBK would be
    std::string text = platform::Utf8OrGbkToGbk(caption);
    int top = bandTop;
    QFont font;
    const bool centred = style == CaptionStyle::Centred;
    if (centred) {
        // Centred always breaks after kCaptionBreakBytes GBK bytes; LeftSongTi breaks only for
        // images narrower than kCaptionBreakMaxWidth.
        text = BreakCaption(text, kCaptionBreakBytes);
        font = CardFont(HeiTiFamilies(), 16, 400);
    } else {
        if (w < kCaptionBreakMaxWidth) text = BreakCaption(text, kCaptionBreakBytes);
        font = CardFont(SongTiFamilies(), 14, 400);
        top = bandTop + 10;
    }
    // BreakCaption works on the GBK bytes so no character is split; only afterwards is the text
    // converted to UTF-8 for QString.
    QString qtext = QString::fromUtf8(platform::GbkToUtf8Lossy(text));
    // BreakCaption inserts "\r\n" and a caption may carry its own, so normalising before the split
    // keeps a stray "\r" out of every drawn line.
    qtext.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = qtext.split(QLatin1Char('\n'));

    // The lines at the font's own line spacing (a character from a fallback font does not push the next
    // line down), moved up, and if need be drawn closer together, until the last one ends in the band.
    const QFontMetrics metrics(font);
    const int n = static_cast<int>(lines.size());
    int step = metrics.lineSpacing();
    const auto blockBottom = [&] { return top + (n - 1) * step + metrics.height(); };
    // Example: band 0 to 40, top 10, two lines with spacing 20 and height 18 end at 10 + 20 + 18 =
    // 48, past 40. Top becomes max(0, 40 - 20 - 18) = 2, so the block ends at 40.
    if (blockBottom() > bandBottom) top = std::max(bandTop, bandBottom - (n - 1) * step - metrics.height());
    // Only when the block still overflows with top at the band's top is the spacing shrunk, never
    // below 1 pixel. Lines may then overlap, and the clip cuts what still overflows.
    if (n > 1 && blockBottom() > bandBottom)
        step = std::max(1, (bandBottom - top - metrics.height()) / (n - 1));

    QPainter painter(&out);
    painter.drawImage(0, imageTop, image);
    painter.setClipRect(QRect(0, bandTop, w, kCaptionBandHeight));  // the text never covers the card
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::black);
    painter.setFont(font);
    for (int i = 0; i < n; ++i) {
        // A centred line wider than the image gets a negative x, and the clip trims it to the
        // band.
        const int x = centred ? (w - metrics.horizontalAdvance(lines[i])) / 2 : 0;
        // drawText takes the baseline, so the ascent is added to each line's top.
        painter.drawText(QPoint(x, top + i * step + metrics.ascent()), lines[i]);
    }
    painter.end();
    return out;
}

bool GetPrintLst(PrintBackend& backend, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return false;
    // Zeroing first makes the result NUL-terminated wherever copying stops, and leaves an empty
    // string when false is returned for having no printers.
    std::memset(buffer, 0, static_cast<size_t>(size));
    const std::vector<std::string> names = backend.PrinterNames();
    if (names.empty()) return false;
    size_t used = 0;
    const size_t room = static_cast<size_t>(size) - 1;  // keep the terminating NUL
    for (const std::string& name : names) {
        const std::string line = name + "\r\n";
        // Copying stops at the first name that does not fit, even if a later one would. With size
        // 10 and names "A" and "Printer1", only "A\r\n" is written, since 3 + 10 exceeds the 9
        // usable bytes.
        if (used + line.size() > room) break;
        std::memcpy(buffer + used, line.data(), line.size());
        used += line.size();
    }
    // True whenever the backend reported a printer, even if no name fitted.
    return true;
}

bool PrintCard(PrintBackend& backend, const std::string& bmpPath, short x, short y) {
    // Face 0 selects the whole bitmap in PrintCardByFace.
    return PrintCardByFace(backend, bmpPath, x, y, 0);
}

bool PrintCardByFace(PrintBackend& backend, const std::string& bmpPath, short x, short y, short face) {
    const QImage image = LoadBmpFile(bmpPath);
    if (image.isNull()) return false;
    // The default printer, with no printer-list lookup.
    auto job = backend.StartJob(std::string(), kDocName);
    if (!job) return false;
    const int h = image.height();
    // Face 1 takes rows 0 to h/2 and face 2 the rest. For h = 413, face 1 takes 206 rows and face
    // 2 takes 207, both laid out as 206 high.
    if (face == 1) return PrintRows(*job, image, x, y, 0, h / 2, h / 2, 100);
    if (face == 2) return PrintRows(*job, image, x, y, h / 2, h - h / 2, h / 2, 100);
    return PrintRows(*job, image, x, y, 0, h, h, 100);
}

bool PrintCard2(PrintBackend& backend, const std::string& printer, const std::string& bmpPath, short x,
                short y, const char* caption) {
    QImage image = LoadBmpFile(bmpPath);
    if (image.isNull()) return false;
    auto job = StartNamedOrDefault(backend, printer);
    if (!job) return false;
    // The band is added only after the job has started, so a failed start skips rendering the
    // text; the placement then uses the taller image.
    if (caption != nullptr) image = AddCaptionBand(image, caption, false, CaptionStyle::Centred);
    return PrintRows(*job, image, x, y, 0, image.height(), image.height(), 100);
}

bool PrintCard3(PrintBackend& backend, const std::string& printer, const std::string& bmpPath, short x,
                short y, const char* caption, int scalePercent, int captionBelow) {
    QImage image = LoadBmpFile(bmpPath);
    if (image.isNull()) return false;
    auto job = StartNamedOrDefault(backend, printer);
    if (!job) return false;
    if (caption != nullptr)
        image = AddCaptionBand(image, caption, captionBelow == 1, CaptionStyle::LeftSongTi);
    // scalePercent is only used by PlaceOnPage, so the caption band is scaled together with the
    // card.
    return PrintRows(*job, image, x, y, 0, image.height(), image.height(), scalePercent);
}

}  // namespace pennalo
