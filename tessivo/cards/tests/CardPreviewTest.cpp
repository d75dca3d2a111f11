/*
 * Drives CardPreview without a window: a FakeTimer on a fake clock for the 3000 ms close, fake
 * Pennalo faces and a fake print system, with INI settings written to the default file before each
 * case. The changed callback counts notifications, so a test can see that the preview asked its
 * view to redraw. Covers the close and pin rules, a face that cannot be composed, the face
 * setting's choice of back half, the settings passed to print, and the message for each
 * print-system state.
 */
#include "CardPreview.h"

#include <gtest/gtest.h>

#include "CardsTestSupport.h"
#include "FakePrintSystem.h"
#include "records/DateText.h"
#include "FakeTimers.h"
#include "settings/IniStruct.h"
#include "settings/IniHelpers.h"

using namespace cardtest;

namespace {

class CardPreviewTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        preview_.SetChanged([this] { ++changes_; });
    }
    // A photo file in the executable's folder, as the preview's scratch files are.
    std::string Photo() {
        const std::string path = (exe_ / "tt.bmp").string();
        WriteAll(path, Encoded(Picture(102, 126), "BMP"));
        return path;
    }
    // Writes into the default INI file, so a later case sees an earlier case's value unless it
    // overwrites it.
    void Ini(const char* section, const char* key, const char* value) {
        WriteIniValue(section, key, value, IniStruct::DefaultPath());
    }
    bool Show() { return preview_.ShowCard(CardTextRecord{}, Photo()); }

    FakeClock clock_;
    FakeTimer timer_{clock_};
    FakeCardFaces faces_;
    testsupport::FakePrintSystem printSystem_;
    CardPreview preview_{faces_, timer_, printSystem_};
    int changes_ = 0;
};

}  // namespace

// The wait is counted from the last ShowCard: a second show at 2000 ms moves the close to 5000 ms.
TEST_F(CardPreviewTest, ClosesThreeSecondsAfterItWasLastFilled) {
    ASSERT_TRUE(Show());
    EXPECT_TRUE(preview_.Visible());
    EXPECT_TRUE(preview_.FaceShown());
    EXPECT_GT(changes_, 0);
    clock_.Advance(2999);
    EXPECT_TRUE(preview_.Visible());
    clock_.Advance(1);
    EXPECT_FALSE(preview_.Visible());

    // filling it again restarts the wait
    ASSERT_TRUE(Show());
    clock_.Advance(2000);
    ASSERT_TRUE(Show());
    clock_.Advance(2999);
    EXPECT_TRUE(preview_.Visible());
    clock_.Advance(1);
    EXPECT_FALSE(preview_.Visible());
}

// Pinning stops the close and unpinning restarts a full 3000 ms. Close() hides even a pinned
// preview but leaves Pinned true, so the next show stays up.
TEST_F(CardPreviewTest, APinnedPreviewStaysUntilUnpinnedAndKeepsItsPinWhenClosed) {
    ASSERT_TRUE(Show());
    clock_.Advance(1000);
    preview_.TogglePin();
    EXPECT_TRUE(preview_.Pinned());
    clock_.Advance(60000);
    EXPECT_TRUE(preview_.Visible());
    preview_.CloseUnlessPinned();  // the mouse leaves the grid
    EXPECT_TRUE(preview_.Visible());

    preview_.TogglePin();  // unpinning restarts the wait
    EXPECT_FALSE(preview_.Pinned());
    clock_.Advance(2999);
    EXPECT_TRUE(preview_.Visible());
    clock_.Advance(1);
    EXPECT_FALSE(preview_.Visible());

    // pinned, then closed by a click elsewhere: the pin survives reopening
    ASSERT_TRUE(Show());
    preview_.TogglePin();
    preview_.Close();
    EXPECT_FALSE(preview_.Visible());
    ASSERT_TRUE(Show());
    EXPECT_TRUE(preview_.Pinned());
    clock_.Advance(10000);
    EXPECT_TRUE(preview_.Visible());
    preview_.CloseUnlessPinned();
    EXPECT_TRUE(preview_.Visible());
}

// With composeOk false nothing shows and no close is pending. An empty photo path fails before
// Pennalo is asked, so composed stays at 1.
TEST_F(CardPreviewTest, AFaceThatCannotBeComposedShowsNothing) {
    faces_.composeOk = false;
    EXPECT_FALSE(Show());
    EXPECT_FALSE(preview_.Visible());
    EXPECT_FALSE(preview_.FaceShown());
    EXPECT_FALSE(preview_.ShowCard(CardTextRecord{}, ""));
    EXPECT_EQ(faces_.composed, 1);  // no photo: Pennalo is not even asked
    clock_.Advance(5000);
    EXPECT_FALSE(preview_.Visible());
}

// Print/Face picks the layout. 0, and also a missing, out-of-range or non-numeric value, gives 324
// × 412 with the back 206 down. 1 and 2 give 324 × 206 with the back 162 right, and 3 gives 648 ×
// 206 with the back 324 right. The missing case runs first, before any value is written.
TEST_F(CardPreviewTest, FaceSettingChoosesTheHalfShownForTheBack) {
    struct Case {
        const char* setting;
        unsigned composed;
        QSize bitmap;
        QPoint back;
    } cases[] = {
        {nullptr, 0, {324, 412}, {0, -206}},  // missing: face 0, front above back
        {"0", 0, {324, 412}, {0, -206}},     {"3", 3, {648, 206}, {-324, 0}}, {"1", 1, {324, 206}, {-162, 0}},
        {"2", 2, {324, 206}, {-162, 0}},     {"9", 0, {324, 412}, {0, -206}}, {"x", 0, {324, 412}, {0, -206}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "missing");
        if (c.setting) Ini("print", "Face", c.setting);
        ASSERT_TRUE(Show());
        EXPECT_EQ(faces_.lastFace, c.composed);
        EXPECT_EQ(preview_.Face(), static_cast<int>(c.composed));
        EXPECT_EQ(preview_.FaceBitmap().size(), c.bitmap);
        // Whatever side ShowCard starts on, the front is brought up first so that its offset is 0,
        // 0 before turning.
        if (!preview_.FrontShown()) preview_.TurnOver();
        EXPECT_EQ(preview_.FaceOffset(), QPoint(0, 0));
        preview_.TurnOver();
        EXPECT_FALSE(preview_.FrontShown());
        EXPECT_EQ(preview_.FaceOffset(), c.back);
    }
}

// The caption is Sys/Title, two spaces and the date, and it is empty when PrintTitleFlag is 0. An
// empty or non-numeric proportion scales at 100. The caption goes below unless Postion is exactly
// UP, so lowercase down and a missing value both mean below.
TEST_F(CardPreviewTest, PrintPassesTheSettingsToPennalo) {
    ASSERT_TRUE(Show());
    preview_.SetPrintPosition(12, 34);
    const std::time_t now = 1700000000;
    struct Case {
        const char* title;
        const char* flag;
        const char* position;
        const char* proportion;
        std::string caption;
        int scale;
        int below;
    } cases[] = {
        {"\xB2\xE2\xCA\xD4", "", "DOWN", "80", "\xB2\xE2\xCA\xD4  " + DateTimeText(now), 80,
         1},                                                           // 测试 (GBK)
        {"T", "0", "UP", "", "", 100, 0},                              // flag 0: an empty caption
        {"T", "1", "down", "abc", "T  " + DateTimeText(now), 100, 1},  // below unless "UP"
        {"T", "1", "", "", "T  " + DateTimeText(now), 100, 1},         // missing: below, as the dialog shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Ini("Sys", "Title", c.title);
        Ini("Sys", "PrintTitleFlag", c.flag);
        Ini("Sys", "Postion", c.position);
        Ini("print", "proportion", c.proportion);
        const auto out = preview_.Print(now);
        EXPECT_TRUE(out.printed);
        EXPECT_EQ(out.message, CardPreview::kPrinted);
        const auto& call = faces_.prints.back();
        EXPECT_EQ(call.printer, "");
        EXPECT_EQ(call.bmpPath, preview_.FacePath());
        EXPECT_EQ(call.x, 12);
        EXPECT_EQ(call.y, 34);
        EXPECT_EQ(call.caption, c.caption);
        EXPECT_EQ(call.scale, c.scale);
        EXPECT_EQ(call.captionBelow, c.below);
    }
    faces_.printOk = false;
    const auto out = preview_.Print(now);
    EXPECT_FALSE(out.printed);
    EXPECT_EQ(out.message, "未发现打印机，请确保本机的打印机配置正确。");
}

// A print the print system did not take is reported with its cause, never as sent; a paused queue takes
// the job and the user learns it waits.
TEST_F(CardPreviewTest, PrintSaysWhyNothingWasPrinted) {
    // Each case resets the fake print system and sets its queues, default name and reachability. A
    // queue added with false refuses jobs, and its reason appears in the message.
    ASSERT_TRUE(Show());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> queues;  // name, accepting jobs
        std::string defaultName;
        bool reachable;
        bool libraryPrints;
        std::string message;
    } cases[] = {
        {"the default queue refuses jobs",
         {{"PDF", false}},
         "PDF",
         true,
         false,
         "打印机“PDF”目前不接受打印任务（maintenance），没有打印。请在打印机设置中让它接受打印任务后再打印"
         "。"},
        {"several queues, none the default",
         {{"Office", true}, {"PDF", true}},
         "",
         true,
         false,
         "本机有多台打印机（Office、PDF），但没有设置默认打印机，没有打印。请在桌面的打印机设置中设定默认打印"
         "机，"
         "或执行“lpoptions -d 打印机名”。"},
        {"no print service", {}, "", false, false, "打印服务没有运行，无法打印。"},
        {"no queue", {}, "", true, false, "未发现打印机，请确保本机的打印机配置正确。"},
        {"the queue takes jobs, the library failed",
         {{"PDF", true}},
         "",
         true,
         false,
         "打印失败，没有打印。"},
        {"printed", {{"PDF", true}}, "PDF", true, true, "打印任务已成功发向打印机"},
    };
    for (const Case& c : cases) {
        printSystem_ = {};
        for (const auto& [name, accepting] : c.queues)
            printSystem_.AddPrinter(name, accepting, "maintenance");
        printSystem_.list.defaultName = c.defaultName;
        printSystem_.list.reachable = c.reachable;
        faces_.printOk = c.libraryPrints;
        const auto out = preview_.Print(0);
        EXPECT_EQ(out.printed, c.libraryPrints) << c.what;
        EXPECT_EQ(out.message, c.message) << c.what;
    }
    printSystem_ = {};
    // A queue added with true as its fourth argument is paused, as the expected message shows: the
    // job is still sent, and a second line says it waits.
    printSystem_.AddPrinter("PDF", true, "", true);
    faces_.printOk = true;
    EXPECT_EQ(preview_.Print(0).message,
              "打印任务已成功发向打印机\n打印机“PDF”已暂停，打印任务将在它恢复后打印。");
}
