#pragma once
// The picture-in-picture box: shows the second camera's frames in a movable box (it cannot be resized by
// the mouse), and optionally a green skew indicator: the box turned by the document's skew.
// RenderFull draws the picture into a capture; with the skew indicator on, the picture is turned the
// way the document lies, so it comes out upright once the capture is deskewed.
#include <QImage>

#include "preview/TrackRectangle.h"

class CSubImageBox : public CTrackRectangle {
public:
    CSubImageBox();

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    void Draw(QImage& target, const overlay::Rect& visible, float zoom) override;

    // Copies a width x height picture of packed top-down B, G, R rows. A box without points takes (0, 0)
    // and (width, height). Null pixels or a size that is not positive change nothing.
    void SetImage(const unsigned char* bgr, int width, int height);
    // The skew angle is in radians, as the document's; it is shown folded into (-45, 45) degrees.
    void SetSkew(bool on, double radians);
    bool SkewOn() const { return skewOn_; }
    double SkewAngle() const { return skewAngle_; }
    const QImage& Picture() const { return picture_; }

    // Draws the picture into target at zoom 1 (frame pixels), clipped to target: stretched into the box
    // without the skew indicator; with it, at its own size turned by the folded skew about its centre,
    // centred on the box's centre, only the pixels the turned picture covers.
    void RenderFull(QImage& target) const;

private:
    bool skewOn_ = false;
    double skewAngle_ = 0.0;
    float lastZoom_ = 1.0f;
    QImage picture_;
};
