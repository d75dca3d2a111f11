#include "TessivoServices.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>

#include "CardCommands.h"
#include "CardFaceLibrary.h"
#include "CardPhotos.h"
#include "CupsPrintSystem.h"
#include "DialogFolder.h"
#include "FileWrites.h"
#include "RecordPrintPreview.h"
#include "TAboutBox.h"
#include "TFrm_MessageO.h"
#include "TFrm_MessageT.h"
#include "WindowTitle.h"
#include "QtCardTimer.h"
#include "X11OneKeyInput.h"

namespace {

class WindowBoxes final : public MessageBoxes {
public:
    void ShowOne(QWidget* owner, const QString& text) override {
        TFrm_MessageO box(owner);
        box.Lab_Caption->setText(text);
        box.exec();
    }
    int AskTwo(QWidget* owner, const QString& text) override {
        // Result is read after exec returns: 1 for OK, 2 for Cancel or the close picture, and 0
        // when the box closed any other way.
        TFrm_MessageT box(owner);
        box.Lab_Caption->setText(text);
        box.exec();
        return box.Result;
    }
    void ShowPlain(QWidget* owner, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
        // With plain text, characters such as '<' in a message appear as typed and are not read as
        // rich text.
        box.setTextFormat(Qt::PlainText);
        // a short text would make the box too narrow for its title ("提示 — " and the program's name)
        ReserveTitleBarWidth(box);
        box.exec();
    }
    void ShowAbout(QWidget* owner) override {
        TAboutBox box(owner);
        box.exec();
    }
};

class WindowDialogs final : public FileDialogs {
public:
    QString SaveFileName(QWidget* owner, const QString& filter, const QString& proposed) override {
        // The proposed name is placed in the start folder. The result, which is empty when the
        // user cancels, goes to RememberDialogFolder either way.
        const QString chosen = QFileDialog::getSaveFileName(
            owner, QString(), QDir(DialogStartFolder()).filePath(proposed), filter);
        RememberDialogFolder(chosen);
        return chosen;
    }
    QString OpenFileName(QWidget* owner, const QString& filter) override {
        const QString chosen = QFileDialog::getOpenFileName(owner, QString(), DialogStartFolder(), filter);
        RememberDialogFolder(chosen);
        return chosen;
    }
    QString FolderName(QWidget* owner) override { return BrowseForFolder(owner); }
};

class X11OneKeyDesktop final : public OneKeyDesktop {
public:
    X11OneKeyDesktop(const std::string& quilletIni, const std::string& oneKeyIni)
        : input_(quilletIni, oneKeyIni) {}
    // The engine belongs to input_, so it lives exactly as long as this desktop object.
    OneKeyInput& Engine() override { return input_.Engine(); }

private:
    X11OneKeyInput input_;
};

class ProcessLauncher final : public ProgramLauncher {
public:
    bool Start(const std::string& program, const std::string& workingDir) override {
        // The argument list is empty. startDetached reports only whether the process started, not
        // how it ends.
        return QProcess::startDetached(QString::fromStdString(program), {},
                                       QString::fromStdString(workingDir));
    }
};

}  // namespace

// The file is replaced only after the whole JPEG is in memory, and the && stops at a failed
// conversion, so an existing file is then left as it was.
bool BmpToJpegFile(const std::string& bmpPath, const std::string& jpgPath) {
    std::string jpeg;
    return BmpFileToJpeg(bmpPath, jpeg) &&
           platform::AtomicReplaceFile(jpgPath, jpeg, platform::FileAccess::OwnerOnly);
}

void TessivoServices::FillDefaults() {
    if (!boxes) boxes = std::make_shared<WindowBoxes>();
    if (!dialogs) dialogs = std::make_shared<WindowDialogs>();
    if (!launcher) launcher = std::make_shared<ProcessLauncher>();
    if (!faces) faces = std::make_shared<PennaloLibrary>();
    // printSystem is filled before printer because the default record printer takes it, so a
    // test's own print system also reaches the default preview.
    if (!printSystem) printSystem = std::make_shared<platform::CupsPrintSystem>();
    if (!printer) printer = std::make_shared<RecordPrintPreview>(printSystem);
    if (!bmpToJpeg) bmpToJpeg = BmpToJpegFile;
    if (!oneKey)
        oneKey = [](const std::string& quilletIni,
                    const std::string& oneKeyIni) -> std::unique_ptr<OneKeyDesktop> {
            return std::make_unique<X11OneKeyDesktop>(quilletIni, oneKeyIni);
        };
    if (!previewTimer) previewTimer = [] { return std::make_unique<QtCardTimer>(); };
    // exec is virtual, so for a TessivoBox this runs its override, which first waits for any other
    // open box.
    if (!runDialog) runDialog = [](QDialog& dialog) { return dialog.exec(); };
}
