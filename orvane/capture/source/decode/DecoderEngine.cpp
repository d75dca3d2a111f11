/*
 * Decodes camera frames into packed 24-bit BGR buffers. ReadJpegFrameSize walks the JPEG markers
 * to the frame header to find width and height. DecoderEngine binds a decoding module's entry
 * points in Bind and frees them in Release. For MJPG and YUY2 it uses the module when
 * UsesLibraryForJpeg or UsesLibraryForYuy2 say so, and OpenCV or Yuy2ToBgr otherwise, checking the
 * frame size against the caller's capacity.
 */
#include "source/decode/DecoderEngine.h"

#include <climits>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "files/ImageFiles.h"
#include "source/decode/Yuy2Conversion.h"

namespace {

// The start-of-frame markers are C0 to CF, minus C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning).
bool IsFrameHeaderMarker(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// A complete JPEG ends with the end-of-image marker, possibly followed by zero padding.
bool EndsWithEndOfImage(const unsigned char* data, size_t length) {
    while (length > 2 && data[length - 1] == 0x00) --length;
    // Trailing zeros are stripped first. The four-byte minimum counts the start marker as well as
    // FF D9.
    return length >= 4 && data[length - 2] == 0xFF && data[length - 1] == 0xD9;
}

}  // namespace

bool ReadJpegFrameSize(const unsigned char* data, size_t length, int* width, int* height) {
    if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    // Scanning starts after FF D8.
    size_t i = 2;
    while (i + 1 < length) {
        if (data[i] != 0xFF) {  // stray bytes between segments, as some cameras emit
            ++i;
            continue;
        }
        const unsigned char marker = data[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        // These markers stand alone and carry no length field.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        // Reaching end of image, start of scan or a stuffed zero before any frame header means no
        // size can be read.
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00) return false;
        if (i + 2 > length) return false;
        // The length counts its own two bytes, which is why i += segment lands on the next marker.
        const size_t segment = (static_cast<size_t>(data[i]) << 8) | data[i + 1];
        if (segment < 2) return false;
        if (IsFrameHeaderMarker(marker)) {
            if (segment < 7 || i + 7 > length) return false;
            // The layout is length(2), precision(1), height(2), width(2). For example, bytes 00 11
            // 08 01 E0 02 80 give height 480 and width 640.
            const int h = (data[i + 3] << 8) | data[i + 4];
            const int w = (data[i + 5] << 8) | data[i + 6];
            if (w <= 0 || h <= 0) return false;
            if (width) *width = w;
            if (height) *height = h;
            return true;
        }
        i += segment;
    }
    return false;
}

void DecoderEngine::Bind() {
    Release();
    // When the module cannot be loaded, every pointer stays null from the Release above.
    if (!module.Load("FFmpegEngine")) return;
    InitializeEngine = module.Function<InitializeEngineFn>("InitializeEngine");
    DecodeJpegData = module.Function<DecodeJpegDataFn>("DecodeJpegData");
    DestoryEngine = module.Function<DestoryEngineFn>("DestoryEngine");
    DecodeYUY2Data = module.Function<DecodeYUY2DataFn>("DecodeYUY2Data");
    if (InitializeEngine != nullptr) engine = InitializeEngine();
    // Initialize, destroy, JPEG decode and a live engine are all required. The YUY2 entry point is
    // optional, and lacking any required one unbinds everything.
    if (InitializeEngine != nullptr && DestoryEngine != nullptr && DecodeJpegData != nullptr &&
        engine != nullptr)
        return;
    Release();
}

void DecoderEngine::Release() {
    if (engine != nullptr && DestoryEngine != nullptr) DestoryEngine(engine);
    engine = nullptr;
    InitializeEngine = nullptr;
    DecodeJpegData = nullptr;
    DestoryEngine = nullptr;
    DecodeYUY2Data = nullptr;
    module.Unload();
}

bool DecoderEngine::DecodeMjpg(const unsigned char* data, size_t length, unsigned char* destination,
                               size_t capacity, int expectedWidth, int expectedHeight, int* width,
                               int* height, int* stride) {
    if (data == nullptr || destination == nullptr || length == 0) return false;
    const bool checkSize = expectedWidth > 0 && expectedHeight > 0;

    if (UsesLibraryForJpeg()) {
        int headerWidth = 0, headerHeight = 0;
        // The library gets an int length, so longer data is refused. It is also fed only complete
        // frames whose header size is known.
        if (length > static_cast<size_t>(INT_MAX) || !EndsWithEndOfImage(data, length) ||
            !ReadJpegFrameSize(data, length, &headerWidth, &headerHeight))
            return false;
        if (checkSize && (headerWidth != expectedWidth || headerHeight != expectedHeight)) return false;
        // Rows are padded to 4 bytes; for example, width 641 gives 1923 bytes, which pads to 1924.
        const size_t paddedRow = (static_cast<size_t>(headerWidth) * 3 + 3) / 4 * 4;
        if (paddedRow * static_cast<size_t>(headerHeight) > capacity) return false;
        int w = 0, h = 0, s = 0;
        if (DecodeJpegData(engine, data, static_cast<int>(length), destination, &w, &h, &s) != 0)
            return false;
        // The library's own result is checked against the header size, and its stride against
        // capacity.
        if (w != headerWidth || h != headerHeight || s < w * 3 ||
            static_cast<size_t>(s) * static_cast<size_t>(h) > capacity)
            return false;
        if (width) *width = w;
        if (height) *height = h;
        if (stride) *stride = s;
        return true;
    }

    try {
        cv::Mat picture = imaging::DecodeJpegFromMemory(data, length);
        if (picture.empty()) return false;
        // Grayscale JPEGs are expanded to three channels so the output is always BGR.
        if (picture.channels() == 1) cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
        if (picture.channels() != 3 || picture.depth() != CV_8U) return false;
        if (checkSize && (picture.cols != expectedWidth || picture.rows != expectedHeight)) return false;
        const size_t rowBytes = static_cast<size_t>(picture.cols) * 3;
        if (rowBytes * static_cast<size_t>(picture.rows) > capacity) return false;
        for (int y = 0; y < picture.rows; ++y)
            std::memcpy(destination + rowBytes * static_cast<size_t>(y), picture.ptr(y), rowBytes);
        if (width) *width = picture.cols;
        if (height) *height = picture.rows;
        if (stride) *stride = static_cast<int>(rowBytes);
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

bool DecoderEngine::DecodeMjpgInPlace(const unsigned char* data, size_t length, unsigned char* destination,
                                      size_t capacity, int expectedWidth, int expectedHeight, int* width,
                                      int* height, int* stride) {
    // In this case the two calls behave the same.
    if (UsesLibraryForJpeg())  // the library writes into the destination in any case
        return DecodeMjpg(data, length, destination, capacity, expectedWidth, expectedHeight, width, height,
                          stride);
    if (data == nullptr || destination == nullptr || length == 0) return false;
    int w = 0, h = 0;
    if (!imaging::DecodeJpegToBgr(data, length, destination, capacity, expectedWidth, expectedHeight, &w, &h))
        return false;
    if (width) *width = w;
    if (height) *height = h;
    if (stride) *stride = w * 3;
    return true;
}

bool DecoderEngine::ConvertYuy2(const unsigned char* data, size_t length, unsigned char* destination,
                                size_t capacity, int width, int height) {
    // YUY2 packs two pixels into four bytes, so the width must be even. A zero size succeeds
    // without touching either buffer.
    if (width < 0 || height < 0 || (width % 2) != 0) return false;
    if (width == 0 || height == 0) return true;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Input needs 2 bytes per pixel and output 3; for example, 640x480 needs 614400 bytes in and
    // 921600 out.
    if (data == nullptr || destination == nullptr || length < pixels * 2 || capacity < pixels * 3)
        return false;
    if (UsesLibraryForYuy2()) {
        int unused = 0;
        return DecodeYUY2Data(engine, data, width, height, destination, &unused) == 0;
    }
    return Yuy2ToBgr(data, destination, width, height);
}
