/*
 * Shared test fixtures. A global gtest environment creates one QGuiApplication before the first
 * test and deletes it after the last. TempDir gives each test its own folder and removes it
 * afterwards. Helpers build a keyed photo, write it with Qt's BMP writer, read files back as bytes
 * and fill a sample GBK card record.
 */
#include "TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

namespace pennalo::test {

namespace {

// Every test program here draws text, so one QGuiApplication lives for the whole run.
class GuiEnvironment : public ::testing::Environment {
public:
    // argc and argv are static because QGuiApplication keeps references to them for as long as it
    // lives, which here is the whole test run.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "pennalo_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QGuiApplication* app_ = nullptr;
};

// Registered during static initialization, before the tests run; gtest takes ownership of the
// environment.
[[maybe_unused]] auto* const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

TempDir::TempDir() {
    const char* root = std::getenv("SUITE_TEST_TMP");
    fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / "pennalo_XXXXXX").string();
    // A failure to create the folder throws, so no TempDir ever holds an empty path.
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    // Only file names are returned, in directory order, which the standard leaves unspecified.
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
}

// The loops paint x 1..100 and y 1..124, so column 0, column 101, row 0 and row 125 keep the key
// colour. The block at x 40..59, y 50..69 is then reset to the key colour.
QImage MakePhoto(QRgb key, QRgb face) {
    QImage photo(102, 126, QImage::Format_RGB32);
    photo.fill(key);
    for (int y = 1; y < 125; ++y)
        for (int x = 1; x < 101; ++x) photo.setPixel(x, y, face);
    for (int y = 50; y < 70; ++y)
        for (int x = 40; x < 60; ++x) photo.setPixel(x, y, key);
    return photo;
}

void WriteBmp(const QImage& image, const std::string& path) {
    // Converting to RGB888 first makes Qt write a 24-bit BMP.
    ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP"));
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Each value fits within its field's width minus one, so SetCardFieldText cuts none of them; for
// example, the 18-digit ID number fills the 19-byte field up to its final NUL.
CardTextRecord SampleCard() {
    CardTextRecord card{};
    SetCardFieldText(card.name, "\xD5\xC5\xC8\xFD");  // 张三
    SetCardFieldText(card.sex, "\xC4\xD0");           // 男
    SetCardFieldText(card.nation, "\xBA\xBA");        // 汉
    SetCardFieldText(card.birth, "19801231");
    // 北京市东城区景山前街四号院一号楼二单元 (19 characters, 38 bytes) + "101" + 室
    SetCardFieldText(card.address,
                     "\xB1\xB1\xBE\xA9\xCA\xD0\xB6\xAB\xB3\xC7\xC7\xF8\xBE\xB0\xC9\xBD\xC7\xB0\xBD\xD6"
                     "\xCB\xC4\xBA\xC5\xD4\xBA\xD2\xBB\xBA\xC5\xC2\xA5\xB6\xFE\xB5\xA5\xD4\xAA"
                     "101\xCA\xD2");
    SetCardFieldText(card.idNumber, "11010119801231001X");
    SetCardFieldText(card.authority, "\xB1\xB1\xBE\xA9\xCA\xD0\xB9\xAB\xB0\xB2\xBE\xD6");  // 北京市公安局
    SetCardFieldText(card.validFrom, "20100101");
    SetCardFieldText(card.validTo, "20300101");
    return card;
}

}  // namespace pennalo::test
