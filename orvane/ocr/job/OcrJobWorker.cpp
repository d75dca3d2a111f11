#include "OcrJobWorker.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DebugOutput.h"
#include "FileWrites.h"
#include "ImageBuffers.h"
#include "Paths.h"
#include "TextCodec.h"

namespace ocr {
namespace {

class DocOcrRecognizer : public IPageRecognizer {
public:
    bool Initialize(const char* templatePath) override { return ocr_.Initialize(templatePath); }
    bool Recognize(const cv::Mat& image, std::string* text, const OcrProgressCallback& callback) override {
        return ocr_.Recognize(image, text, callback, false);
    }

private:
    CDocOCR ocr_;
};

}  // namespace

OcrJobWorker::OcrJobWorker(IOcrProgressSink& sink, IWordWriter& writer)
    : sink_(sink), writer_(writer), factory_([] { return std::make_unique<DocOcrRecognizer>(); }) {}

void OcrJobWorker::SetImage(const cv::Mat& image) {
    std::lock_guard lock(mutex_);
    image_ = image;
}

cv::Mat OcrJobWorker::GetImage() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void OcrJobWorker::SetFilePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

std::string OcrJobWorker::GetFilePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool OcrJobWorker::RequestStop() {
    int state = state_.load();
    while (state == kOcrIdle || state == kOcrRecognizing)
        if (state_.compare_exchange_weak(state, kOcrFailedOrStopped)) return true;
    return false;
}

std::string OcrJobWorker::TemplatePath() {
    return platform::JoinPath(platform::ExecutableDir(), kOcrTemplateName);
}

std::string OcrJobWorker::TextFilePath(const std::string& path) {
    if (path.size() < 3) return path + ".txt";
    return path.substr(0, path.size() - 3) + "txt";
}

void OcrJobWorker::Post(int wParam, int lParam, const std::string& status) {
    sink_.PostOcrProgress(wParam, lParam, status);
}

int OcrJobWorker::RecognizeProgressCallback(double fraction, const char* message) {
    lastStatus_ = message ? platform::GbkToUtf8(message) : std::string();
    Post(static_cast<int>(std::trunc(fraction * 100)), 0, lastStatus_);
    return state_.load() == kOcrFailedOrStopped ? 3 : 0;
}

void OcrJobWorker::RecognizeThreadProc() {
    try {
        Run();
    } catch (...) {
        state_.store(kOcrException);
    }
}

void OcrJobWorker::Run() {
    writeError_.store(0);
    templateDamaged_.store(false);
    // The recogniser's frame-sized working images go back to the system when the job ends, however it
    // ends (the next job is a user's click away).
    struct ReleaseBuffers {
        ~ReleaseBuffers() { platform::ReleaseCachedBuffers(); }
    } releaseBuffers;
    cv::Mat image;
    {
        std::lock_guard lock(mutex_);
        image = image_.clone();
    }
    if (image.cols == 0) {
        Post(kOcrFinished, kOcrNoImage);
        return;
    }

    const std::unique_ptr<IPageRecognizer> recognizer = factory_ ? factory_() : nullptr;
    const std::string templatePath = TemplatePath();
    if (!recognizer || !recognizer->Initialize(templatePath.c_str())) {
        // missing when nothing stands at the name (a link to nothing counts as nothing)
        struct stat st {};
        const bool missing = ::stat(templatePath.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        templateDamaged_.store(!missing);
        platform::DebugPrint("OCR template %s %s\n", templatePath.c_str(),
                             missing ? "is missing" : "is damaged or cannot be read");
        Post(kOcrFinished, kOcrTemplateMissing);
        return;
    }

    // a stop asked while the template loaded stays a stop
    int expected = kOcrIdle;
    if (!state_.compare_exchange_strong(expected, kOcrRecognizing)) {
        Post(kOcrFinished, kOcrFailed);
        return;
    }
    std::string gbk;
    const bool recognized = recognizer->Recognize(image, &gbk, [this](double fraction, const char* message) {
        return RecognizeProgressCallback(fraction, message);
    });
    if (!recognized) {
        state_.store(kOcrFailedOrStopped);
        Post(kOcrFinished, kOcrFailed);
        return;
    }
    // a stop that came after the last progress report still wins: nothing is written
    expected = kOcrRecognizing;
    if (!state_.compare_exchange_strong(expected, kOcrWriting)) {
        Post(kOcrFinished, kOcrFailed);
        return;
    }
    Post(100, 0, lastStatus_);

    // The page text is GBK; the files get the ANSI code page, UTF-8 here. Bytes that are not GBK stay as
    // they are: the Word layer refuses them and the text file keeps them.
    std::string text;
    if (!platform::GbkToUtf8(gbk, text)) text = gbk;
    std::string path = GetFilePath();
    writer_.SetFilePath(path);
    writer_.SetText(text);
    if (writer_.Export() != kWordWritten) {
        path = TextFilePath(path);
        SetFilePath(path);
        errno = 0;
        if (!platform::AtomicReplaceFile(path, text)) {
            writeError_.store(errno != 0 ? errno : EIO);
            platform::DebugPrint("OCR text file %s not written: %s\n", path.c_str(),
                                 std::strerror(writeError_.load()));
            state_.store(kOcrFailedOrStopped);
            Post(kOcrFinished, kOcrFailed);
            return;
        }
    }
    Post(kOcrFinished, kOcrWritten);
}

}  // namespace ocr
