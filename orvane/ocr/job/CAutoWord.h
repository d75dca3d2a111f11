#pragma once
// Word output of the OCR job. There is no Word to drive here, so CAutoWord writes the document itself: a
// minimal Office Open XML word-processing package (libzip) that Word and LibreOffice open. It is saved
// under the output path as given, whatever its extension (the capture command hands in ".doc"; both
// programs tell the format from the content). Every line of the text becomes one bold paragraph, and one
// empty paragraph follows the text.
//
// The archive is written to a temporary file beside the output and renamed over it when complete, so a
// failed export leaves no partial document. Export never ends the process and never throws: any failure
// is reported by its result, and the caller writes a text file instead. One object serves one thread at
// a time.
#include <string>

namespace ocr {

// Results of IWordWriter::Export.
enum WordExportResult : int {
    kWordWritten = 0,       // the document was written
    kWordNotAvailable = 1,  // no document could be written (the caller falls back to a text file)
};

// The document writer the OCR worker hands its text to; tests put a fake in its place.
class IWordWriter {
public:
    virtual ~IWordWriter() = default;
    // Output path, UTF-8 (the ANSI code page here). Copied.
    virtual void SetFilePath(const std::string& path) = 0;
    // The recognised text in the ANSI code page (UTF-8 here); lines end with "\r\n", "\r" or "\n".
    virtual void SetText(const std::string& text) = 0;
    // Writes the document: kWordWritten or kWordNotAvailable.
    virtual int Export() = 0;
};

class CAutoWord : public IWordWriter {
public:
    CAutoWord() = default;
    ~CAutoWord() override = default;

    void SetFilePath(const std::string& path) override { path_ = path; }
    void SetText(const std::string& text) override { text_ = text; }
    // kWordNotAvailable, with one line on the debug output, when the text is not valid UTF-8 or the
    // archive cannot be created or completed (folder missing or read-only, a folder at the path, ...).
    int Export() override;

    // The main document part (word/document.xml) of a text: for each line a paragraph of one bold run,
    // spaces kept, tabs as tab elements, XML's special characters escaped and characters XML cannot hold
    // (C0 controls, U+FFFE, U+FFFF) left out; then one empty paragraph. text must be valid UTF-8.
    static std::string DocumentXml(const std::string& text);

private:
    std::string path_;
    std::string text_;
};

}  // namespace ocr
