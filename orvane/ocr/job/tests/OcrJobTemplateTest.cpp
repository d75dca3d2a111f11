// The whole job on a rendered page: the page recogniser on the template beside the programs (a small
// template of the page's own characters where the real one is not built), the Word document read back
// with unzip, and the text file when the document cannot be written.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "page/CDocOCR.h"
#include "OcrJobTestSupport.h"
#include "OcrJobWorker.h"
#include "OcrTestSupport.h"
#include "RenderedTemplates.h"
#include "TextCodec.h"

using namespace ocr;
using namespace ocrjobtest;

namespace {

namespace fs = std::filesystem;

// The lines rendered on the test page; the fallback template is built from exactly their
// characters.
const char* const kLines[] = {"我们的工作从一张纸开始", "文件放在桌面上", "识别完成以后保存为文本"};

class OcrJobTemplate : public testing::Test {
protected:
    // Runs once for the suite. It makes a glyph renderer at size 40. Unless OCR_JOB_REAL_TEMPLATE
    // is defined, it builds a template of the page's distinct characters in a temporary folder and
    // points ORVANE_EXE_DIR there, so TemplatePath resolves to it. Either way the template file
    // must exist before any test runs.
    static void SetUpTestSuite() {
        renderer_ = new ocrtest::GlyphRenderer(ocrtest::UmingFontPath(), 40);
        ASSERT_TRUE(renderer_->Ok());
#ifndef OCR_JOB_REAL_TEMPLATE
        exeDir_ = new ocrtest::TempFolder;
        std::u32string chars;  // each character once
        // The linear find keeps first-seen order and drops repeats, so a character shared by two
        // lines is added once.
        for (const char* line : kLines)
            for (char32_t c : platform::Utf8ToUtf32(line))
                if (chars.find(c) == std::u32string::npos) chars += c;
        ASSERT_TRUE(ocrtest::BuildRenderedTemplate(exeDir_->File(kOcrTemplateName), *renderer_,
                                                   platform::Utf32ToUtf8(chars), ocrtest::GlyphRoad::Page));
        // The final 1 replaces any value ORVANE_EXE_DIR already has.
        setenv("ORVANE_EXE_DIR", exeDir_->Path().c_str(), 1);
#endif
        ASSERT_TRUE(fs::exists(OcrJobWorker::TemplatePath())) << OcrJobWorker::TemplatePath();
    }
    static void TearDownTestSuite() {
        // exeDir_ stays null when the real template is used, and deleting null does nothing.
        delete renderer_;
        delete exeDir_;
    }

    static cv::Mat Page() {
        std::vector<std::u32string> lines;
        for (const char* line : kLines) lines.push_back(platform::Utf8ToUtf32(line));
        // One rendered line per entry of kLines, on a 700 by 360 page.
        return renderer_->Page(lines, 700, 360, 50, 50, 90, 4);
    }

    // The page recogniser's own reading of the page (UTF-8), split into lines.
    static std::vector<std::string> DirectReading(const cv::Mat& page) {
        // The recogniser returns GBK, which is converted to UTF-8 and split on CRLF; text with no
        // CRLF gives one line, and a trailing CRLF gives a final empty line.
        CDocOCR ocr;
        EXPECT_TRUE(ocr.Initialize(OcrJobWorker::TemplatePath().c_str()));
        std::string gbk;
        EXPECT_TRUE(ocr.Recognize(page, &gbk, nullptr, false));
        const std::string text = platform::GbkToUtf8(gbk);
        std::vector<std::string> lines;
        size_t start = 0, end;
        while ((end = text.find("\r\n", start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        lines.push_back(text.substr(start));
        return lines;
    }

    static ocrtest::GlyphRenderer* renderer_;
    static ocrtest::TempFolder* exeDir_;
};

// Both pointers start null so the teardown deletes do nothing if setup stops early.
ocrtest::GlyphRenderer* OcrJobTemplate::renderer_ = nullptr;
ocrtest::TempFolder* OcrJobTemplate::exeDir_ = nullptr;

// One job with the real recogniser and Word layer, run on the calling thread.
struct RealJob {
    // sink and word are declared before worker, so both exist before the worker's constructor
    // takes them; the whole job runs synchronously in the constructor.
    RecordingSink sink;
    CAutoWord word;
    OcrJobWorker worker{sink, word};

    RealJob(const cv::Mat& page, const std::string& path) {
        worker.SetImage(page);
        worker.SetFilePath(path);
        worker.RecognizeThreadProc();
    }
};

// 1 − (edit distance between the lines in characters) / (the rendered line's length).
double Matching(const std::string& read, const std::string& rendered) {
    const std::u32string a = platform::Utf8ToUtf32(read), b = platform::Utf8ToUtf32(rendered);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            // The minimum of deletion, insertion and substitution, where substitution costs
            // nothing when the two characters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return 1.0 - static_cast<double>(row[b.size()]) / static_cast<double>(b.size());
}

}  // namespace

// Recognition accuracy is checked against kLines with a 0.8 threshold, but the document is
// compared with the recogniser's own reading, so a misread character fails only the first check.
TEST_F(OcrJobTemplate, ARenderedPageBecomesAWordDocumentHoldingItsText) {
    const cv::Mat page = Page();
    const std::vector<std::string> reading = DirectReading(page);
    ASSERT_EQ(reading.size(), std::size(kLines));
    for (size_t i = 0; i < reading.size(); ++i) EXPECT_GE(Matching(reading[i], kLines[i]), 0.8) << reading[i];

    ocrtest::TempFolder folder;
    RealJob job(page, folder.File("page.doc"));
    // Exactly one final notice, reporting a written result; the state is left at kOcrWriting after
    // success.
    ASSERT_EQ(job.sink.Results(), std::vector<int>{kOcrWritten});
    EXPECT_EQ(job.worker.GetState(), kOcrWriting);
    EXPECT_EQ(job.sink.Notices().front().status, "图像预处理");

    std::string document;
    ASSERT_TRUE(UnzipPrint(folder.File("page.doc"), "word/document.xml", &document));
    std::vector<Paragraph> paragraphs;
    ASSERT_TRUE(DocumentParagraphs(document, &paragraphs)) << document;
    std::vector<Paragraph> expected;
    for (const std::string& line : reading) expected.push_back({line, true});
    // DocumentXml adds one empty bold paragraph after the last line.
    expected.push_back({"", true});
    EXPECT_EQ(paragraphs, expected) << document;
    // No fallback text file appears when the Word document is written.
    EXPECT_FALSE(fs::exists(folder.File("page.txt")));
}

TEST_F(OcrJobTemplate, WhenTheDocumentCannotBeWrittenTheTextFileHoldsTheText) {
    const cv::Mat page = Page();
    const std::vector<std::string> reading = DirectReading(page);
    ocrtest::TempFolder folder;
    fs::create_directories(folder.File("page.doc"));  // nothing can be written under that name
    RealJob job(page, folder.File("page.doc"));
    ASSERT_EQ(job.sink.Results(), std::vector<int>{kOcrWritten});
    // After the fallback the worker reports the .txt path in place of the .doc one.
    EXPECT_EQ(job.worker.GetFilePath(), folder.File("page.txt"));
    std::string expected;
    // The expected text joins the lines with CRLF and has no trailing line end.
    for (size_t i = 0; i < reading.size(); ++i) expected += (i ? "\r\n" : "") + reading[i];
    EXPECT_EQ(ocrtest::ReadFileBytes(folder.File("page.txt")), expected);
}
