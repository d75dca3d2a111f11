/*
 * Renders watermark text into a BGR cv::Mat. MakeFont builds an unantialiased font that tries the
 * desktop family first and the CJK family second. RenderText shrinks the pixel size until the
 * font's cell fits the wanted height, paints the text onto a QImage filled with the background,
 * and copies its rows out. An empty result comes back when there is no GUI application, the text
 * is empty, or the canvas would be too large.
 */
#include "QtWatermarkTextRenderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const char kCjkFallback[] = "Noto Sans CJK SC";

// The largest canvas drawn: a watermark size from a hand-edited Sys.ini could otherwise ask for gigabytes.
constexpr int64_t kMaxCanvasPixels = int64_t{1} << 26;

QFont MakeFont(const imaging::WatermarkFont& wanted, int pixelSize) {
    QFont font;
    font.setFamilies(
        {QtWatermarkTextRenderer::DesktopFamily(wanted.family), QString::fromLatin1(kCjkFallback)});
    font.setPixelSize(std::max(1, pixelSize));
    // Kept within 1..1000, the span of Qt's weight values.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(wanted.weight, 1, 1000)));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // NoAntialias leaves each glyph pixel either the text colour or the background.
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    return font;
}

}  // namespace

QString QtWatermarkTextRenderer::DesktopFamily(const std::string& family) {
    // Any other family name passes through unchanged.
    if (family == "Arial") return QStringLiteral("Liberation Sans");
    return QString::fromStdString(family);
}

cv::Mat QtWatermarkTextRenderer::RenderText(const std::string& text, const imaging::WatermarkFont& wanted,
                                            const cv::Vec3b& textColour, const cv::Vec3b& background) {
    // qobject_cast fails for a plain QCoreApplication, so fonts are used only when a GUI
    // application exists.
    if (text.empty() || wanted.pixelHeight < 1 ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));

    // Pixel sizes name the em; a Windows height names the whole cell, so shrink until the cell fits.
    QFont font = MakeFont(wanted, wanted.pixelHeight);
    const int cell = QFontMetrics(font).height();
    if (cell > wanted.pixelHeight) {
        // For example, a wanted height of 20 with a cell of 24 starts at lround(400/24) = 17. The
        // loop below then steps down one pixel at a time while the cell is still higher than 20.
        int size = static_cast<int>(
            std::lround(static_cast<double>(wanted.pixelHeight) * wanted.pixelHeight / cell));
        font = MakeFont(wanted, size);
        while (size > 1 && QFontMetrics(font).height() > wanted.pixelHeight) font = MakeFont(wanted, --size);
    }
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(qtext);
    const int height = metrics.height();
    // The side and pixel limits bound the canvas size before any allocation.
    if (width < 1 || height < 1 || width > 32767 || height > 32767 ||
        int64_t{width} * height > kMaxCanvasPixels)
        return {};

    QImage canvas(width, height, QImage::Format_BGR888);
    if (canvas.isNull()) return {};
    // QColor takes red, green, blue, while the Vec3b colours are in BGR order, so the indices are
    // reversed. The same applies to the pen colour.
    canvas.fill(QColor(background[2], background[1], background[0]));
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(QColor(textColour[2], textColour[1], textColour[0]));
        // The baseline sits at the ascent, so the top of the cell is row 0.
        painter.drawText(0, metrics.ascent(), qtext);
    }
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.ptr(y), canvas.constScanLine(y), static_cast<size_t>(width) * 3);
    return out;
}
