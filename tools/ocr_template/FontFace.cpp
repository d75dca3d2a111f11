/*
 * Wraps one FreeType face behind untyped pointers. The constructor opens the library, walks the
 * faces of the file until one's family matches the text after '#', and keeps only that face open.
 * Every rendering call goes through Load, which sets the pixel size, loads the outline, optionally
 * emboldens it and renders it into the face's single glyph slot. Glyph, Advance and Draw then read
 * that slot, so each call replaces the bitmap left by the one before.
 */
#include "FontFace.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace ocrtpl {

namespace {

FT_Face AsFace(void* p) {
    return static_cast<FT_Face>(p);
}

}  // namespace

// Every failure returns early with face_ still null, so Ok() reports false. library_ is stored as
// soon as FreeType initialises so that the destructor frees it even when no face opens.
FontFace::FontFace(const std::string& fontName) : fontName_(fontName) {
    const size_t hash = fontName.find('#');
    const std::string path = fontName.substr(0, hash);
    const std::string family = hash == std::string::npos ? std::string() : fontName.substr(hash + 1);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return;
    library_ = library;
    FT_Face probe = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &probe)) return;
    const FT_Long faces = probe->num_faces;
    FT_Long chosen = -1;
    // Index 0 reuses the probe face, while later indices open and close a face of their own; a
    // face that fails to open is skipped. With an empty family, index 0 is chosen at once and the
    // loop stops.
    for (FT_Long i = 0; i < faces && chosen < 0; ++i) {
        FT_Face f = probe;
        if (i > 0 && FT_New_Face(library, path.c_str(), i, &f)) continue;
        if (family.empty() || (f->family_name && family == f->family_name)) chosen = i;
        if (i > 0) FT_Done_Face(f);
    }
    FT_Done_Face(probe);
    if (chosen < 0) return;
    FT_Face face = nullptr;
    // The chosen face is opened again because the probe was released above.
    if (FT_New_Face(library, path.c_str(), chosen, &face)) return;
    face_ = face;
}

FontFace::~FontFace() {
    if (face_) FT_Done_Face(AsFace(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::string FontFace::Family() const {
    return face_ && AsFace(face_)->family_name ? std::string(AsFace(face_)->family_name) : std::string();
}

bool FontFace::HasGlyph(char32_t codePoint) const {
    return face_ && FT_Get_Char_Index(AsFace(face_), codePoint) != 0;
}

// Returns false when there is no face, when the size is below 1, when the code point maps to glyph
// index 0 (missing), or when loading or rendering fails.
bool FontFace::Load(char32_t codePoint, int pixelSize, double embolden) const {
    if (!face_ || pixelSize < 1) return false;
    FT_Face face = AsFace(face_);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) return false;
    // FT_LOAD_NO_BITMAP skips embedded bitmaps, so the glyph arrives as an outline that can be
    // emboldened and scaled to any size.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && embolden != 0) {
        // FreeType outline units are 1/64 pixel, so an embolden of 0.5 becomes a strength of 32. A
        // negative value gives a negative strength, which thins the outline.
        const FT_Pos strength = static_cast<FT_Pos>(std::lround(embolden * 64));
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

cv::Mat FontFace::Glyph(char32_t codePoint, int pixelSize, double embolden) const {
    if (!Load(codePoint, pixelSize, embolden)) return {};
    const FT_Bitmap& bm = AsFace(face_)->glyph->bitmap;
    if (bm.rows == 0 || bm.width == 0) return {};
    // FreeType coverage is 0 on paper and 255 on full ink, so 255 minus it gives paper 255 and ink
    // 0. Rows are addressed through pitch, which can be larger than width.
    cv::Mat glyph(static_cast<int>(bm.rows), static_cast<int>(bm.width), CV_8U);
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c)
            glyph.at<uint8_t>(static_cast<int>(r), static_cast<int>(c)) =
                static_cast<uint8_t>(255 - bm.buffer[r * bm.pitch + c]);
    // The crop covers the bounding box of every pixel that is not pure paper. clone() gives the
    // result its own memory instead of a view into the uncropped image.
    cv::Mat ink = 255 - glyph;
    std::vector<cv::Point> points;
    cv::findNonZero(ink, points);
    if (points.empty()) return {};
    return glyph(cv::boundingRect(points)).clone();
}

int FontFace::Advance(char32_t codePoint, int pixelSize) const {
    if (!Load(codePoint, pixelSize, 0)) return 0;
    // advance.x is in 26.6 fixed point, so the shift truncates to whole pixels: 1000 becomes 15.
    return static_cast<int>(AsFace(face_)->glyph->advance.x >> 6);
}

int FontFace::Draw(cv::Mat& page, char32_t codePoint, int pixelSize, int x, int baseline) const {
    if (!Load(codePoint, pixelSize, 0)) return 0;
    const FT_GlyphSlot slot = AsFace(face_)->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
        // bitmap_top is the height of the bitmap's top row above the baseline. With a baseline of
        // 100 and a top of 30, row 0 lands at y 70.
        const int y = baseline - slot->bitmap_top + static_cast<int>(r);
        if (y < 0 || y >= page.rows) continue;
        for (unsigned c = 0; c < bm.width; ++c) {
            const int px = x + slot->bitmap_left + static_cast<int>(c);
            // Clipping is done per pixel, so a glyph partly off the page still draws its visible
            // part.
            if (px < 0 || px >= page.cols) continue;
            uint8_t& dst = page.at<uint8_t>(y, px);
            // Taking the minimum keeps the darker value, so overlapping glyphs never lighten ink
            // already on the page.
            dst = static_cast<uint8_t>(std::min<int>(dst, 255 - bm.buffer[r * bm.pitch + c]));
        }
    }
    return static_cast<int>(slot->advance.x >> 6);
}

}  // namespace ocrtpl
