#include "dialogs/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPointer>
#include <QScreen>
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
    int wanted = DialogPlacement::TitleWidth(w);
    // A minimum set here replaces the one the window's layout would set: it keeps the layout's as it is
    // now (the texts and the font may have grown it since the last time), so every control's text fits.
    if (QLayout* layout = w.layout()) wanted = std::max(wanted, layout->totalMinimumSize().width());
    if (wanted <= w.width() && wanted <= w.minimumWidth()) return;
    if (w.maximumWidth() < wanted) w.setMaximumWidth(wanted);
    if (w.minimumWidth() < wanted) w.setMinimumWidth(wanted);
    // A window not shown yet gets the size its layout asks for when it is shown: resizing it now would
    // keep it at the size it has before that.
    if (w.width() < wanted && (w.isVisible() || w.testAttribute(Qt::WA_Resized)))
        w.resize(wanted, w.height());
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

// The window a dialog opens over: its parent's window, else its transient parent's widget.
QWidget* OwnerOf(const QWidget& w) {
    if (QWidget* parent = w.parentWidget()) return parent->window();
    const QWindow* transient = w.windowHandle() ? w.windowHandle()->transientParent() : nullptr;
    if (!transient) return nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (candidate->windowHandle() == transient) return candidate;
    return nullptr;
}

// A dialog centred over an owner that is lower than itself would stick out above the owner's title
// bar: it comes down to the owner's top edge (client tops aligned, so both title bars line up), as far
// as the screen allows.
void KeepBelowOwnersTop(QWidget& w) {
    const QWidget* owner = OwnerOf(w);
    if (!owner || !owner->isVisible()) return;
    const int rise = owner->geometry().top() - w.geometry().top();
    if (rise <= 0) return;
    const QScreen* screen = owner->screen();
    const int room = screen ? screen->availableGeometry().bottom() - w.frameGeometry().bottom() : rise;
    const int down = std::min(rise, std::max(room, 0));
    if (down > 0) w.move(w.pos() + QPoint(0, down));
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
            // A dialog its code did not place centres itself over its owner in its own show handler,
            // which runs after this filter: the event goes there first, then the place is checked,
            // still before the window is mapped.
            if (type == QEvent::Show && !event->spontaneous() && !w->testAttribute(Qt::WA_Moved) &&
                qobject_cast<QDialog*>(w) && placing_ != w) {
                const QPointer<QWidget> shown(w);
                placing_ = w;
                QCoreApplication::sendEvent(w, event);
                placing_ = nullptr;
                if (shown) KeepBelowOwnersTop(*w);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
