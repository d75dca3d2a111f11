/*
 * ScanBarcodes turns a page into black and white with adaptive binarization, unless the caller
 * says it already is, and passes it to DecodeBarcodes. DecodeBarcodes runs the zbar processor over
 * a grey, continuous copy of the image and appends the symbols it finds to out. DecodeBarcodes
 * returns true when out is null or the processor cannot start. ScanBarcodes returns the negation
 * of that.
 */
#include "barcode/BarcodeReader.h"

#include <zbar.h>

#include <cstdio>
#include <memory>

#include "DebugOutput.h"
#include "StderrToDebugOutput.h"
#include "enhance/ImageProcess.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

// These deleters let each unique_ptr destroy its zbar object on every return path below.
struct ProcessorDeleter {
    void operator()(zbar::zbar_processor_t* p) const { zbar::zbar_processor_destroy(p); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* p) const { zbar::zbar_image_destroy(p); }
};
using ProcessorPtr = std::unique_ptr<zbar::zbar_processor_t, ProcessorDeleter>;
using ImagePtr = std::unique_ptr<zbar::zbar_image_t, ImageDeleter>;

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace

// These values are used whenever ScanBarcodes gets a null params.
BarcodeScanParams::BarcodeScanParams() : blockSize(131), offset(30) {}

bool ScanBarcodes(const cv::Mat& page, std::vector<std::string>* out, const BarcodeScanParams* params,
                  bool alreadyBinary) {
    if (!out) return false;
    out->clear();
    if (page.empty()) return false;
    // An image that is already binary skips binarization, so params plays no part.
    if (alreadyBinary) return !DecodeBarcodes(out, page);
    const BarcodeScanParams defaults;
    const BarcodeScanParams& p = params ? *params : defaults;
    cv::Mat bw;
    CImageProcess process;
    // A failed binarization returns true with out left empty.
    if (!process.AdaptiveBinarize(page, p.blockSize, p.offset, &bw) || bw.empty()) return true;
    return !DecodeBarcodes(out, bw);
}

bool DecodeBarcodes(std::vector<std::string>* out, cv::Mat image) {
    if (!out) return true;
    // The library prints warnings of its own decoders (a DataBar assertion on some bar patterns) straight
    // to the standard error; every symbology stays on, and what it prints goes to the debug output.
    const platform::StderrToDebugOutput quiet;
    ProcessorPtr processor(zbar::zbar_processor_create(0));
    // If creating or initialising the processor fails, the result is true, and the library's error
    // text is printed only when a processor exists.
    if (!processor || zbar::zbar_processor_init(processor.get(), nullptr, 0) != 0) {
        if (processor) platform::DebugPrint("%s", zbar::zbar_processor_error_string(processor.get(), 0));
        return true;
    }
    // Byte-mode QR text stays in the bytes it was written in.
    zbar::zbar_processor_set_config(processor.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    cv::Mat grey;
    try {
        if (!image.empty() && image.depth() == CV_8U) grey = ToGrey(image);
        // zbar takes one pointer and a byte count, so the rows must lie back to back; clone makes
        // them so.
        if (!grey.empty() && !grey.isContinuous()) grey = grey.clone();
    } catch (const cv::Exception&) {
        grey.release();
    }
    if (grey.empty()) return false;

    ImagePtr zimage(zbar::zbar_image_create());
    if (!zimage) return false;
    zbar::zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage.get(), static_cast<unsigned>(grey.cols),
                              static_cast<unsigned>(grey.rows));
    // No cleanup handler is set: grey is declared before zimage, so its pixels outlive the zbar
    // image.
    zbar::zbar_image_set_data(zimage.get(), grey.data, grey.total(), nullptr);
    zbar::zbar_process_image(processor.get(), zimage.get());

    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        const zbar::zbar_symbol_type_t type = zbar::zbar_symbol_get_type(symbol);
        if (type == zbar::ZBAR_PARTIAL) continue;
        const char* data = zbar::zbar_symbol_get_data(symbol);
        std::string text =
            data ? std::string(data, zbar::zbar_symbol_get_data_length(symbol)) : std::string();
        // The three-byte mark is removed only from QR text; shorter text fails the compare and
        // stays as it is.
        if (type == zbar::ZBAR_QRCODE && text.compare(0, 3, kUtf8Bom) == 0) text.erase(0, 3);
        const char* name = zbar::zbar_get_symbol_name(type);
        // Each symbol adds two entries, its symbology name and then its text.
        out->push_back(name ? name : "");
        out->push_back(std::move(text));
    }
    return false;
}

}  // namespace imaging
