#pragma once
// Connects the record grid to the card preview: resting the mouse on a data row for 1500 ms previews it
// (CardHover). Once HookApplication() has been called, the application's mouse events close the preview
// by CardHover's rules too: a left click anywhere but on the preview closes it, a move over any other
// window closes it unless it is pinned. The grid's viewport reports its moves with mouse tracking on, and
// leaving it counts as a move out of the client area; the grid never grabs the mouse. GUI thread only;
// grid and preview must outlive the tracker.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "CardHover.h"

class CardTimer;
class QAbstractItemView;
class QMouseEvent;
class QWidget;
class SqlTable;
class TShowIDInfoFrm;
class WltDecoder;

class CardPreviewTracker : public QObject {
    Q_OBJECT

public:
    // rows: the rows the grid shows now (the pager's page). restTimer: the 1500 ms timer (a QTimer when
    // null; tests pass a fake).
    CardPreviewTracker(QAbstractItemView* grid, TShowIDInfoFrm* preview, WltDecoder& decoder,
                       std::function<const SqlTable&()> rows, std::unique_ptr<CardTimer> restTimer = nullptr);
    ~CardPreviewTracker() override;

    CardHover& Hover() { return *hover_; }

    // Watches every mouse event of the application from now on (the application's message filter).
    void HookApplication();
    bool ApplicationHooked() const { return appHooked_; }

    // dbg_ShowInfoMouseMove with a point in the grid's viewport, and the same for the mouse leaving it.
    void GridMouseMove(const QPoint& viewportPos, const QPoint& globalPos);
    void GridMouseLeave();
    // AppMessage for one mouse event on widget w.
    void AppMouse(AppMouseEvent event, QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GridRowGeometry Geometry() const;
    AppMouseTarget TargetOf(QWidget* w) const;

    QPointer<QAbstractItemView> grid_;
    QPointer<TShowIDInfoFrm> preview_;
    WltDecoder& decoder_;
    std::function<const SqlTable&()> rows_;
    std::unique_ptr<CardTimer> timer_;
    std::unique_ptr<CardHover> hover_;
    bool appHooked_ = false;
};
