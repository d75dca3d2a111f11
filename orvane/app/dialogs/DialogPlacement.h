#pragma once
// Every dialog window of the program opens over its owner with its whole title showing. Installed once
// on the application, it looks at each framed top-level window as it is shown (before the window system
// maps it) and when its title changes:
// - a window narrower than its title needs (TitleWidth) is widened, and its minimum width raised, so the
//   frame shows the caption whole;
// - a dialog without a parent that its code has not placed gets the active window (the window the user
//   works in; else the main window) as its transient parent: it then opens centred over that window, kept
//   on its screen, and the window manager keeps it above it. A dialog with a parent is centred over it by
//   the dialog itself, unless its code placed it;
// - a dialog so centred that is taller than its owner does not rise above the owner's top edge: it is
//   moved down to it, as far as the screen allows.
// Frameless windows (the splash, pop-ups, tool tips) are left alone. GUI thread only.
#include <QObject>

class QWidget;

class DialogPlacement : public QObject {
    Q_OBJECT
public:
    // Installs one filter on the running application (again: nothing more happens).
    static void Install();
    // The width at which the window's frame shows its title whole: the caption in the bold application
    // font plus room for the frame's icon and buttons; 0 without a title.
    static int TitleWidth(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DialogPlacement(QObject* parent) : QObject(parent) {}
    QWidget* placing_ = nullptr;  // the dialog whose show event is being handled ahead of the check
};
