/*
 * Checks the photo helpers: how a stored photo's byte length picks its kind for export and for
 * preview, which ID numbers may name a file, and conversion between JPEG and BMP files, where the
 * bitmap is written beside its source.
 */
#include "CardPhotos.h"

#include <gtest/gtest.h>

#include "CardsTestSupport.h"

using namespace cardtest;

// Both rules give None for empty data and CardPhoto for exactly 1024 bytes. Below 1024, export
// says Unknown while preview says JPEG. From 1025 to 10240 both say JPEG. From 10241 to 20480
// export says Bitmap while preview still says JPEG, and above 20480 both say Bitmap.
TEST(CardPhotos, LengthClassification) {
    struct Case {
        size_t length;
        PhotoKind exported;
        PhotoKind previewed;
    } cases[] = {
        {0, PhotoKind::None, PhotoKind::None},
        {1, PhotoKind::Unknown, PhotoKind::Jpeg},
        {1023, PhotoKind::Unknown, PhotoKind::Jpeg},
        {1024, PhotoKind::CardPhoto, PhotoKind::CardPhoto},
        {1025, PhotoKind::Jpeg, PhotoKind::Jpeg},
        {5000, PhotoKind::Jpeg, PhotoKind::Jpeg},
        {10239, PhotoKind::Jpeg, PhotoKind::Jpeg},
        {10240, PhotoKind::Jpeg, PhotoKind::Jpeg},  // decided: exactly 10240 bytes is a JPEG, as previewed
        {10241, PhotoKind::Bitmap, PhotoKind::Jpeg},
        {20480, PhotoKind::Bitmap, PhotoKind::Jpeg},
        {20481, PhotoKind::Bitmap, PhotoKind::Bitmap},
        {1000000, PhotoKind::Bitmap, PhotoKind::Bitmap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportPhotoKind(c.length), c.exported) << c.length;
        EXPECT_EQ(PreviewPhotoKind(c.length), c.previewed) << c.length;
    }
}

// Only ASCII digits and X or x pass. Empty strings, path parts, spaces, fullwidth digits and
// control characters fail.
TEST(CardPhotos, OnlyDigitsAndXMakeAFileName) {
    struct Case {
        const char* id;
        bool safe;
    } cases[] = {
        {"110101199001021234", true},
        {"11010119900102123X", true},
        {"11010119900102123x", true},
        {"0", true},
        {"", false},
        {"../11010119900102", false},
        {"a/b", false},
        {"..", false},
        {"1101 0119", false},
        {"11010119900102123Y", false},
        {"１１０", false},
        {"110\n1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeIdNumber(c.id), c.safe) << c.id;
    // The length-5 string keeps the NUL inside it, so a check that stopped at the first NUL would
    // see only the accepted 110.
    EXPECT_FALSE(
        IsSafeIdNumber(std::string("110\0"
                                   "1",
                                   5)));
}

class PhotoConversion : public CardsFixture {};

// JpegFileToBmp writes its bitmap beside the source with .bmp appended. The tolerance of 8 on blue
// allows for JPEG loss.
TEST_F(PhotoConversion, JpegToBitmapAndBack) {
    const std::string jpg = (exe_ / "tt.Jpg").string();
    WriteAll(jpg, Encoded(Picture(102, 126), "JPEG"));
    ASSERT_TRUE(JpegFileToBmp(jpg));
    QImage bmp;
    ASSERT_TRUE(bmp.load(QString::fromStdString(jpg + ".bmp"), "BMP"));
    EXPECT_EQ(bmp.size(), QSize(102, 126));
    EXPECT_NEAR(qBlue(bmp.pixel(50, 60)), 200, 8);

    std::string jpeg;
    ASSERT_TRUE(BmpFileToJpeg(jpg + ".bmp", jpeg));
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()),
                                  "JPEG"));
    EXPECT_EQ(back.size(), QSize(102, 126));
    EXPECT_FALSE(BmpFileToJpeg(jpg, jpeg));  // a JPEG is no bitmap
}

// A failed conversion deletes any bitmap left by an earlier call, both for bytes that are no image
// and for a BMP named .Jpg, so a stale picture is never shown.
TEST_F(PhotoConversion, AFailedJpegLeavesNoOlderBitmap) {
    const std::string jpg = (exe_ / "tt.Jpg").string();
    WriteAll(jpg + ".bmp", Encoded(Picture(10, 10), "BMP"));  // left by an earlier preview
    for (const std::string& content : {std::string("not a jpeg"), Encoded(Picture(8, 8), "BMP")}) {
        WriteAll(jpg, content);
        EXPECT_FALSE(JpegFileToBmp(jpg));
        EXPECT_FALSE(fs::exists(jpg + ".bmp"));
    }
    EXPECT_FALSE(JpegFileToBmp((exe_ / "missing.jpg").string()));
}
