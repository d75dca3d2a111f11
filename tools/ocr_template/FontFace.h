#pragma once
// One face of an installed font file, rendered through FreeType. A face is named by its file and family
// ("/usr/share/fonts/.../NotoSansCJK-Regular.ttc#Noto Sans CJK SC"); in a collection the face whose family
// name matches is taken. Not thread-safe: every thread opens its own FontFace.
#include <string>

#include <opencv2/core.hpp>

namespace ocrtpl {

class FontFace {
public:
    // fontName: "path" or "path#Family"; without a family the first face of the file.
    explicit FontFace(const std::string& fontName);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool Ok() const { return face_ != nullptr; }
    const std::string& FontName() const { return fontName_; }
    // The face's family name as the font file states it (empty when not open).
    std::string Family() const;
    bool HasGlyph(char32_t codePoint) const;

    // Grey glyph (paper 255, ink 0) cropped to its ink, at pixelSize pixels per em; embolden widens
    // (positive) or thins (negative) the outline by that many pixels. Empty when the font has no ink for it.
    cv::Mat Glyph(char32_t codePoint, int pixelSize, double embolden = 0) const;

    // Horizontal advance in pixels of a code point at pixelSize (0 when missing).
    int Advance(char32_t codePoint, int pixelSize) const;

    // Draws codePoint into page (8-bit grey, darkening only) with its pen at (x, baseline); returns the
    // advance in pixels.
    int Draw(cv::Mat& page, char32_t codePoint, int pixelSize, int x, int baseline) const;

private:
    bool Load(char32_t codePoint, int pixelSize, double embolden) const;

    std::string fontName_;
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
};

}  // namespace ocrtpl
