#pragma once
// Watermark text through QPainter on a QImage. Font families of the Windows design map to the fonts of
// this desktop ("Arial" → "Liberation Sans"); Chinese characters fall back to "Noto Sans CJK SC". Text is
// drawn without anti-aliasing, so every text pixel has the watermark colour. Needs a QGuiApplication
// (RenderText returns an empty image without one); GUI thread only.
#include <QString>

#include "save/WatermarkTextRenderer.h"

class QtWatermarkTextRenderer : public imaging::WatermarkTextRenderer {
public:
    // The character cell (ascent plus descent) is font.pixelHeight pixels high, as a Windows font of
    // that height; the canvas is the text's advance wide and one cell high. Empty as well for a canvas
    // of more than 2^26 pixels (or a side over 32767).
    cv::Mat RenderText(const std::string& text, const imaging::WatermarkFont& font,
                       const cv::Vec3b& textColour, const cv::Vec3b& background) override;

    // The family that stands in for a Windows family name ("Arial" → "Liberation Sans"; others unchanged).
    static QString DesktopFamily(const std::string& family);
};
