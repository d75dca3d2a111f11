#pragma once
// CImageSaver: the capture post-processing and saving service.
//
// A command handler builds one on its stack with a UI language number, hands it a copy of the settings
// (SetSettings), turns camera frames into page images (ProcessFrame, ProcessSingleFrame) and writes them
// (SaveImages), then lets it go. The object keeps nothing between captures but its settings copy, its
// texts and its watermark parameters; the one process-wide state is the current barcode folder of
// SaveImages. GUI thread only; nothing throws (OpenCV errors end in the failure results given below).
//
// Texts and paths are UTF-8; paths use '/'. Images are 8-bit BGR (three channels) or grey (one channel).
// Watermark text is drawn through an injected WatermarkTextRenderer and message boxes go through an
// injected MessageNotifier; without them no watermark is drawn and no message is shown.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CSystemInfo.h"
#include "files/DeclaredSize.h"
#include "files/ImageLoading.h"
#include "save/MessageNotifier.h"
#include "save/WatermarkTextRenderer.h"

// The text watermark. colour: red in the lowest byte, then green, then blue. position: 0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right, 4 centre. transparency: 0 (solid) .. 100 (invisible).
// size: character height in pixels. image: a picture watermark, placed instead of the text when not empty.
struct WatermarkParams {
    int colour = 0;
    std::string text;
    int position = 0;
    int transparency = 0;
    int size = 0;
    cv::Mat image;
};

class CImageSaver {
public:
    // The settings default record with colour mode 0, crop mode 0, 96 × 96 DPI and JPEG quality 80; an
    // empty watermark; the message texts of language (0 simplified Chinese, 1 traditional Chinese,
    // 2 English, anything else empty texts).
    explicit CImageSaver(int language = 0);

    // Sets the message texts (bad name with its reason, saved in, no barcode) of language.
    void LoadTexts(int language);
    // Replaces the whole settings copy, the constructor's overrides included.
    void SetSettings(const CSystemInfo& settings);
    const CSystemInfo& Settings() const { return settings_; }

    // Both may be null (the default); the objects must outlive the saver's use of them.
    void SetTextRenderer(imaging::WatermarkTextRenderer* renderer) { renderer_ = renderer; }
    void SetNotifier(imaging::MessageNotifier* notifier) { notifier_ = notifier; }

    // Turns one document-camera frame into page images appended to *out, in this order:
    //   crop by cropMode: 0 (and any value but 1 and 2) the whole image; 1 the document found by
    //     DetectDocument(9, 3, 0.2, 0.01, 8.0) on the frame, cut upright (CropRotatedRect) or, with
    //     repairDeformation, straightened by StraightenDocument (RefineDocumentEdges and a perspective
    //     warp, or the upright cut when the refinement finds no page); with
    //     multiDocument every document of DetectAllDocuments in detection order (empty cuts skipped);
    //     no document (or an empty cut of the single document) gives the whole image; 2 the part of
    //     cropRect inside the image, nothing when it lies outside;
    //   keep-largest: without multiDocument only the largest image of *out stays (the earlier on a tie);
    //   colour mode 2 with a watermark: the watermark is drawn before binarising;
    //   colorMode 1 grey, 2 black-and-white (BinarizeDocument 21/301 with the camera's factor, then
    //     RemoveSpecks(noiseSize) when above 0 and CleanBorders(20, 21)), 3 inverse, 0 unchanged;
    //   removeShadow: RemoveShadow in colour mode 0, WhitenDocument(50) in colour mode 1;
    //   any other colour mode: the watermark after the colour processing.
    // work is the image cut (the frame when empty); detection always looks at the frame. Output images
    // may share pixels with the frame, which can change. Returns 1 (nothing added) for a null or empty
    // frame, else 0. An image whose processing step fails stays as the step before left it.
    int ProcessFrame(const cv::Mat* frame, std::vector<cv::Mat>* out, cv::Mat work);

    // The frame of a portrait or additional camera, not cropped: colour mode with factor 0.4, shadow
    // removal, then the watermark in every colour mode. An empty image for a null or empty frame; the
    // frame itself is not changed.
    void ProcessSingleFrame(cv::Mat* out, const cv::Mat* frame);

    // The image with its background turned white: pixels that the black-and-white version of the image
    // (BinarizeDocument with the camera's factor, RemoveSpecks, CleanBorders) calls paper become
    // (255, 255, 255). Changes the pixels of image, which *out then shares. An empty image stays empty.
    void RemoveShadow(cv::Mat* out, const cv::Mat& image);

    // Stores the watermark (kind 0: text) after clearing the stored text and picture. A null text or a
    // kind below 0: true, nothing to draw. False for a position outside 0..4, a transparency outside
    // 0..100, a kind of 1 or more, or a size below 1.
    bool SetWatermark(const char* text, int kind, int transparency, int position, int size, int colour);
    const WatermarkParams& Watermark() const { return watermark_; }

    // Draws params onto image (one or three channels): the text in "Arial" of params.size pixels at
    // params.position, blended as text × (1 − t) + image × t with t = transparency / 100 (truncated);
    // text pixels that come out exactly grey 168 count as background. A text larger than the image less
    // a margin of 1/32 of each side at either edge is drawn smaller, so that it is drawn whole; a grey
    // image stays grey. Nothing is drawn for an empty text, a position outside 0..4 or
    // without a text renderer.
    void DrawWatermark(cv::Mat& image, const WatermarkParams& params);

    // baseName + ".jpg" with the settings' DPI and JPEG quality; *out is the path written, or empty when
    // the base name or image is empty or the write failed.
    void SaveJpeg(std::string* out, const cv::Mat& image, const std::string& baseName);
    // baseName + ".tif" as one CCITT Group 4 page with the settings' DPI (96 when below 1); *out is the
    // path written, or empty when the base name or image is empty or the write failed.
    void SaveTiff(std::string* out, const cv::Mat& image, const std::string& baseName);

    // Writes the page images of one capture and appends the written paths to *written; always 0.
    // With readBarcodes the pages are scanned for codes (binarised with BinarizeDocument(21, 301, 0.4)
    // and scanned again when nothing is found); then:
    //   pdfOrTiff or mergeMode: every code usable as a file name goes to BarcodeTexts();
    //   no code: the no-barcode message (not with barcodeFolders);
    //   barcodeToFile: the codes go to baseName + ".txt" (BuildBarcodeJson) and a saved-in message;
    //   barcodeFolders: the first code names the current barcode folder, created below the effective
    //     folder; the page is a separator and nothing is saved; later captures go into that folder
    //     (made again when it has gone). A barcode folder that is a link or another user's folder
    //     (platform::MakeOwnFolder) takes nothing: the message naming it (ForeignFolderText), the barcode
    //     folder is given up and the pages go to the effective folder;
    //   otherwise the first code names the files (next free name when taken), or the bad-name message
    //     with its reason (CheckBarcodeName: a path, a hidden file, too long, other characters) and the
    //     base name when the code cannot be a file name.
    // Codes become names as BarcodeName/IsUsableName say; nothing is created outside the effective
    // folder. One image is saved as name + extension, several as name + "_00", "_01", .... The format
    // follows imageFormat: 0 JPEG (G4 TIFF in colour mode 2), 1 ".BMP", 2 JPEG, 3 ".PNG", 4 ".TIF"
    // (G4 TIFF in colour mode 2), 5 ".GIF" (EncodeGif), 6 JPEG and ".tga", 7 JPEG and ".ras" (the path
    // listed is the last file named; only files actually written are listed, see LastWriteFailure). Every
    // format that has room for it records the settings' DPI (WriteImageFile); GIF, TGA and Sun raster have
    // none.
    int SaveImages(const std::vector<cv::Mat>* images, const std::string& baseName,
                   std::vector<std::string>* written);

    // The first file of the last SaveImages call that could not be written: the path tried and the errno
    // of the failure (ENOSPC, EROFS, EACCES, ENOENT, ...; EINVAL for an image that cannot be encoded).
    // An empty path when every image was written or nothing was to be saved. A failed file leaves nothing
    // under its name; of the formats that write a JPEG beside the file, neither stays.
    struct WriteFailure {
        std::string path;
        int error = 0;
    };
    const WriteFailure& LastWriteFailure() const { return writeFailure_; }

    // Codes found by SaveImages in PDF/TIFF or merge mode, as file names, for the caller.
    const std::vector<std::string>& BarcodeTexts() const { return barcodeTexts_; }

    // The current barcode folder (a folder name below the effective folder, empty for none), kept for
    // the whole process across saver objects; and its reset.
    static std::string CurrentBarcodeFolder();
    static void ClearBarcodeFolder();

    // stacked != 0: MergeStacked, else MergeSideBySide, with the settings' colour mode.
    void MergeImageFiles(std::string* out, const std::string& file1, const std::string& file2,
                         const std::string& baseName, int stacked, int gap);
    // Two image files on one white page: the second below the first (stacked) or right of it, gap pixels
    // apart (negative counts as 0). Colour mode 1 grey, 2 black-and-white (Otsu) saved with SaveTiff,
    // otherwise colour saved with SaveJpeg. *out is the written path, or empty when an argument is empty,
    // a file does not load (LoadImageAsBgr, its size read from its header first), the page would have
    // more than kMaxMergePixels pixels, or the write fails (LastMergeFailure says which). The page is
    // made first and each picture is decoded into it in turn: the merge holds the page and one picture.
    void MergeStacked(std::string* out, const std::string& file1, const std::string& file2,
                      const std::string& baseName, int colourMode, int gap);
    void MergeSideBySide(std::string* out, const std::string& file1, const std::string& file2,
                         const std::string& baseName, int colourMode, int gap);

    // The most pixels of a merged page: two of the largest pictures the loader reads.
    static constexpr uint64_t kMaxMergePixels = 2 * imaging::kMaxReadPixels;
    // Why the last merge wrote nothing: the files that could not be read whole (in the order given), and
    // whether the merged page was refused for its size (both files readable on their own); neither when
    // the merge wrote its file or failed to write it.
    struct MergeFailure {
        std::vector<std::string> unreadable;
        bool tooLarge = false;
        uint64_t width = 0;  // the page refused for its size
        uint64_t height = 0;
    };
    const MergeFailure& LastMergeFailure() const { return mergeFailure_; }

    // The image conversions of ImageLoading.h.
    static cv::Mat CImageToMat(const imaging::BitmapView& bitmap);
    static cv::Mat LoadImageAsBgr(const std::string& path);

    // The one document that crop mode 1 cuts from a frame (without multiDocument): DetectDocument(9, 3,
    // 0.2, 0.01, 8.0) on the frame. False when none is found.
    static bool FindDocument(const cv::Mat& frame, cv::RotatedRect* found);

    // The binarisation factor of the document camera: 0.5 when the settings' document camera (docVid,
    // docPid, as device selection chose it) is vendor id "1772" with product id "1012", else 0.4.
    double DocumentCameraFactor() const;

private:
    void CutFrame(const cv::Mat& frame, const cv::Mat& work, std::vector<cv::Mat>* out);
    void ApplyColourMode(cv::Mat& image, double factor);
    void ApplyShadowRemoval(cv::Mat& image);
    void ApplyWatermark(cv::Mat& image);
    void Merge(std::string* out, const std::string& file1, const std::string& file2,
               const std::string& baseName, int colourMode, int gap, bool stacked);
    std::string WriteByFormat(const cv::Mat& image, const std::string& name);
    // Reads the codes of every image; true when the capture is a barcode separator page (nothing to save).
    bool HandleBarcodes(const std::vector<cv::Mat>& images, const std::string& baseName, std::string& name);
    void Notify(const std::string& text, const std::string& caption, imaging::MessageIcon icon);

    std::vector<std::string> barcodeTexts_;
    WriteFailure writeFailure_;
    MergeFailure mergeFailure_;
    std::string badNameText_;
    // the bad-name text by reason: a path, a hidden file, too long (badNameText_ for other characters)
    std::string pathNameText_;
    std::string hiddenNameText_;
    std::string longNameText_;
    int language_ = 0;
    std::string savedInText_;
    std::string noBarcodeText_;
    CSystemInfo settings_;
    WatermarkParams watermark_;
    imaging::WatermarkTextRenderer* renderer_ = nullptr;
    imaging::MessageNotifier* notifier_ = nullptr;
};
