/*
 * Runs the photo export inside its own progress dialog. The first show queues FormShow, which
 * exports synchronously through PhotoExporter. Its progress callback updates the bar and processes
 * events, so cancel clicks and close requests arrive during the export. Every close path goes
 * through reject and FormCloseQuery. After completion the dialog closes at once; during the export
 * a confirmed question only marks it to close when the export returns.
 */
#include "TOutFileFrm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ButtonRow.h"
#include "WindowTitle.h"
#include "WrappedTextLabel.h"

TOutFileFrm::TOutFileFrm(SqlDatabase& db, WltDecoder& decoder, QWidget* parent)
    : QDialog(parent), db_(db), decoder_(decoder) {
    setWindowTitle(QStringLiteral("导出照片"));
    Lab_Note = new WrappedTextLabel(this);
    Gauge = new QProgressBar(this);
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
    But_cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* body = new QVBoxLayout(this);
    body->addWidget(Lab_Note);
    body->addWidget(Gauge);
    body->addLayout(ButtonRow({But_cancel}));
    connect(But_cancel, &QPushButton::clicked, this, &TOutFileFrm::But_cancelClick);
    // The dialog is at least 380 pixels wide, or wider when the title bar needs more.
    setMinimumWidth(std::max(kMinimumWidth, TitleBarWidth(*this)));
    confirm_ = [this](const QString& q) {
        return QMessageBox::question(this, QString(), q, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
}

void TOutFileFrm::SetJob(std::string s, std::string folder, PhotoType type) {
    s_ = std::move(s);
    folder_ = std::move(folder);
    type_ = type;
}

void TOutFileFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // started_ keeps a later show event from running the export a second time.
    if (started_) return;
    started_ = true;
    // After the dialog has painted itself.
    QTimer::singleShot(0, this, &TOutFileFrm::FormShow);
}

void TOutFileFrm::FormShow() {
    ShowNote(QString::fromUtf8(kExporting));
    ExportPhotos();
    But_cancel->setText(QString::fromUtf8(kFinished));
    ShowNote(QString::fromStdString(PhotoExporter::Summary(result_)));
    if (closeWhenDone_) close();
}

void TOutFileFrm::ShowNote(const QString& text) {
    Lab_Note->setText(text);
    // the whole note at the narrowest width the dialog allows
    layout()->activate();
    setMinimumHeight(layout()->totalHeightForWidth(minimumWidth()));
}

void TOutFileFrm::ExportPhotos() {
    running_ = true;
    PhotoExporter exporter(db_, decoder_);
    result_ = exporter.ExportPhotos(s_, folder_, type_, [this](long long done, long long total) {
        // A total of 0 keeps the range at 0 to 1 rather than an empty range; done 3 of total 10
        // shows 30%.
        Gauge->setRange(0, total > 0 ? static_cast<int>(total) : 1);
        Gauge->setValue(static_cast<int>(done));
        QCoreApplication::processEvents();
    });
    // The bar is filled at the end even when no row reported progress.
    Gauge->setValue(Gauge->maximum());
    running_ = false;
}

bool TOutFileFrm::FormCloseQuery() {
    // The button's text serves as the finished flag: once it reads 完成, closing asks no question.
    if (But_cancel->text() == QString::fromUtf8(kFinished)) return true;
    if (!confirm_ || !confirm_(QString::fromUtf8(kAskLeave))) return false;
    // With no export running, a confirmed close happens now.
    if (!running_) return true;
    closeWhenDone_ = true;  // the export goes on to its last row, then the dialog closes
    return false;
}

void TOutFileFrm::reject() {
    // The button, Escape and the window's own close all end here (QDialog's close event rejects).
    if (FormCloseQuery()) QDialog::reject();
}

void TOutFileFrm::But_cancelClick() {
    close();
}
