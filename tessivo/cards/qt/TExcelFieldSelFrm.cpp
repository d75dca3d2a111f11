/*
 * Lists the Excel export's columns as checkable items, one per ExcelExport::kColumns entry, and on
 * OK asks for the save file before accepting. Every time the dialog is shown, all the checks are
 * set again. The default chooser is an .xlsx save dialog that opens in the shared dialog folder
 * and remembers where it went; setChooseFile replaces it. FileName and Columns are filled only
 * when a file was chosen.
 */
#include "TExcelFieldSelFrm.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "WindowTitle.h"
#include "ButtonRow.h"
#include "DialogFolder.h"
#include "ExcelExport.h"

TExcelFieldSelFrm::TExcelFieldSelFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("导出EXCEL"));
    FieldList = new QListWidget(this);
    for (const char* column : ExcelExport::kColumns) {
        auto* item = new QListWidgetItem(QString::fromUtf8(column), FieldList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    auto* body = new QVBoxLayout(this);
    body->addWidget(FieldList);
    body->addLayout(ButtonRow({Button1, Button2}));
    ReserveTitleBarWidth(*this);
    connect(Button1, &QPushButton::clicked, this, &TExcelFieldSelFrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TExcelFieldSelFrm::Button2Click);
    choose_ = [](QWidget* owner) {
        QFileDialog dialog(owner, QString(), DialogStartFolder());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("Excel文件(xlsx) (*.xlsx)"), QStringLiteral("所有文件 (*)")});
        // The default suffix turns a typed name such as report into report.xlsx.
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        // A save dialog that is accepted with no selected file counts as a cancel.
        const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                                   ? dialog.selectedFiles().first()
                                   : QString();
        RememberDialogFolder(chosen);
        return chosen;
    };
}

void TExcelFieldSelFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TExcelFieldSelFrm::FormShow() {
    for (int i = 0; i < FieldList->count(); ++i) FieldList->item(i)->setCheckState(Qt::Checked);
}

void TExcelFieldSelFrm::Button1Click() {
    const QString file = choose_ ? choose_(this) : QString();
    // An empty name, from a cancel or a missing chooser, rejects the whole dialog, so the caller
    // exports nothing.
    if (file.isEmpty()) {
        reject();
        return;
    }
    fileName_ = file.toStdString();
    // The list is rebuilt so a second OK does not append to the first. Unchecked items are left
    // out, so the result may be empty.
    columns_.clear();
    for (int i = 0; i < FieldList->count(); ++i)
        if (FieldList->item(i)->checkState() == Qt::Checked)
            columns_.push_back(FieldList->item(i)->text().toStdString());
    accept();
}

void TExcelFieldSelFrm::Button2Click() {
    reject();
}
