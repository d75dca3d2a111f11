/*
 * Places a watermark box of four frame-pixel corners and blends its content into BGR888 frames;
 * the content is text measured in a font or a picture file. SetParam reads and measures the
 * content and builds the turned box from the parameters' rectangle. RenderContent draws the
 * content into a square whose side is its diagonal, then turns and scales it into an 8-bit
 * coverage mask (plus a matching colour image for pictures), and caches the result by zoom, angle
 * and text. Draw centres that mask on the box and blends each covered pixel. The mouse handlers
 * drag the box by its inside or turn it about its centroid by a corner, and Track adds the turn to
 * the stored angle so the next draw renders again.
 */
#include "preview/WaterMarkObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPolygonF>
#include <QString>

#include <opencv2/imgproc.hpp>

#include "files/ImageFiles.h"

using overlay::Rect;

namespace {

// Measure and RenderContent both use this font, so text is measured and drawn at the same size;
// the pixel size is at least 1, so a zero or negative font height still gives a 1-pixel font.
QFont WaterMarkFont(int height) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, height));
    return font;
}

// A square of side = the diagonal of size, holding content centred.
int DiagonalSide(const cv::Size& size) {
    // The result is truncated toward zero: 300 x 400 content gives a 500-pixel side. Content
    // centred in a square that wide stays inside it at any turn.
    return static_cast<int>(std::sqrt(static_cast<double>(size.width) * size.width +
                                      static_cast<double>(size.height) * size.height));
}

// Turns square by -angle (radians, as the corners turn: clockwise on screen) about its centre, then
// scales it by zoom.
cv::Mat TurnAndScale(const cv::Mat& square, float angle, float zoom, int interpolation) {
    // getRotationMatrix2D turns counter-clockwise on screen for positive degrees, so negating the
    // angle gives the corners' clockwise turn; for example, angle 0.5 rad gives about -28.65
    // degrees.
    const double degrees = -static_cast<double>(angle) * 180.0 / CV_PI;
    const cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(square.cols / 2.0f, square.rows / 2.0f), degrees, 1.0);
    cv::Mat turned;
    // The output keeps the square's size, and uncovered pixels are filled with 0, which Draw reads
    // as not covered.
    cv::warpAffine(square, turned, turn, square.size(), interpolation, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    // The scaled side is rounded and is at least 1: side 500 at zoom 0.5 gives 250, and at zoom 1
    // the resize is skipped.
    const int side = std::max(1, static_cast<int>(std::lround(square.cols * zoom)));
    if (side == turned.cols) return turned;
    cv::Mat scaled;
    cv::resize(turned, scaled, cv::Size(side, side), 0, 0, interpolation);
    return scaled;
}

}  // namespace

CWaterMarkObject::CWaterMarkObject() {
    // penWidth_ sets the repaint margin that OnMouseMove computes while dragging.
    penWidth_ = 3;
    created_ = true;
}

// The picture kind and any unknown kind are not text kinds, so MakeText gives them an empty
// string.
bool CWaterMarkObject::IsTextKind() const {
    return param_.kind == WaterMarkParam::kCustomText || param_.kind == WaterMarkParam::kDateTime ||
           param_.kind == WaterMarkParam::kDateTimeAndText;
}

std::string CWaterMarkObject::MakeText() const {
    // The clock is read on each call, so the date-time kinds change whenever RenderContent
    // rebuilds the text; localtime_r fills a local struct instead of shared static storage.
    auto dateTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[80];
        // The formatted stamp is 19 characters, well inside the 80-byte buffer.
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d-%02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return std::string(buffer);
    };
    switch (param_.kind) {
        case WaterMarkParam::kCustomText:
            return param_.text;
        case WaterMarkParam::kDateTime:
            return dateTime();
        case WaterMarkParam::kDateTimeAndText:
            return dateTime() + "  " + param_.text;
        default:
            return {};
    }
}

// Text size is the horizontal advance by the font's line height; an empty text measures 0 x 0, as
// do kinds other than text and picture.
cv::Size CWaterMarkObject::Measure() const {
    if (IsTextKind()) {
        const QFontMetrics metrics(WaterMarkFont(param_.fontHeight));
        const QString text = QString::fromStdString(text_);
        return cv::Size(metrics.horizontalAdvance(text), text.isEmpty() ? 0 : metrics.height());
    }
    if (param_.kind == WaterMarkParam::kPicture) return picture_.size();
    return cv::Size();
}

void CWaterMarkObject::SetParam(const WaterMarkParam& param) {
    param_ = param;
    // The picture is released first so that a non-picture kind never keeps an earlier picture, and
    // a failed read leaves it empty.
    picture_.release();
    // For the picture kind, the text field holds the file path.
    if (param_.kind == WaterMarkParam::kPicture) picture_ = imaging::ReadImageFile(param_.text);
    text_ = MakeText();
    cv::Size size = Measure();
    // When either side is zero, points_ keeps its previous corners and only the parameters change.
    if (size.width != 0 && size.height != 0) {
        // Text gets 10 pixels of margin on each side.
        if (IsTextKind()) size += cv::Size(20, 20);
        // Example: left 100, right 300, top 50, bottom 150 gives centre (200, 100); a 160 x 30
        // text padded to 180 x 50 gives corners (110, 75), (290, 75), (290, 125) and (110, 125)
        // before the turn.
        const cv::Point2f c((param_.left + param_.right) / 2.0f, (param_.top + param_.bottom) / 2.0f);
        const float hw = size.width / 2.0f, hh = size.height / 2.0f;
        points_ = {cv::Point2f(c.x - hw, c.y - hh), cv::Point2f(c.x + hw, c.y - hh),
                   cv::Point2f(c.x + hw, c.y + hh), cv::Point2f(c.x - hw, c.y + hh)};
        for (cv::Point2f& p : points_) p = overlay::RotateAbout(p, c, param_.angle);
        created_ = true;
    }
    // This sets the cached angle 1 radian away from the new angle, well past the 0.01 tolerance,
    // so the next RenderContent renders again.
    cachedAngle_ = param_.angle + 1.0f;
}

WaterMarkParam CWaterMarkObject::GetParam() const {
    // Only the rectangle is replaced; kind, text, colour and the angle (including turns made by
    // Track) come back as stored.
    WaterMarkParam p = param_;
    Rect r;
    GetRect(&r);
    p.left = r.left;
    p.top = r.top;
    p.right = r.right;
    p.bottom = r.bottom;
    return p;
}

void CWaterMarkObject::RenderContent(float zoom) {
    // The text is rebuilt on every render so a date-time stamp advances; a changed text then
    // misses the cache below.
    if (IsTextKind()) text_ = MakeText();
    // The cache is reused only when zoom and angle are within 0.01 of the cached values, the text
    // is unchanged, and a mask exists; an empty mask always retries.
    if (std::fabs(cachedZoom_ - zoom) < 0.01f && std::fabs(cachedAngle_ - param_.angle) < 0.01f &&
        (!IsTextKind() || cachedText_ == text_) && !mask_.empty())
        return;
    // Both results are cleared before the cache keys are updated, so an early return or exception
    // leaves an empty mask, which Draw skips.
    mask_.release();
    turnedPicture_.release();
    cachedZoom_ = zoom;
    cachedAngle_ = param_.angle;
    cachedText_ = text_;
    try {
        if (IsTextKind()) {
            const cv::Size size = Measure();
            const int side = DiagonalSide(size);
            // An empty text measures 0, giving side 0, so nothing is rendered.
            if (side <= 0) return;
            QImage canvas(side, side, QImage::Format_Grayscale8);
            // The grey level records text coverage: background 0, glyphs 255, and anti-aliased
            // edges in between.
            canvas.fill(0);
            {
                // The painter is scoped so that drawing ends before the canvas bits are wrapped.
                QPainter painter(&canvas);
                painter.setFont(WaterMarkFont(param_.fontHeight));
                painter.setPen(Qt::white);
                painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString::fromStdString(text_));
            }
            // This wraps the canvas bits without copying, with bytesPerLine as the step because
            // QImage pads rows; TurnAndScale writes into new matrices, so mask_ does not point
            // into the canvas.
            const cv::Mat square(side, side, CV_8UC1, canvas.bits(),
                                 static_cast<size_t>(canvas.bytesPerLine()));
            mask_ = TurnAndScale(square, param_.angle, zoom, cv::INTER_LINEAR);
        } else if (param_.kind == WaterMarkParam::kPicture && !picture_.empty()) {
            const int side = DiagonalSide(picture_.size());
            if (side <= 0) return;
            cv::Mat square = cv::Mat::zeros(side, side, CV_8UC3);
            cv::Mat cover = cv::Mat::zeros(side, side, CV_8UC1);
            // The picture is centred in the square: 300 x 400 in a 500 square is placed at (100,
            // 50).
            const cv::Rect placed((side - picture_.cols) / 2, (side - picture_.rows) / 2, picture_.cols,
                                  picture_.rows);
            picture_.copyTo(square(placed));
            cover(placed).setTo(255);
            turnedPicture_ = TurnAndScale(square, param_.angle, zoom, cv::INTER_LINEAR);
            // Nearest-neighbour keeps the cover at 0 or 255 and matches the edges of the turned
            // picture.
            mask_ = TurnAndScale(cover, param_.angle, zoom, cv::INTER_NEAREST);
        }
    } catch (const cv::Exception&) {
        mask_.release();
        turnedPicture_.release();
    }
}

void CWaterMarkObject::Draw(QImage& target, const Rect& visible, float zoom) {
    const Rect scaled = ScaledRect(zoom);
    // Nothing is drawn for an empty scaled box, a null target or any format other than BGR888,
    // whose bytes run B, G, R.
    if (scaled.right <= scaled.left || scaled.bottom <= scaled.top || target.isNull()) return;
    if (target.format() != QImage::Format_BGR888) return;
    RenderContent(zoom);
    // Transparency is clamped: 40 gives 0.4, 130 gives 1.0, and -5 gives 0.0.
    const float t = std::clamp(param_.transparency, 0, 100) / 100.0f;
    if (!mask_.empty()) {
        const cv::Point2f centre((scaled.left + scaled.right) / 2.0f, (scaled.top + scaled.bottom) / 2.0f);
        // This is the mask's top-left in target pixels: box centre 400, mask width 250 and visible
        // left 100 give x0 = 400 - 125 - 100 = 175.
        const int x0 = static_cast<int>(std::lround(centre.x)) - mask_.cols / 2 - visible.left;
        const int y0 = static_cast<int>(std::lround(centre.y)) - mask_.rows / 2 - visible.top;
        const QColor colour = ColorFromRef(param_.colour);
        // The stamp is in B, G, R order to match the target's byte order.
        const unsigned char stamp[3] = {static_cast<unsigned char>(colour.blue()),
                                        static_cast<unsigned char>(colour.green()),
                                        static_cast<unsigned char>(colour.red())};
        const bool picture = param_.kind == WaterMarkParam::kPicture && !turnedPicture_.empty();
        // Rows and columns start past any negative offset and stop at the target's edge, so a box
        // partly off-screen is clipped.
        for (int y = std::max(0, -y0); y < mask_.rows && y0 + y < target.height(); ++y) {
            unsigned char* row = target.scanLine(y0 + y);
            const unsigned char* m = mask_.ptr<unsigned char>(y);
            for (int x = std::max(0, -x0); x < mask_.cols && x0 + x < target.width(); ++x) {
                // Any non-zero mask value blends fully at weight t; the mask's grey level is not
                // used as a weight.
                if (m[x] == 0) continue;
                unsigned char* px = row + 3 * (x0 + x);
                // turnedPicture_ matches mask_ in size, so the same (x, y) picks the picture pixel
                // that the mask covers.
                const unsigned char* src = picture ? turnedPicture_.ptr<unsigned char>(y) + 3 * x : stamp;
                for (int k = 0; k < 3; ++k) px[k] = overlay::BlendChannel(px[k], src[k], t);
            }
        }
    }
    if (selected_) {
        QPainter painter(&target);
        // The corners are in zoomed picture coordinates, so the painter is shifted by the visible
        // origin as the blend was.
        painter.translate(-visible.left, -visible.top);
        DrawHandles(painter, zoom);
    }
}

std::vector<cv::Point2f> CWaterMarkObject::ScaledCorners(float zoom) const {
    std::vector<cv::Point2f> corners = points_;
    // points_ are frame pixels; multiplying by zoom gives zoomed picture pixels, the space of the
    // mouse coordinates.
    for (cv::Point2f& p : corners) p *= zoom;
    return corners;
}

void CWaterMarkObject::DrawHandles(QPainter& painter, float zoom) {
    if (!selected_ || points_.empty()) return;
    const std::vector<cv::Point2f> corners = ScaledCorners(zoom);
    QPolygonF outline;
    for (const cv::Point2f& p : corners) outline << QPointF(p.x, p.y);
    const QColor colour = ColorFromRef(colour_);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
    painter.setBrush(Qt::white);
    const int side = overlay::kHandleDrawSide;
    for (const cv::Point2f& p : corners) {
        const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        painter.drawEllipse(QRect(x - side / 2, y - side / 2, side - 1, side - 1));
    }
}

int CWaterMarkObject::FindCorner(int x, int y, float zoom) const {
    const std::vector<cv::Point2f> corners = ScaledCorners(zoom);
    // Inside the outline gives the inside handle; otherwise none.
    int found = overlay::PointInPolygon(corners, static_cast<float>(x), static_cast<float>(y))
                    ? overlay::kHandleInside
                    : overlay::kHandleNone;
    for (size_t i = 0; i < corners.size(); ++i) {
        const cv::Point c(static_cast<int>(std::lround(corners[i].x)),
                          static_cast<int>(std::lround(corners[i].y)));
        // A corner handle overrides the inside result, and when handles overlap the later corner
        // wins.
        if (overlay::InHandleSquare(c, x, y)) found = static_cast<int>(i);
    }
    return found;
}

bool CWaterMarkObject::OnLButtonDown(unsigned, int x, int y, float zoom) {
    // Dragging starts even on a miss, but OnMouseMove moves nothing unless the press also selected
    // the box.
    dragging_ = true;
    handles_.clear();
    for (const cv::Point2f& p : ScaledCorners(zoom))
        handles_.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    handle_ = FindCorner(x, y, zoom);
    // A press outside both the outline and the handles deselects the box, and false is returned.
    selected_ = handle_ != overlay::kHandleNone;
    lastX_ = x;
    lastY_ = y;
    return selected_;
}

void CWaterMarkObject::OnMouseMove(unsigned, int x, int y, float zoom) {
    // While hovering over a selected box, the handle under the pointer is tracked and the cursor
    // shows whether a press would grab it.
    if (selected_ && !dragging_) {
        handle_ = FindCorner(x, y, zoom);
        SetCursor(handle_ == overlay::kHandleNone ? overlay::Cursor::Arrow : overlay::Cursor::SizeAll);
    }
    if (dragging_ && selected_) {
        Track(zoom, lastX_, lastY_, x, y, handle_);
        // The repaint margin covers the outline pen and the step just moved: pen width 3 at zoom 1
        // is raised to 5, and a 4-pixel move inflates the box by 10.
        const int pen = std::max(static_cast<int>(std::lround(penWidth_ * zoom)), 5);
        const int move = std::max(std::abs(x - lastX_), std::abs(y - lastY_));
        Invalidate(overlay::Inflate(ScaledRect(zoom), pen + move + 1));
    }
    // The last position is updated on every move, so each Track call turns or moves by one step
    // only.
    lastX_ = x;
    lastY_ = y;
}

void CWaterMarkObject::OnLButtonUp(unsigned, int x, int y, float) {
    // Only dragging ends; the selection and the handle stay.
    dragging_ = false;
    lastX_ = x;
    lastY_ = y;
}

bool CWaterMarkObject::HitTest(int x, int y, float zoom) {
    // An unselected box takes no hits, even inside its outline.
    if (!selected_) return false;
    if (overlay::PointInPolygon(ScaledCorners(zoom), static_cast<float>(x), static_cast<float>(y)))
        return true;
    return handle_ != overlay::kHandleNone;
}

void CWaterMarkObject::Track(float zoom, int lastX, int lastY, int x, int y, int handle) {
    // The zoom test rejects zero, negative and NaN zoom before it is used as a divisor.
    if (!(zoom > 0.0f) || points_.empty()) return;
    if (handle == overlay::kHandleInside) {
        // Mouse steps are converted to frame pixels: 10 pixels at zoom 2 move the box by 5.
        const cv::Point2f d((x - lastX) / zoom, (y - lastY) / zoom);
        for (cv::Point2f& p : points_) p += d;
        return;
    }
    if (handle < 0 || handle >= static_cast<int>(points_.size())) return;
    // The turn is about the centroid of the corners, which for this rectangle is its centre.
    cv::Point2f c(0, 0);
    for (const cv::Point2f& p : points_) c += p;
    c *= 1.0f / static_cast<float>(points_.size());
    const cv::Point2f now(x / zoom, y / zoom), before(lastX / zoom, lastY / zoom);
    // The turn is the change in the pointer's angle about the centre; crossing the negative x axis
    // adds 2 pi, which turns the box to the same place.
    const double delta = std::atan2(now.y - c.y, now.x - c.x) - std::atan2(before.y - c.y, before.x - c.x);
    for (cv::Point2f& p : points_) p = overlay::RotateAbout(p, c, delta);
    // The stored angle accumulates so RenderContent sees a new angle and turns the content to
    // match the corners.
    param_.angle += static_cast<float>(delta);
}
