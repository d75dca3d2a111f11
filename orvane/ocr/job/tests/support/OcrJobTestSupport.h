#pragma once
// Test helpers of the OCR job: reading written documents back (libzip, unzip, libxml2), a sink that
// records the worker's notices, and a scripted page recogniser.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OcrJobWorker.h"

namespace ocrjobtest {

// The names of the entries of a zip archive in their stored order; empty when it cannot be opened.
std::vector<std::string> ZipEntryNames(const std::string& path);
// One entry's bytes through libzip; false when the archive or the entry is missing.
bool ReadZipEntry(const std::string& path, const std::string& entry, std::string* bytes);
// One entry's bytes as `unzip -p` prints them; false when unzip fails.
bool UnzipPrint(const std::string& path, const std::string& entry, std::string* bytes);

// True when xml is a well-formed XML document.
bool IsWellFormedXml(const std::string& xml);

struct Paragraph {
    std::string text;     // the text elements joined, a tab element as '\t'
    bool allBold = true;  // every run has a bold property (true for a paragraph without runs)
    bool operator==(const Paragraph& other) const = default;
};
// The paragraphs of a word-processing main document part; false when it is not well-formed or has no
// document body.
bool DocumentParagraphs(const std::string& xml, std::vector<Paragraph>* paragraphs);

// The office suite's command when one is installed ("soffice" or "libreoffice"), else empty.
std::string OfficeCommand();

struct Notice {
    int wParam = 0;
    int lParam = 0;
    std::string status;
};

// Records the notices of a worker; any thread may post, the test thread waits and reads.
class RecordingSink : public ocr::IOcrProgressSink {
public:
    void PostOcrProgress(int wParam, int lParam, const std::string& status) override;
    std::vector<Notice> Notices() const;
    // The final notices (wParam 101) so far, and their results.
    std::vector<Notice> Finals() const;
    std::vector<int> Results() const;

private:
    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
};

// A recogniser that loads any template path for which load returns true and recognises by running
// script (which gets the progress callback and fills the GBK text).
class ScriptedRecognizer : public ocr::IPageRecognizer {
public:
    using Script = std::function<bool(const cv::Mat& image, std::string* text,
                                      const ocr::OcrProgressCallback& callback)>;
    ScriptedRecognizer(std::function<bool(const std::string&)> load, Script script)
        : load_(std::move(load)), script_(std::move(script)) {}
    bool Initialize(const char* templatePath) override { return load_(templatePath); }
    bool Recognize(const cv::Mat& image, std::string* text,
                   const ocr::OcrProgressCallback& callback) override {
        return script_(image, text, callback);
    }

private:
    std::function<bool(const std::string&)> load_;
    Script script_;
};

// A factory of ScriptedRecognizers that accept every template path.
ocr::PageRecognizerFactory ScriptedFactory(ScriptedRecognizer::Script script);

// A one-shot flag that one thread raises and another waits for (with a hang guard).
class Flag {
public:
    void Raise();
    // True when raised within the guard (60 s).
    bool Wait() const;
    bool Raised() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool raised_ = false;
};

// A page with some ink, for the fakes (they do not read it).
cv::Mat SomePage();

}  // namespace ocrjobtest
