#include "files/PdfWriter.h"

#include "files/PdfDocument.h"

bool CPdfWriter::SetFileName(const std::string& path) {
    if (path.empty()) {
        fileName_.clear();
        return true;
    }
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    fileName_ = (hasExtension ? path.substr(0, dot) : path) + ".pdf";
    return true;
}

int CPdfWriter::WriteImages(const std::vector<std::string>& imagePaths) {
    writeError_ = 0;
    if (fileName_.empty()) return 1;
    imaging::PdfDocument doc;
    if (!doc.ok()) return 1;
    doc.SetResolution(xDpi_, yDpi_);
    for (const std::string& path : imagePaths)
        if (!doc.AddImagePage(path)) return 1;
    if (doc.SaveAs(fileName_)) return 0;
    writeError_ = doc.WriteError();
    return 1;
}
