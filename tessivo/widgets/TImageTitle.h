#pragma once
// A picture title bar that drags its window: while the left button is held, the window follows the
// mouse so that the point grabbed stays under the cursor. GUI thread only.
#include <QLabel>
#include <QPoint>

class TImageTitle : public QLabel {
    Q_OBJECT

public:
    explicit TImageTitle(QWidget* parent = nullptr);

    bool Grabbing() const { return grabbing_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool grabbing_ = false;
    QPoint grab_;  // grab point in the window's coordinates
};
