#pragma once
// Reading helpers shared by the two template grammars.
#include <memory>
#include <string>

#include "matrix/CFileOperator.h"
#include "matrix/OcrMatrix.h"

namespace ocr {

struct OcrMatrixDeleter {
    void operator()(OcrMatrix* m) const { FreeOcrMatrix(&m); }
};
using OcrMatrixPtr = std::unique_ptr<OcrMatrix, OcrMatrixDeleter>;

// True for a text record: type 1, one row, with data (or empty).
bool IsTextRecord(const OcrMatrix* m);

// The bytes of a type-1 record (rows x cols), or an empty text for any other record.
std::string RecordText(const OcrMatrix* m);

// A "Cmm" operator opened for reading path; null when it cannot be created or opened.
std::unique_ptr<CFileOperator> OpenTemplateFile(const char* path);

}  // namespace ocr
