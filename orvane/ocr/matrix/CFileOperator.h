#pragma once
// Abstract operator for files made of OcrMatrix records. Results: 0 = success, 1 = failure.
// Created only through CreateFileOperator (OcrFactories.h); deleted through the virtual destructor.
// One operator serves one thread at a time.
#include <string>

#include "matrix/OcrMatrix.h"

namespace ocr {

class CFileOperator {
public:
    virtual ~CFileOperator() = default;
    // Opens path with the C stream mode as the write stream; fails when a stream is already open.
    virtual int OpenForWrite(const std::string& path, const char* mode) = 0;
    // Opens path for writing ("wb") when write is true, for reading ("rb") otherwise; fails when a
    // stream is already open. Paths are UTF-8 (the ANSI code page here).
    virtual int Open(const std::string& path, bool write) = 0;
    // The next record as a new matrix owned by the caller; null at the end of the file, on a short or
    // invalid record, or when no read stream is open.
    virtual OcrMatrix* ReadRecord() = 0;
    virtual int WriteRecord(const OcrMatrix* matrix) = 0;
    // Closes both streams; returns 0.
    virtual int Close() = 0;
    // Writes text as a text record. The base version writes nothing and fails.
    virtual int WriteString(const char* text);
};

}  // namespace ocr
