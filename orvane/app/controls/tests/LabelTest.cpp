/*
 * Tests CLabel and CXPGroupBox: the gradient band rule, the text flags chosen from a static style,
 * which clicks open an address or notify the parent, group box geometry, and the pixels of the
 * painted widgets. Lines finds the rows of drawn text in a grabbed image, so the tests can check
 * where text sits without depending on exact font metrics.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include "controls/CLabel.h"
#include "controls/CXPGroupBox.h"
#include "tests/AppTestEnvironment.h"
#include "tests/RecordingServices.h"

namespace {

TEST(LabelRules, GradientBands) {
    // ten pixels from black to red: ten bands stepping 255 * 256 / 10 = 6528 in fixed point
    const auto ten = GradientBands(0, 10, MakeColourRef(0, 0, 0), MakeColourRef(255, 0, 0));
    ASSERT_EQ(ten.size(), 10u);
    // Each red is i * 6528 / 256 truncated; e.g. 3 * 6528 = 19584, / 256 = 76.5, gives 76.
    const int reds[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ten[i].colour, MakeColourRef(reds[i], 0, 0)) << i;
        EXPECT_EQ(ten[i].left, i);
        EXPECT_EQ(ten[i].right, i == 9 ? 10 : i + 2) << "one pixel wider than its share";
    }
    // falling channels step down
    const auto down = GradientBands(0, 4, MakeColourRef(0, 200, 100), MakeColourRef(0, 0, 100));
    ASSERT_EQ(down.size(), 4u);
    EXPECT_EQ(down[0].colour, MakeColourRef(0, 200, 100));
    EXPECT_EQ(down[3].colour, MakeColourRef(0, 50, 100));

    // wide: at most 100 bands, starting where the share begins and ending at the right edge
    const auto wide = GradientBands(20, 270, MakeColourRef(0, 0, 0), MakeColourRef(0, 0, 250));
    ASSERT_EQ(wide.size(), 100u);
    EXPECT_EQ(wide.front(), (GradientBand{20, 23, MakeColourRef(0, 0, 0)}));
    EXPECT_EQ(wide[1].left, 22);
    EXPECT_EQ(wide.back().right, 270);
    // Neighbouring bands touch or overlap, so no gap is left unpainted.
    for (size_t i = 1; i < wide.size(); ++i) EXPECT_LE(wide[i].left, wide[i - 1].right);

    // An empty or reversed range yields no bands.
    EXPECT_TRUE(GradientBands(5, 5, 0, 0).empty());
    EXPECT_TRUE(GradientBands(5, 3, 0, 0).empty());
}

// Word wrap is added unless the style is LeftNoWrap, and a tab adds TextExpandTabs; CentreImage
// centres a single line both ways, but a text with a line break is centred horizontally only and
// wrapped.
TEST(LabelRules, TextFlagsFromTheStaticStyle) {
    struct Case {
        LabelStaticStyle style;
        const char* text;
        int flags;
    };
    const Case cases[] = {
        {LabelStaticStyle::Left, "a b", Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap},
        {LabelStaticStyle::Centre, "a b", Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap},
        {LabelStaticStyle::Right, "a b", Qt::AlignTop | Qt::AlignRight | Qt::TextWordWrap},
        {LabelStaticStyle::LeftNoWrap, "a b", Qt::AlignTop | Qt::AlignLeft},
        {LabelStaticStyle::Left, "a\tb",
         Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs},
        {LabelStaticStyle::CentreImage, "a b", Qt::AlignCenter | Qt::TextSingleLine},
        {LabelStaticStyle::CentreImage, "a\r\nb", Qt::AlignHCenter | Qt::TextWordWrap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelTextFlags(c.style, QString::fromUtf8(c.text)), c.flags) << c.text;
}

// Notify mode hands the click to the parent with no address. Otherwise the link target, or the
// text when the target is empty, opens only for http and https; mode 2 opens mailto: plus the
// text, refused for one with a space; mode 0 opens nothing.
TEST(LabelRules, ClickOpensOnlyWebAndMailAddresses) {
    struct Case {
        bool notify;
        int link;
        const char* address;
        const char* text;
        LabelClick expected;
    };
    const Case cases[] = {
        {true, 1, "https://a.example", "x", {LabelClick::NotifyParent, ""}},
        {false, 1, "https://a.example/p", "x", {LabelClick::Open, "https://a.example/p"}},
        {false, 1, "", "http://b.example", {LabelClick::Open, "http://b.example"}},
        {false, 1, "", "C:\\Windows\\notepad.exe", {}},
        {false, 1, "javascript:alert(1)", "x", {}},
        {false, 1, "file:///etc/passwd", "x", {}},
        {false, 2, "", "a@b.example", {LabelClick::Open, "mailto:a@b.example"}},
        {false, 2, "", "a b@c", {}},
        {false, 0, "https://a.example", "https://a.example", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelClickOf(c.notify, c.link, c.address, c.text), c.expected)
            << c.address << " " << c.text;
}

// With the fifth argument 1 the frame is an 18-high band with the client below it; with 0 the
// frame starts at half the caption height, 14 / 2 = 7, and the sixth argument 1 centres the
// 40-wide caption at (200 - 40) / 2 = 80, while 2 puts its right at 200 - 8 = 192.
TEST(LabelRules, GroupBoxGeometry) {
    const GroupBoxGeometry band = GroupBoxGeometryOf(200, 100, 40, 14, 1, 0);
    EXPECT_EQ(band.frame, (IntRect{0, 0, 200, 18}));
    EXPECT_EQ(band.client, (IntRect{0, 18, 200, 100}));
    EXPECT_EQ(band.caption.left, 8);
    const GroupBoxGeometry frame = GroupBoxGeometryOf(200, 100, 40, 14, 0, 1);
    EXPECT_EQ(frame.frame, (IntRect{0, 7, 200, 100}));
    EXPECT_EQ(frame.caption, (IntRect{80, 0, 120, 14}));
    EXPECT_EQ(GroupBoxGeometryOf(200, 100, 40, 14, 0, 2).caption.right, 192);
}

bool IsColour(const QColor& a, const QColor& b) {
    // Compares only red, green and blue, so alpha and colour spec differences do not matter.
    return a.rgb() == b.rgb();
}

// Rows that hold a pixel of colour c (or, with dark, any pixel darker than mid-grey, as anti-aliased black
// text has), and the leftmost and rightmost such column of each line of rows.
struct TextLine {
    int top, bottom, left, right;
};
// Consecutive rows with a hit form one line, widened to the extreme columns seen; a row without a
// hit ends it.
std::vector<TextLine> Lines(const QImage& img, const QColor& c, bool dark = false) {
    std::vector<TextLine> lines;
    bool inLine = false;
    for (int y = 0; y < img.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < img.width(); ++x)
            if (dark ? qGray(img.pixel(x, y)) < 128 : IsColour(img.pixelColor(x, y), c)) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({y, y, left, right});
        inLine = true;
        TextLine& l = lines.back();
        l.bottom = y;
        l.left = std::min(l.left, left);
        l.right = std::max(l.right, right);
    }
    return lines;
}

// The bottom-right pixel shows the face, and the text forms one line at least 8 rows high.
TEST(Label, DefaultsPaintWindowTextOnButtonFace) {
    CLabel label;
    label.resize(160, 30);
    label.SetCaption(QStringLiteral("Static text"));
    QFont big = label.font();
    big.setPixelSize(18);
    label.setFont(big);
    const QImage shot = label.grab().toImage();
    const QColor face = label.palette().color(QPalette::Button);
    const QColor text = label.palette().color(QPalette::WindowText);
    EXPECT_TRUE(IsColour(shot.pixelColor(158, 28), face));
    const auto lines = Lines(shot, text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0].bottom - lines[0].top, 8);  // drawn in the label's own (18-pixel) font
}

// Right style: each line must end at column 114 or later and at least one must start past column
// 10; Left style mirrors this, proving both wrapping and alignment.
TEST(Label, RightStyleWrapsWordsRightAligned) {
    for (LabelStaticStyle style : {LabelStaticStyle::Right, LabelStaticStyle::Left}) {
        CLabel label;
        label.resize(120, 120);
        label.SetTextColour(Qt::black).SetBackground(Qt::white);
        label.SetStaticStyle(style);
        label.SetCaption(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"));
        const auto lines = Lines(label.grab().toImage(), Qt::black, true);
        ASSERT_GE(lines.size(), 2u);
        int ragged = 0;
        for (const TextLine& l : lines) {
            if (style == LabelStaticStyle::Right) {
                EXPECT_GE(l.right, 114);
                ragged += l.left > 10;
            } else {
                EXPECT_LE(l.left, 4);
                ragged += l.right < 110;
            }
        }
        EXPECT_GE(ragged, 1);
    }
}

// The gradient runs from black on the left to red 250 on the right, and the green shadow must be
// drawn somewhere. On the flashing label each timer tick toggles the text: the first hides it, the
// second shows it again.
TEST(Label, GradientShadowAndFlashing) {
    CLabel label;
    label.resize(200, 30);
    label.SetCaption(QStringLiteral("Flash"));
    label.SetBackground(QColor(0, 0, 0), QColor(250, 0, 0), true);
    label.SetTextColour(Qt::white).SetShadowText(true).SetShadowColour(QColor(0, 255, 0));
    QImage shot = label.grab().toImage();
    EXPECT_LT(shot.pixelColor(1, 28).red(), 10);
    EXPECT_GT(shot.pixelColor(198, 28).red(), 230);
    EXPECT_FALSE(Lines(shot, QColor(0, 255, 0)).empty());

    CLabel flashing;
    flashing.resize(120, 30);
    flashing.SetCaption(QStringLiteral("Flash"));
    flashing.SetTextColour(Qt::black).SetBackground(Qt::white).SetTextFlashing(true);
    EXPECT_TRUE(flashing.FlashTimerRunning());
    EXPECT_FALSE(Lines(flashing.grab().toImage(), Qt::black).empty());
    flashing.OnFlashTimer();
    EXPECT_TRUE(Lines(flashing.grab().toImage(), Qt::black).empty());
    flashing.OnFlashTimer();
    EXPECT_FALSE(Lines(flashing.grab().toImage(), Qt::black).empty());
    flashing.SetTextFlashing(false);
    EXPECT_FALSE(flashing.FlashTimerRunning());
}

void ClickLabel(CLabel& label) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, label.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    QApplication::sendEvent(&label, &release);
}

// Without link mode the click does nothing; with it the caption opens; a file: target is refused;
// email mode opens the mailto: address. Notify mode then emits ParentNotify and the opener is not
// called again.
TEST(Label, ClicksOpenLinksOrNotifyTheParent) {
    apptest::RecordingOpener opener;
    CLabel label;
    label.resize(200, 20);
    label.SetOpener(&opener);
    QSignalSpy notes(&label, &CLabel::ParentNotify);
    label.SetCaption(QStringLiteral("https://example.com/help"));
    ClickLabel(label);  // no link mode: nothing
    label.SetLinkMode(true);
    ClickLabel(label);
    label.SetLinkTarget(QStringLiteral("file:///etc/passwd"));
    ClickLabel(label);  // refused
    label.SetEmailLink(true);
    label.SetCaption(QStringLiteral("help@example.com"));
    ClickLabel(label);
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{"https://example.com/help", "mailto:help@example.com"}));
    EXPECT_EQ(notes.count(), 0);

    label.SetLinkMode(true, true);
    ClickLabel(label);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), kLabelNotifyClicked);
    EXPECT_EQ(opener.opened.size(), 2u);
}

// The band style paints the band colour at the top right and the client colour below.
TEST(GroupBox, BandAndFrameStyles) {
    const QColor frame(0, 0, 200), band(200, 220, 255), client(250, 250, 240);
    CXPGroupBox box;
    box.resize(200, 100);
    box.setTitle(QStringLiteral("Group"));
    box.SetFrameColour(frame).SetBandColour(band).SetClientColour(client).SetCaptionStyle(1);
    QImage shot = box.grab().toImage();
    EXPECT_TRUE(IsColour(shot.pixelColor(190, 8), band));
    EXPECT_TRUE(IsColour(shot.pixelColor(100, 80), client));

    // In the frame style the top line runs at half the font height: present right of the
    // left-aligned caption, absent under it, and the left edge is frame coloured.
    box.SetCaptionStyle(0).SetCaptionAlignment(0);
    shot = box.grab().toImage();
    const int top = QFontMetrics(box.font()).height() / 2;
    EXPECT_TRUE(IsColour(shot.pixelColor(150, top), frame));  // the top line right of the caption
    EXPECT_FALSE(IsColour(shot.pixelColor(10, top), frame));  // the gap under the caption
    EXPECT_TRUE(IsColour(shot.pixelColor(0, 60), frame));
}

}  // namespace
