#pragma once
// A picture button: shows MouseUpImage at rest, MouseOverImage while the mouse is over it and
// MouseDownImage while pressed, and emits clicked() when the left button is released over it.
// DisableImage is kept but never shown. A disabled button changes no picture and gives no click.
// Pictures are copied on assignment. GUI thread only.
#include <QLabel>
#include <QPixmap>

class TImageBtn : public QLabel {
    Q_OBJECT

public:
    explicit TImageBtn(QWidget* parent = nullptr);

    void setMouseUpImage(const QPixmap& p);
    void setMouseDownImage(const QPixmap& p) { mouseDown_ = p; }
    void setMouseOverImage(const QPixmap& p) { mouseOver_ = p; }
    void setDisableImage(const QPixmap& p) { disable_ = p; }
    const QPixmap& MouseUpImage() const { return mouseUp_; }
    const QPixmap& MouseDownImage() const { return mouseDown_; }
    const QPixmap& MouseOverImage() const { return mouseOver_; }
    const QPixmap& DisableImage() const { return disable_; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPixmap mouseUp_, mouseDown_, mouseOver_, disable_;
    bool pressed_ = false;
};
