#include "WindowTitle.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QSpacerItem>
#include <QWidget>

namespace {

// The title bar's icon and its minimise, maximise and close buttons, with their padding.
constexpr int kTitleBarControls = 140;

}  // namespace

int TitleBarWidth(const QWidget& window) {
    QString title = window.windowTitle();
    const QString application = QGuiApplication::applicationDisplayName();
    // as Qt hands the title to the desktop
    if (!application.isEmpty() && !title.endsWith(application))
        title += (title.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + application;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarControls;
}

void ReserveTitleBarWidth(QWidget& window) {
    if (QLayout* layout = window.layout())
        layout->addItem(new QSpacerItem(TitleBarWidth(window), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}
