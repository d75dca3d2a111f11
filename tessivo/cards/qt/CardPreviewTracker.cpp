/*
 * Feeds Qt mouse events into CardHover and turns its decisions into showing or closing the card
 * preview. Events come first from the grid's viewport. After HookApplication they come from the
 * application, which still delivers the viewport's events, so one filter sees each event once.
 * Grid moves are shifted into grid coordinates with the row geometry and passed to CardHover with
 * the row count; its show callback decodes and shows the photo for the reported row. Application
 * clicks and moves are classified by target widget and mapped to a preview action by
 * AppMessageAction.
 */
#include "CardPreviewTracker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include "PreviewPhoto.h"
#include "QtCardTimer.h"
#include "records/SqlTable.h"
#include "TShowIDInfoFrm.h"

CardPreviewTracker::CardPreviewTracker(QAbstractItemView* grid, TShowIDInfoFrm* preview, WltDecoder& decoder,
                                       std::function<const SqlTable&()> rows,
                                       std::unique_ptr<CardTimer> restTimer)
    : grid_(grid),
      preview_(preview),
      decoder_(decoder),
      rows_(std::move(rows)),
      timer_(restTimer ? std::move(restTimer) : std::make_unique<QtCardTimer>()),
      hover_(std::make_unique<CardHover>(*timer_)) {
    hover_->SetShowRow([this](int row) {
        if (preview_ && rows_)
            ShowCardPhoto(preview_->Preview(), decoder_, rows_(), static_cast<size_t>(row - 1));
    });
    // With mouse tracking on, the viewport reports moves even when no button is held, which
    // resting the mouse on a row depends on.
    grid_->viewport()->setMouseTracking(true);
    grid_->viewport()->installEventFilter(this);
}

CardPreviewTracker::~CardPreviewTracker() {
    if (appHooked_) qApp->removeEventFilter(this);
}

void CardPreviewTracker::HookApplication() {
    if (appHooked_) return;
    appHooked_ = true;
    // The application's filter sees the grid's events too: one filter, so each event is handled once.
    if (grid_) grid_->viewport()->removeEventFilter(this);
    qApp->installEventFilter(this);
}

GridRowGeometry CardPreviewTracker::Geometry() const {
    // Viewport y plus the header's height is the grid's own y; a row's pitch in Qt already holds its line.
    GridRowGeometry g;
    const auto* table = qobject_cast<const QTableView*>(grid_.data());
    // A hidden header, or a view that is not a QTableView, leaves titleBottom at its default.
    if (table && table->horizontalHeader()->isVisible()) g.titleBottom = table->horizontalHeader()->height();
    const int pitch = table ? table->rowHeight(0) : grid_->sizeHintForRow(0);
    // For example, a 30-pixel pitch gives rowHeight 29; with a 25-pixel header, a viewport y of 10
    // reaches CardHover as 35.
    g.rowHeight = pitch - 1;
    return g;
}

void CardPreviewTracker::GridMouseMove(const QPoint& viewportPos, const QPoint& globalPos) {
    if (!grid_ || !preview_) return;
    const bool showing = preview_->isVisible();
    const bool overPreview = showing && preview_->frameGeometry().contains(globalPos);
    const GridRowGeometry g = Geometry();
    // Without a rows callback the count is 0.
    const int count = rows_ ? static_cast<int>(rows_().rows.size()) : 0;
    hover_->MouseMove(viewportPos.y() + g.titleBottom, grid_->viewport()->rect().contains(viewportPos),
                      showing, overPreview, count, g);
}

void CardPreviewTracker::GridMouseLeave() {
    if (!grid_ || !preview_) return;
    // A leave is passed as a move at y 0 outside the client area with no rows, so it counts as the
    // pointer moving out.
    hover_->MouseMove(0, false, preview_->isVisible(), false, 0, Geometry());
}

AppMouseTarget CardPreviewTracker::TargetOf(QWidget* w) const {
    // A widget counts as the preview or the grid when it is that window or one of its descendants;
    // anything else is Other.
    if (preview_ && (w == preview_ || preview_->isAncestorOf(w))) return AppMouseTarget::Preview;
    if (grid_ && (w == grid_ || grid_->isAncestorOf(w))) return AppMouseTarget::Grid;
    return AppMouseTarget::Other;
}

void CardPreviewTracker::AppMouse(AppMouseEvent event, QWidget* w) {
    if (!preview_) return;
    switch (AppMessageAction(event, TargetOf(w), preview_->Preview().Visible())) {
        case PreviewAction::Close:
            preview_->CloseNow();
            break;
        case PreviewAction::CloseUnlessPinned:
            preview_->CloseUnlessPinned();
            break;
        case PreviewAction::None:
            break;
    }
}

bool CardPreviewTracker::eventFilter(QObject* watched, QEvent* event) {
    // After HookApplication the application filter still passes viewport events here, so this
    // branch keeps working once the viewport's own filter is removed.
    if (grid_ && watched == grid_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(event);
            GridMouseMove(m->position().toPoint(), m->globalPosition().toPoint());
        } else if (event->type() == QEvent::Leave) {
            GridMouseLeave();
        }
    }
    if (appHooked_ && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            AppMouse(AppMouseEvent::LeftButtonDown, w);
        else if (t == QEvent::MouseMove || t == QEvent::Enter)
            AppMouse(AppMouseEvent::Move, w);
    }
    // Returning false lets every event reach its widget; the tracker only observes.
    return false;
}
