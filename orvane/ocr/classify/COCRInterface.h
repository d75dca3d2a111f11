#pragma once
// The character classifier interface. Recognize takes width x height image bytes, row by row (nonzero =
// ink), and writes the labels of the best candidates (two-byte GBK labels, smallest distance first)
// followed by a zero byte into labels, with a zero byte also at index 2 x count (the caller provides
// 2 x count + 1 bytes), and their distances in ascending order into distances (count doubles; may be
// null). Fewer than count candidates are delivered when the template holds fewer. False, writing
// nothing, when the glyph cannot be recognised or count is below 1 (a buffer of 2 x count + 1 bytes
// then has no room for a label). A classifier is loaded once and used by one thread at a
// time; nothing here throws.
namespace ocr {

class COCRInterface {
public:
    virtual ~COCRInterface() = default;
    virtual bool Load(const char* templatePath) = 0;
    // Frees every loaded model, prototype, label, normaliser, extractor, distance measure and transform.
    virtual void Release() = 0;
    virtual bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                           double* distances) = 0;
};

}  // namespace ocr
