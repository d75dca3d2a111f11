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
#include "FileReads.h"
#include "FileWrites.h"
#include "files/DeclaredSize.h"
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "files/QuietImageRead.h"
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

// The sides a PDF page may have, in points (the PDF reference's limits, which libharu enforces).
constexpr double kMinPagePoints = 3;
constexpr double kMaxPagePoints = 14400;

// What an error code of the library says about the document.
PdfFailureCause CauseOfLibraryError(unsigned long errorNo) {
    switch (errorNo) {
        case HPDF_FAILD_TO_ALLOC_MEM:
            return PdfFailureCause::Memory;
        case HPDF_PAGE_INVALID_SIZE:
            return PdfFailureCause::PageSize;
        case HPDF_UNSUPPORTED_JPEG_FORMAT:
        case HPDF_INVALID_JPEG_DATA:
        case HPDF_INVALID_IMAGE:
        case HPDF_INVALID_COLOR_SPACE:
        case HPDF_INVALID_BIT_PER_COMPONENT:
            return PdfFailureCause::UnsupportedPicture;
        default:
            return PdfFailureCause::Library;
    }
}

}  // namespace

PdfPageSize PdfPageFor(int pixelsWide, int pixelsHigh, int xDpi, int yDpi) {
    const double w = std::max(pixelsWide, 1) * 72.0 / ImageDpi(xDpi);
    const double h = std::max(pixelsHigh, 1) * 72.0 / ImageDpi(yDpi);
    // the scale factors that bring both sides within the limits: the one nearest to 1 when there is one
    const double low = std::max(kMinPagePoints / w, kMinPagePoints / h);
    const double high = std::min(kMaxPagePoints / w, kMaxPagePoints / h);
    const double scale = low <= high ? std::clamp(1.0, low, high) : high;
    auto side = [scale](double points) {
        return static_cast<float>(std::clamp(std::round(points * scale), kMinPagePoints, kMaxPagePoints));
    };
    return {side(w), side(h)};
}

PdfDocument::PdfDocument() : doc_(nullptr), failed_(false) {
    HPDF_Doc doc = HPDF_New(&PdfDocument::OnError, this);
    if (!doc) {
        platform::DebugPrint("error: cannot create PdfDoc object\n");
        Fail(PdfFailureCause::Memory);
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
    auto* document = static_cast<PdfDocument*>(self);
    if (document->failure_.cause == PdfFailureCause::None) {
        document->Fail(CauseOfLibraryError(errorNo));
        document->failure_.libraryError = errorNo;
        document->failure_.libraryDetail = detailNo;
    }
    document->failed_ = true;
}

void PdfDocument::Fail(PdfFailureCause cause) {
    failed_ = true;
    if (failure_.cause != PdfFailureCause::None) return;
    failure_.cause = cause;
    failure_.picture = page_;
}

bool PdfDocument::AddImagePage(const std::string& path) {
    if (!ok()) return false;
    page_ = path;
    if (path.empty()) {
        Fail(PdfFailureCause::Picture);
        return false;
    }
    HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
    HPDF_Page page = HPDF_AddPage(doc);
    if (!ok() || !page) {
        Fail(PdfFailureCause::Library);
        return false;
    }

    HPDF_Image image = nullptr;
    cv::Mat bgr;  // a picture that goes in re-encoded: a JPEG whose own bytes cannot go in, or another format
    if (EndsWith(path, ".jpg")) {
        // the file's own bytes go in, once they decode whole: the library reads only the JPEG's header,
        // and not one with warnings (bytes before a marker); that one goes in as its decoded picture
        const platform::WholeFile file =
            platform::ReadWholeFile(path, platform::kDataFileMaxBytes, platform::FileOwner::Anyone);
        const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(file.bytes.data());
        int warnings = 0;
        cv::Mat picture;
        if (!file.Ok() || CheckJpeg(bytes, file.bytes.size(), &picture, JpegPicture::AsStored, &warnings) !=
                              JpegCheck::Whole) {
            Fail(PdfFailureCause::Picture);
            return false;
        }
        if (warnings == 0 || picture.empty())
            image = HPDF_LoadJpegImageFromMem(doc, bytes, static_cast<HPDF_UINT>(file.bytes.size()));
        else
            bgr = picture;
    } else {
        try {
            bgr = LoadImageAsBgr(path);
        } catch (...) {
        }
        if (bgr.empty()) {
            // a picture whose header declares alpha or more than 8 bits is one PDF cannot take (refused
            // from the header, not decoded)
            DeclaredPicture declared;
            const bool read = ReadDeclaredPicture(path, &declared) && declared.fits &&
                              declared.format != PictureFormat::Unknown &&
                              (declared.alpha || declared.bitsPerSample > 8);
            Fail(read ? PdfFailureCause::UnsupportedPicture : PdfFailureCause::Picture);
            return false;
        }
    }
    if (!bgr.empty()) {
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
                    Fail(PdfFailureCause::Library);
                    return false;
                }
                bgr.release();
                image = HPDF_LoadJpegImageFromMem(doc, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
            }
        } catch (const cv::Exception&) {
            Fail(PdfFailureCause::Library);
            return false;
        } catch (const std::bad_alloc&) {
            Fail(PdfFailureCause::Memory);
            return false;
        }
    }
    if (!ok() || !image) {
        Fail(PdfFailureCause::UnsupportedPicture);
        return false;
    }
    const PdfPageSize size = PdfPageFor(static_cast<int>(HPDF_Image_GetWidth(image)),
                                        static_cast<int>(HPDF_Image_GetHeight(image)), xDpi_, yDpi_);
    const HPDF_REAL width = size.width;
    const HPDF_REAL height = size.height;
    // Stop at the first error: drawing on a document in error leaks inside the library.
    HPDF_Page_SetWidth(page, width);
    if (!ok()) return false;
    HPDF_Page_SetHeight(page, height);
    if (!ok()) return false;
    HPDF_Page_DrawImage(page, image, 0, 0, width, height);
    if (!ok()) return false;
    page_.clear();
    return true;
}

bool PdfDocument::SaveAs(const std::string& path) {
    if (!ok()) return false;
    if (path.empty()) {
        Fail(PdfFailureCause::NoName);
        return false;
    }
    // The document is laid out in memory and only then written: libharu's own file writer does not see
    // a failure of the last bytes, which reach the disk when it closes the file.
    HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
    if (HPDF_SaveToStream(doc) != HPDF_OK || !ok()) {
        Fail(PdfFailureCause::Library);
        return false;
    }
    std::string bytes(HPDF_GetStreamSize(doc), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    const HPDF_STATUS status = HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || size != bytes.size() || !ok()) {
        Fail(PdfFailureCause::Library);
        return false;
    }
    errno = 0;
    if (platform::AtomicReplaceFile(path, bytes)) return true;
    const int error = errno != 0 ? errno : EIO;
    Fail(PdfFailureCause::Write);
    failure_.writeError = error;
    return false;
}

}  // namespace imaging
