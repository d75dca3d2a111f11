/*
 * Writes the recognised text as a minimal Word document package. DocumentXml turns the text into
 * the main document part. Export first checks that the text is UTF-8, then adds the fixed
 * content-types part, the relationships part and the document part to a zip archive and closes it.
 * Any failure is logged once and returned as kWordNotAvailable, and the unfinished archive is
 * discarded.
 */
#include "CAutoWord.h"

#include <cstdio>
#include <memory>

#include <zip.h>

#include "DebugOutput.h"
#include "TextCodec.h"

namespace ocr {
namespace {

// Declares the rels and xml parts and marks word/document.xml as the main word-processing
// document, which is how readers recognise the package as a document.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

const char kDocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const char kDocumentEnd[] = "</w:body></w:document>";

// Bold run; xml:space preserve keeps leading, trailing and repeated spaces in the text.
const char kRunStart[] = "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">";
const char kTextEnd[] = "</w:t>";

// One line as the content of a bold run: text elements, with a tab element for every tab.
void AppendRunText(std::string& out, const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\t':
                // A tab closes the open text element, inserts a tab element and opens a new text
                // element, which the caller's closing kTextEnd then ends.
                out += kTextEnd;
                out += "<w:tab/><w:t xml:space=\"preserve\">";
                break;
            default:
                // Carriage returns and line feeds never reach this point because DocumentXml
                // splits lines on them; all other control bytes are dropped.
                if (c < 0x20) break;  // no XML 1.0 document can hold these
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either
                if (c == 0xEF && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(line[i + 2]) & 0xFE) == 0xBE) {
                    // Masking with 0xFE matches both BE and BF; skipping the two following bytes
                    // drops the whole three-byte character.
                    i += 2;
                    break;
                }
                out += static_cast<char>(c);
        }
    }
}

// Deleter that abandons an unfinished archive without writing it, so early returns write nothing.
struct ZipDiscard {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

}  // namespace

std::string CAutoWord::DocumentXml(const std::string& text) {
    std::string out = kDocumentStart;
    size_t start = 0;
    for (size_t i = 0;;) {
        // "\r\n" counts as one break and a lone "\r" or "\n" as one each, so "a\r\n\nb" yields
        // paragraphs "a", empty and "b", followed by the closing empty paragraph.
        const bool atEnd = i == text.size();
        if (!atEnd && text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        const std::string line = text.substr(start, i - start);
        // Text that ends with a line break leaves an empty last line here, so "a\n" gives "a", one
        // empty paragraph and the closing one; empty text gives two empty paragraphs.
        if (line.empty()) {
            out += "<w:p/>";
        } else {
            out += "<w:p>";
            out += kRunStart;
            AppendRunText(out, line);
            out += kTextEnd;
            out += "</w:r></w:p>";
        }
        if (atEnd) break;
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    out += "<w:p/>";  // the paragraph after the text
    out += kDocumentEnd;
    return out;
}

int CAutoWord::Export() {
    // The document part declares UTF-8, so any other bytes would produce XML that readers reject.
    if (!platform::IsValidUtf8(text_)) {
        platform::DebugPrint("Word document %s not written: the text is not UTF-8\n", path_.c_str());
        return kWordNotAvailable;
    }
    const std::string document = DocumentXml(text_);
    struct Part {
        const char* name;
        const char* data;
        size_t size;
    };
    const Part parts[] = {
        {"[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1},
        {"_rels/.rels", kPackageRelationships, sizeof kPackageRelationships - 1},
        {"word/document.xml", document.data(), document.size()},
    };

    int error = 0;
    // ZIP_TRUNCATE replaces any existing archive at the path instead of adding to it.
    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        platform::DebugPrint("Word document %s not written: %s\n", path_.c_str(), zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return kWordNotAvailable;
    }
    for (const Part& part : parts) {
        // the buffers outlive the archive handle: the data is read when the archive is closed
        zip_source_t* source = zip_source_buffer(zip.get(), part.data, part.size, 0);
        if (!source || zip_file_add(zip.get(), part.name, source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source the archive did not take stays the caller's to free.
            if (source) zip_source_free(source);
            platform::DebugPrint("Word document %s not written: %s\n", path_.c_str(),
                                 zip_strerror(zip.get()));
            return kWordNotAvailable;
        }
    }
    if (zip_close(zip.get()) != 0) {
        platform::DebugPrint("Word document %s not written: %s\n", path_.c_str(), zip_strerror(zip.get()));
        return kWordNotAvailable;  // the handle is still open: the deleter discards it
    }
    // A successful zip_close frees the handle, so the pointer is released to keep the deleter from
    // discarding it again.
    zip.release();  // closed
    return kWordWritten;
}

}  // namespace ocr
