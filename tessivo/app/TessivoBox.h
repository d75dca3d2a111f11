#pragma once
// The frame of Tessivo's small borderless boxes (message boxes, about box): a header line with a close
// picture, a body below, a 1-pixel border. The box is dragged by pressing the left button anywhere on
// the box itself and moving: the grabbed point stays under the cursor. Shown modally, centred on the
// window that owns it, and kept there while that window is placed or moved (a window manager places a
// new window only after the program has shown it) until the user drags the box. One box at a time: a
// box run (exec) while another is open waits until that one has been answered. The close picture shows
// "CLOSEBTNN" at rest, "CLOSEBTNO" under the mouse and "CLOSEBTND" while pressed. The box keeps the width
// it is made with and grows taller when its content (a long message) needs more than the height it is
// made with. GUI thread only.
#include <QDialog>
#include <QPoint>
#include <QPointer>

class QLabel;
class QVBoxLayout;
class TImageBtn;

class TessivoBox : public QDialog {
    Q_OBJECT

public:
    TImageBtn* I_close = nullptr;
    QLabel* Lab_Header = nullptr;

    bool Dragging() const { return dragging_; }

    // Waits while another box runs, then runs this one modally.
    int exec() override;

protected:
    TessivoBox(QWidget* parent, const QString& header, const QSize& size);

    // Where subclasses put their content.
    QVBoxLayout* Body() const { return body_; }

    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Centres the box on its owner's window (nothing without an owner).
    void CentreOnOwner();

    // The box that runs now (exec), if any.
    static QPointer<TessivoBox> running_;

    QVBoxLayout* body_ = nullptr;
    bool dragging_ = false;
    bool dragged_ = false;  // moved by the user: it no longer follows its owner
    QPoint grab_;           // the click's position in the box
    int baseHeight_ = 0;
};
