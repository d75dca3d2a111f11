/*
 * Derives the output name and builds one PdfDocument per WriteImages call, one page per path,
 * keeping the document's first failure.
 */
#include "files/PdfWriter.h"

#include "files/PdfDocument.h"

bool CPdfWriter::SetFileName(const std::string& path) {
    if (path.empty()) {
        fileName_.clear();
        return true;
    }
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only a dot after the last slash counts: "a.b/scan" gives "a.b/scan.pdf", and "scan.tif"
    // gives "scan.pdf".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    fileName_ = (hasExtension ? path.substr(0, dot) : path) + ".pdf";
    return true;
}

int CPdfWriter::WriteImages(const std::vector<std::string>& imagePaths) {
    // Cleared first so that an earlier call's failure does not outlive a success.
    failure_ = {};
    if (fileName_.empty()) {
        failure_.cause = imaging::PdfFailureCause::NoName;
        return 1;
    }
    imaging::PdfDocument doc;
    doc.SetResolution(xDpi_, yDpi_);
    bool written = doc.ok();
    // The loop stops at the first failing page, so the failure names that page.
    for (size_t i = 0; written && i < imagePaths.size(); ++i) written = doc.AddImagePage(imagePaths[i]);
    if (written && doc.SaveAs(fileName_)) return 0;
    failure_ = doc.Failure();
    return 1;
}
