#pragma once
// The "Cmm" record file: a plain sequence of records, little-endian, no file header, no padding.
// Each record is rows (int32), cols (int32), type (int32), then rows x cols elements row by row
// (1 byte for type 1, 4 for types 2-4, 8 for type 5; none for any other type).
//
// Reading opens only a regular file of at most kMaxFileBytes, without blocking (a FIFO or device at the
// name fails the open at once), and never trusts the header's sizes: a negative count, data larger than
// the bytes left in the file or than kMaxRecordBytes is a failed read (null) without any allocation. A
// record of a type outside 1-5 carries no data and is accepted only when rows x cols <= 1. Writing a
// record of a type outside 1-5 writes only its header and succeeds only when rows x cols is exactly 1.
#include <cstdint>
#include <cstdio>

#include "matrix/CFileOperator.h"

namespace ocr {

class CCmmFileOperatorImp : public CFileOperator {
public:
    // The largest record file read: five times the trained recognition template (47.5 MB).
    static constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;
    // The largest record read: far above the largest one of the trained template (its transform of
    // 64 x 512 doubles, 256 KB).
    static constexpr uint64_t kMaxRecordBytes = uint64_t{64} << 20;

    CCmmFileOperatorImp() = default;
    ~CCmmFileOperatorImp() override;
    CCmmFileOperatorImp(const CCmmFileOperatorImp&) = delete;
    CCmmFileOperatorImp& operator=(const CCmmFileOperatorImp&) = delete;

    int OpenForWrite(const std::string& path, const char* mode) override;
    int Open(const std::string& path, bool write) override;
    OcrMatrix* ReadRecord() override;
    int WriteRecord(const OcrMatrix* matrix) override;
    int Close() override;
    int WriteString(const char* text) override;

private:
    FILE* writeStream_ = nullptr;
    FILE* readStream_ = nullptr;
    int64_t readSize_ = -1;  // size of the read file when it was opened
};

}  // namespace ocr
