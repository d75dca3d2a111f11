// An image file a user opens (pages to merge, pages of a PDF): the input is the file, named with the
// extension its first bytes suggest (as the program wrote it or a user named it: ".jpg", ".bmp", ".png",
// ".tif", else ".ras"). It is loaded as BGR, probed for its TIFF depth, and added as a page to a PDF
// document (which embeds a ".jpg" as it is and re-encodes anything else).
#include <cstdint>
#include <cstring>
#include <string>

#include <opencv2/core/utils/logger.hpp>
#include <tiffio.h>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_LSAN 1
#endif
#endif
#ifdef FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include "FuzzSupport.h"
#include "files/ImageLoading.h"
#include "files/PdfDocument.h"
#include "files/TiffFile.h"

namespace {

std::string ExtensionOf(std::string_view bytes) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\xFF\xD8")) return ".jpg";
    if (starts("BM")) return ".bmp";
    if (starts("\x89PNG")) return ".png";
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
        starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
        return ".tif";
    return ".ras";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024 * 1024) return 0;
    static const bool quiet = [] {
        // the libraries' own complaints about broken files are not findings, and slow every run
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return true;
    }();
    (void)quiet;
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::string path = fuzz::WriteScratchFile("page" + ExtensionOf(bytes), bytes);

    const cv::Mat bgr = imaging::LoadImageAsBgr(path);
    if (!bgr.empty()) FUZZ_CHECK(bgr.type() == CV_8UC3 && bgr.dims == 2 && bgr.rows > 0 && bgr.cols > 0);
    const int bits = imaging::TiffFile::ProbeBitsPerPixel(path);
    FUZZ_CHECK(bits >= 0);
    if (ExtensionOf(bytes) != ".tif") FUZZ_CHECK(bits == 0);

    imaging::PdfDocument pdf;
    FUZZ_CHECK(pdf.ok());
#ifdef FUZZ_LSAN
    // libharu 2.3.0 makes a dictionary for every 1-bit raw image that it never attaches to the document,
    // so freeing the document cannot free it (888 bytes per 1-bit page): not a leak of ours to report.
    const bool oneBit = bits == 1;
    if (oneBit) __lsan_disable();
#endif
    const bool added = pdf.AddImagePage(path);
#ifdef FUZZ_LSAN
    if (oneBit) __lsan_enable();
#endif
    // a page that is not a ".jpg" goes in only through the loader
    if (added && ExtensionOf(bytes) != ".jpg") FUZZ_CHECK(!bgr.empty());
    std::remove(path.c_str());
    return 0;
}
