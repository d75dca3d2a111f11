/*
 * Runs the main window's photo export, Excel export and wanted-person compare, each as a short
 * chain of modal dialogs. Every dialog goes through Run, so a non-empty CardDialogs.run replaces
 * exec; chooseFolder and confirm can replace the folder dialog and the progress question in the
 * same way. The photo export asks for the type, then the folder, then runs TOutFileFrm. The Excel
 * export asks for columns and a file, then writes with ExcelExport and reports the outcome. The
 * compare queries WantedCompare and shows a match in TForm2.
 */
#include "CardCommands.h"

#include <QFileDialog>

#include "DialogFolder.h"
#include "ExcelExport.h"
#include "TExcelFieldSelFrm.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TOutFileFrm.h"
#include "WantedCompare.h"

QString BrowseForFolder(QWidget* owner) {
    QString folder = QFileDialog::getExistingDirectory(owner, QStringLiteral("请指定一个目录"),
                                                       DialogStartFolder(), QFileDialog::ShowDirsOnly);
    // This is remembered before the slash is added; a cancel passes an empty string, which
    // RememberDialogFolder ignores.
    RememberDialogFolder(folder);
    // A cancel stays empty, so callers see it through isEmpty; a choice such as C:/out comes back
    // as C:/out/.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

namespace {

int Run(const CardDialogs& dialogs, QDialog& dialog) {
    return dialogs.run ? dialogs.run(dialog) : dialog.exec();
}

}  // namespace

void OutFileBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s, WltDecoder& decoder,
                     const CardDialogs& dialogs) {
    TForm1 type(parent);
    if (Run(dialogs, type) != QDialog::Accepted) return;
    const QString folder = dialogs.chooseFolder ? dialogs.chooseFolder(parent) : BrowseForFolder(parent);
    if (folder.isEmpty()) return;
    TOutFileFrm progress(db, decoder, parent);
    progress.SetJob(s, folder.toStdString(), type.Type());
    if (dialogs.confirm) progress.setConfirm(dialogs.confirm);
    Run(dialogs, progress);
}

void OutData2ExcelBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s,
                           const ShowText& showMessage, const CardDialogs& dialogs) {
    TExcelFieldSelFrm fields(parent);
    // An empty column selection also ends the command, so no workbook is written without columns.
    if (Run(dialogs, fields) != QDialog::Accepted || fields.Columns().empty()) return;
    ExcelExport excel(db);
    const ExcelExport::Result result = excel.Export(s, fields.FileName(), fields.Columns());
    if (!showMessage) return;
    if (result == ExcelExport::Result::Failed) showMessage(QString::fromStdString(excel.Error()));
    if (result == ExcelExport::Result::Done)
        showMessage(QString::fromStdString(ExcelExport::DoneText(excel.Rows(), fields.FileName())));
}

void SpeedButton1Click(QWidget* parent, WantedCompare& compare, const std::string& idNumber,
                       const ShowText& setStatus, const CardDialogs& dialogs) {
    const WantedCompare::Outcome out = compare.Compare(idNumber);
    // Nothing is shown when no search ran, such as for an empty ID number; the status line is set
    // even when nothing matched.
    if (!out.searched) return;
    if (setStatus) setStatus(QString::fromUtf8(out.status.c_str()));
    if (!out.matched) return;
    TForm2 result(parent);
    result.SetValues(compare.SplitList());
    Run(dialogs, result);
}
