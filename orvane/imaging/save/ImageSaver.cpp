/*
 * Turns camera frames into saved pages. ProcessFrame cuts the documents out (detected, a fixed
 * rectangle or the whole frame), keeps the largest unless several documents are wanted, then
 * applies the colour mode, shadow removal and a text watermark. SaveImages reads barcodes to
 * choose a file name or a barcode folder and writes each page in the chosen format; Merge joins
 * two saved files into one page. The current barcode folder is process-wide state behind a mutex:
 * HandleBarcodes sets it, and later SaveImages calls put pages into it. Most failures are caught
 * and leave empty results; the first write failure is kept in writeFailure_ and merge failures in
 * mergeFailure_.
 */
#include "save/ImageSaver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>

#include <opencv2/imgproc.hpp>

#include "barcode/BarcodeReader.h"
#include "save/CaptureSaving.h"
#include "FileWrites.h"
#include "PathUtils.h"
#include "geometry/DeskewCrop.h"
#include "enhance/DocumentBinarize.h"
#include "geometry/DocumentDetection.h"
#include "files/G4TiffWriter.h"
#include "files/ImageFiles.h"
#include "enhance/ImageProcess.h"
#include "ImagingCommon.h"

namespace fs = std::filesystem;
using imaging::MessageIcon;

namespace {

// Detector parameters of the automatic crop.
constexpr int kMedianK = 9;
constexpr int kSobelK = 3;
constexpr float kScale = 0.2f;
constexpr float kMinArea = 0.01f;
constexpr double kEdgeK = 8.0;

// Black-and-white pages: BinarizeDocument kernel and background size, CleanBorders strip and kernel.
constexpr int kBinKernel = 21;
constexpr int kBinBackground = 301;
// Black-and-white factor for every camera except the one DocumentCameraFactor picks out, and
// always for ProcessSingleFrame and the barcode retry.
constexpr double kDefaultFactor = 0.4;
constexpr int kBorderStrip = 20;
constexpr int kBorderKernel = 21;

// Canvas background of the watermark text; text pixels of exactly this grey count as background.
constexpr unsigned char kKeyGrey = 168;

// Shown with kFolderCaption in this wording whatever the language, when a barcode folder cannot be
// used or was not newly made.
const char kFolderMessage[] = "重复的条码或含有特殊字符不能作为目录";
const char kFolderCaption[] = "提示";

// One language's notices; LoadTexts copies each field into its own member.
struct Texts {
    const char* badName;
    const char* savedIn;
    const char* noBarcode;
    const char* pathName;  // a code that holds '/' or '\\'
    const char* hiddenName;
    const char* longName;
};
// Indexed by language: 0 simplified Chinese, 1 traditional Chinese, 2 English.
const Texts kTexts[] = {
    {"条形码/二维码中含有特殊字符，不能作为文件名", "条形码/二维码内容保存在", "没有识别出条形码/二维码",
     "条形码/二维码中含有“/”或“\\”，会成为文件夹路径，不能作为文件名",
     "条形码/二维码以“.”开头，不能作为文件名：这样的文件在文件夹中是隐藏的，不容易找到。",
     "条形码/二维码太长，不能作为文件名：最多 200 个字节"
     "（一个英文字母占 1 个字节，一个汉字占 3 个字节）。"},
    {"條碼/二維碼中含有特殊字元不能作為檔案名", "條碼/二維碼內容儲存在", "沒有識別出條碼/二維碼",
     "條碼/二維碼中含有「/」或「\\」，會成為資料夾路徑，不能作為檔案名",
     "條碼/二維碼以「.」開頭，不能作為檔案名：這樣的檔案在資料夾中是隱藏的，不容易找到。",
     "條碼/二維碼太長，不能作為檔案名：最多 200 個位元組"
     "（一個英文字母佔 1 個位元組，一個漢字佔 3 個位元組）。"},
    {"Barcode/QR-code contains special characters so that can not be used as file name",
     "Barcode/QR-code saved in", "It does not recognize a barcode/QR-code",
     "Barcode/QR-code contains \"/\" or \"\\\", which would make a folder path, so that can not be used "
     "as file name",
     "Barcode/QR-code starts with \".\", so that can not be used as file name: such a file is hidden in its "
     "folder.",
     "Barcode/QR-code is too long to be used as file name: at most 200 bytes (a Latin letter takes 1 byte, a "
     "Chinese character 3)."},
};
// The too-long texts spell out 200 themselves, so changing the limit must change them too.
static_assert(imaging::kMaxBarcodeNameBytes == 200, "the too-long texts name the limit");

// The process-wide current barcode folder.
std::mutex gFolderMutex;
// A single folder name (the barcode's text), not a path, placed under the effective folder; empty
// means no barcode folder.
std::string gBarcodeFolder;

void SetBarcodeFolder(const std::string& folder) {
    std::lock_guard lock(gFolderMutex);
    gBarcodeFolder = folder;
}

// The position in a base name where the barcode folder goes: right after the effective folder, whose
// trailing '/' are not counted. npos when the base name does not start with the effective folder.
size_t FolderInsertPosition(const std::string& name, const std::string& effective) {
    // Trailing slashes of effective are not counted, but a lone "/" keeps its length of 1. For
    // effective "/scans/" and name "/scans/page" it returns 6, and inserting "/A1" there gives
    // "/scans/A1/page"; a name "/scansX/page" gives npos because the next character is not '/'.
    size_t len = effective.size();
    while (len > 1 && effective[len - 1] == '/') --len;
    if (len == 0 || name.size() < len || name.compare(0, len, effective, 0, len) != 0)
        return std::string::npos;
    if (name.size() > len && name[len] != '/') return std::string::npos;
    return len;
}

// "/scans//" becomes "/scans"; "/" stays "/".
std::string EffectiveRoot(const std::string& effective) {
    std::string root = effective;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The black-and-white page; empty when it cannot be made.
cv::Mat BlackAndWhite(const cv::Mat& image, double factor) {
    return imaging::BinarizeDocument(nullptr, image, kBinKernel, kBinBackground, factor);
}

}  // namespace

// Defaults: colour, no crop, 96 × 96 dpi, JPEG quality 80.
CImageSaver::CImageSaver(int language) {
    settings_.colorMode = 0;
    settings_.cropMode = 0;
    settings_.xDpi = 96;
    settings_.yDpi = 96;
    settings_.jpegQuality = 80;
    LoadTexts(language);
}

void CImageSaver::LoadTexts(int language) {
    language_ = language;
    // A language outside the table leaves every notice empty, so any notice that is still shown
    // has empty text.
    if (language >= 0 && language < static_cast<int>(std::size(kTexts))) {
        badNameText_ = kTexts[language].badName;
        savedInText_ = kTexts[language].savedIn;
        noBarcodeText_ = kTexts[language].noBarcode;
        pathNameText_ = kTexts[language].pathName;
        hiddenNameText_ = kTexts[language].hiddenName;
        longNameText_ = kTexts[language].longName;
    } else {
        badNameText_.clear();
        savedInText_.clear();
        noBarcodeText_.clear();
        pathNameText_.clear();
        hiddenNameText_.clear();
        longNameText_.clear();
    }
}

void CImageSaver::SetSettings(const CSystemInfo& settings) {
    // The watermark is not rebuilt here; ApplyWatermark rebuilds it from these settings for each
    // image.
    settings_ = settings;
}

double CImageSaver::DocumentCameraFactor() const {
    // 0.5 only for that one docVid/docPid pair; used for black-and-white pages in ProcessFrame and
    // for the mask in RemoveShadow.
    return settings_.docVid == "1772" && settings_.docPid == "1012" ? 0.5 : kDefaultFactor;
}

cv::Mat CImageSaver::CImageToMat(const imaging::BitmapView& bitmap) {
    return imaging::CImageToMat(bitmap);
}

cv::Mat CImageSaver::LoadImageAsBgr(const std::string& path) {
    return imaging::LoadImageAsBgr(path);
}

// ---- Processing ----

bool CImageSaver::FindDocument(const cv::Mat& frame, cv::RotatedRect* found) {
    return imaging::DetectDocument(found, kMedianK, kSobelK, kScale, kMinArea, frame, kEdgeK);
}

// Documents are detected on frame but cut from work, which ProcessFrame sets to frame when none is
// given; pages are appended to out.
void CImageSaver::CutFrame(const cv::Mat& frame, const cv::Mat& work, std::vector<cv::Mat>* out) {
    // One document rectangle cut from work: upright, or straightened when deformation repair is on
    // (upright too when the refinement finds no page).
    auto cut = [&](const cv::RotatedRect& rect) -> cv::Mat {
        if (!settings_.repairDeformation) return imaging::CropRotatedRect(nullptr, work, rect);
        return imaging::StraightenDocument(nullptr, frame, rect, kEdgeK, kMedianK, 0, kScale, kSobelK, work);
    };

    // cropMode 1 detects documents, 2 cuts cropRect, any other value keeps all of work.
    switch (settings_.cropMode) {
        case 1:
            if (!settings_.multiDocument) {
                cv::RotatedRect rect;
                cv::Mat page;
                if (FindDocument(frame, &rect)) page = cut(rect);
                // With no document or an empty cut, the whole frame is kept, not work.
                out->push_back(page.empty() ? frame : page);
            } else {
                std::vector<cv::RotatedRect> rects;
                if (!imaging::DetectAllDocuments(&rects, kMedianK, kSobelK, kScale, kMinArea, frame,
                                                 kEdgeK) ||
                    rects.empty()) {
                    // A failed or empty detection keeps the whole frame as the only page.
                    out->push_back(frame);
                    break;
                }
                for (const cv::RotatedRect& rect : rects) {
                    cv::Mat page = cut(rect);
                    // Cuts that come back empty are dropped, so out may hold fewer pages than
                    // rectangles.
                    if (!page.empty()) out->push_back(page);
                }
            }
            break;
        case 2: {
            const IntRect& r = settings_.cropRect;
            // Computed in long long so that, for example, right = INT_MAX and left = −1 cannot
            // overflow; a rectangle without area appends nothing, leaving out empty.
            const long long w = static_cast<long long>(r.right) - r.left;
            const long long h = static_cast<long long>(r.bottom) - r.top;
            if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX)
                imaging::CropRect(work, out, r.left, r.top, static_cast<int>(w), static_cast<int>(h));
            break;
        }
        default:
            out->push_back(work);
            break;
    }
}

void CImageSaver::ApplyColourMode(cv::Mat& image, double factor) {
    if (image.empty()) return;
    // image is replaced only after each step succeeds, so an OpenCV error leaves it as it was.
    try {
        // colorMode 1 grey, 2 black and white, 3 inverted colours; 0 and other values leave the
        // picture unchanged.
        switch (settings_.colorMode) {
            case 1: {
                cv::Mat grey = imaging::ToGrey(image);
                if (!grey.empty()) image = grey;
                break;
            }
            case 2: {
                cv::Mat bw = BlackAndWhite(image, factor);
                if (bw.empty()) break;
                // Specks are removed before the borders are cleaned, both on the bilevel copy.
                if (settings_.noiseSize > 0) imaging::RemoveSpecks(bw, settings_.noiseSize);
                imaging::CleanBorders(bw, kBorderStrip, kBorderKernel);
                image = bw;
                break;
            }
            case 3: {
                cv::Mat inverse;
                // Each channel becomes 255 − value, so 200 becomes 55.
                cv::subtract(cv::Scalar::all(255), image, inverse);
                image = inverse;
                break;
            }
            default:
                break;
        }
    } catch (const cv::Exception&) {
    }
}

void CImageSaver::ApplyShadowRemoval(cv::Mat& image) {
    // Only colour (0) and grey (1) pages lose shadows; black-and-white and inverted pages are left
    // alone.
    if (!settings_.removeShadow || image.empty()) return;
    try {
        if (settings_.colorMode == 0) {
            cv::Mat result;
            RemoveShadow(&result, image);
            if (!result.empty()) image = result;
        } else if (settings_.colorMode == 1) {
            cv::Mat result;
            imaging::CImageProcess process;
            if (process.WhitenDocument(&result, image, 50) && !result.empty()) image = result;
        }
    } catch (const cv::Exception&) {
    }
}

void CImageSaver::ApplyWatermark(cv::Mat& image) {
    // Rebuilt on each call from the current settings as a text mark (kind 0); if SetWatermark
    // refuses the values, nothing is drawn, and an empty text makes DrawWatermark return at once.
    const std::string text = settings_.GetWatermarkText();
    if (SetWatermark(text.c_str(), 0, settings_.markTransparency, settings_.markPosition, settings_.markSize,
                     settings_.markColor))
        DrawWatermark(image, watermark_);
}

int CImageSaver::ProcessFrame(const cv::Mat* frame, std::vector<cv::Mat>* out, cv::Mat work) {
    // 1 only for missing input; otherwise 0, even when no page could be cut.
    if (!frame || frame->empty() || !out) return 1;
    if (work.empty()) work = *frame;
    // An exception while cutting keeps the pages already appended.
    try {
        CutFrame(*frame, work, out);
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }

    // Areas are compared as double so that large sides cannot overflow; of 100 × 200 and 300 × 50
    // the first (20000 against 15000) is kept, and ties keep the earlier page.
    if (out->size() > 1 && !settings_.multiDocument) {
        size_t best = 0;
        for (size_t i = 1; i < out->size(); ++i)
            if (static_cast<double>((*out)[i].rows) * (*out)[i].cols >
                static_cast<double>((*out)[best].rows) * (*out)[best].cols)
                best = i;
        // Copied out first, because assign replaces the vector's contents and would otherwise read
        // from an element it is destroying.
        cv::Mat keep = (*out)[best];
        out->assign(1, keep);
    }

    const bool watermark = (settings_.dateMark || settings_.customMark) && !out->empty();
    const double factor = DocumentCameraFactor();
    for (cv::Mat& image : *out) {
        try {
            // In black-and-white mode the mark is drawn on the colour page before binarizing, so
            // it becomes part of the bilevel page; in every other mode it is drawn last, over the
            // grey, inverted or shadow-free result.
            if (watermark && settings_.colorMode == 2) ApplyWatermark(image);
            ApplyColourMode(image, factor);
            ApplyShadowRemoval(image);
            if (watermark && settings_.colorMode != 2) ApplyWatermark(image);
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}

// Works on a clone, so frame is untouched; nothing is cut, the default factor is always used and
// the watermark always comes last, black-and-white mode included; any failure gives an empty out.
void CImageSaver::ProcessSingleFrame(cv::Mat* out, const cv::Mat* frame) {
    if (!out) return;
    if (!frame || frame->empty()) {
        *out = cv::Mat();
        return;
    }
    try {
        cv::Mat image = frame->clone();
        ApplyColourMode(image, kDefaultFactor);
        ApplyShadowRemoval(image);
        if (settings_.dateMark || settings_.customMark) ApplyWatermark(image);
        *out = image;
    } catch (const cv::Exception&) {
        *out = cv::Mat();
    } catch (const std::bad_alloc&) {
        *out = cv::Mat();
    }
}

void CImageSaver::RemoveShadow(cv::Mat* out, const cv::Mat& image) {
    if (!out) return;
    if (image.empty()) {
        *out = image;
        return;
    }
    try {
        // Where the binarized mask is white, the picture is set to white; everything else keeps
        // its pixels.
        cv::Mat mask = BlackAndWhite(image, DocumentCameraFactor());
        // A mask that failed or differs in size leaves the picture unchanged.
        if (mask.empty() || mask.size() != image.size()) {
            *out = image;
            return;
        }
        if (settings_.noiseSize > 0) imaging::RemoveSpecks(mask, settings_.noiseSize);
        imaging::CleanBorders(mask, kBorderStrip, kBorderKernel);
        cv::Mat target = image;  // shares the pixels of image
        target.setTo(cv::Scalar::all(255), mask == 255);
        *out = target;
    } catch (const cv::Exception&) {
        *out = image;
    }
}

// ---- Watermark ----

namespace {

// The watermark's text drawn at size pixels, or smaller where that would not fit the picture: the canvas
// stays inside the picture less a margin of 1/32 of each side at either edge, so that every character
// is drawn (a date and a text at the default 256 pixels are wider than a 2592-pixel page). Each smaller
// size follows from how far the last canvas was too large; a renderer whose text does not shrink with
// the size gets a few tries, and what it drew last is placed and cut at the edges.
cv::Mat RenderFitting(imaging::WatermarkTextRenderer& renderer, const std::string& text, int size,
                      const cv::Vec3b& colour, const cv::Vec3b& key, cv::Size picture) {
    // For a 2592 × 1944 picture the margins are 81 and 60 pixels, leaving a room of 2430 × 1824.
    const int roomWidth = picture.width - 2 * (picture.width / 32);
    const int roomHeight = picture.height - 2 * (picture.height / 32);
    imaging::WatermarkFont font;
    // a character cell higher than the room never fits
    font.pixelHeight = std::max(1, std::min(size, roomHeight));
    cv::Mat canvas = renderer.RenderText(text, font, colour, key);
    constexpr int kTries = 6;
    // Stops once the canvas fits, after six retries, when a canvas comes back empty, or at height
    // 1.
    for (int i = 0; i < kTries && !canvas.empty() && font.pixelHeight > 1 &&
                    (canvas.cols > roomWidth || canvas.rows > roomHeight);
         ++i) {
        // The worse of the two ratios decides: a 3000-pixel canvas at 256 for a 2430 room gives
        // 0.81, so the next try is 207. The upper clamp makes each try at least one pixel smaller
        // even when the ratio would round back to the same size.
        const double scale = std::min(static_cast<double>(roomWidth) / canvas.cols,
                                      static_cast<double>(roomHeight) / canvas.rows);
        font.pixelHeight = std::clamp(static_cast<int>(font.pixelHeight * scale), 1, font.pixelHeight - 1);
        canvas = renderer.RenderText(text, font, colour, key);
    }
    return canvas;
}

}  // namespace

bool CImageSaver::SetWatermark(const char* text, int kind, int transparency, int position, int size,
                               int colour) {
    // The old mark is cleared first, so a refused call leaves no watermark at all.
    watermark_.image = cv::Mat();
    watermark_.text.clear();
    // A null text or a negative kind means no watermark and counts as success.
    if (!text || kind < 0) return true;
    if (position < 0 || position > 4 || transparency < 0 || transparency > 100 || kind > 1) return false;
    // Kind 1 passes the range check but is refused here, as is a size below 1.
    if (kind == 1 || size < 1) return false;
    watermark_.text = text;
    watermark_.position = position;
    watermark_.colour = colour;
    watermark_.transparency = transparency;
    watermark_.size = size;
    return true;
}

void CImageSaver::DrawWatermark(cv::Mat& image, const WatermarkParams& params) {
    try {
        if (!params.image.empty()) {
            imaging::CImageProcess process;
            process.PlaceWatermark(&image, params.position, params.image, params.transparency, cv::Mat());
            return;
        }
        // A text mark needs a renderer and an 8-bit picture of 1 or 3 channels; anything else is
        // left unchanged.
        if (params.text.empty() || !renderer_ || image.empty() || image.depth() != CV_8U) return;
        if (image.channels() != 1 && image.channels() != 3) return;
        if (params.position < 0 || params.position > 4) return;

        // The high byte goes to channel 0, so in OpenCV's BGR order 0x0000FF draws red and
        // 0xFF0000 draws blue.
        const cv::Vec3b colour(static_cast<uchar>((params.colour >> 16) & 0xFF),
                               static_cast<uchar>((params.colour >> 8) & 0xFF),
                               static_cast<uchar>(params.colour & 0xFF));
        const cv::Vec3b key(kKeyGrey, kKeyGrey, kKeyGrey);
        const cv::Mat canvas = RenderFitting(*renderer_, params.text, params.size, colour, key, image.size());
        if (canvas.empty() || canvas.type() != CV_8UC3) return;

        cv::Mat work;
        // Grey pictures get the mark on a BGR copy, which is turned back into grey at the end;
        // colour pictures are drawn on directly.
        if (image.channels() == 1)
            cv::cvtColor(image, work, cv::COLOR_GRAY2BGR);
        else
            work = image;

        const int w = canvas.cols, h = canvas.rows;
        int x = 0, y = 0;
        // Position 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 centred. A canvas
        // larger than the picture gives negative offsets, and its outer pixels are skipped below.
        switch (params.position) {
            case 1:
                x = work.cols - w;
                break;
            case 2:
                y = work.rows - h;
                break;
            case 3:
                x = work.cols - w;
                y = work.rows - h;
                break;
            case 4:
                x = (work.cols - w) / 2;
                y = (work.rows - h) / 2;
                break;
            default:
                break;
        }
        // Each channel becomes (text·(100 − t) + page·t) / 100: at t = 40 a 255 text channel over
        // a 0 page gives 153; t = 0 is pure text colour and t = 100 leaves the page unchanged.
        const int t = std::clamp(params.transparency, 0, 100);
        for (int row = 0; row < h; ++row) {
            const int ty = y + row;
            if (ty < 0 || ty >= work.rows) continue;
            const cv::Vec3b* src = canvas.ptr<cv::Vec3b>(row);
            cv::Vec3b* dst = work.ptr<cv::Vec3b>(ty);
            for (int col = 0; col < w; ++col) {
                const int tx = x + col;
                if (tx < 0 || tx >= work.cols || src[col] == key) continue;
                for (int c = 0; c < 3; ++c)
                    dst[tx][c] = static_cast<uchar>((src[col][c] * (100 - t) + dst[tx][c] * t) / 100);
            }
        }
        if (image.channels() == 1) {
            const cv::Mat grey = imaging::ToGrey(work);
            // copyTo into a grey image of the same size and type writes into its own pixels, so
            // the caller's image gets the mark.
            if (!grey.empty()) grey.copyTo(image);
        }
    } catch (const cv::Exception&) {
    }
}

// ---- Single-file writers ----

void CImageSaver::SaveJpeg(std::string* out, const cv::Mat& image, const std::string& baseName) {
    // out is cleared first, so any failure leaves it empty; on success it holds the path the JPEG
    // writer reports.
    if (!out) return;
    out->clear();
    if (baseName.empty() || image.empty()) return;
    std::string written;
    if (imaging::SaveJpegWithDpi(baseName + ".jpg", image, &written, settings_.xDpi, settings_.yDpi,
                                 settings_.jpegQuality))
        *out = written;
}

// Written as a G4 TIFF; AddPage returning 0 means the page was written.
void CImageSaver::SaveTiff(std::string* out, const cv::Mat& image, const std::string& baseName) {
    if (!out) return;
    out->clear();
    if (baseName.empty() || image.empty()) return;
    const std::string path = baseName + ".tif";
    CG4TiffWriter writer;
    writer.SetDpi(settings_.xDpi, settings_.yDpi);
    writer.SetPath(path);
    if (writer.AddPage(image) == 0) *out = path;
}

// ---- Saving ----

std::string CImageSaver::CurrentBarcodeFolder() {
    // Read under the lock, because SaveImages and HandleBarcodes may run on other threads.
    std::lock_guard lock(gFolderMutex);
    return gBarcodeFolder;
}

void CImageSaver::ClearBarcodeFolder() {
    SetBarcodeFolder(std::string());
}

void CImageSaver::Notify(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Without a notifier, notices are dropped.
    if (notifier_) notifier_->ShowMessage(text, caption, icon);
}

// Returns the path written, or an empty string after recording the failure; bilevel pages become
// G4 TIFF for format 4 and for the default.
std::string CImageSaver::WriteByFormat(const cv::Mat& image, const std::string& name) {
    const bool bilevel = settings_.colorMode == 2;
    // Each writer leaves errno telling why it failed; the first failure of the capture is kept.
    auto failed = [this](const std::string& path) {
        // A writer that fails without setting errno is recorded as EIO; because writeFailure_ is
        // reset only in SaveImages, later failures of the same capture do not overwrite the first.
        if (writeFailure_.path.empty()) writeFailure_ = WriteFailure{path, errno != 0 ? errno : EIO};
        return std::string();
    };
    auto codec = [&](const char* extension) {
        const std::string target = name + extension;
        // Cleared before each write, so that an errno left from earlier work is not blamed on this
        // file.
        errno = 0;
        return imaging::WriteImageFile(target, image, settings_.xDpi, settings_.yDpi) ? target
                                                                                      : failed(target);
    };
    auto jpeg = [&] {
        std::string path;
        errno = 0;
        SaveJpeg(&path, image, name);
        return path.empty() ? failed(name + ".jpg") : path;
    };
    auto tiff = [&] {
        std::string path;
        errno = 0;
        SaveTiff(&path, image, name);
        return path.empty() ? failed(name + ".tif") : path;
    };
    // Format 1 BMP, 2 JPEG, 3 PNG, 4 TIFF, 5 GIF, 6 TGA and 7 RAS, each with a JPEG beside it; any
    // other value gives JPEG.
    switch (settings_.imageFormat) {
        case 1:
            return codec(".BMP");
        case 2:
            return jpeg();
        case 3:
            return codec(".PNG");
        case 4:
            return bilevel ? tiff() : codec(".TIF");
        case 5:
            return codec(".GIF");
        case 6:
        case 7: {
            // the JPEG beside the file is its picture on the thumbnail strip: both are written, or neither
            const std::string picture = jpeg();
            if (picture.empty()) return picture;
            const std::string path = codec(settings_.imageFormat == 6 ? ".tga" : ".ras");
            if (path.empty()) {
                std::error_code ec;
                // The JPEG is removed when the companion file fails, so an empty path comes back
                // and the codec's failure is the one recorded.
                fs::remove(picture, ec);
            }
            return path;
        }
        default:
            return bilevel ? tiff() : jpeg();
    }
}

// Returns true when the page must not be written: in barcode-folder mode a page that carries a
// barcode only chooses the folder for later pages. Otherwise it may set name to the barcode's file
// name and returns false.
bool CImageSaver::HandleBarcodes(const std::vector<cv::Mat>& images, const std::string& baseName,
                                 std::string& name) {
    const imaging::BarcodeScanParams params;
    std::vector<std::string> codes;
    for (const cv::Mat& image : images) {
        std::vector<std::string> found;
        // Codes come back as type/data pairs; a page where none is found is scanned again as a
        // black-and-white copy.
        imaging::ScanBarcodes(image, &found, &params, settings_.colorMode == 2);
        if (found.empty() && !image.empty()) {
            cv::Mat bw;
            try {
                bw = BlackAndWhite(image, kDefaultFactor);
            } catch (const cv::Exception&) {
                bw.release();
            }
            if (!bw.empty()) imaging::ScanBarcodes(bw, &found, &params, true);
        }
        codes.insert(codes.end(), found.begin(), found.end());
    }
    // A trailing unpaired string is ignored.
    const size_t pairs = codes.size() / 2;

    // In PDF/TIFF or merge mode the usable data texts are only collected into barcodeTexts_, and
    // the page keeps its own name.
    if (settings_.pdfOrTiff || settings_.mergeMode) {
        for (size_t i = 0; i < pairs; ++i) {
            std::string text = imaging::BarcodeName(codes[2 * i + 1]);
            if (imaging::IsUsableName(text)) barcodeTexts_.push_back(std::move(text));
        }
        return false;
    }
    if (pairs == 0) {
        // In barcode-folder mode a page without a barcode is saved silently into the current
        // folder.
        if (!settings_.barcodeFolders) Notify(noBarcodeText_, std::string(), MessageIcon::None);
        return false;
    }
    // The JSON goes beside the page as name.txt, and the page itself is still written under its
    // own name.
    if (settings_.barcodeToFile) {
        const std::string path = name + ".txt";
        std::string json;
        if (imaging::BuildBarcodeJson(codes, &json)) {
            std::string ansi;
            // the text replaces an earlier file of that name only when it is completely written
            if (imaging::ConvertToAnsi(json.c_str(), &ansi, imaging::kAnsiCodePage) &&
                platform::AtomicReplaceFile(path, ansi))
                Notify(savedInText_ + " " + path + " !", std::string(), MessageIcon::Information);
        }
        return false;
    }

    // Only the data of the first pair names the file or folder.
    const std::string code = imaging::BarcodeName(codes[1]);
    const bool usable = imaging::IsUsableName(code);
    if (settings_.barcodeFolders) {
        const std::string folder = EffectiveRoot(settings_.effectiveFolder) + "/" + code;
        // An unusable code, or no storage folder to hold it, drops the page and gives up the
        // barcode folder.
        if (!usable || settings_.effectiveFolder.empty()) {
            Notify(kFolderMessage, kFolderCaption, MessageIcon::None);
            SetBarcodeFolder(std::string());
            return true;
        }
        // Set before mkdir, so later pages go into a folder that already existed as well.
        SetBarcodeFolder(code);
        // mkdir fails when the folder exists already; MakeOwnFolder then decides whether it is
        // ours and can be used.
        const bool made = ::mkdir(folder.c_str(), 0777) == 0;
        // a folder of that name that another account made first (or a link) takes nothing of ours
        const platform::OwnFolder own = platform::MakeOwnFolder(folder, platform::FileAccess::Default);
        if (own == platform::OwnFolder::Foreign) {
            Notify(ForeignFolderText(language_, folder), std::string(), MessageIcon::Error);
            SetBarcodeFolder(std::string());
        } else if (!made) {
            // An existing folder brings the notice but stays the current folder when MakeOwnFolder
            // reports Ready.
            Notify(kFolderMessage, kFolderCaption, MessageIcon::None);
            if (own != platform::OwnFolder::Ready) SetBarcodeFolder(std::string());
        }
        return true;
    }
    if (!usable) {
        // The notice names the first fault found, and the page is saved under its base name.
        const imaging::BarcodeNameFault fault = imaging::CheckBarcodeName(code);
        Notify(fault == imaging::BarcodeNameFault::Path      ? pathNameText_
               : fault == imaging::BarcodeNameFault::Hidden  ? hiddenNameText_
               : fault == imaging::BarcodeNameFault::TooLong ? longNameText_
                                                             : badNameText_,
               std::string(), MessageIcon::Error);
        name = baseName;
        return false;
    }
    // The folder part of name is kept and the file part replaced: "/scans/page" with code "A1"
    // becomes "/scans/A1", or "/scans/A1-2" when that name is taken.
    const size_t slash = name.rfind('/');
    const std::string head = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    name = imaging::FreeOutputName(head + code);
    return false;
}

// Always returns 0; the pages written are appended to written, and writeFailure_ tells why a write
// failed.
int CImageSaver::SaveImages(const std::vector<cv::Mat>* images, const std::string& baseName,
                            std::vector<std::string>* written) {
    writeFailure_ = WriteFailure{};
    if (!images || !written || baseName.empty()) return 0;
    std::string name = baseName;
    try {
        const std::string current = CurrentBarcodeFolder();
        // Only pages saved in barcode-folder mode after a barcode was found go into the current
        // barcode folder.
        if (settings_.barcodeFolders && settings_.readBarcodes && !settings_.pdfOrTiff &&
            !settings_.mergeMode && !current.empty()) {
            // A barcode folder that has gone (removed, or a new dated folder) is made again, so that
            // no page is lost; a folder that is a link is not used.
            const size_t pos = FolderInsertPosition(name, settings_.effectiveFolder);
            if (pos != std::string::npos) {
                const std::string folder = name.substr(0, pos) + "/" + current;
                const platform::OwnFolder own =
                    platform::MakeOwnFolder(folder, platform::FileAccess::Default);
                if (own == platform::OwnFolder::Ready) {
                    // Name "/scans/page" with effective folder "/scans" and current folder "A1"
                    // becomes "/scans/A1/page".
                    name.insert(pos, "/" + current);
                } else if (own == platform::OwnFolder::Foreign) {
                    // another account's folder (or a link) under that name: the page stays in the
                    // storage folder, and the barcode folder is given up
                    Notify(ForeignFolderText(language_, folder), std::string(), MessageIcon::Error);
                    SetBarcodeFolder(std::string());
                }
            }
        }
        // HandleBarcodes gets the original base name too, for a page whose barcode cannot name its
        // file.
        if (settings_.readBarcodes && HandleBarcodes(*images, baseName, name)) return 0;

        const std::string base = name;
        // Two or more images are numbered from _00, even where some of them are empty.
        const bool numbered = images->size() >= 2;
        for (size_t i = 0; i < images->size(); ++i) {
            if ((*images)[i].empty()) continue;  // nothing to write; the others keep their numbers
            std::string fileName = base;
            if (numbered) {
                char suffix[24];
                // %02zu pads to two digits: index 3 gives "_03" and 12 gives "_12".
                std::snprintf(suffix, sizeof suffix, "_%02zu", i);
                fileName += suffix;
            }
            const std::string path = WriteByFormat((*images)[i], fileName);
            // A failed write returns an empty path, which is left out of written.
            if (path.size() >= 5) written->push_back(path);
        }
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

// ---- Merging ----

void CImageSaver::MergeImageFiles(std::string* out, const std::string& file1, const std::string& file2,
                                  const std::string& baseName, int stacked, int gap) {
    // Any non-zero stacked puts file2 below file1; zero puts it to the right.
    if (stacked != 0)
        MergeStacked(out, file1, file2, baseName, settings_.colorMode, gap);
    else
        MergeSideBySide(out, file1, file2, baseName, settings_.colorMode, gap);
}

void CImageSaver::MergeStacked(std::string* out, const std::string& file1, const std::string& file2,
                               const std::string& baseName, int colourMode, int gap) {
    Merge(out, file1, file2, baseName, colourMode, gap, true);
}

void CImageSaver::MergeSideBySide(std::string* out, const std::string& file1, const std::string& file2,
                                  const std::string& baseName, int colourMode, int gap) {
    Merge(out, file1, file2, baseName, colourMode, gap, false);
}

void CImageSaver::Merge(std::string* out, const std::string& file1, const std::string& file2,
                        const std::string& baseName, int colourMode, int gap, bool stacked) {
    // Reset on each call, so mergeFailure_ describes only the last merge.
    mergeFailure_ = MergeFailure{};
    if (!out) return;
    out->clear();
    if (file1.empty() || file2.empty() || baseName.empty()) return;
    gap = std::max(gap, 0);
    try {
        // the sides from the headers, so the page is made before either picture is decoded; a header
        // whose sides the gate does not find has its picture decoded now and kept
        imaging::DeclaredPicture first, second;
        cv::Mat early[2];
        imaging::DeclaredPicture* declared[2] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            const std::string& file = i == 0 ? file1 : file2;
            imaging::DeclaredPicture& d = *declared[i];
            // A header that cannot be read, or whose sides do not fit, counts as unreadable.
            bool read = imaging::ReadDeclaredPicture(file, &d) && d.fits;
            // A width of 0 means the header gave no sides, so the picture is decoded now and kept
            // for placing.
            if (read && d.width == 0) {
                early[i] = LoadImageAsBgr(file);
                d.width = static_cast<uint64_t>(early[i].cols);
                d.height = static_cast<uint64_t>(early[i].rows);
                read = !early[i].empty();
            }
            if (!read) mergeFailure_.unreadable.push_back(file);
        }
        if (!mergeFailure_.unreadable.empty()) return;
        // Computed in 64 bits: 2592 × 1944 stacked over 2592 × 1954 with a gap of 10 gives 3908
        // rows and 2592 columns.
        const uint64_t rows = stacked ? first.height + static_cast<uint64_t>(gap) + second.height
                                      : std::max(first.height, second.height);
        const uint64_t cols = stacked ? std::max(first.width, second.width)
                                      : first.width + static_cast<uint64_t>(gap) + second.width;
        // The size is kept, so that the too-large notice can name it.
        if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > kMaxMergePixels) {
            mergeFailure_.tooLarge = true;
            mergeFailure_.width = cols;
            mergeFailure_.height = rows;
            return;
        }
        const bool grey = colourMode == 1 || colourMode == 2;
        // Filled with white, so the gap and any area a smaller picture leaves uncovered stay
        // white.
        cv::Mat canvas(static_cast<int>(rows), static_cast<int>(cols), grey ? CV_8UC1 : CV_8UC3,
                       cv::Scalar::all(255));
        const cv::Point second0 = stacked ? cv::Point(0, static_cast<int>(first.height) + gap)
                                          : cv::Point(static_cast<int>(first.width) + gap, 0);
        const struct {
            const std::string* file;
            const imaging::DeclaredPicture* declared;
            cv::Point origin;
            cv::Mat* early;
        } pictures[] = {{&file1, &first, {0, 0}, &early[0]}, {&file2, &second, second0, &early[1]}};
        for (const auto& p : pictures) {
            cv::Mat bgr = p.early->empty() ? LoadImageAsBgr(*p.file) : *p.early;
            // The early copy is released as soon as it has been taken, so the decoded pictures are
            // not held twice.
            p.early->release();
            // The canvas was sized from the headers, so a decoded picture whose sides differ would
            // not fit its place and counts as unreadable.
            if (bgr.empty() || static_cast<uint64_t>(bgr.cols) != p.declared->width ||
                static_cast<uint64_t>(bgr.rows) != p.declared->height)
                mergeFailure_.unreadable.push_back(*p.file);
            if (!mergeFailure_.unreadable.empty()) continue;  // the other file is still checked
            cv::Mat place = canvas(cv::Rect(p.origin.x, p.origin.y, bgr.cols, bgr.rows));
            if (!grey) {
                bgr.copyTo(place);
                continue;
            }
            cv::cvtColor(bgr, place, cv::COLOR_RGB2GRAY);  // as ToGrey: code 7 on BGR data
            // Each picture gets its own Otsu threshold in black-and-white mode.
            if (colourMode == 2) cv::threshold(place, place, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        }
        if (!mergeFailure_.unreadable.empty()) return;
        // Black-and-white merges become G4 TIFF, all others JPEG; out stays empty when writing
        // fails.
        if (colourMode == 2)
            SaveTiff(out, canvas, baseName);
        else
            SaveJpeg(out, canvas, baseName);
    } catch (const cv::Exception&) {
        out->clear();
    } catch (const std::bad_alloc&) {
        out->clear();
    }
}
