#pragma once
// Answering the real file dialogs (Qt's own, as on every platform without native dialogs) in tests: the
// next file dialog that becomes modal is read (the folder it opened in and the file it proposes) and then
// given path (empty: cancelled). Arm it right before the call that opens the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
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
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, seen, clock, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (clock->elapsed() > 60000) {  // hang guard: no dialog came
                ADD_FAILURE() << "no file dialog opened";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen->shown = true;
        seen->folder = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        seen->proposed = selected.isEmpty() ? QString() : selected.first();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            if (dialog->fileMode() == QFileDialog::Directory)
                dialog->setDirectory(path);  // with nothing selected, the folder shown is the answer
            else
                dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog,
                                      "accept");  // a protected slot: what the dialog's OK button calls
        }
    });
    timer->start(10);
    return seen;
}

}  // namespace dialogtest
