// The main window's geometry and texts: dialog units to pixels, the size rule, the thumbnail strip's
// rotation, the per-language texts and tooltips, and the painted colours.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "controls/CFxButton.h"
#include "main/MainLayout.h"
#include "main/MainWindowTexts.h"
#include "source/CameraControlNames.h"

using namespace mainwintest;

namespace {

TEST(MainLayout, DialogUnitsRoundEachEdge) {
    struct Row {
        int x, y, w, h;
        DialogBaseUnits base;
        IntRect expected;
    };
    const Row rows[] = {
        {0, 0, 599, 398, {6, 12}, {0, 0, 899, 597}},      // the window: 898.5 rounds up
        {83, 7, 362, 375, {6, 12}, {125, 11, 668, 573}},  // preview area
        {451, 8, 44, 22, {7, 17}, {789, 17, 866, 64}},    // a larger font
        {1, 1, 1, 1, {6, 12}, {2, 2, 3, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(r.expected, DialogUnitsToPixels(r.x, r.y, r.w, r.h, r.base));
    }
}

TEST(MainLayout, LayoutTableOrderAndGaps) {
    const auto table = LayoutTable();
    EXPECT_EQ(1041, table[0]);
    EXPECT_EQ(1083, table[39]);
    for (int i : {40, 41, 42, 46, 127}) EXPECT_EQ(-1, table[i]) << i;
    EXPECT_EQ(1007, table[43]);
    EXPECT_EQ(1166, table[44]);
    EXPECT_EQ(1085, table[45]);
    // every control of the window but the two hidden frames is in it
    for (const ControlSpec& c : MainControls()) {
        const bool listed = std::find(table.begin(), table.end(), c.id) != table.end();
        EXPECT_EQ(c.id != 1078 && c.id != 1157, listed) << c.id;
    }
}

TEST(MainLayout, SizeChangeMovesOnlyOnTheFirstMaximiseOrRestore) {
    const IntRect r{10, 20, 30, 40};
    EXPECT_EQ((IntRect{10, 20, 130, 90}), FollowSizeChange(1007, r, 100, 50));
    EXPECT_EQ((IntRect{10, 70, 130, 90}), FollowSizeChange(1166, r, 100, 50));
    EXPECT_EQ((IntRect{110, 20, 130, 40}), FollowSizeChange(1041, r, 100, 50));

    SizeTracker t;
    const std::pair<int, bool> steps[] = {{SizeTracker::Restored, false},  {SizeTracker::Maximised, true},
                                          {SizeTracker::Maximised, false}, {SizeTracker::Minimised, false},
                                          {SizeTracker::Restored, true},   {SizeTracker::Restored, false},
                                          {SizeTracker::Maximised, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(steps[i].second, t.WouldMove(steps[i].first)) << i;
        EXPECT_EQ(steps[i].second, t.ShouldMove(steps[i].first)) << i;
    }
}

TEST(MainLayout, ThumbnailSlotsAndPlaces) {
    EXPECT_EQ((IntRect{5, 75, 135, 200}), ThumbnailSlot(0, 597));
    EXPECT_EQ((IntRect{5, 465, 135, 590}), ThumbnailSlot(3, 597));
    const std::pair<int, int> places[] = {{0, 0}, {3, 3}, {4, 0}, {5, 1}, {9, 1}};
    for (auto [added, slot] : places) {
        EXPECT_EQ(slot, ThumbnailPlaceOf(added).slot) << added;
        EXPECT_EQ(added >= 4, ThumbnailPlaceOf(added).reuse) << added;
    }
}

TEST(MainWindowTexts, MessageTextsByLanguage) {
    EXPECT_FALSE(MessageTextsOf(3).has_value());
    EXPECT_FALSE(MessageTextsOf(-1).has_value());
    const auto simplified = MessageTextsOf(0), traditional = MessageTextsOf(1), english = MessageTextsOf(2);
    ASSERT_TRUE(simplified && traditional && english);
    EXPECT_EQ((*simplified)[4], (*traditional)[4]) << "the traditional table keeps the simplified text 4";
    EXPECT_EQ("USB connection is not reliable, please check!", (*english)[15]);
    for (int unused : {7, 8, 13, 14}) EXPECT_TRUE((*english)[unused].empty());
    for (int i : {0, 1, 2, 3, 5, 6, 9, 10, 11, 12, 15}) {
        EXPECT_FALSE((*traditional)[i].empty()) << i;
        EXPECT_NE((*simplified)[i], (*english)[i]) << i;
    }
}

class MainWindowLookTest : public ::testing::Test {
protected:
    MainWindowWorld world{"mw_look"};
    std::unique_ptr<CountingDlg> dlg;

    void SetUp() override { world.Machine().AddCamera("1-1", "3C4D", "1A2B", 21); }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
    }
    void Start(const char* language = "CHS") {
        world.WriteSysIni({{"Language", "Current", language}});
        dlg = std::make_unique<CountingDlg>(world.Services());
        ASSERT_TRUE(dlg->OnInitDialog());
    }
};

TEST_F(MainWindowLookTest, TextsAndTooltipsFollowTheLanguage) {
    Start("EN");
    EXPECT_EQ(QStringLiteral("Image control"), FindControl<QGroupBox>(dlg.get(), 1051)->title());
    EXPECT_EQ(QStringLiteral("multipage PDF"), FindControl<QAbstractButton>(dlg.get(), 1036)->text());
    EXPECT_EQ(QStringLiteral("Rotate 90° CW"), FindControl<QWidget>(dlg.get(), 1011)->toolTip());
    EXPECT_EQ(QString::fromStdString(NoticeLineOf(2)), FindControl<QLabel>(dlg.get(), 1166)->text());
    dlg->LoadControlTexts(1);
    EXPECT_EQ(QStringLiteral("Rotate 90° left"), FindControl<QWidget>(dlg.get(), 1011)->toolTip());
    EXPECT_EQ(QStringLiteral("視訊流控制"), FindControl<QGroupBox>(dlg.get(), 1051)->title());
    dlg->LoadControlTexts(0);
    EXPECT_EQ(QStringLiteral("左转90°"), FindControl<QWidget>(dlg.get(), 1011)->toolTip());
    // every image button has its pictures: it draws something other than its key colour
    for (int id : {1041, 1018, 1011, 1085}) {
        const QImage face = FindControl<CFxButton>(dlg.get(), id)->Render(260, false);
        EXPECT_NE(face.pixelColor(face.width() / 2, face.height() / 2), QColor(Qt::black)) << id;
    }
}

// The text of a check box, radio button or label and the room its style gives it, measured here with the
// style's own rectangles: a button's text starts right of its indicator and spacing.
struct Measured {
    QString text;
    QRect room;
};
Measured Measure(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const auto part =
            qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        return {b->text(), b->style()->subElementRect(part, &option, b)};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) return {l->text(), l->contentsRect()};
    if (auto* g = qobject_cast<QGroupBox*>(w)) return {g->title(), g->rect().adjusted(8, 0, -8, 0)};
    return {};
}

TEST_F(MainWindowLookTest, EveryControlTextFitsItsRectangleInEachLanguage) {
    struct Row {
        const char* key;
        int language;
        const char* family;
    };
    const Row rows[] = {
        {"CHS", 0, "AR PL UMing CN"}, {"CNT", 1, "AR PL UMing CN"}, {"EN", 2, "Liberation Sans"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        if (dlg) dlg->DestroyWindow();
        Start(row.key);
        // the dialog face of the language, not shrunk below legibility
        EXPECT_EQ(QString::fromUtf8(row.family), QFontInfo(dlg->font()).family());
        EXPECT_GE(dlg->font().pixelSize(), 10);
        EXPECT_LE(dlg->font().pixelSize(), 12);
        int measured = 0;
        for (const ControlSpec& c : MainControls()) {
            QWidget* w = FindControl<QWidget>(dlg.get(), c.id);
            ASSERT_NE(w, nullptr) << c.id;
            if (qobject_cast<CFxButton*>(w)) continue;  // image buttons show their bitmaps, not a text
            const Measured m = Measure(w);
            if (m.text.isEmpty()) continue;
            ++measured;
            const QFontMetrics metrics(w->font());
            EXPECT_EQ(dlg->font().family(), w->font().family()) << c.id;
            EXPECT_EQ(dlg->font().pixelSize(), w->font().pixelSize()) << c.id;
            EXPECT_LE(metrics.horizontalAdvance(m.text), m.room.width())
                << c.id << " \"" << m.text.toStdString() << "\" in " << w->width() << " px";
            if (!qobject_cast<QGroupBox*>(w)) {
                EXPECT_LE(metrics.height(), m.room.height()) << c.id << " " << m.text.toStdString();
            }
        }
        EXPECT_GE(measured, 22) << "every text of the window is measured";
    }
}

TEST_F(MainWindowLookTest, TheWindowHasMinimiseAndMaximiseButtons) {
    Start();
    const Qt::WindowFlags flags = dlg->windowFlags();
    EXPECT_EQ(Qt::Window, dlg->windowType()) << "a main window, not a dialog the desktop would not maximise";
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
}

TEST_F(MainWindowLookTest, QtsOwnTextsAndTheCameraNamesFollowTheLanguage) {
    struct Row {
        const char* key;
        int language;
        const char *ok, *fileName, *brightness;
    };
    const Row rows[] = {{"CHS", 0, "确定", "文件名称(&N)：", "亮度"},
                        {"CNT", 1, "確定", "檔名(&N)：", "亮度"},
                        {"EN", 2, "OK", "File &name:", "Brightness"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        Start(row.key);
        QDialogButtonBox buttons(QDialogButtonBox::Ok);
        EXPECT_EQ(QString::fromUtf8(row.ok), buttons.button(QDialogButtonBox::Ok)->text());
        QFileDialog chooser(dlg.get());
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = chooser.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(QString::fromUtf8(row.fileName), label->text());
        EXPECT_EQ(QString::fromUtf8(row.brightness),
                  QCoreApplication::translate(kCameraNamesContext, CameraControlName(V4L2_CID_BRIGHTNESS)));
    }
    // a change of language in the settings takes Qt's texts along
    dlg->LoadMessageTexts(1);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(QStringLiteral("取消"), buttons.button(QDialogButtonBox::Cancel)->text());
    // and they go with the window
    dlg->DestroyWindow();
    dlg.reset();
    EXPECT_EQ(QStringLiteral("Brightness"),
              QCoreApplication::translate(kCameraNamesContext, CameraControlName(V4L2_CID_BRIGHTNESS)));
    QDialogButtonBox english(QDialogButtonBox::Ok);
    EXPECT_EQ(QStringLiteral("OK"), english.button(QDialogButtonBox::Ok)->text());
}

TEST_F(MainWindowLookTest, MaximiseMovesTheRightSideAndRestoreMovesItBack) {
    Start();
    const IntRect client = dlg->lastClientRect;
    const IntRect capture = dlg->ControlRect(1018), preview = dlg->ControlRect(1007),
                  notice = dlg->ControlRect(1166);
    dlg->OnSize(SizeTracker::Maximised, client.right + 100, client.bottom + 40);
    EXPECT_EQ(capture.left + 100, dlg->ControlRect(1018).left);
    EXPECT_EQ(capture.top, dlg->ControlRect(1018).top);
    EXPECT_EQ((IntRect{preview.left, preview.top, preview.right + 100, preview.bottom + 40}),
              dlg->ControlRect(1007));
    EXPECT_EQ((IntRect{notice.left, notice.top + 40, notice.right + 100, notice.bottom + 40}),
              dlg->ControlRect(1166));
    EXPECT_EQ(dlg->ControlRect(1007).right, dlg->previewArea.right);
    // a second maximise message moves nothing
    dlg->OnSize(SizeTracker::Maximised, client.right + 100, client.bottom + 40);
    EXPECT_EQ(capture.left + 100, dlg->ControlRect(1018).left);
    dlg->OnSize(SizeTracker::Restored, client.right, client.bottom);
    EXPECT_EQ(capture, dlg->ControlRect(1018));
    EXPECT_EQ(preview, dlg->ControlRect(1007));
}

TEST_F(MainWindowLookTest, TheFifthThumbnailReplacesTheOldestAndGoesToTheBottom) {
    Start();
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        QImage picture(40, 30, QImage::Format_RGB888);
        picture.fill(QColor(40 * i, 200 - 30 * i, 90));
        files.push_back((world.Dir() / ("shot" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(picture.save(QString::fromStdString(files.back())));
    }
    const auto& items = dlg->Thumbnails();
    std::vector<IntRect> rects;
    for (const CThumbItem* item : items) rects.push_back(item->GetRect());
    for (int i = 0; i < 4; ++i) dlg->AddThumbnail(files[i], 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(files[i], items[i]->GetPath());
    dlg->AddThumbnail(files[4], 0);
    EXPECT_EQ(files[4], items[0]->GetPath());
    EXPECT_EQ(rects[3], items[0]->GetRect()) << "newest at the bottom";
    EXPECT_EQ(rects[0], items[1]->GetRect()) << "the second moves to the top";
    EXPECT_EQ(rects[1], items[2]->GetRect());
    // a recognised text shows the document picture but keeps its own path
    const std::string text = (world.Dir() / "page.txt").string();
    dlg->AddThumbnail(text, 1);
    EXPECT_EQ(text, items[1]->GetPath());
    EXPECT_TRUE(items[1]->HasPicture());
}

TEST_F(MainWindowLookTest, WindowPaintsItsBackgroundAndGroupBoxes) {
    Start();
    const QImage shot = dlg->grab().toImage();
    EXPECT_EQ(QColor(243, 243, 243), shot.pixelColor(2, shot.height() - 3));
    for (int id : {1051, 1052, 1053, 1012}) {
        const IntRect group = dlg->ControlRect(id);
        EXPECT_EQ(QColor(238, 238, 238), shot.pixelColor(group.left + 6, group.bottom - 6)) << id;
    }
}

}  // namespace
