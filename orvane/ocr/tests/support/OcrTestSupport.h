#pragma once
// Test-only helpers of the character-recognition tests: a private temporary folder, OcrMatrix builders,
// a template writer, and glyphs and pages rendered from installed fonts through FreeType.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "matrix/OcrMatrix.h"

namespace ocrtest {

// A fresh folder under $SUITE_TEST_TMP (or /tmp), removed with its files on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Owning pointer for OcrMatrix records.
struct MatrixDeleter {
    void operator()(ocr::OcrMatrix* m) const { ocr::FreeOcrMatrix(&m); }
};
using MatrixPtr = std::unique_ptr<ocr::OcrMatrix, MatrixDeleter>;

MatrixPtr MakeMatrix(int type, int rows, int cols, const std::vector<double>& values);
MatrixPtr MakeText(const std::string& text);
MatrixPtr MakeImage(const cv::Mat& grey);    // 8-bit one-channel image as a type-1 matrix
cv::Mat ToMat(const ocr::OcrMatrix* image);  // type-1 matrix as an 8-bit image (copy)

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Fonts known to be installed here.
std::string UmingFontPath();        // AR PL UMing
std::string NotoSansCjkFontPath();  // Noto Sans CJK
std::string MicroHeiFontPath();     // WenQuanYi Micro Hei (its own Latin letters and digits)

// Renders glyphs (UTF-8 text, one code point at a time) with FreeType, black ink on white paper.
class GlyphRenderer {
public:
    GlyphRenderer(const std::string& fontPath, int pixelSize, int faceIndex = 0);
    ~GlyphRenderer();
    bool Ok() const { return ok_; }
    // Grey glyph of one code point cropped to its ink (255 = paper, 0 = ink); empty when missing.
    cv::Mat Glyph(char32_t codePoint) const;
    // A white page with lines of text starting at (left, top); advance by the font's advances plus
    // extraSpacing pixels; line pitch linePitch. Code point ' ' advances half the pixel size.
    cv::Mat Page(const std::vector<std::u32string>& lines, int width, int height, int left, int top,
                 int linePitch, int extraSpacing = 0) const;

private:
    struct Impl;
    Impl* impl_ = nullptr;
    bool ok_ = false;
};

}  // namespace ocrtest
