#pragma once
// What the main window asks of the desktop, each behind an interface so tests stand in for it: its
// message boxes, file dialogs, program starts, the card-face library, the JPEG conversion, the print
// preview of the record grid, the print system, one-key input's desktop, the card preview's timers and the
// way the card commands show their dialogs. FillDefaults() gives the real ones. GUI thread only.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "CardTimer.h"
#include "PrintSystem.h"
#include "records/SqlTable.h"
#include "road/CardFaceLibrary.h"

class OneKeyInput;
class QDialog;
class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The one-button box TFrm_MessageO.
    virtual void ShowOne(QWidget* owner, const QString& text) = 0;
    // The two-button box TFrm_MessageT: 1 OK, 2 Cancel.
    virtual int AskTwo(QWidget* owner, const QString& text) = 0;
    // The platform's plain message box with an OK button.
    virtual void ShowPlain(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void ShowAbout(QWidget* owner) = 0;
};

// The real dialogs open in DialogStartFolder() (the save dialog with the proposed name there) and remember
// the folder of what was chosen.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file name, or empty when cancelled. filter in Qt's form ("XML file (*.xml)").
    virtual QString SaveFileName(QWidget* owner, const QString& filter, const QString& proposed) = 0;
    virtual QString OpenFileName(QWidget* owner, const QString& filter) = 0;
    // The chosen folder with a trailing '/', or empty when cancelled.
    virtual QString FolderName(QWidget* owner) = 0;
};

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts program (a full path) without arguments in workingDir and does not wait; false when it
    // could not be started.
    virtual bool Start(const std::string& program, const std::string& workingDir) = 0;
};

class RecordPrinter {
public:
    virtual ~RecordPrinter() = default;
    // The print preview of the record grid's rows (all rows of the current record query), from which the
    // user prints. Why the print system did not take a print the user asked for (UTF-8), else empty.
    virtual std::string Preview(QWidget* owner, const SqlTable& rows) = 0;
};

// One-key input with its desktop side: the system hot keys, the typing into other programs and the
// 25 ms input timer.
class OneKeyDesktop {
public:
    virtual ~OneKeyDesktop() = default;
    virtual OneKeyInput& Engine() = 0;
};

// Bmp2Jpg: the bitmap at bmpPath as a JPEG (quality 90) at jpgPath, replaced whole and readable by its
// owner only (a card face); false when the bitmap cannot be read or the JPEG written (an existing JPEG is
// then kept).
bool BmpToJpegFile(const std::string& bmpPath, const std::string& jpgPath);

struct TessivoServices {
    std::shared_ptr<MessageBoxes> boxes;
    std::shared_ptr<FileDialogs> dialogs;
    std::shared_ptr<ProgramLauncher> launcher;
    std::shared_ptr<CardFaceLibrary> faces;
    std::shared_ptr<RecordPrinter> printer;
    // Asked why a print failed (CUPS by default).
    std::shared_ptr<platform::PrintSystem> printSystem;
    // Bmp2Jpg: leaves a JPEG of the bitmap at the second path.
    std::function<bool(const std::string& bmpPath, const std::string& jpgPath)> bmpToJpeg;
    // One-key input for Quillet.ini's [HotKey] and the items' file (the X11 desktop by default).
    std::function<std::unique_ptr<OneKeyDesktop>(const std::string& quilletIni, const std::string& oneKeyIni)>
        oneKey;
    // The card preview's timers: the 3000 ms keep time and the 1500 ms rest on a grid row (QTimers by
    // default).
    std::function<std::unique_ptr<CardTimer>()> previewTimer;
    // Shows a dialog of the find page's exports and the compare modally and returns its result (exec by
    // default).
    std::function<int(QDialog&)> runDialog;

    // Fills every empty member with the real service.
    void FillDefaults();
};
