#pragma once
// The OCR job's worker: recognises one page with the page recogniser against the template beside the
// executable and writes the text through the Word layer, or into a text file beside it when the Word
// layer fails. Its dialog owns it and runs RecognizeThreadProc on the job's one worker thread.
//
// The worker tells its dialog everything through posted WM_OCR_PROGRESS notices, each carrying its own
// status text, so the two threads share only the state (atomic) and the image and output path (locked).
// A stop request and the worker's own state changes go through compare-exchange: a stop never overwrites
// a state the worker has moved past recognition, and the worker never overwrites a stop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "CAutoWord.h"
#include "OrvaneMessages.h"
#include "page/CDocOCR.h"

namespace ocr {

// WM_OCR_PROGRESS, posted by the worker to its dialog: wParam 0-100 is the progress in percent; wParam
// kOcrFinished is the final notice, with the OcrJobResult in lParam.
inline constexpr int kOcrFinished = 101;

// The template file's name; it lies beside the executable.
inline constexpr char kOcrTemplateName[] = "OCR_RLDA_LN_Gra.tpl";

enum OcrJobState : int {
    kOcrIdle = 0,             // before the worker starts
    kOcrRecognizing = 1,      // the template loaded, recognition running
    kOcrWriting = 2,          // text recognised; the result is (being) written, and stays so when it was
    kOcrFailedOrStopped = 3,  // recognition failed, the result could not be written, or a stop was asked
    kOcrException = 4,        // an exception ended the worker; it posted no final notice
};

enum OcrJobResult : int {
    kOcrNoDialog = 0,         // kept for the status texts: a worker always has its dialog here
    kOcrNoImage = 1,          // the image has no columns
    kOcrTemplateMissing = 2,  // the template did not load: missing, or damaged (TemplateDamaged)
    kOcrWritten = 3,          // the document (or the text file) holds the text
    kOcrFailed = 4,           // recognition failed, was stopped, or nothing could be written
};

// Where the worker's notices go: the dialog, which queues them to its own thread.
class IOcrProgressSink {
public:
    virtual ~IOcrProgressSink() = default;
    // WM_OCR_PROGRESS (wParam, lParam) with its status text (UTF-8; empty in the final notice, whose text
    // the dialog takes from its result). Called on the worker thread; must not block.
    virtual void PostOcrProgress(int wParam, int lParam, const std::string& status) = 0;
};

// The page recogniser as the worker uses it: CDocOCR, or a fake in the tests.
class IPageRecognizer {
public:
    virtual ~IPageRecognizer() = default;
    virtual bool Initialize(const char* templatePath) = 0;
    // Text in GBK; a nonzero callback result cancels (false).
    virtual bool Recognize(const cv::Mat& image, std::string* text, const OcrProgressCallback& callback) = 0;
};
// Builds the recogniser of one job, on the worker thread.
using PageRecognizerFactory = std::function<std::unique_ptr<IPageRecognizer>()>;

class OcrJobWorker {
public:
    // sink and writer must outlive the worker thread.
    OcrJobWorker(IOcrProgressSink& sink, IWordWriter& writer);
    OcrJobWorker(const OcrJobWorker&) = delete;
    OcrJobWorker& operator=(const OcrJobWorker&) = delete;

    // Set before the worker starts (the default builds a CDocOCR).
    void SetRecognizerFactory(PageRecognizerFactory factory) { factory_ = std::move(factory); }
    // The page (8-bit grey or BGR); shares its pixels, the worker recognises its own copy.
    void SetImage(const cv::Mat& image);
    cv::Mat GetImage() const;
    // Output path, UTF-8: the Word document's; after the text-file fallback the ".txt" file's.
    void SetFilePath(const std::string& path);
    std::string GetFilePath() const;

    int GetState() const { return state_.load(); }
    // Why the result could not be written (errno of the text file's write: EROFS, ENOSPC, EACCES, ...); 0
    // when it was, or when the job ended otherwise. Set before the final notice.
    int WriteError() const { return writeError_.load(); }
    // Whether a template that did not load (result kOcrTemplateMissing) is there at all: true when
    // something stands at its name (a damaged or unreadable file, a FIFO, a folder, a file larger than any
    // template), false when nothing does. Set before the final notice.
    bool TemplateDamaged() const { return templateDamaged_.load(); }
    void SetState(int state) { state_.store(state); }
    // The stop request (the close of the dialog): idle or recognising becomes kOcrFailedOrStopped; any
    // other state stays. True when the state is now kOcrFailedOrStopped because of this call.
    bool RequestStop();

    // The job, on the worker thread: exactly one final notice, except after an exception (state
    // kOcrException, no notice). Catches everything.
    void RecognizeThreadProc();
    // Progress of the recogniser (fraction 0-1, GBK message): posts trunc(100 × fraction) with the
    // message; 3 (cancel) once a stop was asked, else 0.
    int RecognizeProgressCallback(double fraction, const char* message);

    // The template beside the executable.
    static std::string TemplatePath();
    // The fallback's name: the last three characters of the path replaced by "txt".
    static std::string TextFilePath(const std::string& path);

private:
    void Run();
    void Post(int wParam, int lParam, const std::string& status = std::string());

    IOcrProgressSink& sink_;
    IWordWriter& writer_;
    PageRecognizerFactory factory_;
    std::atomic<int> state_{kOcrIdle};
    std::atomic<int> writeError_{0};
    std::atomic<bool> templateDamaged_{false};
    mutable std::mutex mutex_;  // guards image_ and path_
    cv::Mat image_;
    std::string path_;
    std::string lastStatus_;  // worker thread only
};

}  // namespace ocr
