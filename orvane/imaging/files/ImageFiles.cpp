#include "files/ImageFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <opencv2/imgcodecs.hpp>

#include "DebugOutput.h"
#include "FileReads.h"
#include "FileWrites.h"
#include "files/DeclaredSize.h"
#include "files/GifCodec.h"
#include "files/ImageEncoders.h"
#include "files/QuietImageRead.h"

namespace imaging {
namespace {

constexpr unsigned kMaxJpegSide = 20000;
// Files: what libjpeg holds for a picture that is not decoded in one pass (progressive, or one scan per
// colour), its whole-image coefficient buffers of 128 bytes a block. 128 MiB takes a 13-megapixel
// progressive photo at full colour resolution; beyond it the picture is refused from its header, and
// libjpeg's memory manager, which has no backing store here, fails rather than exceed it by much.
constexpr uint64_t kMaxJpegCoefficientBytes = uint64_t{128} << 20;
constexpr long kJpegMemoryLimit = static_cast<long>(kMaxJpegCoefficientBytes + (uint64_t{16} << 20));
// libjpeg error manager whose fatal errors jump back to the call in progress. The jumps never cross a
// C++ frame with destructors: every setjmp sits in a function whose locals are plain data.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool strict;  // every warning that loses picture data is fatal
};

void JpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    platform::DebugPrint("%s\n", message);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// The warnings that only describe the file: the picture is decoded whole all the same (libjpeg and the
// OpenCV codecs give the same pixels). Bytes between segments before a marker (UVC cameras write them
// routinely), an unknown JFIF revision (2.01), an unknown Adobe colour transform (read as YCbCr) and a bad
// ICC profile (not read here). Every other warning loses picture data: the data end early
// (JWRN_JPEG_EOF) or hit a marker (JWRN_HIT_MARKER), a restart marker is missing and the decoder
// resynchronises (JWRN_MUST_RESYNC), bad Huffman or arithmetic codes (JWRN_HUFF_BAD_CODE,
// JWRN_ARITH_BAD_CODE), a progression out of order (JWRN_BOGUS_PROGRESSION), scan parameters a
// sequential frame cannot have (JWRN_NOT_SEQUENTIAL), and any warning this list does not know.
bool OnlyDescribesFile(int code) {
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM ||
           code == JWRN_BOGUS_ICC;
}

// Warnings are counted silently, except premature end of data: libjpeg-turbo then fills the rest of the
// picture with grey, which must not pass for a good frame. The strict decoder (files) also ends the
// decode at every warning that loses picture data.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        const int code = cinfo->err->msg_code;
        if (code == JWRN_JPEG_EOF ||
            (reinterpret_cast<JpegErrorManager*>(cinfo->err)->strict && !OnlyDescribesFile(code)))
            JpegErrorExit(cinfo);
        cinfo->err->num_warnings++;
    }
}

struct JpegDecoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created;
    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Reads only the header; false on any libjpeg error or a side outside 1..maxSide.
bool ReadJpegHeader(JpegDecoder* d, const unsigned char* data, unsigned long size,
                    unsigned maxSide = kMaxJpegSide) {
    d->cinfo.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = JpegErrorExit;
    d->err.pub.emit_message = JpegEmitMessage;
    if (setjmp(d->err.jump)) return false;
    d->created = true;
    jpeg_create_decompress(&d->cinfo);
    if (d->err.strict) d->cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
    jpeg_mem_src(&d->cinfo, data, size);
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK) return false;
    return d->cinfo.image_width != 0 && d->cinfo.image_height != 0 && d->cinfo.image_width <= maxSide &&
           d->cinfo.image_height <= maxSide;
}

// The pictures a decode gives: grey (one channel) or BGR; BGR also for grey; or as stored (any colour
// space, CMYK included, for a decode that only checks the data).
enum class JpegOutput { GreyOrBgr, Bgr, AsStored };

bool IsGreyOrColour(const JpegDecoder& d) {
    return d.cinfo.out_color_space == JCS_RGB || d.cinfo.out_color_space == JCS_GRAYSCALE;
}

// The bytes of the whole-image coefficient buffers libjpeg makes for a picture whose header was read:
// none for a picture decoded in one pass.
uint64_t CoefficientBytes(const JpegDecoder& d) {
    const jpeg_decompress_struct& c = d.cinfo;
    if (!c.progressive_mode && c.comps_in_scan >= c.num_components) return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        const uint64_t h = static_cast<uint64_t>(std::max(comp.h_samp_factor, 1));
        const uint64_t v = static_cast<uint64_t>(std::max(comp.v_samp_factor, 1));
        const uint64_t wide = (comp.width_in_blocks + h - 1) / h * h,
                       high = (comp.height_in_blocks + v - 1) / v * v;
        bytes += wide * high * sizeof(JBLOCK);
    }
    return bytes;
}

// Starts decompression of a picture whose header was read; false on any libjpeg error or a picture that
// cannot come out as asked. Colour comes out as BGR, grey as one channel, or with Bgr as three: libjpeg-turbo
// repeats each grey value in all three channels itself.
bool StartJpegDecode(JpegDecoder* d, JpegOutput output) {
    if (setjmp(d->err.jump)) return false;
    if (output != JpegOutput::AsStored) {
        if (!IsGreyOrColour(*d)) return false;
        if (d->cinfo.out_color_space == JCS_RGB || output == JpegOutput::Bgr)
            d->cinfo.out_color_space = JCS_EXT_BGR;  // libjpeg-turbo writes BGR directly
    }
    jpeg_start_decompress(&d->cinfo);
    return true;
}

// Reads every scanline into the rows at base, stride bytes apart, which hold the output size and channel
// count (stride 0: every row into the one row at base).
bool ReadJpegRows(JpegDecoder* d, unsigned char* base, size_t stride) {
    if (setjmp(d->err.jump)) return false;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW rows[4];
        const unsigned first = d->cinfo.output_scanline;
        const unsigned count = std::min(4u, d->cinfo.output_height - first);
        for (unsigned i = 0; i < count; ++i) rows[i] = base + static_cast<size_t>(first + i) * stride;
        jpeg_read_scanlines(&d->cinfo, rows, count);
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

// Compresses into a memory buffer that libjpeg allocates and grows; the buffer is freed with the encoder.
struct JpegEncoder {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool created;
    unsigned char* buffer;
    unsigned long size;
    ~JpegEncoder() {
        if (created) jpeg_destroy_compress(&cinfo);
        free(buffer);
    }
};

bool EncodeJpeg(JpegEncoder* e, const cv::Mat* image, unsigned short xDpi, unsigned short yDpi, int quality) {
    e->cinfo.err = jpeg_std_error(&e->err.pub);
    e->err.pub.error_exit = JpegErrorExit;
    e->err.pub.emit_message = JpegEmitMessage;
    if (setjmp(e->err.jump)) return false;
    e->created = true;
    jpeg_create_compress(&e->cinfo);
    jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
    e->cinfo.image_width = static_cast<JDIMENSION>(image->cols);
    e->cinfo.image_height = static_cast<JDIMENSION>(image->rows);
    if (image->channels() == 1) {
        e->cinfo.input_components = 1;
        e->cinfo.in_color_space = JCS_GRAYSCALE;
    } else {
        e->cinfo.input_components = 3;
        e->cinfo.in_color_space = JCS_EXT_BGR;  // the RGB picture, read from BGR rows without a copy
    }
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    e->cinfo.write_JFIF_header = TRUE;
    e->cinfo.density_unit = 1;
    e->cinfo.X_density = xDpi;
    e->cinfo.Y_density = yDpi;
    jpeg_start_compress(&e->cinfo, TRUE);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->ptr(static_cast<int>(e->cinfo.next_scanline)));
        jpeg_write_scanlines(&e->cinfo, &row, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// Puts size bytes at data in place of path (platform::AtomicReplaceFile); on failure errno tells why.
bool ReplaceWithBytes(const std::string& path, const void* data, size_t size) {
    errno = 0;
    if (platform::AtomicReplaceFile(path, std::string_view(static_cast<const char*>(data), size)))
        return true;
    if (errno == 0) errno = EIO;
    return false;
}

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

struct Resolution {
    int xDpi;
    int yDpi;
};

bool EncodeByExtension(const std::string& extension, const cv::Mat& image, const Resolution* resolution,
                       std::vector<uint8_t>* bytes) {
    if (extension == "tga") return EncodeTga(image, bytes);
    if (extension == "ras" || extension == "sr") return EncodeSunRaster(image, bytes);
    if (extension == "gif") return EncodeGif(image, bytes);
    if (extension.empty()) return false;
    const bool tiff = extension == "tif" || extension == "tiff";
    std::vector<int> params;
    if (resolution && tiff)
        params = {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, resolution->xDpi, cv::IMWRITE_TIFF_YDPI,
                  resolution->yDpi};
    try {
        if (!cv::imencode("." + extension, image, *bytes, params)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    if (!resolution) return true;
    if (extension == "png") return SetPngResolution(bytes, resolution->xDpi, resolution->yDpi);
    if (extension == "bmp" || extension == "dib")
        return SetBmpResolution(bytes, resolution->xDpi, resolution->yDpi);
    return true;
}

bool WriteEncoded(const std::string& path, const cv::Mat& image, const Resolution* resolution) {
    std::vector<uint8_t> bytes;
    if (path.empty() || image.empty() ||
        !EncodeByExtension(LowerExtension(path), image, resolution, &bytes)) {
        errno = EINVAL;
        return false;
    }
    return ReplaceWithBytes(path, bytes.data(), bytes.size());
}

}  // namespace

int ImageDpi(int dpi) {
    if (dpi <= 0) return 96;
    return std::min(dpi, 65535);
}

cv::Mat ReadImageFile(const std::string& path) {
    if (path.empty()) return {};
    try {
        return ReadImageQuietly(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return {};
    }
}

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    return WriteEncoded(path, image, nullptr);
}

bool WriteImageFile(const std::string& path, const cv::Mat& image, int xDpi, int yDpi) {
    const Resolution resolution{ImageDpi(xDpi), ImageDpi(yDpi)};
    return WriteEncoded(path, image, &resolution);
}

bool SaveJpegWithDpi(const std::string& path, const cv::Mat& image, std::string* ansiPathOut, int xDpi,
                     int yDpi, int quality) {
    if (path.empty() || image.empty() || image.dims != 2 || image.depth() != CV_8U ||
        (image.channels() != 1 && image.channels() != 3)) {
        errno = EINVAL;
        return false;
    }

    bool written;
    int error;
    {
        JpegEncoder encoder{};
        if (!EncodeJpeg(&encoder, &image, static_cast<unsigned short>(ImageDpi(xDpi)),
                        static_cast<unsigned short>(ImageDpi(yDpi)), quality)) {
            error = EINVAL;
            written = false;
        } else {
            written = ReplaceWithBytes(path, encoder.buffer, encoder.size);
            error = errno;
        }
    }
    if (!written) {
        errno = error;
        return false;
    }
    if (ansiPathOut) *ansiPathOut = path;
    return true;
}

cv::Mat DecodeJpegFromMemory(const unsigned char* data, size_t size) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) return {};
    try {
        JpegDecoder decoder{};
        if (!ReadJpegHeader(&decoder, data, static_cast<unsigned long>(size)) ||
            !StartJpegDecode(&decoder, JpegOutput::GreyOrBgr))
            return {};
        const int type = decoder.cinfo.output_components == 1 ? CV_8UC1 : CV_8UC3;
        cv::Mat image(static_cast<int>(decoder.cinfo.output_height),
                      static_cast<int>(decoder.cinfo.output_width), type);
        if (!ReadJpegRows(&decoder, image.data, image.step[0])) return {};
        return image;
    } catch (const cv::Exception&) {
        return {};
    }
}

bool DecodeJpegToBgr(const unsigned char* data, size_t size, unsigned char* destination, size_t capacity,
                     int expectedWidth, int expectedHeight, int* width, int* height) {
    if (!data || !destination || size == 0 || size > 0xFFFFFFFFu) return false;
    JpegDecoder decoder{};
    if (!ReadJpegHeader(&decoder, data, static_cast<unsigned long>(size))) return false;
    const int w = static_cast<int>(decoder.cinfo.image_width),
              h = static_cast<int>(decoder.cinfo.image_height);
    if (expectedWidth > 0 && expectedHeight > 0 && (w != expectedWidth || h != expectedHeight)) return false;
    const size_t row = static_cast<size_t>(w) * 3;
    if (row * static_cast<size_t>(h) > capacity) return false;
    if (!StartJpegDecode(&decoder, JpegOutput::Bgr) || decoder.cinfo.output_components != 3 ||
        decoder.cinfo.output_width != static_cast<JDIMENSION>(w) ||
        decoder.cinfo.output_height != static_cast<JDIMENSION>(h))
        return false;
    if (!ReadJpegRows(&decoder, destination, row)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool ReadJpegSize(const unsigned char* data, size_t size, int* width, int* height) {
    if (!data || size == 0 || size > 0xFFFFFFFFu || !width || !height) return false;
    JpegDecoder decoder{};
    if (!ReadJpegHeader(&decoder, data, static_cast<unsigned long>(size))) return false;
    *width = static_cast<int>(decoder.cinfo.image_width);
    *height = static_cast<int>(decoder.cinfo.image_height);
    return true;
}

JpegCheck CheckJpeg(const unsigned char* data, size_t size, cv::Mat* picture, JpegPicture kind,
                    int* warnings) {
    if (picture) picture->release();
    if (warnings) *warnings = 0;
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return JpegCheck::NotJpeg;
    if (size > 0xFFFFFFFFu) return JpegCheck::Damaged;
    try {
        JpegDecoder decoder{};
        decoder.err.strict = true;
        if (!ReadJpegHeader(&decoder, data, static_cast<unsigned long>(size), JPEG_MAX_DIMENSION))
            return JpegCheck::Damaged;
        const uint64_t width = decoder.cinfo.image_width, height = decoder.cinfo.image_height;
        if (width > static_cast<uint64_t>(kMaxReadSide) || height > static_cast<uint64_t>(kMaxReadSide) ||
            width * height > kMaxReadPixels || CoefficientBytes(decoder) > kMaxJpegCoefficientBytes)
            return JpegCheck::TooLarge;
        if (picture && IsGreyOrColour(decoder)) {
            if (!StartJpegDecode(&decoder,
                                 kind == JpegPicture::Bgr ? JpegOutput::Bgr : JpegOutput::GreyOrBgr))
                return JpegCheck::Damaged;
            cv::Mat image(static_cast<int>(decoder.cinfo.output_height),
                          static_cast<int>(decoder.cinfo.output_width),
                          decoder.cinfo.output_components == 1 ? CV_8UC1 : CV_8UC3);
            if (!ReadJpegRows(&decoder, image.data, image.step[0])) return JpegCheck::Damaged;
            *picture = image;
            if (warnings) *warnings = static_cast<int>(decoder.cinfo.err->num_warnings);
            return JpegCheck::Whole;
        }
        if (!StartJpegDecode(&decoder, JpegOutput::AsStored)) return JpegCheck::Damaged;
        std::vector<unsigned char> row(static_cast<size_t>(decoder.cinfo.output_width) *
                                       static_cast<size_t>(decoder.cinfo.output_components));
        if (!ReadJpegRows(&decoder, row.data(), 0)) return JpegCheck::Damaged;
        if (warnings) *warnings = static_cast<int>(decoder.cinfo.err->num_warnings);
        return JpegCheck::Whole;
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return JpegCheck::Damaged;
}

JpegCheck CheckJpegFile(const std::string& path, cv::Mat* picture, JpegPicture kind) {
    if (picture) picture->release();
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return JpegCheck::NotJpeg;
        unsigned char head[3] = {};
        const size_t got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
        if (got != sizeof head || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
            return JpegCheck::NotJpeg;
    }
    const platform::WholeFile file =
        platform::ReadWholeFile(path, platform::kDataFileMaxBytes, platform::FileOwner::Anyone);
    if (!file.Ok()) return JpegCheck::Damaged;
    return CheckJpeg(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(), picture,
                     kind);
}

}  // namespace imaging
