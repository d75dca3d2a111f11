/*
 * Keeps one stdio stream open at a time, for writing or for reading. Reading opens the file
 * through platform::OpenReadableFile, takes over its descriptor and keeps the file size, so that
 * ReadRecord can reject a record whose data would run past the end of the file before it allocates
 * anything. Writing puts out the three header fields, then the element bytes as they lie in
 * memory.
 */
#include "matrix/CCmmFileOperatorImp.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "FileReads.h"

namespace ocr {

// Header fields and elements are copied in memory order, and this assertion is what makes that
// order the file's little-endian one.
static_assert(std::endian::native == std::endian::little, "the record file is little-endian");

namespace {

bool WriteInt32(FILE* f, int32_t v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    return std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

CCmmFileOperatorImp::~CCmmFileOperatorImp() {
    Close();
}

int CCmmFileOperatorImp::OpenForWrite(const std::string& path, const char* mode) {
    if (writeStream_ || readStream_ || !mode) return 1;
    writeStream_ = std::fopen(path.c_str(), mode);
    return writeStream_ ? 0 : 1;
}

int CCmmFileOperatorImp::Open(const std::string& path, bool write) {
    if (writeStream_ || readStream_) return 1;
    if (write) {
        writeStream_ = std::fopen(path.c_str(), "wb");
        return writeStream_ ? 0 : 1;
    }
    // the template is shipped beside the program: any owner's
    platform::ReadableFile file =
        platform::OpenReadableFile(path, kMaxFileBytes, platform::FileOwner::Anyone);
    if (!file.Ok()) return 1;
    const int64_t size = static_cast<int64_t>(file.Size());
    // From here the descriptor belongs to this code and no longer to file, so it must be closed by
    // hand if fdopen fails.
    const int fd = file.Release();
    readStream_ = ::fdopen(fd, "rb");
    if (!readStream_) {
        ::close(fd);
        return 1;
    }
    readSize_ = size;
    return 0;
}

OcrMatrix* CCmmFileOperatorImp::ReadRecord() {
    if (!readStream_) return nullptr;
    int32_t header[3];
    // A short header read is how the end of the file shows up: with fewer than 12 bytes left, the
    // result is null.
    if (std::fread(header, 1, sizeof header, readStream_) != sizeof header) return nullptr;
    const int32_t rows = header[0], cols = header[1], type = header[2];
    if (rows < 0 || cols < 0) return nullptr;
    if (OcrElementSize(type) == 0) {
        if (static_cast<int64_t>(rows) * cols > 1) return nullptr;
        return CreateOcrMatrix(type, rows, cols);
    }
    uint64_t bytes = 0;
    if (!OcrDataSize(type, rows, cols, &bytes)) return nullptr;
    const long pos = std::ftell(readStream_);
    if (pos < 0 || pos > readSize_) return nullptr;
    // Worked case: in a 1000-byte file at pos 12, a header of 100 x 100 type 1 asks for 10000
    // bytes. That is more than the 988 left, so null comes back before any allocation.
    if (bytes > static_cast<uint64_t>(readSize_ - pos) || bytes > kMaxRecordBytes) return nullptr;
    OcrMatrix* m = CreateOcrMatrix(type, rows, cols);
    if (!m) return nullptr;
    if (bytes && std::fread(m->data, 1, static_cast<size_t>(bytes), readStream_) != bytes) FreeOcrMatrix(&m);
    return m;
}

int CCmmFileOperatorImp::WriteRecord(const OcrMatrix* matrix) {
    if (!writeStream_ || !matrix) return 1;
    if (!WriteInt32(writeStream_, matrix->rows) || !WriteInt32(writeStream_, matrix->cols) ||
        !WriteInt32(writeStream_, matrix->type))
        return 1;
    const int64_t count = OcrElementCount(matrix);
    const size_t size = OcrElementSize(matrix->type);
    if (size == 0) return static_cast<int64_t>(matrix->rows) * matrix->cols == 1 ? 0 : 1;
    if (matrix->rows < 0 || matrix->cols < 0) return 1;
    if (count == 0) return 0;
    if (!matrix->data) return 1;
    const size_t written = std::fwrite(matrix->data, size, static_cast<size_t>(count), writeStream_);
    return written == static_cast<size_t>(count) ? 0 : 1;
}

int CCmmFileOperatorImp::Close() {
    if (writeStream_) std::fclose(writeStream_);
    if (readStream_) std::fclose(readStream_);
    writeStream_ = nullptr;
    readStream_ = nullptr;
    readSize_ = -1;
    return 0;
}

int CCmmFileOperatorImp::WriteString(const char* text) {
    if (!text) return 1;
    const size_t len = std::strlen(text);
    if (len > INT32_MAX) return 1;
    OcrMatrix record;
    record.type = 1;
    record.rows = 1;
    record.cols = static_cast<int32_t>(len);
    // The record only borrows text for this write: WriteRecord only reads data, and nothing frees
    // it.
    record.data = const_cast<char*>(text);
    return WriteRecord(&record);
}

}  // namespace ocr
