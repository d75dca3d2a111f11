/*
 * Tests how the card preview gets its photo and text. They cover building a card's text record
 * from a ReadHistory row, turning each stored photo kind into a bitmap file in the executable
 * folder, and keeping those scratch files owner-only. They also check that a failed decode removes
 * the earlier bitmap. The fixture opens the records database before each test and passes the
 * fixture's folder and one WltDecoder to PreparePreviewPhoto. The last test runs ShowCardPhoto and
 * Print through CardPreview, with fake timer, clock and print system but the real card-face
 * library.
 */
#include "PreviewPhoto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CardPreview.h"
#include "CardsTestSupport.h"
#include "FakePrintSystem.h"
#include "FakeTimers.h"
#include "records/RecordQuery.h"
#include "TextCodec.h"
#include "reader/WltDecoder.h"

using namespace cardtest;

namespace {

class PreviewPhotoTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        OpenDatabase();
    }
    // All ReadHistory rows in ID order, so a row index in a test follows the order of insertion.
    SqlTable Rows() { return *Db().Query("SELECT * FROM ReadHistory ORDER BY ID"); }
    std::string Prepare(const std::string& photo) {
        // Returns the path of the bitmap the card face is composed on, or an empty string when
        // nothing could be prepared.
        return PreparePreviewPhoto(photo, exe_.string(), decoder_);
    }
    // Full path of a named file in the executable folder, where the preview writes its scratch
    // files.
    std::string Scratch(const char* name) { return (exe_ / name).string(); }

    // One decoder per test, reused for every photo that test prepares.
    WltDecoder decoder_;
};

}  // namespace

TEST_F(PreviewPhotoTest, RecordFieldsFromTheRow) {
    // AddRecord fills the row's other fields itself; the expectations on row 0 show the sex,
    // nation, authority and validity it stores.
    AddRecord("11010119900102333X", "", "张三");
    // The second row comes in directly: a NULL birth date, an end of validity that is not a date,
    // and an address of 40 ASCII bytes followed by Chinese text.
    ASSERT_TRUE(
        Db().Execute("INSERT INTO ReadHistory (姓名, 出生日期, 截止有效期, 家庭住址) VALUES (?, NULL, ?, ?)",
                     {SqlValue::Text("李四"), SqlValue::Text("长期"),
                      SqlValue::Text(std::string(40, 'A') + "北京市东城区")}));
    const SqlTable rows = Rows();

    // Text fields come back GBK-encoded, hence Utf8ToGbk on the expected values; dates come back
    // as eight digits.
    const CardTextRecord a = PreviewCardRecord(rows, 0);
    EXPECT_EQ(CardFieldText(a.name), platform::Utf8ToGbk("张三"));
    EXPECT_EQ(CardFieldText(a.sex), platform::Utf8ToGbk("男"));
    EXPECT_EQ(CardFieldText(a.nation), platform::Utf8ToGbk("汉"));
    EXPECT_EQ(CardFieldText(a.birth), "19900102");
    EXPECT_EQ(CardFieldText(a.idNumber), "11010119900102333X");
    EXPECT_EQ(CardFieldText(a.authority), platform::Utf8ToGbk("东城分局"));
    EXPECT_EQ(CardFieldText(a.validFrom), "20100101");
    EXPECT_EQ(CardFieldText(a.validTo), "20300101");

    const CardTextRecord b = PreviewCardRecord(rows, 1);
    EXPECT_EQ(CardFieldText(b.birth), "");
    EXPECT_EQ(CardFieldText(b.validTo), platform::Utf8ToGbk("长期"));  // no date: its text
    // cut to 70 bytes without splitting a two-byte character: 40 + 15 × 2
    EXPECT_EQ(CardFieldText(b.address),
              std::string(40, 'A') + platform::Utf8ToGbk("北京市东城区").substr(0, 12));

    // Index 2 is past the two rows: the record is all empty fields rather than an error.
    const CardTextRecord none = PreviewCardRecord(rows, 2);
    EXPECT_EQ(CardFieldText(none.name), "");
}

TEST_F(PreviewPhotoTest, EachPhotoKindBecomesABitmapToComposeOn) {
    // A card photo is written as tt.wlt and decoded to tt.bmp at the card photo's size.
    const std::string card = CardPhoto(4);
    EXPECT_EQ(Prepare(card), Scratch("tt.bmp"));
    QImage decoded;
    ASSERT_TRUE(decoded.load(QString::fromStdString(Scratch("tt.bmp")), "BMP"));
    EXPECT_EQ(decoded.size(), QSize(cardsim::kPhotoWidth, cardsim::kPhotoHeight));
    EXPECT_EQ(ReadAll(exe_ / "tt.wlt"), card);

    // a JPEG up to 20480 bytes: written as tt.Jpg and converted beside it
    std::string jpeg = Encoded(Picture(102, 126), "JPEG");
    jpeg.resize(20480, '\0');  // bytes after the end of the picture are ignored by the decoder
    // The JPEG's bitmap is named after it with ".bmp" appended.
    EXPECT_EQ(Prepare(jpeg), Scratch("tt.Jpg") + ".bmp");
    EXPECT_EQ(ReadAll(exe_ / "tt.Jpg"), jpeg);
    QImage converted;
    ASSERT_TRUE(converted.load(QString::fromStdString(Scratch("tt.Jpg.bmp")), "BMP"));
    EXPECT_EQ(converted.size(), QSize(102, 126));

    // from 20481 bytes on: a bitmap, written as it stands
    std::string bmp = Encoded(Picture(120, 60), "BMP");
    // One byte over the JPEG limit, the bytes are taken as a bitmap and written unchanged.
    bmp.resize(20481, '\0');
    EXPECT_EQ(Prepare(bmp), Scratch("tt.bmp"));
    EXPECT_EQ(ReadAll(exe_ / "tt.bmp"), bmp);

    // No photo bytes: no path.
    EXPECT_EQ(Prepare(""), "");
}

TEST_F(PreviewPhotoTest, ThePreviewsScratchFilesAreTheOwnersAlone) {
    // A 022 mask alone would leave new files readable by others; every scratch file must still
    // come out 0600.
    const mode_t old = ::umask(022);
    std::string jpeg = Encoded(Picture(102, 126), "JPEG");
    ASSERT_EQ(Prepare(CardPhoto(3)), Scratch("tt.bmp"));  // tt.wlt, decoded by the reader's library
    ASSERT_EQ(Prepare(jpeg), Scratch("tt.Jpg") + ".bmp");
    for (const char* name : {"tt.wlt", "tt.bmp", "tt.Jpg", "tt.Jpg.bmp"})
        EXPECT_EQ(fs::status(exe_ / name).permissions(), fs::perms(0600)) << name;
    std::string bmp = Encoded(Picture(120, 60), "BMP");
    bmp.resize(20481, '\0');
    // The existing tt.bmp is opened up to 0644 to check that rewriting it brings it back to 0600.
    fs::permissions(exe_ / "tt.bmp", fs::perms(0644));
    ASSERT_EQ(Prepare(bmp), Scratch("tt.bmp"));
    EXPECT_EQ(fs::status(exe_ / "tt.bmp").permissions(), fs::perms(0600));
    ::umask(old);
}

TEST_F(PreviewPhotoTest, AFailedDecodeNeverShowsAnEarlierPhoto) {
    // A good decode leaves tt.bmp; the damaged photo must then remove it, so the preview cannot
    // show the earlier face.
    ASSERT_EQ(Prepare(CardPhoto(1)), Scratch("tt.bmp"));
    std::string damaged = CardPhoto(2);
    damaged[0] = 'Q';
    EXPECT_EQ(Prepare(damaged), "");
    EXPECT_FALSE(fs::exists(exe_ / "tt.bmp"));

    // The same rule on the JPEG path, for tt.Jpg.bmp.
    ASSERT_EQ(Prepare(Encoded(Picture(20, 20), "JPEG")), Scratch("tt.Jpg.bmp"));
    EXPECT_EQ(Prepare("not a jpeg"), "");
    EXPECT_FALSE(fs::exists(exe_ / "tt.Jpg.bmp"));
}

// The whole road with the real card-face library: the face is composed from the row's own photo, shown,
// and printed from the composed file.
TEST_F(PreviewPhotoTest, ShowsAndPrintsTheFaceComposedFromTheRowsPhoto) {
    // Keeps the fake's record of prints but composes faces with the Pennalo library, so the face
    // bitmap is real.
    struct RealFaces : FakeCardFaces {
        PennaloLibrary pennalo;
        bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& path,
                                  unsigned face) override {
            return pennalo.SaveCardFaceData2Bmp(card, path, face);
        }
    } faces;
    FakeClock clock;
    FakeTimer timer(clock);
    testsupport::FakePrintSystem printSystem;
    CardPreview preview(faces, timer, printSystem);

    AddRecord("110101199001021111", "");  // no photo: no preview
    // Pennalo leaves out the photo's corner colour: a white corner on a red photo
    QImage red = Picture(102, 126, qRgb(250, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) red.setPixel(x, y, qRgb(255, 255, 255));
    AddRecord("110101199001022222", Encoded(red, "JPEG"));
    const SqlTable rows = Rows();
    // A row without a photo gives false and leaves the preview hidden; index 7 is past both rows.
    EXPECT_FALSE(ShowCardPhoto(preview, decoder_, rows, 0));
    EXPECT_FALSE(preview.Visible());
    EXPECT_FALSE(ShowCardPhoto(preview, decoder_, rows, 7));

    ASSERT_TRUE(ShowCardPhoto(preview, decoder_, rows, 1));
    EXPECT_TRUE(preview.Visible());
    EXPECT_EQ(preview.FacePath(), Scratch("tt.Jpg.bmp"));
    EXPECT_EQ(preview.FaceBitmap().size(), QSize(324, 412));  // face 0: front above back
    // the red photo sits in the front half at the photo position
    const QRgb photo = preview.FaceBitmap().pixel(201 + 50, 20 + 60);
    EXPECT_GT(qRed(photo), 200);
    EXPECT_LT(qGreen(photo), 60);

    // Printing uses the composed file: the fake saw its path and printed exactly its bytes.
    ASSERT_TRUE(preview.Print(0).printed);
    EXPECT_EQ(faces.prints.back().bmpPath, Scratch("tt.Jpg.bmp"));
    EXPECT_EQ(faces.printedFace, ReadAll(exe_ / "tt.Jpg.bmp"));
}
