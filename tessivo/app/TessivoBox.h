#pragma once
// The frame of Tessivo's small borderless boxes (message boxes, about box): a header line with a close
// picture, a body below, a 1-pixel border. The box is dragged by pressing the left button anywhere on
// the box itself and moving: the grabbed point stays under the cursor. Shown modally, centred on the
// window that owns it. The close picture shows "CLOSEBTNN" at rest, "CLOSEBTNO" under the mouse and
// "CLOSEBTND" while pressed. The box keeps the width it is made with and grows taller when its content
// (a long message) needs more than the height it is made with. GUI thread only.
#include <QDialog>
#include <QPoint>

class QLabel;
class QVBoxLayout;
class TImageBtn;

class TessivoBox : public QDialog {
    Q_OBJECT

public:
    TImageBtn* I_close = nullptr;
    QLabel* Lab_Header = nullptr;

    bool Dragging() const { return dragging_; }

protected:
    TessivoBox(QWidget* parent, const QString& header, const QSize& size);

    // Where subclasses put their content.
    QVBoxLayout* Body() const { return body_; }

    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QVBoxLayout* body_ = nullptr;
    bool dragging_ = false;
    QPoint grab_;  // the click's position in the box
    int baseHeight_ = 0;
};
