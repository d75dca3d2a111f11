#pragma once
// The find page's export commands and the readcard page's compare, as the main window calls them. Each
// runs its dialogs modally on the GUI thread; afterwards the main window shows its current page again.
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QWidget;
class SqlDatabase;
class WantedCompare;
class WltDecoder;

// Shows a text (the one-button box, or a status line).
using ShowText = std::function<void(const QString& text)>;

// How the commands show their dialogs and ask their questions; an empty member takes the default.
struct CardDialogs {
    std::function<int(QDialog&)> run;                      // modal (exec)
    std::function<QString(QWidget* owner)> chooseFolder;   // BrowseForFolder
    std::function<bool(const QString& question)> confirm;  // the progress dialog's own question box
};

// BrowseForFolder: the folder dialog "请指定一个目录" (folders only); the chosen folder with a trailing '/',
// empty when cancelled.
QString BrowseForFolder(QWidget* owner);

// OutFileBtnClick: the photo type (TForm1), the folder, then the progress dialog (TOutFileFrm) exporting
// the photos of every row of s.
void OutFileBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s, WltDecoder& decoder,
                     const CardDialogs& dialogs = {});

// OutData2ExcelBtnClick: the column dialog (TExcelFieldSelFrm), then the workbook of every row of s;
// the outcome is shown with showMessage: where the workbook went, or why it failed.
void OutData2ExcelBtnClick(QWidget* parent, SqlDatabase& db, const std::string& s,
                           const ShowText& showMessage, const CardDialogs& dialogs = {});

// SpeedButton1Click: compares idNumber (the ID number label's text; nothing happens when empty) with the
// wanted-persons list; the outcome goes to status line 0 through setStatus, and a match is shown in the
// result dialog (TForm2).
void SpeedButton1Click(QWidget* parent, WantedCompare& compare, const std::string& idNumber,
                       const ShowText& setStatus, const CardDialogs& dialogs = {});
