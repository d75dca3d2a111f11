#pragma once
// A window-less hot spot that a window draws on its own client area: a small picture of an image file
// (or of a bitmap resource) inside a rectangle, with an optional number and caption and a frame that
// reacts to the mouse. The owner forwards its mouse events (client coordinates) and its painting. A left
// click (press and release inside) posts (message, id, 1) to the owner and opens the file with the
// desktop's handler; a right press posts (message, id, 2).
//
// An item with id -1 or without a picture ignores the mouse; moves, releases and right presses are also
// ignored while the path is empty (an empty slot shows its placeholder picture with an empty path).
// Bitmap resources are found under the "bitmaps:" search prefix as "<id>.png" (start-up points it at the
// program's resources with QDir::addSearchPath). Drawing text needs a QGuiApplication. GUI thread only.
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

#include "ILinkOpener.h"
#include "IntRect.h"

class QPainter;

// What an item needs from the window it is drawn on.
class IThumbOwner {
public:
    // Posts a message to the owner, handled after the caller returns. The signature is INotifyWindow's,
    // so a window implementing both answers both with one function.
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Repaints an area of the client area (client coordinates), background first.
    virtual void InvalidateArea(const IntRect& area) = 0;
    // The pointer is over an item: the hand cursor.
    virtual void ShowHandCursor() = 0;
    // The desktop's opener of files and links.
    virtual ILinkOpener& Opener() = 0;

protected:
    ~IThumbOwner() = default;
};

// Where a picture of iw x ih goes in rect: scaled to span the rectangle's height (when the rectangle is
// relatively wider) or width, less one pixel at each end, centred with each half truncated, then shrunk
// by one pixel on every side. False for a rectangle or picture under one pixel, or a result under one.
bool FitThumbnail(const IntRect& rect, int iw, int ih, IntRect* fitted);

class CThumbItem {
public:
    explicit CThumbItem(int id = -1);

    // Sets the notification message, the id, the rectangle, the owner (not owned) and whether a grey
    // frame is drawn when idle. Always true.
    bool Init(int message, int id, int left, int top, int right, int bottom, IThumbOwner* owner, bool frame);
    void SetRect(const IntRect& rect) { rect_ = rect; }
    const IntRect& GetRect() const { return rect_; }
    void SetPath(const std::string& path) { path_ = path; }
    const std::string& GetPath() const { return path_; }
    // The number shown is index + 1; -1 shows none.
    void SetIndex(int index) { index_ = index; }
    int GetIndex() const { return index_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    const QString& GetCaption() const { return caption_; }
    int GetId() const { return id_; }

    // Loads file (UTF-8 path) as the picture, fitted to the rectangle; the path becomes file. The old
    // picture is dropped first, so a failure leaves none.
    bool LoadThumbnail(const std::string& file);
    // The picture becomes bitmap resource bitmapId; the path stays.
    bool LoadFromResource(int bitmapId);
    // The picture itself (24-bit), for owners that fill it themselves (the logo).
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    bool HasPicture() const { return !picture_.isNull(); }

    // No picture, empty path, no number.
    void Clear();
    // Hover, pressed and selected off, then Redraw.
    void ResetState();
    // Repaints the rectangle grown by 3 pixels on every side.
    void Redraw();
    bool Hover() const { return hover_; }
    bool Pressed() const { return pressed_; }
    void SetSelected(bool selected) { selected_ = selected; }
    bool Selected() const { return selected_; }

    void OnMouseMove(int x, int y);
    bool OnLButtonDown(int x, int y);
    bool OnLButtonUp(int x, int y);
    bool OnRButtonDown(int x, int y);
    // Whether the hand cursor belongs at (x, y) (inside the rectangle); shows it through the owner.
    bool OnSetCursor(int x, int y);
    // Inside the rectangle: opens the branding link (when it is an http, https or mailto address) and
    // returns true; outside false.
    bool OpenLink(int x, int y);

    // Draws the picture with its number, the caption and the frame.
    void Draw(QPainter& painter);

private:
    bool Inside(int x, int y) const;
    bool Inert() const { return id_ == -1 || picture_.isNull(); }
    void Post(int code);

    QImage picture_;
    std::string path_;
    int index_ = -1;
    int message_ = 0;
    int id_ = -1;
    IntRect rect_{};
    IThumbOwner* owner_ = nullptr;
    bool hover_ = false;
    bool pressed_ = false;
    bool frame_ = false;
    bool selected_ = false;
    QString caption_;
};
