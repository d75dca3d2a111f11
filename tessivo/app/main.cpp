// Tessivo: reads identity cards, shows and stores them, and browses, prints and exports the records.
#include <QApplication>
#include <QLabel>
#include <cstdio>

#include "InstanceLock.h"
#include "Paths.h"
#include "QtTranslations.h"
#include "TFrm_MessageO.h"
#include "TmainForm.h"
#include "files/ProgramStart.h"

int main(int argc, char** argv) {
    PrepareTessivoStart();
    QApplication app(argc, argv);
    // Dates and times are written by the program itself as "yyyy-MM-dd" and "HH:mm:ss" whatever the
    // desktop's locale, so no locale needs changing here.
    QApplication::setApplicationName(QString::fromUtf8(TmainForm::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(TmainForm::kApplicationTitle));
    // a Chinese program: Qt's own dialogs and buttons (file choosers, print dialog, message boxes) too
    platform::qtsupport::QtTranslations qtTexts;
    qtTexts.Use(platform::qtsupport::UiLanguage::SimplifiedChinese);
    // Two instances on one folder would share the reader's photo files beside the executable and store
    // one card with another's photo: the second one says so and ends. So does a start that cannot tell,
    // because something not the user's own stands at the lock file's name.
    const std::string folder = platform::ExecutableDir();
    const platform::winmsg::InstanceLock lock(folder);
    using LockState = platform::winmsg::InstanceLock::State;
    if (lock.state() == LockState::HeldElsewhere || lock.state() == LockState::NameTaken) {
        const bool running = lock.state() == LockState::HeldElsewhere;
        const std::string text =
            running ? TmainForm::AlreadyRunningText(folder) : TmainForm::LockFileTakenText(lock.LockFile());
        std::fprintf(stderr, "%s\n", text.c_str());
        TFrm_MessageO box;
        box.Lab_Caption->setText(QString::fromStdString(text));
        box.exec();
        return running ? TmainForm::kExitAlreadyRunning : TmainForm::kExitLockFileTaken;
    }
    if (lock.state() == LockState::Unavailable)
        std::fprintf(stderr, "Another Tessivo on this folder cannot be noticed: %s\n",
                     lock.Problem().c_str());
    TmainForm form;
    form.show();
    const int status = app.exec();
    return status != 0 ? status : form.ExitStatus();
}
