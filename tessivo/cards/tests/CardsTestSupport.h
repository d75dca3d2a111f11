#pragma once
// Fixtures of the card tests: a fresh executable folder (with the simulated photo decoder) and temporary
// folder per test, a records database in it, generated photos, and a fake Pennalo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CardFaceLibrary.h"
#include "Paths.h"
#include "records/RecordsDatabase.h"
#include "WltCodec.h"

namespace cardtest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The card's compressed photo of a generated portrait.
inline std::string CardPhoto(uint32_t seed = 7) {
    const auto wlt = cardsim::EncodeWlt(cardsim::PlaceholderPhoto(seed));
    return std::string(wlt.begin(), wlt.end());
}

// An image encoded as "JPEG" or "BMP".
inline std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QImage Picture(int w, int h, QRgb colour = qRgb(40, 90, 200)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Bytes of exactly n bytes, a little header in front ("blob" of a given length).
inline std::string Blob(size_t n, char fill = 'p') {
    return std::string(n, fill);
}

// A fresh executable folder (with libWltRS.so linked in) and temporary folder under one root per test.
class CardsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        binDir_ = platform::ExecutableDir();
        const char* root = std::getenv("SUITE_TEST_TMP");
        const fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = base /
                ("cards_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(root_);
        exe_ = root_ / "exe";
        temp_ = root_ / "tmp";
        fs::create_directories(exe_);
        fs::create_directories(temp_);
        fs::create_symlink(fs::path(binDir_) / "libWltRS.so", exe_ / "libWltRS.so");
        ::setenv("ORVANE_EXE_DIR", exe_.c_str(), 1);
        ::setenv("ORVANE_TEMP_DIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ORVANE_EXE_DIR");
        ::unsetenv("ORVANE_TEMP_DIR");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Opens (creating) the records database in the executable's folder.
    void OpenDatabase() { ASSERT_TRUE(rdb_.Open((exe_ / RecordsDatabase::kFileName).string(), "583926")); }
    SqlDatabase& Db() { return rdb_.Connection(); }
    // Adds a ReadHistory row; returns its ID.
    long long AddRecord(const std::string& idNumber, const std::string& photo,
                        const std::string& name = "张三") {
        EXPECT_TRUE(Db().Execute(
            "INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别, 民族, 出生日期, 家庭住址, 签发机关, "
            "开始有效期, 截止有效期, 照片信息, 追加地址1) VALUES ('2024-03-05 08:09:10', ?, ?, '男', '汉', "
            "'1990-01-02', '北京市东城区1号', '东城分局', '2010-01-01', '2030-01-01', ?, '新址')",
            {SqlValue::Text(idNumber), SqlValue::Text(name), SqlValue::Blob(photo)}));
        return Db().LastInsertId();
    }

    std::string binDir_;
    fs::path root_, exe_, temp_;
    RecordsDatabase rdb_;
};

// Pennalo stand-in: composing writes a plain bitmap of the size the face would have over the photo file
// (remembering the photo it was given); printing records its arguments.
class FakeCardFaces : public CardFaceLibrary {
public:
    struct PrintCall {
        std::string printer, bmpPath, caption;
        short x = 0, y = 0;
        int scale = 0, captionBelow = -1;
    };

    bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath,
                              unsigned face) override {
        ++composed;
        lastCard = card;
        lastFace = face;
        lastPhoto = ReadAll(bmpPath);
        if (!composeOk || lastPhoto.empty()) return false;
        const QSize size = face == 0 || face > 3 ? QSize(324, 412)
                           : face == 3           ? QSize(648, 206)
                                                 : QSize(324, 206);
        WriteAll(bmpPath, Encoded(Picture(size.width(), size.height()), "BMP"));
        return true;
    }
    bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                    const std::string& caption, int scalePercent, int captionBelow) override {
        prints.push_back({printer, bmpPath, caption, x, y, scalePercent, captionBelow});
        printedFace = ReadAll(bmpPath);
        return printOk;
    }

    bool composeOk = true;
    bool printOk = true;
    int composed = 0;
    unsigned lastFace = 99;
    CardTextRecord lastCard{};
    std::string lastPhoto, printedFace;
    std::vector<PrintCall> prints;
};

}  // namespace cardtest
