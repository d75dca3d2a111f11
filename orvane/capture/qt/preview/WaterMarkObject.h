#pragma once
// A text, date-time or picture stamp over the live picture, moved by its inside and turned by its four
// corners. The content is blended into the picture: t * picture + (1 - t) * stamp per channel, with t
// the transparency (percent, clamped to 0..100) over 100. Text is drawn in "Arial" (Liberation Sans)
// of the font height, which needs a QGuiApplication.
#include <string>

#include <QPainter>

#include <opencv2/core.hpp>

#include "preview/TrackRectangle.h"
#include "preview/WaterMarkParam.h"

class CWaterMarkObject : public CTrackRectangle {
public:
    CWaterMarkObject();

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    // Blends the content, centred on the box centre, into target (clipped to it); when selected, the
    // turned outline and the four corner handles.
    void Draw(QImage& target, const overlay::Rect& visible, float zoom) override;
    bool HitTest(int x, int y, float zoom) override;

    // Stores the parameters; when the content has a size, the box becomes that size (text: plus 20 pixels
    // each way) centred on the parameters' rectangle, turned by the angle.
    void SetParam(const WaterMarkParam& param);
    // The parameters with the rectangle replaced by the current bounding box (frame pixels).
    WaterMarkParam GetParam() const;

    // The content text of the parameters: kind 0 the text; 2 the local date and time
    // "YYYY/MM/DD-hh:mm:ss"; 3 the date and time, two spaces and the text; otherwise empty.
    std::string MakeText() const;
    // The content's size: the text's extent in the font, or the picture file's size (0 x 0 when it cannot
    // be read).
    cv::Size Measure() const;
    const std::string& Text() const { return text_; }

protected:
    void DrawHandles(QPainter& painter, float zoom) override;
    void Track(float zoom, int lastX, int lastY, int x, int y, int handle) override;

private:
    bool IsTextKind() const;
    int FindCorner(int x, int y, float zoom) const;
    std::vector<cv::Point2f> ScaledCorners(float zoom) const;
    void RenderContent(float zoom);

    WaterMarkParam param_;
    std::string text_;
    float cachedZoom_ = -1.0f;
    float cachedAngle_ = 0.0f;
    std::string cachedText_;
    cv::Mat mask_;           // 8-bit: non-zero where the stamp covers
    cv::Mat picture_;        // the picture watermark as read
    cv::Mat turnedPicture_;  // the picture turned and scaled, matching mask_
};
