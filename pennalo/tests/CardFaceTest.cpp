/*
 * Tests that card faces are composed over a photo bitmap and written back to the same path as an
 * uncompressed 24-bit BMP. Each fixture test writes a photo with PhotoFile, calls a composer on
 * that path, and reads the replaced file back as bytes or pixels. The tests check sizes and header
 * fields, where the photo lands and how its key colour is handled, and that text stays inside the
 * layout's field rectangles. They also check that failures leave the photo untouched with no extra
 * files, and that results are readable only by their owner.
 */
#include "CardFace.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

#include "BmpFile.h"
#include "CardLayout.h"
#include "TestSupport.h"

using namespace pennalo;
using namespace pennalo::test;

namespace {

// Reads bytes at..at+3 as a little-endian value: the loop starts at the highest byte and shifts
// each lower one in, so 0x36 0 0 0 gives 54. There is no bounds check, so the caller must keep at
// + 3 below b.size().
uint32_t U32At(const std::vector<char>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// FieldRect right and bottom are treated as exclusive, while QRect's two-point form is inclusive,
// hence the -1. A field spanning left 10 to right 30 becomes a QRect 20 pixels wide.
QRect ToQRect(const FieldRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Pixels of a that differ from b (same size).
std::vector<QPoint> ChangedPixels(const QImage& a, const QImage& b) {
    // Only the RGB bits are compared, so an opaque pixel from a loaded BMP matches a background
    // pixel whose alpha byte differs. b must be at least as large as a.
    std::vector<QPoint> changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) changed.emplace_back(x, y);
    return changed;
}

class CardFaceTest : public ::testing::Test {
protected:
    // Always writes the same file name, so each call resets the file that the previous composer
    // call replaced with its output.
    std::string PhotoFile(const QImage& photo = MakePhoto()) {
        const std::string path = dir_.File("photo.bmp");
        WriteBmp(photo, path);
        return path;
    }
    TempDir dir_;
};

}  // namespace

TEST_F(CardFaceTest, BackgroundsHaveTheirSizes) {
    EXPECT_EQ(LoadCardBackground(CardBackground::Portrait).size(), QSize(324, 412));
    EXPECT_EQ(LoadCardBackground(CardBackground::Landscape).size(), QSize(648, 206));
}

// A 324-pixel row holds 972 bytes, already a multiple of 4, so there is no padding: 54 + 972 × 412
// = 400518. Faces 4 and 0xFFFFFFFF are expected to fall back to the whole portrait face.
TEST_F(CardFaceTest, OutputSizeAndExactFileSizePerFace) {
    struct Case {
        unsigned face;
        int width, height;
        size_t fileSize;
    } cases[] = {
        {0, 324, 412, 400518},          {1, 324, 206, 54 + 972 * 206}, {2, 324, 206, 54 + 972 * 206},
        {3, 648, 206, 54 + 1944 * 206}, {4, 324, 412, 400518},         {0xFFFFFFFFu, 324, 412, 400518},
    };
    const CardTextRecord card = SampleCard();
    for (const auto& c : cases) {
        // A fresh photo is needed on each pass because the previous save overwrote it.
        const std::string path = PhotoFile();
        ASSERT_TRUE(SaveCardFaceData2Bmp(card, path, c.face)) << c.face;
        const std::vector<char> bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), c.fileSize) << c.face;
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(U32At(bytes, 2), c.fileSize);
        EXPECT_EQ(U32At(bytes, 10), 54u);
        EXPECT_EQ(U32At(bytes, 14), 40u);
        EXPECT_EQ(U32At(bytes, 18), static_cast<uint32_t>(c.width));
        EXPECT_EQ(U32At(bytes, 22), static_cast<uint32_t>(c.height));  // positive: bottom-up
        // Offset 26 holds two 16-bit fields, the plane count and the bits per pixel, which are
        // read here together as one value.
        EXPECT_EQ(U32At(bytes, 26), 1u | (24u << 16));                 // one plane, 24 bits
        EXPECT_EQ(U32At(bytes, 30), 0u);                               // no compression
        EXPECT_EQ(LoadBmpFile(path).size(), QSize(c.width, c.height));
    }
    // only the output is left in the folder: no temporary files
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"photo.bmp"});
}

TEST_F(CardFaceTest, FrontAndBackAreTheHalvesOfTheWholeFace) {
    const CardTextRecord card = SampleCard();
    std::string path = PhotoFile();
    ASSERT_TRUE(SaveCardFaceData2Bmp(card, path, 0));
    const QImage whole = LoadBmpFile(path);
    path = PhotoFile();
    ASSERT_TRUE(SaveCardFaceData2Bmp(card, path, 1));
    // Face 1 must equal rows 0 to 205 of the whole face, and face 2 must equal rows 206 to 411.
    EXPECT_EQ(LoadBmpFile(path), whole.copy(0, 0, 324, 206));
    path = PhotoFile();
    ASSERT_TRUE(SaveCardFaceData2Bmp(card, path, 2));
    EXPECT_EQ(LoadBmpFile(path), whole.copy(0, 206, 324, 206));
}

TEST_F(CardFaceTest, PhotoKeyColourShowsTheBackgroundEverywhere) {
    const QRgb key = qRgb(10, 250, 10);
    const QRgb face = qRgb(200, 30, 30);
    const QImage photo = MakePhoto(key, face);
    const std::string path = PhotoFile(photo);
    const CardTextRecord empty{};  // draws only the validity dash, far from the photo
    ASSERT_TRUE(SaveCardFaceData2Bmp(empty, path, 0));
    const QImage out = LoadBmpFile(path);
    const QImage bg = LoadCardBackground(CardBackground::Portrait);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const QPoint at(kPhotoLeft + x, kPhotoTop + y);
            // Only photo pixels exactly equal to the key colour let the background through; every
            // other pixel must show the face colour unchanged.
            const QRgb expected = (photo.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF) ? bg.pixel(at) : face;
            ASSERT_EQ(out.pixel(at) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
        }
    }
}

TEST_F(CardFaceTest, PhotoPositionsOfTheThreeComposers) {
    const QRgb face = qRgb(0, 0, 200);
    const CardTextRecord empty{};
    struct Case {
        int photoLeft;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        bool (*compose)(const CardTextRecord&, const std::string&);
    } cases[] = {
        {kPhotoLeft,
         [](const CardTextRecord& c, const std::string& p) { return SaveCardFaceData2Bmp(c, p, 0); }},
        {kPhotoLeftWide,
         [](const CardTextRecord& c, const std::string& p) { return SaveCardData2Bmp(c, p); }},
        {kPhotoLeft,
         [](const CardTextRecord& c, const std::string& p) { return SaveCardDataMsg2Bmp(c, p, ""); }},
    };
    for (const auto& c : cases) {
        const std::string path = PhotoFile(MakePhoto(qRgb(255, 255, 255), face));
        ASSERT_TRUE(c.compose(empty, path));
        const QImage out = LoadBmpFile(path);
        // The three probes expect the face colour one pixel inside the photo's corner, not in the
        // column at photoLeft itself, and again 100 and 124 pixels in.
        EXPECT_EQ(out.pixel(c.photoLeft + 1, kPhotoTop + 1) & 0xFFFFFF, face & 0xFFFFFF) << c.photoLeft;
        EXPECT_NE(out.pixel(c.photoLeft, kPhotoTop + 1) & 0xFFFFFF, face & 0xFFFFFF) << c.photoLeft;
        EXPECT_EQ(out.pixel(c.photoLeft + 100, kPhotoTop + 124) & 0xFFFFFF, face & 0xFFFFFF) << c.photoLeft;
    }
}

// Every pixel the text changes lies inside a field rectangle, and every field gets ink.
TEST_F(CardFaceTest, TextStaysInsideItsFieldsAndEveryFieldHasInk) {
    const CardTextRecord card = SampleCard();
    const std::string message = "\xCC\xE1\xCA\xBE";  // 提示
    struct Case {
        const char* name;
        CardBackground background;
        CardTextLayout layout;
        bool withMessage;
        void (*draw)(QPainter&, const CardTextRecord&, const std::string&);
    } cases[] = {
        {"portrait", CardBackground::Portrait, kPortraitLayout, false,
         [](QPainter& p, const CardTextRecord& c, const std::string&) { DrawCardTextPortrait(p, c); }},
        {"landscape", CardBackground::Landscape, kLandscapeLayout, false,
         [](QPainter& p, const CardTextRecord& c, const std::string&) { DrawCardTextLandscape(p, c); }},
        {"message", CardBackground::Portrait, kMessageLayout, true,
         [](QPainter& p, const CardTextRecord& c, const std::string& m) {
             DrawCardTextWithMessage(p, c, m);
         }},
    };
    // Text is drawn straight onto a copy of the background, so any changed pixel comes from the
    // text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage bg = LoadCardBackground(c.background);
        QImage canvas = bg;
        QPainter painter(&canvas);
        c.draw(painter, card, message);
        // Ending the painter flushes the drawing before the pixels are read.
        painter.end();

        std::vector<std::pair<const char*, QRect>> fields = {
            {"name", ToQRect(c.layout.name)},         {"sex", ToQRect(c.layout.sex)},
            {"nation", ToQRect(c.layout.nation)},     {"birth", ToQRect(c.layout.birth)},
            {"address", ToQRect(c.layout.address)},   {"authority", ToQRect(c.layout.authority)},
            {"validity", ToQRect(c.layout.validity)}, {"id", ToQRect(c.layout.idNumber)},
        };
        if (c.withMessage) fields.emplace_back("message", ToQRect(c.layout.message));
        std::map<std::string, int> ink;
        // A pixel inside overlapping rectangles counts toward each of them, but it must lie in at
        // least one.
        for (const QPoint& p : ChangedPixels(canvas, bg)) {
            bool inside = false;
            for (const auto& [name, rect] : fields) {
                if (rect.contains(p)) {
                    inside = true;
                    ++ink[name];
                }
            }
            ASSERT_TRUE(inside) << p.x() << "," << p.y();
        }
        // Reading ink through operator[] yields 0 for a field that got no pixels, so an empty
        // field fails here.
        for (const auto& [name, rect] : fields) EXPECT_GT(ink[name], 10) << name;
    }
}

// The whole composition through the file: everything that differs from the background lies in the photo
// rectangle or in a field rectangle.
TEST_F(CardFaceTest, ComposedFaceChangesOnlyPhotoAndFieldRectangles) {
    const std::string path = PhotoFile();
    ASSERT_TRUE(SaveCardFaceData2Bmp(SampleCard(), path, 0));
    const QImage out = LoadBmpFile(path);
    const CardTextLayout& l = kPortraitLayout;
    const QRect allowed[] = {
        QRect(kPhotoLeft, kPhotoTop, kPhotoWidth, kPhotoHeight),
        ToQRect(l.name),
        ToQRect(l.sex),
        ToQRect(l.nation),
        ToQRect(l.birth),
        ToQRect(l.address),
        ToQRect(l.authority),
        ToQRect(l.validity),
        ToQRect(l.idNumber),
    };
    const std::vector<QPoint> changed = ChangedPixels(out, LoadCardBackground(CardBackground::Portrait));
    // The photo is 102 × 126 = 12852 pixels, so 5000 changed pixels is reached even with many
    // photo pixels matching the background.
    EXPECT_GT(changed.size(), 5000u);  // the photo alone is most of 102 × 126
    for (const QPoint& p : changed) {
        bool inside = false;
        for (const QRect& r : allowed) inside = inside || r.contains(p);
        ASSERT_TRUE(inside) << p.x() << "," << p.y();
    }
}

TEST_F(CardFaceTest, AddressWrapsOntoASecondLine) {
    const CardTextRecord card = SampleCard();  // 44 bytes: two lines of 22
    const QImage bg = LoadCardBackground(CardBackground::Portrait);
    QImage canvas = bg;
    QPainter painter(&canvas);
    DrawCardTextPortrait(painter, card);
    painter.end();
    const FieldRect& a = kPortraitLayout.address;
    int firstLine = 0, secondLine = 0;
    for (const QPoint& p : ChangedPixels(canvas, bg)) {
        if (!ToQRect(a).contains(p)) continue;
        (p.y() < a.top + 15 ? firstLine : secondLine)++;
    }
    EXPECT_GT(firstLine, 50);
    EXPECT_GT(secondLine, 50);
}

TEST_F(CardFaceTest, MissingOrNonBitmapPhotoFailsAndChangesNothing) {
    const CardTextRecord card = SampleCard();
    // A photo that does not exist gives failure, and no output file appears under its name.
    EXPECT_FALSE(SaveCardFaceData2Bmp(card, dir_.File("missing.bmp"), 0));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.bmp")));

    // a PNG under a .bmp name is not a bitmap file
    const std::string png = dir_.File("png.bmp");
    ASSERT_TRUE(MakePhoto().save(QString::fromStdString(png), "PNG"));
    const std::vector<char> before = ReadBytes(png);
    // Every composer must refuse the PNG; the byte comparison and the single directory entry show
    // it was neither replaced nor joined by a temporary file.
    for (unsigned face : {0u, 3u}) EXPECT_FALSE(SaveCardFaceData2Bmp(card, png, face));
    EXPECT_FALSE(SaveCardData2Bmp(card, png));
    EXPECT_FALSE(SaveCardDataMsg2Bmp(card, png, "x"));
    EXPECT_EQ(ReadBytes(png), before);
    EXPECT_EQ(dir_.Entries().size(), 1u);
}

// A write that fails half-way (here: the file-size limit) leaves the photo as it was and no temporary file.
TEST_F(CardFaceTest, FailedWriteKeepsThePhoto) {
    const std::string path = PhotoFile();
    const std::vector<char> before = ReadBytes(path);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes an oversized write return an error instead of ending the process. The
    // 100000-byte limit is below the 400518-byte portrait face, so the write stops part-way.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = SaveCardFaceData2Bmp(SampleCard(), path, 0);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"photo.bmp"});
}

TEST_F(CardFaceTest, SaveCardData2Bmp2NeedsNineFields) {
    std::string path = PhotoFile();
    const std::vector<char> before = ReadBytes(path);
    // A null string and eight pipe-separated pieces are both refused, and the byte comparison on
    // the next check confirms the photo was not touched.
    EXPECT_FALSE(SaveCardData2Bmp2(nullptr, path));
    EXPECT_FALSE(SaveCardData2Bmp2("a|b|c|d|e|f|g|h", path));  // eight pieces
    EXPECT_EQ(ReadBytes(path), before);

    // nine fields (a tenth is ignored), the same face as SaveCardData2Bmp on the equal record
    const std::string text =
        "\xD5\xC5\xC8\xFD|\xC4\xD0|\xBA\xBA|19801231|"
        "\xB1\xB1\xBE\xA9\xCA\xD0\xB6\xAB\xB3\xC7\xC7\xF8\xBE\xB0\xC9\xBD\xC7\xB0\xBD\xD6"
        "\xCB\xC4\xBA\xC5\xD4\xBA\xD2\xBB\xBA\xC5\xC2\xA5\xB6\xFE\xB5\xA5\xD4\xAA"
        "101\xCA\xD2|11010119801231001X|\xB1\xB1\xBE\xA9\xCA\xD0\xB9\xAB\xB0\xB2\xBE\xD6|20100101|20300101|"
        "extra";
    // The tenth piece is ignored; the test expects the nine parsed fields to give the same image
    // as SaveCardData2Bmp with SampleCard.
    ASSERT_TRUE(SaveCardData2Bmp2(text.c_str(), path));
    const QImage fromText = LoadBmpFile(path);
    path = PhotoFile();
    ASSERT_TRUE(SaveCardData2Bmp(SampleCard(), path));
    EXPECT_EQ(LoadBmpFile(path), fromText);
}

TEST(BmpFile, WriterRoundTripsPixelsAndRefusesBadTargets) {
    TempDir dir;
    // Each row of 5 pixels × 3 bytes = 15 bytes is padded to 16, so the file has 54 + 48 = 102
    // bytes.
    QImage image(5, 3, QImage::Format_RGB32);  // 5 × 3 bytes per row: padded to 16
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x * 40, y * 80, 7));
    const std::string path = dir.File("small.bmp");
    ASSERT_TRUE(SaveBitmapToBmpFile(image, path));
    EXPECT_EQ(ReadBytes(path).size(), 54u + 16u * 3u);
    EXPECT_EQ(LoadBmpFile(path), image);

    EXPECT_FALSE(SaveBitmapToBmpFile(QImage(), dir.File("null.bmp")));
    // The writer fails when the target's folder does not exist.
    EXPECT_FALSE(SaveBitmapToBmpFile(image, dir.File("no/such/folder.bmp")));
    // a folder in the way: the rename fails and the temporary file is removed
    std::filesystem::create_directories(dir.File("taken/inner"));
    // The target path is a directory, so the final step fails; the directory and its contents must
    // survive.
    EXPECT_FALSE(SaveBitmapToBmpFile(image, dir.File("taken")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken/inner")));
    // The two entries are small.bmp and the taken folder, so no temporary file was left behind.
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST_F(CardFaceTest, AComposedFaceIsItsOwnersAloneUnderAnOpenMask) {
    // The photo file handed in is the caller's scratch file, opened to others here on purpose.
    const mode_t old = ::umask(022);
    const std::string path = PhotoFile();
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    ASSERT_TRUE(SaveCardFaceData2Bmp(SampleCard(), path, 0));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(SaveBitmapToBmpFile(image, dir_.File("new.bmp")));
    EXPECT_EQ(std::filesystem::status(dir_.File("new.bmp")).permissions(), std::filesystem::perms(0600));
    ::umask(old);
}
