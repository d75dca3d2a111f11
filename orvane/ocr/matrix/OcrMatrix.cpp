/*
 * Implements the record utilities. CreateOcrMatrix sizes the data through OcrDataSize before
 * allocating one zeroed block, which FreeOcrMatrix releases together with the record.
 * CloneOcrMatrix and ConvertOcrMatrixToDouble build on it, and the conversion frees the old record
 * only after the new one exists. CopyOcrMatrixRegion checks every bound before it writes.
 * MultiplyOcrMatrix wraps the records' buffers in OpenCV matrices so that the product lands
 * straight in the new record.
 */
#include "matrix/OcrMatrix.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

namespace ocr {

size_t OcrElementSize(int type) {
    switch (type) {
        case 1:
            return 1;
        case 2:
        case 3:
        case 4:
            return 4;
        case 5:
            return 8;
        default:
            return 0;
    }
}

bool OcrDataSize(int type, int64_t rows, int64_t cols, uint64_t* bytes) {
    if (rows < 0 || cols < 0) return false;
    // The product is formed in 128 bits. Rows and cols of 2^32 each with 8-byte elements give 2^67
    // bytes, which would wrap in 64 bits; here the size is rejected instead.
    const unsigned __int128 size =
        static_cast<unsigned __int128>(rows) * static_cast<unsigned __int128>(cols) * OcrElementSize(type);
    if (size > UINT64_MAX) return false;
    *bytes = static_cast<uint64_t>(size);
    return true;
}

int64_t OcrElementCount(const OcrMatrix* matrix) {
    if (!matrix || matrix->rows < 0 || matrix->cols < 0) return 0;
    return static_cast<int64_t>(matrix->rows) * matrix->cols;
}

double OcrElementAsDouble(const OcrMatrix* m, int64_t i) {
    switch (m->type) {
        case 1:
            return static_cast<const uint8_t*>(m->data)[i];
        case 2:
        case 3:
            return static_cast<const int32_t*>(m->data)[i];
        case 4:
            return static_cast<const float*>(m->data)[i];
        case 5:
            return static_cast<const double*>(m->data)[i];
        default:
            return 0.0;
    }
}

OcrMatrix* CreateOcrMatrix(int type, int rows, int cols) {
    uint64_t bytes = 0;
    // The SIZE_MAX test matters where size_t is narrower than 64 bits.
    if (!OcrDataSize(type, rows, cols, &bytes) || bytes > SIZE_MAX) return nullptr;
    auto* m = new (std::nothrow) OcrMatrix;
    if (!m) return nullptr;
    m->type = type;
    m->rows = rows;
    m->cols = cols;
    if (OcrElementSize(type) != 0) {
        // At least one byte is allocated, so a 0 x 5 record of a data type still has non-null data
        // and passes the data checks of the other functions.
        m->data = std::calloc(bytes ? static_cast<size_t>(bytes) : 1, 1);
        if (!m->data) {
            delete m;
            return nullptr;
        }
    }
    return m;
}

void FreeOcrMatrix(OcrMatrix** slot) {
    if (!slot || !*slot) return;
    std::free((*slot)->data);
    delete *slot;
    *slot = nullptr;
}

OcrMatrix* CloneOcrMatrix(const OcrMatrix* matrix) {
    if (!matrix) return nullptr;
    OcrMatrix* copy = CreateOcrMatrix(matrix->type, matrix->rows, matrix->cols);
    if (!copy) return nullptr;
    uint64_t bytes = 0;
    // Cannot fail here: CreateOcrMatrix already accepted the same shape.
    OcrDataSize(matrix->type, matrix->rows, matrix->cols, &bytes);
    if (bytes && matrix->data) std::memcpy(copy->data, matrix->data, static_cast<size_t>(bytes));
    return copy;
}

bool CopyOcrMatrixRegion(const OcrMatrix* source, int srcX, int srcY, int width, int height,
                         OcrMatrix* destination, int dstX, int dstY) {
    if (!source || !destination || source->type != 1 || destination->type != 1) return false;
    if (!source->data || !destination->data) return false;
    if (srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0 || width < 0 || height < 0) return false;
    if (static_cast<int64_t>(destination->cols) < static_cast<int64_t>(width) + dstX ||
        static_cast<int64_t>(destination->rows) < static_cast<int64_t>(height) + dstY)
        return false;
    if (static_cast<int64_t>(source->cols) < static_cast<int64_t>(width) + srcX ||
        static_cast<int64_t>(source->rows) < static_cast<int64_t>(height) + srcY)
        return false;
    auto* dst = static_cast<uint8_t*>(destination->data);
    const auto* src = static_cast<const uint8_t*>(source->data);
    // Clearing happens only after every check, so a false result leaves the destination untouched.
    // The row offsets below are computed in size_t so that large records do not overflow int.
    std::memset(dst, 0, static_cast<size_t>(OcrElementCount(destination)));
    for (int r = 0; r < height; ++r) {
        std::memcpy(dst + static_cast<size_t>(dstY + r) * destination->cols + dstX,
                    src + static_cast<size_t>(srcY + r) * source->cols + srcX, static_cast<size_t>(width));
    }
    return true;
}

void ConvertOcrMatrixToDouble(OcrMatrix** slot) {
    if (!slot || !*slot) return;
    OcrMatrix* old = *slot;
    if (old->type == 5 || old->type < 1 || old->type > 5 || !old->data) return;
    OcrMatrix* converted = CreateOcrMatrix(5, old->rows, old->cols);
    if (!converted) return;
    auto* out = static_cast<double*>(converted->data);
    const int64_t n = OcrElementCount(old);
    for (int64_t i = 0; i < n; ++i) out[i] = OcrElementAsDouble(old, i);
    // The old record is freed only now, after the conversion has succeeded.
    FreeOcrMatrix(slot);
    *slot = converted;
}

bool ReshapeOcrMatrix(OcrMatrix** slot, int newRows) {
    if (!slot || !*slot || newRows <= 0) return false;
    OcrMatrix* m = *slot;
    const int64_t n = OcrElementCount(m);
    // Example: 4 x 6 with newRows 3 gives 3 x 8; newRows 5 fails, since 24 % 5 is 4.
    if (n % newRows != 0) return false;
    m->rows = newRows;
    m->cols = static_cast<int32_t>(n / newRows);
    return true;
}

OcrMatrix* MultiplyOcrMatrix(const OcrMatrix* a, const OcrMatrix* b) {
    if (!a || !b || a->type != 5 || b->type != 5 || a->cols != b->rows) return nullptr;
    if (!a->data || !b->data || a->rows < 0 || b->cols < 0) return nullptr;
    OcrMatrix* result = CreateOcrMatrix(5, a->rows, b->cols);
    if (!result) return nullptr;
    // The zero-filled data from CreateOcrMatrix already is the right product here, and gemm is
    // spared zero-sized input.
    if (a->rows == 0 || b->cols == 0 || a->cols == 0) return result;  // empty or all-zero product
    try {
        const cv::Mat ma(a->rows, a->cols, CV_64F, a->data);
        const cv::Mat mb(b->rows, b->cols, CV_64F, b->data);
        // These headers wrap the records' buffers without copying. gemm writes into mr's own
        // buffer only when its size and type already fit, hence the pointer test below.
        cv::Mat mr(result->rows, result->cols, CV_64F, result->data);
        cv::gemm(ma, mb, 1.0, cv::noArray(), 0.0, mr);
        if (mr.data != result->data) {  // gemm must write in place; anything else is a failure
            FreeOcrMatrix(&result);
        }
    } catch (const cv::Exception&) {
        // OpenCV errors and allocation failures become a null result, keeping the promise that
        // nothing here throws.
        FreeOcrMatrix(&result);
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&result);
    }
    return result;
}

}  // namespace ocr
