#include "files/PdfDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <hpdf.h>
#include <opencv2/imgcodecs.hpp>

#include "DebugOutput.h"
#include "FileWrites.h"
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "ImagingCommon.h"
#include "files/TiffFile.h"

namespace imaging {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string LowerTail(const std::string& path, size_t count) {
    std::string tail = path.size() > count ? path.substr(path.size() - count) : path;
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

// The re-encoding quality of images that are not JPEG files already.
constexpr int kReencodeQuality = 75;

// pixels at dpi in whole points (72 to the inch).
HPDF_REAL PagePoints(HPDF_UINT pixels, int dpi) {
    return static_cast<HPDF_REAL>(std::lround(static_cast<double>(pixels) * 72.0 / dpi));
}

}  // namespace

PdfDocument::PdfDocument() : doc_(nullptr), failed_(false) {
    HPDF_Doc doc = HPDF_New(&PdfDocument::OnError, this);
    if (!doc) {
        platform::DebugPrint("error: cannot create PdfDoc object\n");
        return;
    }
    doc_ = doc;
    HPDF_SetPageMode(doc, HPDF_PAGE_MODE_USE_NONE);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
}

PdfDocument::~PdfDocument() {
    if (doc_) HPDF_Free(static_cast<HPDF_Doc>(doc_));
}

void PdfDocument::SetResolution(int xDpi, int yDpi) {
    xDpi_ = ImageDpi(xDpi);
    yDpi_ = ImageDpi(yDpi);
}

void PdfDocument::OnError(unsigned long errorNo, unsigned long detailNo, void* self) {
    platform::DebugPrint("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo),
                         static_cast<unsigned>(detailNo));
    static_cast<PdfDocument*>(self)->failed_ = true;
}

bool PdfDocument::AddImagePage(const std::string& path) {
    if (!ok() || path.empty()) return false;
    HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
    HPDF_Page page = HPDF_AddPage(doc);
    if (!ok() || !page) return false;

    HPDF_Image image = nullptr;
    if (EndsWith(path, ".jpg")) {
        image = HPDF_LoadJpegImageFromFile(doc, path.c_str());
    } else {
        cv::Mat bgr;
        try {
            bgr = LoadImageAsBgr(path);
        } catch (...) {
        }
        if (bgr.empty()) {
            failed_ = true;
            return false;
        }
        try {
            if (LowerTail(path, 4) == ".tif" && TiffFile::ProbeBitsPerPixel(path) == 1) {
                // PDF grey holds 1 = white: build the bits from the decoded pixels, not the stored ones.
                cv::Mat grey = ToGrey(bgr);
                const int rowBytes = (grey.cols + 7) / 8;
                std::vector<HPDF_BYTE> bits(static_cast<size_t>(rowBytes) * grey.rows, 0);
                for (int y = 0; y < grey.rows; ++y) {
                    const uchar* src = grey.ptr(y);
                    HPDF_BYTE* dst = bits.data() + static_cast<size_t>(y) * rowBytes;
                    for (int x = 0; x < grey.cols; ++x)
                        if (src[x] > 127) dst[x >> 3] |= static_cast<HPDF_BYTE>(0x80 >> (x & 7));
                }
                image = HPDF_LoadRawImageFromMem(doc, bits.data(), static_cast<HPDF_UINT>(grey.cols),
                                                 static_cast<HPDF_UINT>(grey.rows), HPDF_CS_DEVICE_GRAY, 1);
            } else {
                std::vector<uchar> jpeg;
                if (!cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, kReencodeQuality})) {
                    failed_ = true;
                    return false;
                }
                image = HPDF_LoadJpegImageFromMem(doc, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
            }
        } catch (const cv::Exception&) {
            failed_ = true;
            return false;
        }
    }
    if (!ok() || !image) {
        failed_ = true;
        return false;
    }
    const HPDF_REAL width = PagePoints(HPDF_Image_GetWidth(image), xDpi_);
    const HPDF_REAL height = PagePoints(HPDF_Image_GetHeight(image), yDpi_);
    // Stop at the first error: drawing on a document in error leaks inside the library.
    HPDF_Page_SetWidth(page, width);
    if (!ok()) return false;
    HPDF_Page_SetHeight(page, height);
    if (!ok()) return false;
    HPDF_Page_DrawImage(page, image, 0, 0, width, height);
    return ok();
}

bool PdfDocument::SaveAs(const std::string& path) {
    if (!ok() || path.empty()) return false;
    // The document is laid out in memory and only then written: libharu's own file writer does not see
    // a failure of the last bytes, which reach the disk when it closes the file.
    HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
    if (HPDF_SaveToStream(doc) != HPDF_OK || !ok()) return false;
    std::string bytes(HPDF_GetStreamSize(doc), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    const HPDF_STATUS status = HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || size != bytes.size() || !ok()) return false;
    errno = 0;
    if (platform::AtomicReplaceFile(path, bytes)) return true;
    writeError_ = errno != 0 ? errno : EIO;
    return false;
}

}  // namespace imaging
