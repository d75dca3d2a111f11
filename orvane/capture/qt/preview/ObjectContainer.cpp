/*
 * The canvas behind the preview window. It keeps the current frame as 8-bit BGR, a zoom, the
 * visible view rectangle (view coordinates are frame pixels times zoom) and where that rectangle
 * sits in the client (display_), plus a clean buffer rendered from the frame. SetImage and
 * SetClientSize feed it; zooming, panning and rotating change the layout and re-render the buffer;
 * Compose paints the buffer with the overlay objects and overlay picture into the client image.
 * Mouse input is turned into view coordinates and goes to the active object or to panning, and
 * Invalidate asks for a repaint.
 */
#include "preview/ObjectContainer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include "preview/ImageConversion.h"

namespace {

// Raster operations of the overlay picture.
constexpr int kSrcCopy = 0x00CC0020;
constexpr int kSrcPaint = 0x00EE0086;
constexpr int kSrcAnd = 0x008800C6;
constexpr int kSrcInvert = 0x00660046;

// Maps a raster operation code to a QPainter mode; SrcCopy and any code not listed draw the
// picture over the view with SourceOver.
QPainter::CompositionMode CompositionFor(int rop) {
    switch (rop) {
        case kSrcPaint:
            return QPainter::RasterOp_SourceOrDestination;
        case kSrcAnd:
            return QPainter::RasterOp_SourceAndDestination;
        case kSrcInvert:
            return QPainter::RasterOp_SourceXorDestination;
        case kSrcCopy:
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

// A Mat header over the image's own pixels with its padded row stride, so writing the Mat writes
// the image; bits() on a non-const QImage detaches it first if it is shared.
cv::Mat Wrap(QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC3, image.bits(),
                   static_cast<size_t>(image.bytesPerLine()));
}

// 8-bit grey, BGRA or BGR in, three-channel BGR out; a BGR input is shared, not copied. Other
// depths, other channel counts or an OpenCV error give false.
bool ToBgr(const cv::Mat& in, cv::Mat& out) {
    try {
        if (in.depth() != CV_8U) return false;
        if (in.channels() == 1)
            cv::cvtColor(in, out, cv::COLOR_GRAY2BGR);
        else if (in.channels() == 4)
            cv::cvtColor(in, out, cv::COLOR_BGRA2BGR);
        else if (in.channels() == 3)
            out = in;
        else
            return false;
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

CObjectContainer::CObjectContainer() = default;
CObjectContainer::~CObjectContainer() = default;

void CObjectContainer::Invalidate() {
    // Does nothing while no repaint callback is set.
    if (repaint_) repaint_();
}

// The rectangle is ignored and the whole canvas is repainted.
void CObjectContainer::InvalidateView(const overlay::Rect&) {
    Invalidate();
}

// False before the first frame; either pointer may be null.
bool CObjectContainer::GetFrameSize(int* width, int* height) const {
    if (frame_.empty()) return false;
    if (width) *width = frame_.cols;
    if (height) *height = frame_.rows;
    return true;
}

// canvas::LayoutView puts frame point (ax, ay) at client point (px, py) at the current zoom and
// returns the visible view rectangle and its place in the client. Skipped while there is no client
// area or frame.
void CObjectContainer::Layout(int ax, int ay, int px, int py) {
    if (clientWidth_ <= 0 || clientHeight_ <= 0 || frame_.empty()) return;
    const canvas::ViewLayout layout =
        canvas::LayoutView(frame_.cols, frame_.rows, zoom_, ax, ay, px, py, Client());
    visible_ = layout.visible;
    display_ = layout.display;
}

void CObjectContainer::LayoutAboutCentres() {
    Layout(frame_.cols / 2, frame_.rows / 2, clientWidth_ / 2, clientHeight_ / 2);
}

void CObjectContainer::Render() {
    // Fit mode resizes the whole frame; otherwise only the visible view rectangle is rendered.
    if (fitMode_)
        RenderFit();
    else
        RenderView();
}

void CObjectContainer::RenderView() {
    // The region starts at the buffer origin and is as large as the visible rectangle.
    RenderRegion(0, 0, visible_.right - visible_.left, visible_.bottom - visible_.top);
}

// Renders buffer region (bx, by, bw, bh), which shows view rectangle visible_ offset by (bx, by),
// from the frame into clean_. The region is clipped to the buffer, and nothing renders when the
// zoom is not a canvas step or there is no frame or buffer.
void CObjectContainer::RenderRegion(int bx, int by, int bw, int bh) {
    if (!canvas::IsZoomStep(zoom_) || frame_.empty() || clean_.isNull()) return;
    bw = std::min(bw, clean_.width() - bx);
    bh = std::min(bh, clean_.height() - by);
    if (bx < 0 || by < 0 || bw <= 0 || bh <= 0) return;
    // The view rectangle of the region; the steps make it fall on whole source pixels (1 / zoom is an
    // integer at or below 1, the zoom an integer above).
    const int vl = visible_.left + bx, vt = visible_.top + by, vr = vl + bw, vb = vt + bh;
    // An OpenCV error ends the render and leaves the rest of the region as it was.
    try {
        cv::Mat roi = Wrap(clean_)(cv::Rect(bx, by, bw, bh));
        const double z = zoom_;
        if (z <= 1.0) {
            // At zoom 1 or below, the view rectangle divided by the zoom gives the source
            // rectangle, which is area-averaged down. Example: zoom 0.5, view columns 100..300
            // read source columns 200..600 into 200 buffer columns.
            const int x0 = std::clamp(static_cast<int>(vl / z), 0, frame_.cols);
            const int y0 = std::clamp(static_cast<int>(vt / z), 0, frame_.rows);
            const int x1 = std::clamp(static_cast<int>(vr / z), 0, frame_.cols);
            const int y1 = std::clamp(static_cast<int>(vb / z), 0, frame_.rows);
            if (x1 <= x0 || y1 <= y0) return;
            cv::resize(frame_(cv::Rect(x0, y0, x1 - x0, y1 - y0)), roi, roi.size(), 0, 0, cv::INTER_AREA);
        } else {
            // Above 1 the covering source pixels are enlarged by nearest neighbour. Example: zoom
            // 2, vl 5 gives x0 = floor(2.5) = 2; scaled then starts at view column 4, so ox = 1.
            const int iz = static_cast<int>(z);
            const int x0 = std::clamp(static_cast<int>(std::floor(vl / z)), 0, frame_.cols);
            const int y0 = std::clamp(static_cast<int>(std::floor(vt / z)), 0, frame_.rows);
            const int x1 = std::clamp(static_cast<int>(std::ceil(vr / z)), 0, frame_.cols);
            const int y1 = std::clamp(static_cast<int>(std::ceil(vb / z)), 0, frame_.rows);
            if (x1 <= x0 || y1 <= y0) return;
            cv::Mat scaled;
            cv::resize(frame_(cv::Rect(x0, y0, x1 - x0, y1 - y0)), scaled,
                       cv::Size((x1 - x0) * iz, (y1 - y0) * iz), 0, 0, cv::INTER_NEAREST);
            // The fraction of the first source pixel left of (above) the region falls off the buffer.
            const int ox = vl - x0 * iz, oy = vt - y0 * iz;
            // Where the frame ends inside the region, cw and ch shrink and only that part is
            // copied.
            const int cw = std::min(bw, scaled.cols - ox), ch = std::min(bh, scaled.rows - oy);
            if (ox < 0 || oy < 0 || cw <= 0 || ch <= 0) return;
            scaled(cv::Rect(ox, oy, cw, ch)).copyTo(roi(cv::Rect(0, 0, cw, ch)));
        }
    } catch (const cv::Exception&) {
    }
}

// Moves the view to rectangle to. A size change, a shift at least as large as the visible part, or
// no buffer renders the whole view; otherwise the part still visible is shifted and only the
// uncovered bands render. Example: a 400-wide view panned right by 30 copies buffer columns
// 30..400 to 0..370 and renders columns 370..400.
void CObjectContainer::PanView(const PreviewRect& to) {
    const int vw = std::min(visible_.right - visible_.left, clean_.width());
    const int vh = std::min(visible_.bottom - visible_.top, clean_.height());
    const int dx = to.left - visible_.left, dy = to.top - visible_.top;
    const bool sameSize = to.right - to.left == visible_.right - visible_.left &&
                          to.bottom - to.top == visible_.bottom - visible_.top;
    if (!sameSize || vw <= 0 || vh <= 0 || std::abs(dx) >= vw || std::abs(dy) >= vh || clean_.isNull()) {
        visible_ = to;
        RenderView();
        return;
    }
    // Keep what stays visible, shifted, and render only the uncovered bands.
    try {
        cv::Mat buffer = Wrap(clean_)(cv::Rect(0, 0, vw, vh));
        // The clone is needed because source and destination overlap in the same buffer.
        const cv::Mat old = buffer.clone();
        const cv::Rect from(std::max(dx, 0), std::max(dy, 0), vw - std::abs(dx), vh - std::abs(dy));
        old(from).copyTo(buffer(cv::Rect(std::max(-dx, 0), std::max(-dy, 0), from.width, from.height)));
    } catch (const cv::Exception&) {
    }
    // Updated before the bands render, since RenderRegion reads visible_.
    visible_ = to;
    if (dx > 0) RenderRegion(vw - dx, 0, dx, vh);
    if (dx < 0) RenderRegion(0, 0, -dx, vh);
    // The horizontal bands span the full width, so after a diagonal pan the corner is rendered
    // twice.
    if (dy > 0) RenderRegion(0, vh - dy, vw, dy);
    if (dy < 0) RenderRegion(0, 0, vw, -dy);
}

// Resizes the whole frame into the buffer's top-left at the zoom, clipped to the buffer; area
// averaging when shrinking, nearest neighbour when enlarging.
void CObjectContainer::RenderFit() {
    if (frame_.empty() || clean_.isNull()) return;
    const int zw = std::min(static_cast<int>(frame_.cols * zoom_), clean_.width());
    const int zh = std::min(static_cast<int>(frame_.rows * zoom_), clean_.height());
    if (zw <= 0 || zh <= 0) return;
    try {
        cv::Mat roi = Wrap(clean_)(cv::Rect(0, 0, zw, zh));
        cv::resize(frame_, roi, roi.size(), 0, 0, zoom_ <= 1.0f ? cv::INTER_AREA : cv::INTER_NEAREST);
    } catch (const cv::Exception&) {
    }
}

// Empty or unconvertible frames are ignored. A first frame or a size change starts fit mode about
// the centres; a frame of the same size keeps the zoom and view and re-renders.
void CObjectContainer::SetImage(const cv::Mat& frame) {
    if (frame.empty()) return;
    cv::Mat bgr;
    if (!ToBgr(frame, bgr)) return;
    // -1 marks the size change for the branch below.
    if (frame_.empty() || frame_.cols != bgr.cols || frame_.rows != bgr.rows) zoom_ = -1.0f;
    // copyTo gives the canvas its own pixels even when bgr shares the caller's frame.
    bgr.copyTo(frame_);
    if (zoom_ == -1.0f) {
        fitZoom_ = canvas::ComputeFitZoom(frame_.cols, frame_.rows, clientWidth_, clientHeight_);
        fitMode_ = true;
        zoom_ = fitZoom_;
        LayoutAboutCentres();
        RenderFit();
    } else {
        Render();
    }
    Invalidate();
}

// The frame pixel under the centre of the visible rectangle, rounded by canvas::Nearest; a zoom of
// 0 or below counts as 1.
void CObjectContainer::ViewCentreImagePoint(int* ix, int* iy) const {
    const double cx = (visible_.left + visible_.right) / 2.0, cy = (visible_.top + visible_.bottom) / 2.0;
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    *ix = canvas::Nearest(cx / z);
    *iy = canvas::Nearest(cy / z);
}

// A zoom below the fit zoom falls back to fit mode at the fit zoom; any other zoom leaves fit
// mode. Example: fit 0.25 and request 0.2 give 0.25 in fit mode.
void CObjectContainer::ApplyZoom(float zoom) {
    if (fitZoom_ > zoom) {
        fitMode_ = true;
        zoom_ = fitZoom_;
    } else {
        fitMode_ = false;
        zoom_ = zoom;
    }
}

// Lets each existing object follow the new zoom.
void CObjectContainer::SetObjectsZoom() {
    if (cropBox_) cropBox_->SetZoom(zoom_);
    if (subBox_) subBox_->SetZoom(zoom_);
    if (waterMark_) waterMark_->SetZoom(zoom_);
}

// One step in about the frame pixel at the view centre, which stays at the client centre. Nothing
// happens without a frame or at the largest zoom.
void CObjectContainer::ZoomIn() {
    if (frame_.empty() || zoom_ >= canvas::kMaxZoom) return;
    int ix = 0, iy = 0;
    ViewCentreImagePoint(&ix, &iy);
    ApplyZoom(canvas::ZoomInStep(zoom_));
    Layout(ix, iy, clientWidth_ / 2, clientHeight_ / 2);
    Render();
    Invalidate();
    SetObjectsZoom();
}

void CObjectContainer::ZoomOut() {
    // Nothing happens in fit mode, nor when the zoom is at or below the smallest step while not
    // below the fit zoom.
    if (frame_.empty() || fitMode_ || (zoom_ <= canvas::kMinZoom && zoom_ >= fitZoom_)) return;
    int ix = 0, iy = 0;
    ViewCentreImagePoint(&ix, &iy);
    ApplyZoom(canvas::ZoomOutStep(zoom_));
    Layout(ix, iy, clientWidth_ / 2, clientHeight_ / 2);
    Render();
    Invalidate();
    SetObjectsZoom();
}

// Returns to the fit zoom with both centres aligned.
void CObjectContainer::FitView() {
    if (frame_.empty()) return;
    zoom_ = fitZoom_;
    fitMode_ = true;
    LayoutAboutCentres();
    RenderFit();
    Invalidate();
    SetObjectsZoom();
}

// Zooms about the pointer: when the last mouse position is on the picture, the frame pixel under
// it stays under it; otherwise the frame centre goes to the client centre. The position comes from
// earlier mouse events, and nothing happens when it lies outside the client.
void CObjectContainer::OnMouseWheel(int delta, bool overControl) {
    if (!overControl || frame_.empty() || !overlay::Contains(Client(), lastX_, lastY_)) return;
    int ax = frame_.cols / 2, ay = frame_.rows / 2, px = clientWidth_ / 2, py = clientHeight_ / 2;
    if (overlay::Contains(display_, lastX_, lastY_)) {
        int vx = 0, vy = 0;
        ToView(lastX_, lastY_, &vx, &vy);
        canvas::ViewToImage(vx, vy, zoom_, &ax, &ay);
        px = lastX_;
        py = lastY_;
    }
    // Positive delta steps in, negative steps out, under the same limits as ZoomIn and ZoomOut;
    // with no step the layout and render still run.
    if (delta > 0 && zoom_ < canvas::kMaxZoom)
        ApplyZoom(canvas::ZoomInStep(zoom_));
    else if (delta < 0 && !fitMode_ && !(zoom_ <= canvas::kMinZoom && zoom_ >= fitZoom_))
        ApplyZoom(canvas::ZoomOutStep(zoom_));
    Layout(ax, ay, px, py);
    Render();
    Invalidate();
}

// Kind 0 turns a quarter clockwise, 1 counter-clockwise, 2 half; the frame pixel at the view
// centre stays at the client centre.
void CObjectContainer::Rotate(int kind) {
    if (frame_.empty()) return;
    const int w = frame_.cols, h = frame_.rows;
    const overlay::Rect bounds{0, 0, w, h};
    // The crop box turns within the bounds of the unturned frame, so this must happen before
    // frame_ changes.
    if (cropBox_) {
        if (kind == 0) cropBox_->RotateClockwise(bounds);
        if (kind == 1) cropBox_->RotateCounterClockwise(bounds);
        if (kind == 2) cropBox_->RotateHalf(bounds);
    }
    int x = 0, y = 0;
    ViewCentreImagePoint(&x, &y);
    int mx = x, my = y;
    cv::Mat turned;
    if (kind == 0) {
        cv::rotate(frame_, turned, cv::ROTATE_90_CLOCKWISE);
        // Example: in a 640x480 frame, centre (320, 240) turned clockwise becomes (480 - 1 - 240,
        // 320) = (239, 320) in the 480x640 frame.
        mx = h - 1 - y;
        my = x;
    } else if (kind == 1) {
        cv::rotate(frame_, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        mx = y;
        my = w - 1 - x;
    } else {
        cv::rotate(frame_, turned, cv::ROTATE_180);
        mx = w - 1 - x;
        my = h - 1 - y;
    }
    frame_ = turned;
    // Width and height have swapped for a quarter turn, so the fit zoom is recomputed; nothing is
    // rendered or repainted here.
    fitZoom_ = canvas::ComputeFitZoom(frame_.cols, frame_.rows, clientWidth_, clientHeight_);
    if (fitMode_) zoom_ = fitZoom_;
    Layout(mx, my, clientWidth_ / 2, clientHeight_ / 2);
}

void CObjectContainer::RotateViewClockwise() {
    Rotate(0);
}

void CObjectContainer::RotateViewCounterClockwise() {
    Rotate(1);
}

void CObjectContainer::RotateViewHalf() {
    Rotate(2);
}

// Replaces any crop box by a new one and makes it active; active_ is cleared first so it does not
// point at the box being destroyed.
void CObjectContainer::NewCropBox() {
    if (active_ == cropBox_.get()) active_ = nullptr;
    cropBox_ = std::make_unique<CTrackRectangle>();
    cropBox_->SetOwner(this);
    active_ = cropBox_.get();
    Invalidate();
}

// The new box takes the rectangle at once.
void CObjectContainer::SetCropBox(const CropBoxArgs& box) {
    NewCropBox();
    cropBox_->SetRect(box.left, box.top, box.right, box.bottom, box.keepAspect);
}

void CObjectContainer::DeleteCropBox() {
    // active_ is cleared only when it points at the crop box.
    if (active_ == cropBox_.get()) active_ = nullptr;
    cropBox_.reset();
    Invalidate();
}

bool CObjectContainer::GetCropBoxRect(PreviewRect* rect) const {
    // False while there is no crop box.
    if (!cropBox_) return false;
    cropBox_->GetRect(rect);
    return true;
}

// Creates the sub-image box on first use and sets it to rect without keeping aspect; it does not
// become active.
void CObjectContainer::ShowSubImageBox(const PreviewRect& rect) {
    if (!subBox_) {
        subBox_ = std::make_unique<CSubImageBox>();
        subBox_->SetOwner(this);
    }
    subBox_->SetRect(rect.left, rect.top, rect.right, rect.bottom, false);
    Invalidate();
}

void CObjectContainer::DeleteSubImageBox() {
    if (active_ == subBox_.get()) active_ = nullptr;
    subBox_.reset();
    Invalidate();
}

bool CObjectContainer::GetSubImageRect(PreviewRect* rect) const {
    if (!subBox_) return false;
    subBox_->GetRect(rect);
    return true;
}

void CObjectContainer::SetSubImage(const unsigned char* bgr, int width, int height) {
    // Ignored while there is no sub-image box, as is the skew below.
    if (subBox_) subBox_->SetImage(bgr, width, height);
}

void CObjectContainer::SetSubImageSkew(bool on, double radians) {
    if (subBox_) subBox_->SetSkew(on, radians);
}

// Creates the watermark object on first use, then replaces its parameters.
void CObjectContainer::SetWaterMark(const WaterMarkParam& param) {
    if (!waterMark_) {
        waterMark_ = std::make_unique<CWaterMarkObject>();
        waterMark_->SetOwner(this);
    }
    waterMark_->SetParam(param);
    Invalidate();
}

void CObjectContainer::DeleteWaterMark() {
    if (active_ == waterMark_.get()) active_ = nullptr;
    waterMark_.reset();
    Invalidate();
}

bool CObjectContainer::GetWaterMark(WaterMarkParam* param) const {
    // True while a watermark exists; param may be null.
    if (!waterMark_) return false;
    if (param) *param = waterMark_->GetParam();
    return true;
}

// An empty picture removes the overlay picture; any other is converted to BGR and drawn by Compose
// with the stored raster operation. Returns true in every case.
bool CObjectContainer::SetOverlayImage(const cv::Mat& picture, int rasterOperation) {
    if (picture.empty()) {
        overlay_ = QImage();
    } else {
        cv::Mat bgr;
        if (ToBgr(picture, bgr)) MatToImage(bgr, overlay_);
        overlayRop_ = rasterOperation;
    }
    Invalidate();
    return true;
}

// Draws the sub-image box and the watermark into the whole picture at zoom 1 for a capture; the
// crop box stays out. 1 for an empty or non-8-bit BGR picture, 0 otherwise, also when there is no
// object.
int CObjectContainer::RenderObjects(int, cv::Mat& picture) {
    if (picture.empty()) return 1;
    if (!subBox_ && !waterMark_) return 0;
    QImage image;
    if (!MatToImage(picture, image)) return 1;
    if (subBox_) subBox_->RenderFull(image);
    if (waterMark_) {
        // Drawn with the selection flag off, then the previous flag is restored.
        const bool selected = waterMark_->Select(false);
        waterMark_->Draw(image, overlay::Rect{0, 0, image.width(), image.height()}, 1.0f);
        waterMark_->Select(selected);
    }
    // The drawing goes back into picture as a new buffer.
    ImageToMat(image, picture);
    return 0;
}

// Negative sizes count as 0, and the buffer is remade at least 1x1 and filled with the background
// grey. With a frame, fit mode fits again about the centres; otherwise the zoom stays, the picture
// is centred on an axis where it is smaller than the client and fills it where larger, and
// visible_ keeps its top-left, takes the display size and is clamped to the frame.
void CObjectContainer::SetClientSize(int width, int height) {
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
    clean_ = QImage(std::max(clientWidth_, 1), std::max(clientHeight_, 1), QImage::Format_BGR888);
    clean_.fill(QColor(243, 243, 243));
    if (frame_.empty() || clientWidth_ <= 0 || clientHeight_ <= 0) return;
    fitZoom_ = canvas::ComputeFitZoom(frame_.cols, frame_.rows, clientWidth_, clientHeight_);
    if (fitMode_) {
        zoom_ = fitZoom_;
        LayoutAboutCentres();
        RenderFit();
    } else {
        const int zw = static_cast<int>(frame_.cols * zoom_), zh = static_cast<int>(frame_.rows * zoom_);
        // Example: frame 1000 wide at zoom 0.5 gives zw 500; in an 800-wide client the display
        // runs from 150 to 650.
        if (zw < clientWidth_) {
            display_.left = (clientWidth_ - zw) / 2;
            display_.right = display_.left + zw;
        } else {
            display_.left = 0;
            display_.right = clientWidth_;
        }
        if (zh < clientHeight_) {
            display_.top = (clientHeight_ - zh) / 2;
            display_.bottom = display_.top + zh;
        } else {
            display_.top = 0;
            display_.bottom = clientHeight_;
        }
        visible_.right = visible_.left + (display_.right - display_.left);
        visible_.bottom = visible_.top + (display_.bottom - display_.top);
        canvas::ClampView(visible_, frame_.cols, frame_.rows, zoom_);
        RenderView();
    }
    Invalidate();
}

// Paints the background and a 1-pixel black border, then the visible part of the buffer with the
// objects placed at display_, then the overlay picture stretched over the same area. Null without
// a client area.
QImage CObjectContainer::Compose() {
    if (clientWidth_ <= 0 || clientHeight_ <= 0) return QImage();
    QImage out(clientWidth_, clientHeight_, QImage::Format_BGR888);
    QPainter painter(&out);
    painter.fillRect(0, 0, clientWidth_, clientHeight_, QColor(243, 243, 243));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, clientWidth_ - 1, clientHeight_ - 1);
    const int vw = std::min(visible_.right - visible_.left, clean_.width());
    const int vh = std::min(visible_.bottom - visible_.top, clean_.height());
    if (!frame_.empty() && vw > 0 && vh > 0) {
        // Objects draw into a copy, so the clean buffer that panning reuses stays free of them;
        // the crop box is drawn last, on top.
        QImage back = clean_.copy(0, 0, vw, vh);
        if (subBox_) subBox_->Draw(back, visible_, zoom_);
        if (waterMark_) waterMark_->Draw(back, visible_, zoom_);
        if (cropBox_) cropBox_->Draw(back, visible_, zoom_);
        painter.drawImage(display_.left, display_.top, back);
        if (!overlay_.isNull()) {
            painter.setCompositionMode(CompositionFor(overlayRop_));
            painter.drawImage(QRect(display_.left, display_.top, vw, vh), overlay_);
        }
    }
    painter.end();
    return out;
}

// Client to view coordinates. Example: display left 150, visible left 0 and x 200 give vx 50.
void CObjectContainer::ToView(int x, int y, int* vx, int* vy) const {
    *vx = x - display_.left + visible_.left;
    *vy = y - display_.top + visible_.top;
}

// The press goes to the sub-image box, then the watermark; the first one that reports itself
// selected becomes active and every other object is deselected, while an object that declines is
// deselected. The crop box is tried only when neither takes it.
void CObjectContainer::OnLButtonDown(unsigned flags, int x, int y) {
    lastX_ = x;
    lastY_ = y;
    leftDrag_ = true;
    int vx = 0, vy = 0;
    ToView(x, y, &vx, &vy);
    CDrawObject* candidates[] = {subBox_.get(), waterMark_.get()};
    bool found = false;
    for (CDrawObject* object : candidates) {
        if (object == nullptr) continue;
        if (object->OnLButtonDown(flags, vx, vy, zoom_)) {
            for (CDrawObject* other :
                 {static_cast<CDrawObject*>(subBox_.get()), static_cast<CDrawObject*>(waterMark_.get()),
                  static_cast<CDrawObject*>(cropBox_.get())})
                if (other != nullptr && other != object) other->Select(false);
            active_ = object;
            found = true;
            break;
        }
        object->Select(false);
        Invalidate();
    }
    if (!found && cropBox_) {
        if (cropBox_->OnLButtonDown(flags, vx, vy, zoom_)) {
            active_ = cropBox_.get();
        } else {
            cropBox_->Select(false);
            Invalidate();
        }
    }
}

// The active object gets the move; when there is none or it does not claim the point, a left drag
// outside fit mode pans the view, clamped to the frame.
void CObjectContainer::OnMouseMove(unsigned flags, int x, int y) {
    int vx = 0, vy = 0;
    ToView(x, y, &vx, &vy);
    if (active_) active_->OnMouseMove(flags, vx, vy, zoom_);
    if (!active_ || !active_->HitTest(vx, vy, zoom_)) {
        cursor_ = overlay::Cursor::Arrow;
        if (leftDrag_ && !fitMode_ && !frame_.empty()) {
            PreviewRect moved = visible_;
            // Example: dragging 10 pixels right moves the visible rectangle 10 to the left,
            // showing more of the frame's left side.
            const int dx = x - lastX_, dy = y - lastY_;
            moved.left -= dx;
            moved.right -= dx;
            moved.top -= dy;
            moved.bottom -= dy;
            canvas::ClampView(moved, frame_.cols, frame_.rows, zoom_);
            if (moved.left != visible_.left || moved.top != visible_.top || moved.right != visible_.right ||
                moved.bottom != visible_.bottom) {
                PanView(moved);
                Invalidate();
            }
        }
    }
    // Kept on every move for the next delta and for the wheel's anchor.
    lastX_ = x;
    lastY_ = y;
}

// Ends panning and releases the active object the same way as the right button.
void CObjectContainer::OnLButtonUp(unsigned flags, int x, int y) {
    leftDrag_ = false;
    OnRButtonUp(flags, x, y);
}

// With a crop box present, the right button starts a new box at the pointer; without one it does
// nothing.
void CObjectContainer::OnRButtonDown(unsigned flags, int x, int y) {
    if (!cropBox_) return;
    NewCropBox();
    lastX_ = x;
    lastY_ = y;
    int vx = 0, vy = 0;
    ToView(x, y, &vx, &vy);
    cropBox_->OnLButtonDown(flags, vx, vy, zoom_);
}

void CObjectContainer::OnRButtonUp(unsigned flags, int x, int y) {
    int vx = 0, vy = 0;
    ToView(x, y, &vx, &vy);
    if (active_) active_->OnLButtonUp(flags, vx, vy, zoom_);
    Invalidate();
}

// Deselects the crop box, which stays the active object.
void CObjectContainer::OnLButtonDblClk() {
    if (cropBox_) cropBox_->Select(false);
    Invalidate();
}
