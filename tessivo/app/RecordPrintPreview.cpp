/*
 * Lays out and paints the record grid for printing, and runs the preview dialog that prints it.
 * MakeLayout turns the table's rows into heading and cell texts for RecordPager::kGridColumns.
 * PaintRecordPages measures each column at its widest text plus padding and scales all widths so
 * they add up to the page width. It works out every page break before painting, so each footer can
 * show the page count. Preview wraps this in a QPrintPreviewDialog whose paintRequested handler
 * repaints each time and, for a native printer, keeps the submission check that Preview turns into
 * its returned text.
 */
#include "RecordPrintPreview.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <vector>

#include "TmainForm.h"
#include "records/RecordPager.h"

namespace recordprint {

namespace {

// Padding on each side of a cell's text; it is multiplied by mm, the device pixels per millimetre,
// before use.
constexpr double kCellPadding = 1.0;  // millimetres
constexpr double kFontPoints = 9.0;

QFont PrintFont(double pointSize) {
    QFont font;
    // setFamilies gives Qt an ordered list to match glyphs against, so characters the first family
    // lacks can come from the second.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(pointSize);
    return font;
}

// cells[r][c] is the text of row r in grid column c. widths stays empty here and is filled later
// by PaintRecordPages, in the same order as columns and headings.
struct Layout {
    std::vector<int> columns;    // indexes into the table
    std::vector<double> widths;  // device pixels
    std::vector<QString> headings;
    std::vector<std::vector<QString>> cells;
};

Layout MakeLayout(const SqlTable& rows) {
    Layout l;
    for (const char* name : RecordPager::kGridColumns) {
        l.columns.push_back(rows.ColumnIndex(name));
        l.headings.push_back(QString::fromUtf8(name));
    }
    for (const auto& row : rows.rows) {
        std::vector<QString> texts;
        // A column index outside a row's size, for instance a negative one, gives an empty cell
        // instead of a read past the row.
        for (int c : l.columns)
            texts.push_back(c >= 0 && c < static_cast<int>(row.size())
                                ? QString::fromStdString(row[c].AsText())
                                : QString());
        l.cells.push_back(std::move(texts));
    }
    return l;
}

}  // namespace

int PaintRecordPages(QPagedPaintDevice& device, const SqlTable& rows, const QString& date) {
    QPainter painter;
    // A device that cannot be painted on gives 0 pages, and nothing is drawn.
    if (!painter.begin(&device)) return 0;
    // At 600 dpi, mm is 600 / 25.4 ≈ 23.6, so the 1 mm padding is about 24 device pixels.
    const double mm = device.logicalDpiX() / 25.4;
    const double pageWidth = device.width();
    const double pageHeight = device.height();
    const QFont font = PrintFont(kFontPoints);
    const QFont headerFont = PrintFont(14);
    painter.setFont(font);
    // These metrics are bound to the device, so every measurement is in the same pixels as the
    // page coordinates.
    const QFontMetricsF metrics(font, &device);
    const double pad = kCellPadding * mm;

    Layout l = MakeLayout(rows);
    // Optimal widths, then all scaled so the grid fills the page width.
    double total = 0;
    for (size_t c = 0; c < l.columns.size(); ++c) {
        double w = metrics.horizontalAdvance(l.headings[c]);
        for (const auto& texts : l.cells) w = std::max(w, metrics.horizontalAdvance(texts[c]));
        l.widths.push_back(w + 2 * pad);
        total += w + 2 * pad;
    }
    // For example, columns needing 300 and 500 pixels on a 4000-pixel page are scaled by 5, to
    // 1500 and 2500. Texts wider than the page shrink their columns the same way, and rowHeight's
    // wrapping then takes up the overflow.
    for (double& w : l.widths) w *= pageWidth / total;

    // A row is as tall as its tallest cell text wrapped to its column's inner width (the 1e6
    // height leaves the height unbounded), at least one line, plus top and bottom padding.
    // TextWrapAnywhere breaks long unbroken texts such as numbers.
    auto rowHeight = [&](const std::vector<QString>& texts) {
        double h = metrics.height();
        for (size_t c = 0; c < texts.size(); ++c) {
            const QRectF r = metrics.boundingRect(QRectF(0, 0, l.widths[c] - 2 * pad, 1e6),
                                                  Qt::TextWordWrap | Qt::TextWrapAnywhere, texts[c]);
            h = std::max(h, r.height());
        }
        return h + 2 * pad;
    };
    // The header band is one line of the 14-point font plus 4 mm; the footer is one body line plus
    // 3 mm.
    const double headerHeight = QFontMetricsF(headerFont, &device).height() + 4 * mm;
    const double footerHeight = metrics.height() + 3 * mm;
    const double bodyTop = headerHeight;
    const double bodyBottom = pageHeight - footerHeight;

    // Page breaks first, so every footer knows the page count.
    const double titleHeight = rowHeight(l.headings);
    // pageStarts[p] is the first data row of page p. Page 0 always exists, so a table without rows
    // still prints one page with the headings.
    std::vector<size_t> pageStarts{0};
    double y = bodyTop + titleHeight;
    for (size_t r = 0; r < l.cells.size(); ++r) {
        const double h = rowHeight(l.cells[r]);
        // The second condition keeps at least one row on each page. A row taller than the whole
        // body goes alone onto its page and is drawn past the body bottom, so the loop cannot
        // produce empty pages.
        if (y + h > bodyBottom && y > bodyTop + titleHeight) {
            pageStarts.push_back(r);
            y = bodyTop + titleHeight;
        }
        y += h;
    }
    const int pages = static_cast<int>(pageStarts.size());

    // Draws each cell's border over the full column width and its text inside the padding,
    // vertically centred. x starts at 0 for every row because the widths fill the page.
    auto drawRow = [&](const std::vector<QString>& texts, double top, double h, bool bold) {
        QFont f = font;
        f.setBold(bold);
        painter.setFont(f);
        double x = 0;
        for (size_t c = 0; c < texts.size(); ++c) {
            const QRectF cell(x, top, l.widths[c], h);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(pad, pad, -pad, -pad),
                             Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignVCenter, texts[c]);
            x += l.widths[c];
        }
    };

    for (int p = 0; p < pages; ++p) {
        // The painter begins on the first page, so only the later pages need newPage.
        if (p > 0) device.newPage();
        painter.setFont(headerFont);
        painter.drawText(QRectF(0, 0, pageWidth, headerHeight), Qt::AlignCenter, QString::fromUtf8(kHeader));
        double top = bodyTop;
        drawRow(l.headings, top, titleHeight, true);
        top += titleHeight;
        // The last page runs to the end of the rows; every other page stops where the next one
        // starts.
        const size_t end = p + 1 < pages ? pageStarts[p + 1] : l.cells.size();
        for (size_t r = pageStarts[p]; r < end; ++r) {
            // The same metrics and widths are used again, so these heights equal the ones the page
            // breaks were planned with.
            const double h = rowHeight(l.cells[r]);
            drawRow(l.cells[r], top, h, false);
            top += h;
        }
        painter.setFont(font);
        const QRectF footer(0, bodyBottom, pageWidth, footerHeight);
        painter.drawText(footer, Qt::AlignCenter, date);
        // This uses the same rectangle as the date, with the page number at its right edge.
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1/%2").arg(p + 1).arg(pages));
    }
    painter.end();
    return pages;
}

}  // namespace recordprint

// Returns empty when the dialog is closed without printing. Otherwise it returns PrintProblemText
// of the last paint's check, which stays value-initialised when the printout went to a non-native
// output such as a PDF file.
std::string RecordPrintPreview::Preview(QWidget* owner, const SqlTable& rows) {
    QPrinter printer(QPrinter::HighResolution);
    // With 10 mm on every side, the device width and height that PaintRecordPages reads are the
    // area inside these margins.
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // the job's title in the print queue: the program's name
    printer.setDocName(QString::fromUtf8(TmainForm::kApplicationTitle));
    QPrintPreviewDialog dialog(&printer, owner);
    platform::PrintCheck printed;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        // The dialog paints for every preview refresh and again for the real print, so the check
        // is reset each time and only the last paint's result counts.
        printed = {};
        // The footer shows today's date in yyyy-MM-dd form, taken at each paint.
        recordprint::PaintRecordPages(*p, rows, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // The dialog paints its preview, then, once the user prints, the printout, which the painter's end
        // has just handed to the print system when the printer is one of its queues. Qt keeps the print
        // system's answer to itself.
        if (p->outputFormat() == QPrinter::NativeFormat)
            printed = platform::CheckSubmission(*printSystem_, p->printerName().toStdString());
    });
    // The dialog is accepted only once it printed.
    if (dialog.exec() != QDialog::Accepted) return {};
    return platform::PrintProblemText(printed, 0);
}
