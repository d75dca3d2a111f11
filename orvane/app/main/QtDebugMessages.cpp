/*
 * Installs a Qt message handler that writes each message's UTF-8 text as one debug-output line.
 */
#include "main/QtDebugMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "DebugOutput.h"

namespace {

// The log context is ignored; the type matters only for fatal messages.
void ToDebugOutput(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const QByteArray line = text.toUtf8();
    platform::DebugPrint("%s\n", line.constData());
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", line.constData());
}

}  // namespace

void SendQtMessagesToDebugOutput() {
    qInstallMessageHandler(ToDebugOutput);
}
