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
#include "tests/TextRoom.h"
#include "controls/CFxButton.h"
#include "main/MainLayout.h"
#include "main/MainWindowTexts.h"
#include "source/CameraControlNames.h"

using namespace mainwintest;

namespace {

// Each row converts a rectangle given in dialog units to pixels. Horizontal values scale by
// base.x/4 and vertical ones by base.y/8. The right and bottom edges come from x+w and y+h
// converted on their own, not from the converted left plus a converted width. The last row shows
// the difference: the left is 1*6/4 = 1.5 → 2, while the right is (1+1)*6/4 = 3, so the pixel
// width is 1 and not the 2 that rounding the width by itself would give.
TEST(MainLayout, DialogUnitsRoundEachEdge) {
    struct Row {
        int x, y, w, h;
        DialogBaseUnits base;
        IntRect expected;
    };
    // Second row traced: left 83*6/4 = 124.5 → 125, top 7*12/8 = 10.5 → 11, right 445*6/4 = 667.5
    // → 668, bottom 382*12/8 = 573. Third row, with base {7,17}: left 451*7/4 = 789.25 → 789 and
    // bottom 30*17/8 = 63.75 → 64. So halves round up and other fractions go to the nearest pixel.
    const Row rows[] = {
        {0, 0, 599, 398, {6, 12}, {0, 0, 899, 597}},      // the window: 898.5 rounds up
        {83, 7, 362, 375, {6, 12}, {125, 11, 668, 573}},  // preview area
        {451, 8, 44, 22, {7, 17}, {789, 17, 866, 64}},    // a larger font
        {1, 1, 1, 1, {6, 12}, {2, 2, 3, 3}},
    };
    for (const Row& r : rows) {
        // The x values differ in every row, so the trace names the failing row.
        SCOPED_TRACE(r.x);
        EXPECT_EQ(r.expected, DialogUnitsToPixels(r.x, r.y, r.w, r.h, r.base));
    }
}

// The table maps positions to control ids. The test pins the first and 40th entries, the ids right
// after the gap, and the -1 entries up to index 127, so the table has at least 128 entries.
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
        // Searching the whole table, -1 entries included, checks membership only, not position.
        const bool listed = std::find(table.begin(), table.end(), c.id) != table.end();
        EXPECT_EQ(c.id != 1078 && c.id != 1157, listed) << c.id;
    }
}

// FollowSizeChange applies a width and height change (here +100 and +50) by control id. 1007 keeps
// its corner and grows in both directions, 1166 moves down by the height change and widens, and
// 1041 moves right without growing.
TEST(MainLayout, SizeChangeMovesOnlyOnTheFirstMaximiseOrRestore) {
    const IntRect r{10, 20, 30, 40};
    EXPECT_EQ((IntRect{10, 20, 130, 90}), FollowSizeChange(1007, r, 100, 50));
    EXPECT_EQ((IntRect{10, 70, 130, 90}), FollowSizeChange(1166, r, 100, 50));
    EXPECT_EQ((IntRect{110, 20, 130, 40}), FollowSizeChange(1041, r, 100, 50));

    // The tracker says whether a size message should move the controls. Only the first Maximised
    // after a non-maximised state, and the first Restored after a maximise, do. A repeat, a
    // Minimised, or a Restored with nothing maximised do not, and a Minimised between maximise and
    // restore does not cancel the move back.
    SizeTracker t;
    const std::pair<int, bool> steps[] = {{SizeTracker::Restored, false},  {SizeTracker::Maximised, true},
                                          {SizeTracker::Maximised, false}, {SizeTracker::Minimised, false},
                                          {SizeTracker::Restored, true},   {SizeTracker::Restored, false},
                                          {SizeTracker::Maximised, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        // WouldMove is asked first, with the same state, and must give the same answer as
        // ShouldMove, so it may not change the tracker. Only ShouldMove records the step;
        // otherwise the second call would see a repeat and return false.
        EXPECT_EQ(steps[i].second, t.WouldMove(steps[i].first)) << i;
        EXPECT_EQ(steps[i].second, t.ShouldMove(steps[i].first)) << i;
    }
}

TEST(MainLayout, ThumbnailSlotsAndPlaces) {
    // Slots stack in one column from x 5 to 135, each 125 high and 130 apart. With 597 as the
    // second argument, the fourth slot's top is 75 + 3*130 = 465 and its bottom is 590.
    EXPECT_EQ((IntRect{5, 75, 135, 200}), ThumbnailSlot(0, 597));
    EXPECT_EQ((IntRect{5, 465, 135, 590}), ThumbnailSlot(3, 597));
    // the n-th thumbnail's slot: the first four fill the strip, then the oldest slot is reused
    ThumbnailOrder order;
    // Only the adds listed here have their slot checked, and i moves past a pair once it matches,
    // so the pairs must be in rising order of added. Slots go 0,1,2,3,0,1,2,3,0,1, which puts
    // added 9 in slot 1.
    const std::pair<int, int> places[] = {{0, 0}, {3, 3}, {4, 0}, {5, 1}, {9, 1}};
    for (int added = 0, i = 0; added <= 9; ++added) {
        const ThumbnailOrder::Place place = order.Add();
        // moved turns true from the fifth add on, when a shown slot is reused rather than a free
        // one filled.
        EXPECT_EQ(added >= 4, place.moved) << added;
        if (places[i].first != added) continue;
        EXPECT_EQ(places[i++].second, place.slot) << added;
    }
}

// A thumbnail taken off the strip leaves no blank place: those below it move up, and the next thumbnail
// takes the free place at the end before any slot is reused.
TEST(MainLayout, ARemovedThumbnailLeavesNoBlankPlace) {
    // Lists, from the first place to the last, the slot each place shows. This is display order,
    // oldest first, not the slot numbers in order.
    auto placesOf = [](const ThumbnailOrder& order) {
        std::vector<int> shown;
        for (int place = 0; place < kThumbnailSlots; ++place) shown.push_back(order.SlotAt(place));
        return shown;
    };
    ThumbnailOrder order;
    EXPECT_EQ(0, order.Add().slot);
    // Remove takes a slot number and reports whether that slot was shown. The second call finds
    // slot 0 already off the strip.
    EXPECT_TRUE(order.Remove(0));
    EXPECT_FALSE(order.Remove(0)) << "shows nothing any more";
    EXPECT_EQ(0, order.Shown());
    EXPECT_EQ(0, order.Add().slot) << "the freed place is the first again";
    for (int i = 0; i < 5; ++i) order.Add();  // slots 1, 2, 3, then 0 and 1 reused
    // Six adds in all leave slot 2 as the oldest shown, so the places read 2, 3, 0, 1 from top to
    // bottom.
    EXPECT_EQ((std::vector<int>{2, 3, 0, 1}), placesOf(order));
    // Slot 3 sits at place 1. Removing it moves slots 0 and 1 up a place and puts the freed slot 3
    // at the last place.
    EXPECT_TRUE(order.Remove(3));
    EXPECT_EQ((std::vector<int>{2, 0, 1, 3}), placesOf(order));
    EXPECT_EQ(3, order.Shown());
    const ThumbnailOrder::Place next = order.Add();
    EXPECT_EQ(3, next.slot);
    // Filling the free place is not a move. moved is true only when a shown slot is taken over.
    EXPECT_FALSE(next.moved);
    // With all four places shown again, slot 2 is the oldest, so this add reuses it.
    EXPECT_EQ(2, order.Add().slot) << "then the oldest again";
}

// The window's texts in simplified Chinese, traditional Chinese and English.
struct Texts3 {
    // A control id or, in the message table, the index into the texts that MessageTextsOf and
    // messageTexts hold.
    int id;
    // Indexed by language: 0 simplified Chinese, 1 traditional Chinese, 2 English, matching the
    // keys CHS, CNT and EN used below.
    const char* text[3];
};

// The sixteen message texts; 7, 8, 13 and 14 are never shown and have none.
const Texts3 kMessageTexts[] = {
    {0,
     {"没有找到高拍仪设备，请检查高拍仪设备是否连接正确", "沒有找到高拍儀設備,請檢查高拍儀設備是否連接正確",
      "Please check whether the device is properly connected"}},
    {1, {"没有找到匹配的设备", "沒有找到相匹配的設備", "No matching devices"}},
    {2, {"创建临时文件夹失败", "創建暫存檔案夾失敗", "Create a temporary folder fails"}},
    {3,
     {"高拍仪设备可能被其他程序占用，请检查", "高拍儀設備已被其他程式佔用",
      "The device may be used by other programs, please check!"}},
    {4,
     {"没有识别出条码，或识别出的条码内容不适合作为文件名！",
      "没有识别出条码，或识别出的条码内容不适合作为文件名！",
      "Contents of the bar code is empty, or is not suitable as file name!"}},
    {5, {"正在把图像合并为多页TIF文件", "正在把圖像合併為多頁TIF檔", "Making Multi-page .TIF"}},
    {6, {"正在把图像合并为多页PDF文件", "正在把圖像合併為多頁PDF檔", "Making Multi-page .PDF"}},
    {7, {"", "", ""}},
    {8, {"", "", ""}},
    {9, {"正在进行图像合并", "正在進行圖像合併", "Combining 2 images to 1"}},
    {10,
     {"文档设备可能被占用，所选分辨率无法启用", "文檔設備可能被佔用，所選解析度無法啟用",
      "DOC-device may be occupied, selected resolution can not be enabled"}},
    {11,
     {"人像设备可能被占用，所选分辨率无法启用", "人像設備可能被佔用，所選解析度無法啟用",
      "POR-device may be occupied, selected resolution can not be enabled"}},
    {12,
     {"只能使用一个设备录制视频", "祗能使用一個設備進行錄影！",
      "When recording video, only one device can be use !"}},
    {13, {"", "", ""}},
    {14, {"", "", ""}},
    {15,
     {"高拍仪设备被拔出或接触不良，请检查！", "高拍儀設備被拔出或接觸不良，請檢查！",
      "USB connection is not reliable, please check!"}},
};

// The control texts and the rotate, switch and focus buttons' tooltips.
const Texts3 kControlTexts[] = {
    {1051, {"视频控制", "視訊流控制", "Image control"}},
    {1106, {"曝光度", "曝光度", "EV"}},
    {1056, {"自动", "自動", "Auto"}},
    {1052, {"命名方式", "命名方式", "File Name Rule"}},
    {1058, {"固定前缀", "固定首碼", "Prefix"}},
    {1057, {"时间命名", "時間戳記", "Datetime"}},
    {1089, {"自由命名", "個人化", "Custom"}},
    {1108, {"前缀：", "首碼：", "Prefix:"}},
    {1053, {"图像切边", "圖像切邊", "Image Trimming"}},
    {1045, {"不切边", "不切邊", "None"}},
    {1046, {"校正去边", "自動切邊", "Auto"}},
    {1047, {"自定义", "自訂切邊", "Manual"}},
    {1012, {"图像类型", "圖像類型", "Image type"}},
    {1013, {"彩色", "彩色", "Color"}},
    {1014, {"灰度", "灰度", "Gray"}},
    {1015, {"黑白", "黑白", "Mono"}},
    {1077, {"反色", "反色", "Anti"}},
    {1035, {"合并图像", "合併圖像", "2 in 1"}},
    {1037, {"保存为多页TIF文件", "保存為多頁TIF檔", "multipage TIF"}},
    {1048, {"条码识别", "條碼識別", "Barcode"}},
    {1036, {"保存为多页PDF文件", "保存為多頁PDF檔", "multipage PDF"}},
};
// The second column, used for language 1, holds English phrases, and the tests expect them as they
// stand.
const Texts3 kTooltips[] = {
    {1011, {"左转90°", "Rotate 90° left", "Rotate 90° CW"}},
    {1008, {"上下翻转", "Upside down", "Rotate 180°"}},
    {1010, {"右转90°", "Rotate 90° right", "Rotate 90°CCW"}},
    {1032, {"切换镜头", "Change device", "Camera Swtich"}},
    {1081, {"自动对焦控制", "Auto-focus control", "Auto-focus"}},
};

// What a control of the window shows: a label's or button's text, a group box's title.
QString ShownText(QWidget* root, int id) {
    // A missing control gives a null pointer, and qobject_cast of null yields null. Every branch
    // then fails and the placeholder is returned, so a comparison fails with the id in its message
    // instead of crashing.
    QWidget* w = FindControl<QWidget>(root, id);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return QStringLiteral("(no control %1)").arg(id);
}

TEST(MainWindowTexts, MessageTextsByLanguage) {
    // Only languages 0 to 2 have texts; 3 and -1 give an empty optional.
    EXPECT_FALSE(MessageTextsOf(3).has_value());
    EXPECT_FALSE(MessageTextsOf(-1).has_value());
    for (int language = 0; language < 3; ++language) {
        const auto texts = MessageTextsOf(language);
        // ASSERT ends the test at the first language without texts, before the empty optional
        // would be dereferenced below.
        ASSERT_TRUE(texts.has_value()) << language;
        for (const Texts3& t : kMessageTexts)
            EXPECT_EQ(t.text[language], (*texts)[t.id]) << "language " << language << ", text " << t.id;
    }
}

class MainWindowLookTest : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so every test gets a fresh world under this
    // name.
    MainWindowWorld world{"mw_look"};
    // Null until Start, which replaces it. TearDown destroys the window of whatever it holds last.
    std::unique_ptr<CountingDlg> dlg;

    // Each test begins with one camera added to the world's machine before any window is built.
    void SetUp() override { world.Machine().AddCamera("1-1", "3C4D", "1A2B", 21); }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
    }
    // The language key is written to the settings before the window is constructed, so
    // OnInitDialog sees it. A test that wants another language destroys the old window and calls
    // Start again.
    void Start(const char* language = "CHS") {
        world.WriteSysIni({{"Language", "Current", language}});
        dlg = std::make_unique<CountingDlg>(world.Services());
        ASSERT_TRUE(dlg->OnInitDialog());
    }
};

TEST_F(MainWindowLookTest, EveryTextAndTooltipInEachLanguage) {
    const std::pair<const char*, int> languages[] = {{"CHS", 0}, {"CNT", 1}, {"EN", 2}};
    for (const auto& [key, language] : languages) {
        SCOPED_TRACE(key);
        // TearDown is called by hand to destroy the previous language's window. On the first pass
        // dlg is still null, and it does nothing.
        TearDown();
        Start(key);
        for (const Texts3& t : kControlTexts)
            EXPECT_EQ(QString::fromUtf8(t.text[language]), ShownText(dlg.get(), t.id)) << t.id;
        for (const Texts3& t : kTooltips)
            EXPECT_EQ(QString::fromUtf8(t.text[language]), FindControl<QWidget>(dlg.get(), t.id)->toolTip())
                << t.id;
        for (const Texts3& t : kMessageTexts)
            EXPECT_EQ(t.text[language], dlg->messageTexts[t.id]) << "message " << t.id;
        // another language at run time
        const int next = (language + 1) % 3;
        dlg->LoadControlTexts(next);
        dlg->LoadMessageTexts(next);
        // After the switch only the first control text and message 15 are checked; the full tables
        // were checked for the starting language above.
        EXPECT_EQ(QString::fromUtf8(kControlTexts[0].text[next]), ShownText(dlg.get(), kControlTexts[0].id));
        EXPECT_EQ(kMessageTexts[15].text[next], dlg->messageTexts[15]);
    }
}

TEST_F(MainWindowLookTest, TextsAndTooltipsFollowTheLanguage) {
    Start("EN");
    EXPECT_EQ(QStringLiteral("Image control"), FindControl<QGroupBox>(dlg.get(), 1051)->title());
    EXPECT_EQ(QStringLiteral("multipage PDF"), FindControl<QAbstractButton>(dlg.get(), 1036)->text());
    EXPECT_EQ(QStringLiteral("Rotate 90° CW"), FindControl<QWidget>(dlg.get(), 1011)->toolTip());
    // The notice under the preview shows NoticeLineOf's line for language 2.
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

using apptest::Measure;
using apptest::Measured;

TEST_F(MainWindowLookTest, EveryControlTextFitsItsRectangleInEachLanguage) {
    struct Row {
        const char* key;
        int language;
        const char* family;
    };
    // Each row names the font family the window must end up using in that language.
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
            // Controls with no text are skipped and not counted.
            if (m.text.isEmpty()) continue;
            ++measured;
            // Metrics come from the control's own font. That font must match the window's family
            // and pixel size, so no control passes the width check by using a smaller face.
            const QFontMetrics metrics(w->font());
            EXPECT_EQ(dlg->font().family(), w->font().family()) << c.id;
            EXPECT_EQ(dlg->font().pixelSize(), w->font().pixelSize()) << c.id;
            // The advance must fit the room Measure reports, which can be narrower than the
            // control. The message gives the control's full width for comparison.
            EXPECT_LE(metrics.horizontalAdvance(m.text), m.room.width())
                << c.id << " \"" << m.text.toStdString() << "\" in " << w->width() << " px";
            // Group boxes are checked for width only.
            if (!qobject_cast<QGroupBox*>(w)) {
                EXPECT_LE(metrics.height(), m.room.height()) << c.id << " " << m.text.toStdString();
            }
        }
        // The lower bound keeps the loop from passing vacuously if Measure found no text at all.
        EXPECT_GE(measured, 22) << "every text of the window is measured";
    }
}

// The preview and the notice below it start right of the thumbnail strip, so no slot nor the logo is
// partly hidden under the preview, in each language's face and after a maximise.
TEST_F(MainWindowLookTest, TheThumbnailStripIsClearOfThePreviewAndTheNotice) {
    for (const char* key : {"CHS", "CNT", "EN"}) {
        SCOPED_TRACE(key);
        if (dlg) dlg->DestroyWindow();
        Start(key);
        // The strip's rects are taken once. The second step compares these starting positions
        // against the preview and notice read after the maximise.
        std::vector<IntRect> strip{dlg->Logo()->GetRect()};
        for (const CThumbItem* item : dlg->Thumbnails()) strip.push_back(item->GetRect());
        for (int step = 0; step < 2; ++step) {
            const IntRect preview = dlg->ControlRect(1007);
            const IntRect notice = dlg->ControlRect(1166);
            // previewArea, kept by the window apart from the control, must start where control
            // 1007 starts.
            EXPECT_EQ(preview.left, dlg->previewArea.left);
            for (const IntRect& item : strip) {
                // Strictly left of the preview; an item ending on its left edge fails.
                EXPECT_LT(item.right, preview.left) << item.right << " under the preview at " << preview.left;
                EXPECT_LT(item.right, notice.left) << item.right << " under the notice at " << notice.left;
            }
            const IntRect client = dlg->lastClientRect;
            // Grows the client 100 wide and 40 high. The second pass checks the layout after this
            // maximise, and its own OnSize is a repeated maximise.
            dlg->OnSize(SizeTracker::Maximised, client.right + 100, client.bottom + 40);
        }
    }
}

TEST_F(MainWindowLookTest, TheWindowHasMinimiseAndMaximiseButtons) {
    Start();
    const Qt::WindowFlags flags = dlg->windowFlags();
    // The window type is checked separately from the hint flags.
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
        // The old window is released before Start builds the next. Assigning in Start would
        // destroy it only after the new one exists, and the end of this test shows a window's
        // destruction takes the translated texts with it.
        dlg.reset();
        Start(row.key);
        // Built after Start, so its text shows whether the window's language reached Qt's own
        // strings.
        QDialogButtonBox buttons(QDialogButtonBox::Ok);
        EXPECT_EQ(QString::fromUtf8(row.ok), buttons.button(QDialogButtonBox::Ok)->text());
        QFileDialog chooser(dlg.get());
        // Qt's own dialog is forced so that its fileNameLabel child exists to read.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = chooser.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(QString::fromUtf8(row.fileName), label->text());
        // Camera control names are translated in kCameraNamesContext; brightness is checked as one
        // of them.
        EXPECT_EQ(QString::fromUtf8(row.brightness),
                  QCoreApplication::translate(kCameraNamesContext, CameraControlName(V4L2_CID_BRIGHTNESS)));
    }
    // a change of language in the settings takes Qt's texts along
    dlg->LoadMessageTexts(1);
    // LoadMessageTexts switched the English window to language 1, so a new button box shows the
    // traditional Chinese Cancel text.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(QStringLiteral("取消"), buttons.button(QDialogButtonBox::Cancel)->text());
    // and they go with the window
    dlg->DestroyWindow();
    // With no window left, both the camera names and Qt's buttons fall back to English.
    dlg.reset();
    EXPECT_EQ(QStringLiteral("Brightness"),
              QCoreApplication::translate(kCameraNamesContext, CameraControlName(V4L2_CID_BRIGHTNESS)));
    QDialogButtonBox english(QDialogButtonBox::Ok);
    EXPECT_EQ(QStringLiteral("OK"), english.button(QDialogButtonBox::Ok)->text());
}

TEST_F(MainWindowLookTest, MaximiseMovesTheRightSideAndRestoreMovesItBack) {
    Start();
    // The maximise below adds 100 to the width and 40 to the height of the client area last laid
    // out.
    const IntRect client = dlg->lastClientRect;
    const IntRect capture = dlg->ControlRect(1018), preview = dlg->ControlRect(1007),
                  notice = dlg->ControlRect(1166);
    dlg->OnSize(SizeTracker::Maximised, client.right + 100, client.bottom + 40);
    // The capture button moves right by the width change and keeps its top. The preview keeps its
    // corner and grows by both changes. The notice moves down by the height change and widens.
    EXPECT_EQ(capture.left + 100, dlg->ControlRect(1018).left);
    EXPECT_EQ(capture.top, dlg->ControlRect(1018).top);
    EXPECT_EQ((IntRect{preview.left, preview.top, preview.right + 100, preview.bottom + 40}),
              dlg->ControlRect(1007));
    EXPECT_EQ((IntRect{notice.left, notice.top + 40, notice.right + 100, notice.bottom + 40}),
              dlg->ControlRect(1166));
    // previewArea's right edge must follow the preview control's.
    EXPECT_EQ(dlg->ControlRect(1007).right, dlg->previewArea.right);
    // a second maximise message moves nothing
    dlg->OnSize(SizeTracker::Maximised, client.right + 100, client.bottom + 40);
    EXPECT_EQ(capture.left + 100, dlg->ControlRect(1018).left);
    // Restoring the first client size puts each control back exactly where it began.
    dlg->OnSize(SizeTracker::Restored, client.right, client.bottom);
    EXPECT_EQ(capture, dlg->ControlRect(1018));
    EXPECT_EQ(preview, dlg->ControlRect(1007));
}

TEST_F(MainWindowLookTest, TheFifthThumbnailReplacesTheOldestAndGoesToTheBottom) {
    Start();
    std::vector<std::string> files;
    // Each picture gets its own colour, (40i, 200-30i, 90), so the five files differ in content as
    // well as in name.
    for (int i = 0; i < 5; ++i) {
        QImage picture(40, 30, QImage::Format_RGB888);
        picture.fill(QColor(40 * i, 200 - 30 * i, 90));
        files.push_back((world.Dir() / ("shot" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(picture.save(QString::fromStdString(files.back())));
    }
    // Thumbnails is held by reference. Items keep their identity while their rects change, so
    // rects records where each one started.
    const auto& items = dlg->Thumbnails();
    std::vector<IntRect> rects;
    for (const CThumbItem* item : items) rects.push_back(item->GetRect());
    // While the strip fills, item i takes file i.
    for (int i = 0; i < 4; ++i) dlg->AddThumbnail(files[i], 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(files[i], items[i]->GetPath());
    dlg->AddThumbnail(files[4], 0);
    // The fifth file reuses item 0, the oldest, which moves to the last rect while items 1 and 2
    // each move up one place.
    EXPECT_EQ(files[4], items[0]->GetPath());
    EXPECT_EQ(rects[3], items[0]->GetRect()) << "newest at the bottom";
    EXPECT_EQ(rects[0], items[1]->GetRect()) << "the second moves to the top";
    EXPECT_EQ(rects[1], items[2]->GetRect());
    // a recognised text shows the document picture but keeps its own path
    const std::string text = (world.Dir() / "page.txt").string();
    // The next reuse is item 1, now the oldest, as in the slot order tested above. page.txt is
    // never written, yet the item has a picture.
    dlg->AddThumbnail(text, 1);
    EXPECT_EQ(text, items[1]->GetPath());
    EXPECT_TRUE(items[1]->HasPicture());
}

TEST_F(MainWindowLookTest, WindowPaintsItsBackgroundAndGroupBoxes) {
    Start();
    const QImage shot = dlg->grab().toImage();
    // Sampled 2 pixels in from the left and 3 up from the bottom, where the window background
    // shows.
    EXPECT_EQ(QColor(243, 243, 243), shot.pixelColor(2, shot.height() - 3));
    for (int id : {1051, 1052, 1053, 1012}) {
        const IntRect group = dlg->ControlRect(id);
        // Sampled 6 pixels in from each group box's bottom-left corner.
        EXPECT_EQ(QColor(238, 238, 238), shot.pixelColor(group.left + 6, group.bottom - 6)) << id;
    }
}

}  // namespace
