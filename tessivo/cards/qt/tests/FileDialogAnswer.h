#pragma once
// Answering the real file dialogs (Qt's own, as on every platform without native dialogs) in tests: the
// next file dialog that becomes modal is read (the folder it opened in and the file it proposes) and then
// given path (empty: cancelled), again at each tick until it closes. Arm it right before the call that opens
// the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace dialogtest {

struct FileDialogSeen {
    bool shown = false;
    QString folder;    // the folder it opened in
    QString proposed;  // the first selected file when it opened
};

inline std::shared_ptr<FileDialogSeen> AnswerNextFileDialog(const QString& path) {
    auto seen = std::make_shared<FileDialogSeen>();
    auto* timer = new QTimer(qApp);  // a timer left at the program's end goes with the application
    auto clock = std::make_shared<QElapsedTimer>();
    auto answered = std::make_shared<QPointer<QFileDialog>>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, seen, clock, answered, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        const auto done = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        // the dialog answered has closed (or another one is up, which the next answer is for)
        if (seen->shown && (dialog == nullptr || dialog != answered->data())) return done();
        if (clock->elapsed() > 60000) {  // hang guard: no dialog came, or it never closed
            ADD_FAILURE() << (seen->shown ? "the file dialog did not close" : "no file dialog opened");
            if (dialog) dialog->reject();
            return done();
        }
        if (!dialog) return;
        if (!seen->shown) {
            seen->shown = true;
            *answered = dialog;
            seen->folder = dialog->directory().absolutePath();
            const QStringList selected = dialog->selectedFiles();
            seen->proposed = selected.isEmpty() ? QString() : selected.first();
        }
        // given at each tick until the dialog closes; one that never does is rejected by the hang guard
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            if (dialog->fileMode() == QFileDialog::Directory) {
                dialog->setDirectory(path);  // with nothing selected, the folder shown is the answer
            } else {
                // a visible dialog leaves its file name box as it is while the box has the focus, and then
                // accepts what the box held
                if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
                dialog->selectFile(path);
            }
            QMetaObject::invokeMethod(dialog,
                                      "accept");  // a protected slot: what the dialog's OK button calls
        }
        // closed by the answer: ended here, while the dialog's own loop still turns to delete the timer
        if (!dialog->isVisible()) done();
    });
    timer->start(10);
    return seen;
}

}  // namespace dialogtest
