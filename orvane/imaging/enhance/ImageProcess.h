#pragma once
// Pixel-level treatment of captured pages: whitening an unevenly lit page, Gaussian adaptive
// binarisation, and blending a rendered watermark into a page.
//
// CImageProcess holds no data; construct one on the stack, call, and let it go. Its members are
// stateless, run on the caller's thread, throw nothing and leave their output untouched when they fail.
// Images are 8-bit BGR or 8-bit grey; grey conversion is imaging::ToGrey.
#include <opencv2/core.hpp>

namespace imaging {

class CImageProcess {
public:
    CImageProcess() = default;
    virtual ~CImageProcess();

    // Lifts the paper background to about 245 while ink keeps its value: the background is a median
    // (aperture 21) of the value channel at 0.2 scale; pixels the adaptive binarisation (15, 10, borders
    // cleaned with CleanBorders(20, 21)) calls paper take value + (245 - background), ink keeps its value.
    // Grey input gives grey output; colour input keeps hue and saturation (the HSV value channel is
    // treated). threshold must lie in 0..255 (else 50 is used) and does not change the result; callers
    // pass 50. False (out untouched) for an empty input, an unsupported type, a null out or an OpenCV
    // error.
    bool WhitenDocument(cv::Mat* out, const cv::Mat& input, int threshold);

    // Gaussian adaptive threshold of the input's grey image: 255 where a pixel is above its
    // Gaussian-weighted blockSize×blockSize neighbourhood mean minus offset, else 0. blockSize must be odd
    // and at least 3. The barcode reader passes 131 and 30. False (out untouched) for an empty or
    // unsupported input, a bad block size or a null out.
    bool AdaptiveBinarize(const cv::Mat& input, int blockSize, int offset, cv::Mat* out);

    // Blends watermark into *dest with its top-left corner at (x, y): each covered channel becomes
    // (watermark·opacity + page·(100 − opacity)) / 100 in integers, opacity clamped to 0..100. Only
    // pixels inside the page and, when mask (8-bit, one channel, the watermark's size) is not empty,
    // where the mask is non-zero, change. A colour watermark on a grey page is turned grey; a grey one on
    // a colour page is repeated into three channels. False for a null/empty page, an empty watermark, a
    // mask of another size or type, page and watermark of unsupported types, or an OpenCV error.
    bool BlendWatermark(cv::Mat* dest, cv::Mat watermark, int x, int y, int opacity, cv::Mat mask);

    // BlendWatermark at a corner given by position: 0 top-left, 1 top-right, 2 bottom-left,
    // 3 bottom-right, 4 centred (integer halves; a watermark larger than the page starts at negative
    // coordinates and only the overlap is blended). Any other position returns false.
    bool PlaceWatermark(cv::Mat* dest, int position, cv::Mat watermark, int opacity, cv::Mat mask);
};

}  // namespace imaging
