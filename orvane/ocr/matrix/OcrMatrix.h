#pragma once
// The character engine's matrix record and its utility operations.
//
// Every image, feature vector, prototype and model passes between the engine's stages as an OcrMatrix.
// Element types: 1 unsigned byte (pixels, text bytes), 2 and 3 signed 32-bit integers (3 is converted and
// compared exactly like 2), 4 float, 5 double. Data is rows x cols elements, row by row; a record of any
// other type carries no data. An image is a type-1 matrix (nonzero = ink); a text is a type-1 matrix of
// one row without terminator.
//
// Ownership: whoever holds the pointer owns the record; it is made by CreateOcrMatrix, CloneOcrMatrix or
// the functions documented as returning a new record, and released with FreeOcrMatrix. No function here
// throws; failures are reported by a null or false result. All functions may be called from any thread
// on records that thread owns.
#include <cstddef>
#include <cstdint>

namespace ocr {

struct OcrMatrix {
    int32_t type = 0;
    void* data = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;
};

// Bytes per element of a type code: 1, 4, 4, 4, 8 for types 1-5, 0 for any other type.
size_t OcrElementSize(int type);

// Byte size of rows x cols elements of type, computed without overflow. False for negative counts or a
// size that does not fit in 64 bits. A type outside 1-5 has size 0.
bool OcrDataSize(int type, int64_t rows, int64_t cols, uint64_t* bytes);

// A new record of the given type and shape with zero-filled data (types 1-5); no data for another type.
// Null for negative rows or cols, or when memory runs out.
OcrMatrix* CreateOcrMatrix(int type, int rows, int cols);

// Frees the record in *slot and its data and sets *slot to null; null slot or null content: no-op.
void FreeOcrMatrix(OcrMatrix** slot);

// Deep copy; null in (or out of memory), null out.
OcrMatrix* CloneOcrMatrix(const OcrMatrix* matrix);

// Both records type 1. Clears the whole destination and copies the width x height block whose top-left
// is (srcX, srcY) in the source to (dstX, dstY) in the destination. False, leaving the destination
// unchanged, when a record is missing or not type 1, a size or offset is negative, or the block does not
// lie inside the source or inside the destination.
bool CopyOcrMatrixRegion(const OcrMatrix* source, int srcX, int srcY, int width, int height,
                         OcrMatrix* destination, int dstX, int dstY);

// Replaces the record in *slot by a type-5 record of the same shape (bytes as unsigned, types 2 and 3 as
// signed 32-bit, floats widened) and frees the old one. A type-5 record stays as it is; a record of
// another type, or one that cannot be converted for lack of memory, is left unchanged (callers check the
// type afterwards).
void ConvertOcrMatrixToDouble(OcrMatrix** slot);

// rows = newRows, cols = rows x cols / newRows, data untouched. False (unchanged) when newRows <= 0, the
// record is missing, or rows x cols is not divisible by newRows.
bool ReshapeOcrMatrix(OcrMatrix** slot, int newRows);

// The product a x b in double precision (OpenCV's general matrix multiply) as a new type-5 record of
// a.rows x b.cols; null unless both are type 5 and a.cols == b.rows.
OcrMatrix* MultiplyOcrMatrix(const OcrMatrix* a, const OcrMatrix* b);

// Element count rows x cols (0 for a missing record or negative counts).
int64_t OcrElementCount(const OcrMatrix* matrix);

// Element i of a type 1-5 record read as double (no bounds check; callers check OcrElementCount).
double OcrElementAsDouble(const OcrMatrix* matrix, int64_t i);

}  // namespace ocr
