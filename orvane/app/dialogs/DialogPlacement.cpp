#include "dialogs/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QWindow>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// The frame's icon and its three buttons, each about a title bar high, and the frame's edges.
constexpr int kFrameButtons = 4;
constexpr int kFrameEdges = 16;

bool Framed(const QWidget& w) {
    if (!w.isWindow() || w.windowFlags().testFlag(Qt::FramelessWindowHint)) return false;
    const Qt::WindowType type = w.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void FitTitle(QWidget& w) {
    const int wanted = DialogPlacement::TitleWidth(w);
    if (wanted <= w.width() && wanted <= w.minimumWidth()) return;
    if (w.maximumWidth() < wanted) w.setMaximumWidth(wanted);
    if (w.minimumWidth() < wanted) w.setMinimumWidth(wanted);
    if (w.width() < wanted) w.resize(wanted, w.height());
}

// The window a dialog without a parent belongs over: the active window, else a shown framed window that
// is nobody's child (the main window).
QWidget* OwnerFor(const QWidget& w) {
    QWidget* active = QApplication::activeWindow();
    if (active && active != &w) return active;
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (candidate != &w && candidate->isVisible() && !candidate->parentWidget() && Framed(*candidate))
            return candidate;
    return nullptr;
}

}  // namespace

void DialogPlacement::Install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<DialogPlacement*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new DialogPlacement(app));
}

int DialogPlacement::TitleWidth(const QWidget& window) {
    const QString title = window.windowTitle();
    if (title.isEmpty()) return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QFontMetrics(font).horizontalAdvance(title) + kFrameButtons * std::max(bar, 16) + kFrameEdges;
}

bool DialogPlacement::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowTitleChange) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (Framed(*w)) {
            FitTitle(*w);
            // The dialog centres itself over its transient parent once it has its final size, and the
            // window manager keeps it above that window.
            if (type == QEvent::Show && !event->spontaneous() && !w->parentWidget() &&
                !w->testAttribute(Qt::WA_Moved) && qobject_cast<QDialog*>(w) && w->windowHandle() &&
                !w->windowHandle()->transientParent())
                if (QWidget* owner = OwnerFor(*w); owner && owner->windowHandle())
                    w->windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    return QObject::eventFilter(watched, event);
}
