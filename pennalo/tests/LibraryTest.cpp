// The shared library as its callers see it: exactly the nine C exports, null arguments refused, no
// QGuiApplication refused, and a composition through the export.
#include "Pennalo.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// Runs cmd through the shell and collects all of its standard output. If the pipe cannot be opened
// it returns an empty string, so the export test fails on an empty symbol set.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Makes a unique folder under SUITE_TEST_TMP when that is set and non-empty, otherwise under the
// system temporary folder. mkdtemp replaces the XXXXXX in templ in place. An empty result means
// failure.
std::string TempFolder() {
    const char* root = std::getenv("SUITE_TEST_TMP");
    std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string templ = (base / "pennalo_lib_XXXXXX").string();
    return ::mkdtemp(templ.data()) ? templ : std::string();
}

// Reads the file in binary mode so no bytes are translated; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PennaloLibrary, ExportsExactlyTheNineFunctions) {
    // Each line of nm output ends in a symbol name, so the text after the last space is taken as
    // that name.
    const std::string out = RunCommand(std::string("nm -D --defined-only '") + PENNALO_LIBRARY_PATH + "'");
    std::set<std::string> exported;
    size_t pos = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) exported.insert(line.substr(space + 1));
    }
    std::set<std::string> expected;
    for (const auto& e : pennalo::kExportOrdinals) expected.insert(e.name);
    // The set drops duplicates, so this also checks that the ordinal table holds nine distinct
    // names.
    EXPECT_EQ(expected.size(), 9u);
    EXPECT_EQ(exported, expected) << out;
}

// One test, so the order is fixed: first without an application, then with one.
TEST(PennaloLibrary, RefusesWithoutGuiApplicationAndNullArguments) {
    const std::string dir = TempFolder();
    ASSERT_FALSE(dir.empty());
    const std::string photo = dir + "/photo.bmp";
    QImage image(102, 126, QImage::Format_RGB888);
    image.fill(qRgb(200, 30, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(photo), "BMP"));
    // A snapshot of the photo's bytes, used to show that every refused call leaves the file
    // unchanged.
    const std::string before = ReadAll(photo);
    CardTextRecord card{};
    std::memcpy(card.name, "\xD5\xC5\xC8\xFD", 4);
    char list[64];

    // Every export must return 0 while no application object exists. This needs a test program
    // without the global GUI environment.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(SaveCardFaceData2Bmp(&card, photo.c_str(), 0), 0);
    EXPECT_EQ(SaveCardData2Bmp(&card, photo.c_str()), 0);
    EXPECT_EQ(SaveCardData2Bmp2("a|b|c|d|e|f|g|h|i", photo.c_str()), 0);
    EXPECT_EQ(SaveCardDataMsg2Bmp(&card, photo.c_str(), "m"), 0);
    EXPECT_EQ(GetPrintLst(list, sizeof list), 0);
    EXPECT_EQ(PrintCard(photo.c_str(), 0, 0), 0);
    EXPECT_EQ(PrintCardByFace(photo.c_str(), 0, 0, 1), 0);
    EXPECT_EQ(PrintCard2("", photo.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(PrintCard3("", photo.c_str(), 0, 0, nullptr, 100, 0), 0);
    EXPECT_EQ(ReadAll(photo), before);

    // Qt requires argc and argv to stay valid for the whole life of the application object.
    // Declaring them before app in the same scope gives them that lifetime.
    int argc = 1;
    char name[] = "pennalo_library_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    // With an application present, each null pointer or zero-size buffer is still refused with 0.
    EXPECT_EQ(SaveCardFaceData2Bmp(nullptr, photo.c_str(), 0), 0);
    EXPECT_EQ(SaveCardFaceData2Bmp(&card, nullptr, 0), 0);
    EXPECT_EQ(SaveCardData2Bmp(nullptr, photo.c_str()), 0);
    EXPECT_EQ(SaveCardData2Bmp2(nullptr, photo.c_str()), 0);
    EXPECT_EQ(SaveCardData2Bmp2("a|b|c|d|e|f|g|h|i", nullptr), 0);
    EXPECT_EQ(SaveCardDataMsg2Bmp(&card, photo.c_str(), nullptr), 0);
    EXPECT_EQ(GetPrintLst(nullptr, 10), 0);
    EXPECT_EQ(GetPrintLst(list, 0), 0);
    EXPECT_EQ(PrintCard(nullptr, 0, 0), 0);
    EXPECT_EQ(PrintCardByFace(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(PrintCard2(nullptr, photo.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(PrintCard3("", nullptr, 0, 0, nullptr, 100, 0), 0);
    EXPECT_EQ(ReadAll(photo), before);

    // through the export: the front face replaces the photo
    ASSERT_EQ(SaveCardFaceData2Bmp(&card, photo.c_str(), 1), 1);
    // The front face is 324 × 206 pixels.
    EXPECT_EQ(QImage(QString::fromStdString(photo)).size(), QSize(324, 206));
    // 54 header bytes plus 206 rows of 972 bytes (324 × 3). 972 is already a multiple of 4, so the
    // rows need no padding; 54 + 200232 = 200286.
    EXPECT_EQ(ReadAll(photo).size(), 54u + 972u * 206u);

    std::filesystem::remove_all(dir);
}
