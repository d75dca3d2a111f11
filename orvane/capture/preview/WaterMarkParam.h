#pragma once
// Parameters of the preview's watermark object, passed by value to and from the preview engine.
#include <string>

struct WaterMarkParam {
    enum Kind : int { kCustomText = 0, kPicture = 1, kDateTime = 2, kDateTimeAndText = 3 };

    int colour = 0;  // text colour as 0x00BBGGRR (red in the low byte)
    int kind = kCustomText;
    // Rectangle in frame pixels whose centre places the watermark; GetParam fills in the current box.
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string text;      // custom text, or the picture file's path (UTF-8) for kPicture
    int transparency = 0;  // percent, clamped to 0..100 when used
    int fontHeight = 0;    // pixel height of the "Arial" font
    float angle = 0.0f;    // rotation in radians
};
