#pragma once
// Fakes and fixture pieces of the capture processing and saving tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>

#include "save/MessageNotifier.h"
#include "save/WatermarkTextRenderer.h"
#include "support/TestFolder.h"

namespace savertest {

// Renders every text as a solid block font.pixelHeight high and 2/5 of that (at least 1) wide per
// character (UTF-8 code points; 8 pixels at a height of 20), with a one-pixel frame of background around
// it: like a font, the text grows and shrinks with the height.
class BlockRenderer : public imaging::WatermarkTextRenderer {
public:
    cv::Mat RenderText(const std::string& text, const imaging::WatermarkFont& font,
                       const cv::Vec3b& textColour, const cv::Vec3b& background) override {
        ++calls;
        lastFont = font;
        int chars = 0;
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++chars;
        if (chars == 0 || font.pixelHeight < 1) return {};
        cv::Mat canvas(font.pixelHeight, std::max(1, font.pixelHeight * 2 / 5) * chars, CV_8UC3, background);
        if (canvas.rows > 2 && canvas.cols > 2)
            canvas(cv::Rect(1, 1, canvas.cols - 2, canvas.rows - 2)).setTo(textColour);
        return canvas;
    }
    int calls = 0;
    imaging::WatermarkFont lastFont;
};

struct Message {
    std::string text;
    std::string caption;
    imaging::MessageIcon icon;
    bool operator==(const Message& o) const {
        return std::tie(text, caption, icon) == std::tie(o.text, o.caption, o.icon);
    }
};

class RecordingNotifier : public imaging::MessageNotifier {
public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     imaging::MessageIcon icon) override {
        messages.push_back({text, caption, icon});
    }
    std::vector<Message> messages;
};

// A fresh folder under the test temporary root, removed at the end of the test.
class SaverFolder : public testsupport::TestFolder {
protected:
    SaverFolder() : TestFolder("saver_") {}
};

}  // namespace savertest
