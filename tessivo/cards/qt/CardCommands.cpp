#include "CardCommands.h"

#include <QFileDialog>

#include "ExcelExport.h"
#include "TExcelFieldSelFrm.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TOutFileFrm.h"
#include "WantedCompare.h"

QString BrowseForFolder(QWidget* owner) {
    QString folder = QFileDialog::getExistingDirectory(owner, QStringLiteral("请指定一个目录"), QString(),
                                                       QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void OutFileBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s, WltDecoder& decoder) {
    TForm1 type(parent);
    if (type.exec() != QDialog::Accepted) return;
    const QString folder = BrowseForFolder(parent);
    if (folder.isEmpty()) return;
    TOutFileFrm progress(db, decoder, parent);
    progress.SetJob(s, folder.toStdString(), type.Type());
    progress.exec();
}

void OutData2ExcelBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s,
                           const ShowText& showMessage) {
    TExcelFieldSelFrm fields(parent);
    if (fields.exec() != QDialog::Accepted || fields.Columns().empty()) return;
    ExcelExport excel(db);
    if (excel.Export(s, fields.FileName(), fields.Columns()) == ExcelExport::Result::Failed && showMessage)
        showMessage(QString::fromStdString(excel.Error()));
}

void SpeedButton1Click(QWidget* parent, WantedCompare& compare, const std::string& idNumber,
                       const ShowText& setStatus) {
    const WantedCompare::Outcome out = compare.Compare(idNumber);
    if (!out.searched) return;
    if (setStatus) setStatus(QString::fromUtf8(out.status.c_str()));
    if (!out.matched) return;
    TForm2 result(parent);
    result.SetValues(compare.SplitList());
    result.exec();
}
