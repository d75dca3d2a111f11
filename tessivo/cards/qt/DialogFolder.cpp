/*
 * Keeps the last dialog folder of this run in a function-local static and picks a start folder
 * from it, falling back to Documents, then to the home folder.
 */
#include "DialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString& LastFolder() {
    static QString last;
    return last;
}

}  // namespace

QString DialogStartFolder() {
    const QString& last = LastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void RememberDialogFolder(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    // For a file such as /a/b.xlsx, the folder /a is kept.
    LastFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}
