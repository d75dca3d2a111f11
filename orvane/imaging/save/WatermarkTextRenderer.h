#pragma once
// Draws the text of a watermark off screen. Document imaging has no text engine of its own: the desktop
// implementation (orvane_imaging_qt) renders with QPainter, and tests use a fake.
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// The font of a watermark: a family name as the system knows it ("Arial"), the character height in
// pixels and the weight (400 normal, 700 bold).
struct WatermarkFont {
    std::string family = "Arial";
    int pixelHeight = 0;
    int weight = 400;
};

class WatermarkTextRenderer {
public:
    virtual ~WatermarkTextRenderer() = default;
    // A BGR (8-bit, three-channel) canvas exactly as large as the text's extent in that font, filled with
    // background, with text (UTF-8) drawn at its top-left corner in textColour on a transparent
    // background. Empty when text is empty or cannot be rendered. Called on the thread that owns the
    // saver (the GUI thread).
    virtual cv::Mat RenderText(const std::string& text, const WatermarkFont& font,
                               const cv::Vec3b& textColour, const cv::Vec3b& background) = 0;
};

}  // namespace imaging
