/*
 * Maps mouse positions to grid rows and uses the rest timer to decide when show_ is called for the
 * remembered row; the application-wide mouse rules are a separate pure function.
 */
#include "CardHover.h"

#include "CardTimer.h"

CardHover::CardHover(CardTimer& restTimer) : timer_(restTimer) {
    timer_.SetTimeout([this] { RestTimeout(); });
}

int CardHover::RowAt(int y, const GridRowGeometry& grid) {
    const int n = y + grid.titleTop - grid.titleBottom;
    const int d = grid.rowHeight + 1;
    if (d <= 0) return 0;
    // Ceiling division for positive n; for n <= 0, truncation toward zero already rounds up.
    // Example: titleTop 0, titleBottom 20, rowHeight 17 (d 18): y 21 gives row 1, y 38 row 1, y 39
    // row 2.
    return n > 0 ? (n + d - 1) / d : -((-n) / d);  // rounded up, also below zero
}

bool CardHover::MouseMove(int y, bool inClient, bool previewShowing, bool overPreview, int recordCount,
                          const GridRowGeometry& grid) {
    if (!inClient || (previewShowing && overPreview)) {
        timer_.Stop();
        row_ = -1;
        return false;
    }
    const int row = RowAt(y, grid);
    // Row 0 is the title row; a row past the last record, or the same row again, keeps the mouse
    // and leaves the timer running.
    if (row > recordCount || row <= 0 || row == row_) return true;
    row_ = row;
    // With the preview already up, the new row is shown at once instead of after the rest.
    if (previewShowing)
        RestTimeout();
    else
        timer_.Start(kRestMs);
    return true;
}

void CardHover::RestTimeout() {
    timer_.Stop();
    if (row_ > 0 && show_) show_(row_);
}

PreviewAction AppMessageAction(AppMouseEvent event, AppMouseTarget target, bool previewVisible) {
    if (target == AppMouseTarget::Preview) return PreviewAction::None;
    if (event == AppMouseEvent::LeftButtonDown) return PreviewAction::Close;
    if (target == AppMouseTarget::Other && previewVisible) return PreviewAction::CloseUnlessPinned;
    return PreviewAction::None;
}
