#pragma once
// The region-select window: a half-transparent window over a picture of a given size, on which the user
// drags out, moves and resizes one rectangle (CDrawRectangle). The picture is shown at zoom
// min(client / picture, 1), centred. Releasing the left button posts WM_REGION_SELECTED (0, 0) to the
// owner. Nothing in the program opens it. GUI thread only.
#include <QDialog>
#include <QImage>

#include "IntRect.h"
#include "common/NotifyWindow.h"
#include "dialogs/capture/CDrawRectangle.h"

class CTopDlg : public QDialog, public IRegionOwner {
    Q_OBJECT
public:
    // owner (not owned, may be null) receives WM_REGION_SELECTED; pictureWidth x pictureHeight are the
    // units of the rectangle's points.
    CTopDlg(QWidget* parent, INotifyWindow* owner, int pictureWidth, int pictureHeight);

    bool OnInitDialog();
    // The picture's zoom and place for a client area of width x height.
    void OnSize(int width, int height);
    // Mouse handlers in client coordinates.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);

    // --- IRegionOwner ---
    void InvalidateBox(const overlay::Rect& area) override;
    void SetCursorShape(overlay::Cursor cursor) override;

    float Zoom() const { return zoom_; }
    const IntRect& PicturePlace() const { return place_; }
    const CDrawRectangle& Rectangle() const { return rectangle_; }
    // The back buffer as last painted.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int pictureWidth_;
    int pictureHeight_;
    float zoom_ = 1.0f;
    IntRect place_{};
    CDrawRectangle rectangle_;
    QColor colourKey_{255, 0, 255};
    QColor background_{255, 0, 255};
    QImage backBuffer_;
    INotifyWindow* owner_;
};
