/*
 * Exercises the thumbnail slot in several areas. It checks FitThumbnail's arithmetic for placing a
 * picture in a slot, and loading pictures from image files, G4 and colour TIFFs and bitmap
 * resources. It checks the click, right-press and hover rules that post WM_THUMB_NOTIFY to a
 * recording owner or open a file or link. It also checks the framed drawing with its index number.
 * Each fixture test writes its own pictures into a fresh test folder, and most items use a 129 x
 * 146 slot, where a 400 x 300 picture fits as 125 x 94.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "CBrandingData.h"
#include "TestFolder.h"
#include "controls/CThumbItem.h"
#include "files/G4TiffWriter.h"
#include "files/ImageFiles.h"
#include "tests/AppTestEnvironment.h"
#include "tests/RecordingServices.h"

namespace {

using apptest::PostedMessage;
using apptest::RecordingThumbOwner;

TEST(ThumbItemFit, Table) {
    // rect is the slot as left, top, right, bottom; iw and ih are the picture size; fitted is the
    // expected placed rectangle.
    struct Case {
        IntRect rect;
        int iw, ih;
        bool ok;
        IntRect fitted;
    };
    // The second case is the first shifted by 100, 50, and its result shifts by the same amounts.
    // A 5 x 5 slot still fits, while a 4 x 4 slot, a zero width or height, a right edge left of
    // the left one, or a zero-width picture all fail.
    const Case cases[] = {
        // landscape in a 129 x 146 slot: 127 x 96 (half-height 48.375 cut to 48), then 125 x 94
        {{0, 0, 129, 146}, 400, 300, true, {2, 26, 127, 120}},
        {{100, 50, 229, 196}, 400, 300, true, {102, 76, 227, 170}},
        // portrait: spans the height, half-width 54.75 cut to 54
        {{0, 0, 129, 146}, 300, 400, true, {11, 2, 117, 144}},
        {{0, 0, 5, 5}, 10, 10, true, {2, 1, 3, 3}},
        {{0, 0, 4, 4}, 10, 10, false, {}},
        {{0, 0, 0, 146}, 400, 300, false, {}},
        {{0, 0, 129, 0}, 400, 300, false, {}},
        {{10, 10, 5, 50}, 400, 300, false, {}},
        {{0, 0, 129, 146}, 0, 300, false, {}},
    };
    for (const Case& c : cases) {
        // Filled with -7 so that a successful case proves FitThumbnail wrote every field; failed
        // cases leave it unchecked.
        IntRect fitted{-7, -7, -7, -7};
        EXPECT_EQ(FitThumbnail(c.rect, c.iw, c.ih, &fitted), c.ok) << c.rect.right << "x" << c.rect.bottom;
        if (c.ok) {
            EXPECT_EQ(fitted, c.fitted) << c.iw << "x" << c.ih;
        }
    }
}

class ThumbItemTest : public testsupport::TestFolder {
protected:
    ThumbItemTest() : TestFolder("app_thumb_") {}

    // A w x h PNG of one colour in the test folder.
    std::string Picture(const std::string& name, int w, int h, const QColor& colour = QColor(20, 160, 90)) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        const std::string path = Path(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(img.save(QString::fromStdString(path)));
        return path;
    }

    // Records posted messages, cursor and redraw requests, and what its opener opened; items get
    // its address at Init.
    RecordingThumbOwner owner;
};

TEST_F(ThumbItemTest, LoadsAFittedPictureAndDropsItOnFailure) {
    CThumbItem item;
    // Init takes the message, the id, the slot corners and the owner; the last flag turns the
    // frame on, as FrameColoursByState shows.
    item.Init(WM_THUMB_NOTIFY, 0, 0, 0, 129, 146, &owner, true);
    const std::string file = Picture("page.png", 400, 300);
    ASSERT_TRUE(item.LoadThumbnail(file));
    EXPECT_EQ(item.Picture().size(), QSize(125, 94));
    EXPECT_EQ(item.GetPath(), file);

    // A failed load drops the picture but leaves the last good path in place.
    EXPECT_FALSE(item.LoadThumbnail(Path("missing.png")));
    EXPECT_FALSE(item.HasPicture());
    EXPECT_EQ(item.GetPath(), file);

    CThumbItem flat;
    flat.Init(WM_THUMB_NOTIFY, 1, 0, 0, 0, 146, &owner, true);
    // A zero-width slot fails the fit, so the load fails before any path is recorded.
    EXPECT_FALSE(flat.LoadThumbnail(file));
    EXPECT_FALSE(flat.HasPicture());
    EXPECT_TRUE(flat.GetPath().empty());

    item.SetIndex(2);
    // Clear also forgets the index set just before, leaving -1.
    item.Clear();
    EXPECT_FALSE(item.HasPicture());
    EXPECT_TRUE(item.GetPath().empty());
    EXPECT_EQ(item.GetIndex(), -1);
}

TEST_F(ThumbItemTest, ShowsTheCapturesTiffPagesBlackAndWhiteAndColour) {
    // a 400 x 300 page, its left half dark, as the capture writes it: a G4 page and a colour TIFF
    cv::Mat page(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    page(cv::Rect(0, 0, 200, 300)).setTo(cv::Scalar(40, 30, 20));
    cv::Mat grey;
    // The G4 page is written from a one-channel grey copy, while the colour file keeps three
    // channels.
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    CG4TiffWriter g4;
    g4.SetPath(Path("bw.tif"));
    ASSERT_EQ(g4.AddPage(grey), 0);
    ASSERT_TRUE(imaging::WriteImageFile(Path("colour.TIF"), page));
    for (const char* name : {"bw.tif", "colour.TIF"}) {
        CThumbItem item;
        item.Init(WM_THUMB_NOTIFY, 0, 0, 0, 129, 146, &owner, true);
        ASSERT_TRUE(item.LoadThumbnail(Path(name))) << name;
        EXPECT_EQ(item.GetPath(), Path(name));
        const QImage& shown = item.Picture();
        ASSERT_EQ(shown.size(), QSize(125, 94)) << name;
        // Column 20 of 125 lies in the dark left half and column 105 in the white right half, with
        // row 47 at mid-height.
        EXPECT_LT(qGray(shown.pixel(20, 47)), 60) << name << ": the dark half shows";
        EXPECT_GT(qGray(shown.pixel(105, 47)), 230) << name << ": the white half shows";
    }
}

TEST_F(ThumbItemTest, LoadsBitmapResourcesFromTheSearchPrefix) {
    Picture("165.png", 30, 20, Qt::yellow);
    // Resource 165 is found as 165.png under the "bitmaps" search prefix, which now points at the
    // test folder.
    QDir::addSearchPath(QStringLiteral("bitmaps"), QString::fromStdString(dir_.string()));
    CThumbItem item;
    item.Init(WM_THUMB_NOTIFY, 0, 0, 0, 129, 146, &owner, true);
    ASSERT_TRUE(item.LoadFromResource(165));
    EXPECT_EQ(item.Picture().size(), QSize(30, 20));
    EXPECT_TRUE(item.GetPath().empty());
    // No 194.png exists there, so that resource fails.
    EXPECT_FALSE(item.LoadFromResource(194));
    // Clearing the prefix keeps the test folder out of later tests.
    QDir::setSearchPaths(QStringLiteral("bitmaps"), {});

    // a placeholder without a path shows its picture and ignores the mouse
    item.SetPicture(QImage(30, 20, QImage::Format_RGB32));
    // The press is reported as handled, yet neither the release nor the right press acts without a
    // path.
    EXPECT_TRUE(item.OnLButtonDown(10, 10));
    EXPECT_FALSE(item.OnLButtonUp(10, 10));
    EXPECT_FALSE(item.OnRButtonDown(10, 10));
    EXPECT_TRUE(owner.posted.empty());
    EXPECT_TRUE(owner.opener.opened.empty());
}

// Events: L / l left press / release, R right press, each followed by + (inside) or - (outside).
struct MouseCase {
    // Each case gives the id, whether a picture is loaded, whether the path is kept, the event
    // string, the lParams expected and how many times the file is opened.
    const char* name;
    int id;
    bool picture;
    bool path;
    const char* events;
    std::vector<intptr_t> posted;  // lParams posted with WM_THUMB_NOTIFY and the item's id
    int opens;
};

TEST_F(ThumbItemTest, MouseSequences) {
    const std::string file = Picture("page.png", 400, 300);
    // In "pressed stays set until a press outside", the first release inside posts 1 and opens the
    // file. The second release inside does the same because pressed is still set. After the
    // outside press, the last release does nothing: two posts, two opens.
    const MouseCase cases[] = {
        {"click inside", 3, true, true, "L+ l+", {1}, 1},
        {"press inside, release outside", 3, true, true, "L+ l-", {}, 0},
        {"press outside, release inside", 3, true, true, "L- l+", {}, 0},
        {"right press inside", 3, true, true, "R+", {2}, 0},
        {"right press outside", 3, true, true, "R-", {}, 0},
        {"pressed stays set until a press outside", 3, true, true, "L+ l+ l+ L- l+", {1, 1}, 2},
        {"logo id -1", -1, true, true, "L+ l+ R+", {}, 0},
        {"empty slot", 3, true, false, "L+ l+ R+", {}, 0},
        {"no picture", 3, false, true, "L+ l+ R+", {}, 0},
    };
    for (const MouseCase& c : cases) {
        RecordingThumbOwner recorder;
        CThumbItem item;
        // The slot runs from 10, 20 to 139, 166, so x 50 is inside and x 300 is beyond the right
        // edge.
        item.Init(WM_THUMB_NOTIFY, c.id, 10, 20, 139, 166, &recorder, true);
        if (c.picture) {
            ASSERT_TRUE(item.LoadThumbnail(file));
        }
        // Clearing the path after a good load models an empty slot that still holds a picture.
        if (!c.path) item.SetPath({});
        std::istringstream in(c.events);
        std::string e;
        while (in >> e) {
            const int x = e[1] == '+' ? 50 : 300;
            const int y = 60;
            if (e[0] == 'L') item.OnLButtonDown(x, y);
            if (e[0] == 'l') item.OnLButtonUp(x, y);
            if (e[0] == 'R') item.OnRButtonDown(x, y);
        }
        std::vector<PostedMessage> expected;
        for (intptr_t code : c.posted)
            expected.push_back({WM_THUMB_NOTIFY, static_cast<uintptr_t>(c.id), code});
        EXPECT_EQ(recorder.posted, expected) << c.name;
        // Each click inside opens the loaded file once through the owner's opener.
        EXPECT_EQ(recorder.opener.opened, std::vector<std::string>(c.opens, file)) << c.name;
    }
}

TEST_F(ThumbItemTest, HoverCursorAndRedraws) {
    CThumbItem item;
    item.Init(WM_THUMB_NOTIFY, 0, 10, 20, 139, 166, &owner, true);
    ASSERT_TRUE(item.LoadThumbnail(Picture("page.png", 400, 300)));
    // Entering sets hover, asks once for the hand cursor and redraws the slot grown by 3.
    item.OnMouseMove(50, 60);
    EXPECT_TRUE(item.Hover());
    EXPECT_EQ(owner.handCursors, 1);
    ASSERT_EQ(owner.invalidated.size(), 1u);
    EXPECT_EQ(owner.invalidated[0], (IntRect{7, 17, 142, 169}));  // grown by 3 on every side
    item.OnMouseMove(60, 60);
    EXPECT_EQ(owner.invalidated.size(), 1u);  // still inside: no redraw
    item.OnMouseMove(139, 60);                // the right edge is outside
    EXPECT_FALSE(item.Hover());
    EXPECT_EQ(owner.invalidated.size(), 2u);
    // Cursor checks treat the top-left corner as inside and the bottom-right one as outside.
    EXPECT_TRUE(item.OnSetCursor(10, 20));
    EXPECT_FALSE(item.OnSetCursor(139, 166));

    item.OnLButtonDown(50, 60);
    item.OnMouseMove(50, 60);
    // ResetState clears both hover and pressed in one call.
    item.ResetState();
    EXPECT_FALSE(item.Hover());
    EXPECT_FALSE(item.Pressed());

    // an empty path or a selected item ignores moves
    item.SetPath({});
    item.OnMouseMove(50, 60);
    EXPECT_FALSE(item.Hover());
}

TEST_F(ThumbItemTest, LogoOpensOnlyTheBrandingLink) {
    CThumbItem logo;
    // Id -1 marks the logo; its slot is 130 x 55 and has no frame.
    logo.Init(WM_THUMB_NOTIFY, -1, 5, 10, 135, 65, &owner, false);
    logo.SetPicture(QImage(129, 55, QImage::Format_RGB888));
    // The link is shared branding state, so it is saved and restored around the test.
    const std::string saved = BrandingRecord().link;
    BrandingRecord().link = "https://example.com/orvane";
    EXPECT_TRUE(logo.OpenLink(20, 20));
    EXPECT_FALSE(logo.OpenLink(200, 20));
    // A hit inside still returns true for this link and for an empty one, yet the final check
    // expects only the first link to have been opened.
    BrandingRecord().link = "file:///etc/passwd";
    EXPECT_TRUE(logo.OpenLink(20, 20));
    BrandingRecord().link.clear();
    EXPECT_TRUE(logo.OpenLink(20, 20));
    BrandingRecord().link = saved;
    EXPECT_EQ(owner.opener.opened, std::vector<std::string>{"https://example.com/orvane"});
    // Opening a link posts no message.
    EXPECT_TRUE(owner.posted.empty());
}

TEST_F(ThumbItemTest, FrameColoursByState) {
    const QColor grey(128, 128, 128), white(Qt::white), black(Qt::black), back(10, 20, 30);
    // topLeft is the colour expected on the left and top edges, bottomRight the one on the right
    // and bottom edges.
    struct Case {
        const char* name;
        bool frame;
        const char* events;  // M move inside, L press inside
        QColor topLeft, bottomRight;
        bool drawn;
    };
    // Hover draws white above and left and black below and right, and pressed with hover swaps
    // them. Pressed without hover keeps the idle grey, and without a frame the background stays.
    const Case cases[] = {
        {"idle", true, "", grey, grey, true},
        {"idle without frame", false, "", back, back, false},
        {"hover", true, "M", white, black, true},
        {"pressed with hover", true, "M L", black, white, true},
        {"pressed alone", true, "L", grey, grey, true},
    };
    const std::string file = Picture("page.png", 400, 300);
    for (const Case& c : cases) {
        CThumbItem item;
        item.Init(WM_THUMB_NOTIFY, 0, 10, 20, 139, 166, &owner, c.frame);
        ASSERT_TRUE(item.LoadThumbnail(file));
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'M') item.OnMouseMove(50, 60);
            if (*e == 'L') item.OnLButtonDown(50, 60);
        }
        QImage canvas(160, 180, QImage::Format_RGB32);
        canvas.fill(back);
        QPainter p(&canvas);
        item.Draw(p);
        p.end();
        // x 10 and y 20 are the first inside column and row; x 138 and y 165 are the last ones,
        // because the right and bottom coordinates are exclusive; x 9 is just outside.
        EXPECT_EQ(canvas.pixelColor(10, 90), c.topLeft) << c.name << " left edge";
        EXPECT_EQ(canvas.pixelColor(70, 20), c.topLeft) << c.name << " top edge";
        EXPECT_EQ(canvas.pixelColor(138, 90), c.bottomRight) << c.name << " right edge";
        EXPECT_EQ(canvas.pixelColor(70, 165), c.bottomRight) << c.name << " bottom edge";
        EXPECT_EQ(canvas.pixelColor(9, 90), back) << c.name << " outside";
    }
}

TEST_F(ThumbItemTest, DrawsThePictureCentredWithItsNumber) {
    CThumbItem item;
    item.Init(WM_THUMB_NOTIFY, 0, 0, 0, 129, 146, &owner, false);
    ASSERT_TRUE(item.LoadThumbnail(Picture("page.png", 400, 300, QColor(20, 160, 90))));
    item.SetIndex(0);
    item.SetCaption(QStringLiteral("A"));
    QImage canvas(140, 160, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    item.Draw(p);
    p.end();
    // 125 x 94 drawn at centre - half + 1: x 3..127, y 27..120
    EXPECT_EQ(canvas.pixelColor(126, 119), QColor(20, 160, 90));
    EXPECT_EQ(canvas.pixelColor(127, 60), QColor(20, 160, 90));
    EXPECT_EQ(canvas.pixelColor(2, 60), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(60, 26), QColor(Qt::white));
    // the number went into the picture itself in black at its top-left corner
    bool dark = false;
    // Scans the stored picture's top-left 12 x 12 pixels for any pure black one.
    for (int y = 0; y < 12 && !dark; ++y)
        for (int x = 0; x < 12 && !dark; ++x) dark = item.Picture().pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(dark);
    // " 1 " in red near the bottom-left, from left + 15
    bool red = false;
    // Searches rows 100 to 145 and columns 15 to 59; the thresholds accept any strongly red pixel
    // rather than one exact colour.
    for (int y = 100; y < 146 && !red; ++y)
        for (int x = 15; x < 60 && !red; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(red);
}

}  // namespace
