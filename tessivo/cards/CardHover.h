#pragma once
// The record grid's part in the card preview, without widgets: resting the mouse on a data row for
// 1500 ms previews that row; while the preview shows, moving to another row updates it at once. Also the
// application-wide mouse rules that close the preview. Main thread only.
#include <functional>

class CardTimer;

// Grid geometry in the grid's own coordinates: the title row's top and bottom, and the first data row's
// height (rows are that high plus a one-pixel line).
struct GridRowGeometry {
    int titleTop = 0;
    int titleBottom = 0;
    int rowHeight = 0;
};

class CardHover {
public:
    static constexpr int kRestMs = 1500;

    // The timer is not owned and must outlive the object; its timeout is taken over.
    explicit CardHover(CardTimer& restTimer);

    // Called with the row to preview (from 1, on the page the grid shows).
    void SetShowRow(std::function<void(int row)> show) { show_ = std::move(show); }

    // A mouse move over the grid at y (grid coordinates). inClient: the point lies in the grid's client
    // area; overPreview: the point lies inside the showing preview. Returns true while the grid should
    // keep receiving the mouse, false when it lets it go.
    bool MouseMove(int y, bool inClient, bool previewShowing, bool overPreview, int recordCount,
                   const GridRowGeometry& grid);
    // The rest timer's timeout (Timer1Timer): stops it and previews the remembered row.
    void RestTimeout();

    // The row under the mouse, -1 when none.
    int Row() const { return row_; }

    // (y + title top - title bottom) / (row height + 1), rounded up.
    static int RowAt(int y, const GridRowGeometry& grid);

private:
    CardTimer& timer_;
    std::function<void(int)> show_;
    int row_ = -1;
};

// The application's mouse rules for the preview (AppMessage).
enum class AppMouseEvent { LeftButtonDown, Move };
enum class AppMouseTarget { Preview, Grid, Other };  // the window the event is for
enum class PreviewAction { None, Close, CloseUnlessPinned };

// A left button down anywhere but on the preview closes it, pinned or not; a mouse move on any window but
// the grid and the preview closes a visible preview unless it is pinned.
PreviewAction AppMessageAction(AppMouseEvent event, AppMouseTarget target, bool previewVisible);
