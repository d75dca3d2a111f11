#pragma once
// The preview window: a widget on the GUI thread that shows the canvas. It paints what the canvas
// composes and forwards the mouse and the wheel to it, each under the preview state's lock, so the
// canvas never sees two threads at once. Repaint requests from any thread (a new frame on the process
// thread, an object moved by the mouse) coalesce through an atomic flag into one queued update.
// A left double click tells the owner window (WM_PREVIEW_DBLCLK) through the state.
#include <atomic>

#include <QWidget>

#include "preview/ObjectContainer.h"
#include "preview/PreviewState.h"

class CPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // canvas belongs to state (CPreviewState::SetCanvas) and outlives the widget.
    CPreviewWidget(CPreviewState& state, CObjectContainer* canvas, QWidget* parent);
    ~CPreviewWidget() override;

    // Schedules one repaint; any thread, never blocks.
    void RequestRepaint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ApplyCursor(overlay::Cursor cursor);

    CPreviewState& state_;
    CObjectContainer* canvas_;
    std::atomic<bool> repaintPending_{false};
};
