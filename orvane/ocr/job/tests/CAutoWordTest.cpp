// The Word layer: the main document part it builds, the package it writes, and its failures.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CAutoWord.h"
#include "OcrJobTestSupport.h"
#include "OcrTestSupport.h"

using namespace ocrjobtest;
using ocr::CAutoWord;

namespace {

namespace fs = std::filesystem;

// Lists the names directly inside folder, sorted so the comparison does not depend on directory
// iteration order; the tests use it to show an export leaves no temporary or stray file behind.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CAutoWord, EveryLineIsABoldParagraphFollowedByAnEmptyOne) {
    struct Case {
        std::string text;
        std::vector<std::string> paragraphs;
    };
    // Each case maps raw text to the paragraphs read back. CR, LF and CRLF each end one line, so
    // "line\r\n" gives "line" and "", and "" gives one empty line; every case then gains one more
    // empty paragraph at the end. Spaces, tabs and XML special characters come back unchanged. In
    // the last case, the control bytes and the first two three-byte sequences are dropped and the
    // last sequence is kept.
    const Case cases[] = {
        {"第一行\r\n第二行", {"第一行", "第二行", ""}},
        {"并排的块      后一块", {"并排的块      后一块", ""}},  // separators keep their spaces
        {"  leading and trailing  ", {"  leading and trailing  ", ""}},
        {"a & b < c > d \"e\" 'f'", {"a & b < c > d \"e\" 'f'", ""}},
        {"cr\rlf\ncrlf\r\nend", {"cr", "lf", "crlf", "end", ""}},
        {"line\r\n", {"line", "", ""}},
        {"\r\n\r\n", {"", "", "", ""}},
        {"", {"", ""}},
        {"tab\there", {"tab\there", ""}},
        // characters XML cannot hold are left out, their neighbours stay
        {std::string("bell\x07") + "\x1f" + "x\xEF\xBF\xBF" + "y\xEF\xBF\xBE" + "z\xEF\xBF\xBD",
         {"bellxyz\xEF\xBF\xBD", ""}},
    };
    for (const Case& c : cases) {
        // DocumentXml is called directly, without writing a package, so these cases test only the
        // markup.
        const std::string xml = CAutoWord::DocumentXml(c.text);
        std::vector<Paragraph> paragraphs;
        // The produced XML is streamed on failure so a parse error shows the markup that caused
        // it.
        ASSERT_TRUE(DocumentParagraphs(xml, &paragraphs)) << xml;
        std::vector<Paragraph> expected;
        // Every expected paragraph is bold, and DocumentParagraphs counts a paragraph as bold only
        // when each of its runs carries a bold run property.
        for (const std::string& p : c.paragraphs) expected.push_back({p, true});
        EXPECT_EQ(paragraphs, expected) << xml;
    }
}

// Goes through SetFilePath, SetText and Export to a name that holds a space and non-ASCII
// characters, then checks the folder, the archive's entry list and each part.
TEST(CAutoWord, WritesAPackageUnderTheGivenName) {
    ocrtest::TempFolder folder;
    const std::string path = folder.File("识别结果 1.doc");
    const std::string text = "第一行 & <二>\r\n第二行      并排";
    CAutoWord word;
    word.SetFilePath(path);
    word.SetText(text);
    ASSERT_EQ(word.Export(), ocr::kWordWritten);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"识别结果 1.doc"});  // no temporary left

    // ZipEntryNames opens with consistency checks, so a damaged archive gives an empty list and
    // fails this comparison.
    std::vector<std::string> names = ZipEntryNames(path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));

    std::string types, rels, document;
    ASSERT_TRUE(ReadZipEntry(path, "[Content_Types].xml", &types));
    ASSERT_TRUE(ReadZipEntry(path, "_rels/.rels", &rels));
    // The main part is read with the external unzip program, so the package must satisfy a reader
    // other than libzip as well.
    ASSERT_TRUE(UnzipPrint(path, "word/document.xml", &document));
    EXPECT_TRUE(IsWellFormedXml(types));
    EXPECT_TRUE(IsWellFormedXml(rels));
    // These substring checks tie the main part's content-type override and the package
    // relationship's target to word/document.xml.
    EXPECT_NE(types.find("PartName=\"/word/document.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\""),
              std::string::npos);
    EXPECT_NE(types.find("Extension=\"rels\""), std::string::npos);
    EXPECT_NE(rels.find("relationships/officeDocument\" Target=\"word/document.xml\""), std::string::npos);

    std::vector<Paragraph> paragraphs;
    ASSERT_TRUE(DocumentParagraphs(document, &paragraphs));
    // The ampersand and angle brackets come back as plain text, so escaping round-trips, and the
    // run of spaces is kept.
    EXPECT_EQ(paragraphs,
              (std::vector<Paragraph>{{"第一行 & <二>", true}, {"第二行      并排", true}, {"", true}}));
}

TEST(CAutoWord, ReplacesWhatLiesAtThePath) {
    ocrtest::TempFolder folder;
    const std::string path = folder.File("page.doc");
    // The path already holds a non-zip file in one pass and an empty file in the other; Export
    // must replace either rather than treat it as an archive to update.
    for (const std::string& old : {std::string("not a zip at all"), std::string()}) {
        ocrtest::WriteFileBytes(path, old);
        CAutoWord word;
        word.SetFilePath(path);
        word.SetText("新的");
        ASSERT_EQ(word.Export(), ocr::kWordWritten);
        std::string document;
        ASSERT_TRUE(ReadZipEntry(path, "word/document.xml", &document));
        std::vector<Paragraph> paragraphs;
        ASSERT_TRUE(DocumentParagraphs(document, &paragraphs));
        // The first paragraph holding only the new text shows nothing of the old contents was
        // kept.
        EXPECT_EQ(paragraphs.front().text, "新的");
    }
}

// Three ways to fail; afterwards the folder must hold only the pre-made taken.doc directory, still
// empty, so no failure leaves a partial or temporary file.
TEST(CAutoWord, FailuresReturnNotAvailableAndLeaveNoDocument) {
    ocrtest::TempFolder folder;
    // A directory under the target name blocks the write even though its parent folder exists.
    fs::create_directories(folder.File("taken.doc"));
    struct Case {
        const char* what;
        std::string path;
        std::string text;
    };
    // The third case's bytes are not valid UTF-8, and CAutoWord refuses them instead of writing a
    // document.
    const Case cases[] = {
        {"folder missing", folder.File("missing/page.doc"), "正文"},
        {"a folder at the path", folder.File("taken.doc"), "正文"},
        {"text not UTF-8", folder.File("gbk.doc"), "\xD5\xC5\xC8\xFD"},
    };
    for (const Case& c : cases) {
        CAutoWord word;
        word.SetFilePath(c.path);
        word.SetText(c.text);
        EXPECT_EQ(word.Export(), ocr::kWordNotAvailable) << c.what;
    }
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"taken.doc"});
    EXPECT_TRUE(fs::is_empty(folder.File("taken.doc")));
}

TEST(CAutoWord, TheOfficeSuiteReadsTheTextBack) {
    const std::string office = OfficeCommand();
    // OfficeCommand returns an empty string when neither soffice nor libreoffice is on PATH, and
    // the test is skipped.
    if (office.empty()) GTEST_SKIP() << "no office suite installed";
    ocrtest::TempFolder folder;
    const std::string path = folder.File("page.doc");
    CAutoWord word;
    word.SetFilePath(path);
    word.SetText("第一行\r\n第二行");
    ASSERT_EQ(word.Export(), ocr::kWordWritten);
    // HOME is pointed at the temporary folder so the office suite keeps its profile there, and
    // txt:Text conversion writes page.txt beside page.doc.
    const std::string command = "HOME='" + folder.Path() + "' '" + office +
                                "' --headless --convert-to txt:Text --outdir '" + folder.Path() + "' '" +
                                path + "' >/dev/null 2>&1";
    // A nonzero exit status fails the test before page.txt is read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ocrtest::ReadFileBytes(folder.File("page.txt"));
    EXPECT_NE(text.find("第一行"), std::string::npos) << text;
    EXPECT_NE(text.find("第二行"), std::string::npos) << text;
}
