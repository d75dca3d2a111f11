#pragma once
// The printout of the record grid: every row of the current record query in the grid's columns, fitted
// to the page width (each column as wide as its widest text, then all scaled to the page), rows as high
// as their wrapped texts, in "Microsoft Sans Serif" (Liberation Sans). Each page carries the centred
// header "第二代身份证读卡数据", the date centred in the footer and "page/pages" at the footer's right.
// GUI thread only (QPainter text needs a QGuiApplication).
#include <QString>

#include "TessivoServices.h"

class QPagedPaintDevice;

namespace recordprint {

inline constexpr const char* kHeader = "第二代身份证读卡数据";

// Paints the rows onto device, starting a new page as needed; returns the number of pages.
// date is the footer text.
int PaintRecordPages(QPagedPaintDevice& device, const SqlTable& rows, const QString& date);

}  // namespace recordprint

// The grid printer: a print preview dialog over PaintRecordPages, from which the user prints; the print
// system is asked whether it took the pages printed on one of its queues.
class RecordPrintPreview final : public RecordPrinter {
public:
    explicit RecordPrintPreview(std::shared_ptr<platform::PrintSystem> printSystem)
        : printSystem_(std::move(printSystem)) {}
    std::string Preview(QWidget* owner, const SqlTable& rows) override;

private:
    std::shared_ptr<platform::PrintSystem> printSystem_;
};
