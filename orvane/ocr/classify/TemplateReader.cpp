/*
 * Helpers for reading a template file: they recognise text records, copy their bytes and open a
 * "Cmm" reader.
 */
#include "classify/TemplateReader.h"

#include "classify/OcrFactories.h"

namespace ocr {

bool IsTextRecord(const OcrMatrix* m) {
    // An empty text with zero columns and null data still counts as a text.
    return m && m->type == 1 && m->rows == 1 && (m->data || m->cols == 0);
}

std::string RecordText(const OcrMatrix* m) {
    if (!m || m->type != 1 || !m->data) return {};
    // The length comes from the element count, and zero bytes are kept.
    return std::string(static_cast<const char*>(m->data), static_cast<size_t>(OcrElementCount(m)));
}

std::unique_ptr<CFileOperator> OpenTemplateFile(const char* path) {
    if (!path) return nullptr;
    std::unique_ptr<CFileOperator> op(CreateFileOperator("Cmm"));
    // A nonzero Open result means failure; the operator is then freed by unique_ptr.
    if (!op || op->Open(path, false) != 0) return nullptr;
    return op;
}

}  // namespace ocr
