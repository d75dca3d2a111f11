#pragma once
// Barcode and QR-code reading with zbar.
//
// Results are a flat list of strings in pairs, in zbar's symbol order: the symbol's type name ("EAN-13",
// "CODE-128", "QR-Code", ...), then its data. Data are 8-bit strings: QR byte-mode text without an ECI
// designator is returned byte for byte as it was written (GB18030, UTF-8 or ISO8859-1 alike), with only a
// leading UTF-8 byte-order mark removed; segments with an ECI designator come back converted to UTF-8;
// data may hold NUL bytes. Partially decoded symbols are skipped.
//
// Stateless: every call creates and releases its own zbar processor, so calls may run on any thread.
// Nothing throws.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

// Block size (odd) and offset of the Gaussian adaptive threshold applied before decoding.
struct BarcodeScanParams {
    BarcodeScanParams();
    int blockSize;
    int offset;
};

// Clears *out and reads every symbol on page (8-bit, one or three channels; three-channel pages are BGR).
// alreadyBinary: page is decoded as it is; otherwise its CImageProcess::AdaptiveBinarize(blockSize,
// offset) is decoded (a null params uses the defaults 131 / 30; the page itself is not changed).
// False for an empty page, a null out, or a decoder that cannot be set up; true otherwise, also when
// nothing was found.
bool ScanBarcodes(const cv::Mat& page, std::vector<std::string>* out, const BarcodeScanParams* params,
                  bool alreadyBinary);

// One zbar pass over image (8-bit; more than one channel is turned grey with the document-imaging grey
// conversion); appends type/data pairs to *out. Returns true on an error (the zbar processor cannot be
// initialised: its error text goes to the debug output; or a null out) and false after a
// decoding pass, whether or not anything was found. An empty or unsupported image is a pass that finds
// nothing. What the library prints through the standard error stream during the pass goes to the debug
// output (see StderrToDebugOutput.h; other threads' writes are not touched); every symbology stays
// enabled.
bool DecodeBarcodes(std::vector<std::string>* out, cv::Mat image);

}  // namespace imaging
