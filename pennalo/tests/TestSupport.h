#pragma once
// Fixtures shared by the card-face and printing tests: a QGuiApplication for the whole test program, a
// private temporary folder per test, generated photos and card records.
#include <QImage>
#include <string>
#include <vector>

#include "CardRecords.h"

namespace pennalo::test {

// A fresh empty folder under SUITE_TEST_TMP (or the system temporary folder), removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

// A 102 × 126 photo: key colour everywhere on the border and in a 20 × 20 block at (40, 50), a solid
// face colour elsewhere.
QImage MakePhoto(QRgb key = qRgb(255, 255, 255), QRgb face = qRgb(200, 30, 30));
// Writes image as a 24-bit BMP with Qt's own writer (independent of the library's writer).
void WriteBmp(const QImage& image, const std::string& path);
std::vector<char> ReadBytes(const std::string& path);

// A complete record in GBK: 张三, 男, 汉, 19801231, a 44-byte address, ID number, authority, validity.
CardTextRecord SampleCard();

}  // namespace pennalo::test
