#pragma once
// The sample renderer's window (object name "VideoTextRenderer"): a top-level window that shows the
// latest drawn picture on a black background, stretched smoothly over the client area when stretching is
// on, else unscaled from the top-left corner. Closing it hides it and reports a user abort; its client size
// is the drawing target (the default destination rectangle). GUI thread only, except Present.
#include <functional>
#include <mutex>

#include <QImage>
#include <QWidget>

class CMVideoControl : public QWidget {
public:
    explicit CMVideoControl(QWidget* parent = nullptr);

    // Shows picture at the next paint; any thread (the repaint is queued to the window's thread).
    void Present(const QImage& picture);
    QImage Picture() const;
    void SetStretch(bool on) { stretch_ = on; }
    bool Stretch() const { return stretch_; }
    // Called when the user closes the window.
    void SetAbortHandler(std::function<void()> handler) { onAbort_ = std::move(handler); }
    // The client area, where the picture goes.
    QRect DestinationRect() const { return QRect(QPoint(0, 0), clientSize_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    mutable std::mutex lock_;  // guards picture_
    QImage picture_;
    bool stretch_ = false;
    QSize clientSize_;
    std::function<void()> onAbort_;
};
