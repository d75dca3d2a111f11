/*
 * Tests the pure rules behind the settings pages: building the camera resolution list from a size
 * probe, size text, defaults by model, watermark colour items, the camera of each view mode,
 * device-page switches, folder length and language items and range messages. Each rule is called
 * directly with a fake probe or a filled CSystemInfo and compared against a table of cases.
 */
#include <gtest/gtest.h>

#include "dialogs/SettingsRules.h"
#include "tests/FakeCameraSizeProbe.h"

namespace {

using Entries = std::vector<ResolutionEntry>;

TEST(SettingsRules, ResolutionListBySizesAndIds) {
    // The probe reports a duplicate 640 x 480 at index 1. The list keeps each size once, with the
    // probe index as its id, so index 1 is dropped.
    const apptest::Sizes sizes{{640, 480}, {640, 480}, {2592, 1944}};
    const Entries yuy2{{0, 640, 480}, {2, 2592, 1944}};
    // Expected list for ids that add extra sizes: the probed entries first, then the extras with
    // ids from 100 up.
    auto with = [&](std::initializer_list<ResolutionEntry> extra) {
        Entries e = yuy2;
        e.insert(e.end(), extra);
        return e;
    };
    const ResolutionEntry e3742{100, 3742, 2806}, e4000{101, 4000, 3000}, e3264{102, 3264, 2448};
    struct Case {
        const char* vid;
        const char* pid;
        Entries expected;
    };
    // A3E8 adds the 3742 x 2806 entry with any of the three vendor ids tried, while 53E8 adds
    // sizes only with 3C4D.
    const Case cases[] = {
        {"3C4D", "A4B0", with({e3742, e4000})},
        {"3C4D", "53E8", with({e3742, e3264})},
        {"3C4D", "A3E8", with({e3742})},
        {"05DA", "F052", with({e3742})},
        {"3C4F", "A3E8", with({e3742})},
        {"0C4D", "A3E8", with({e3742})},
        {"0C4D", "53E8", yuy2},
        {"3c4d", "a4b0", yuy2},  // ids compare exactly
        {"3C4D", "1A2B", yuy2},
    };
    for (const Case& c : cases) {
        apptest::FakeCameraSizeProbe probe(sizes);
        EXPECT_EQ(BuildResolutionList(probe, c.vid, c.pid), c.expected) << c.vid << ":" << c.pid;
        // The probe is asked exactly once, with "vid:pid:0".
        EXPECT_EQ(probe.asked, (std::vector<std::string>{std::string(c.vid) + ":" + c.pid + ":0"}));
    }

    // With no probed sizes the list stays empty, even for ids that would add extras, and the same
    // holds when the probe is built with -3.
    apptest::FakeCameraSizeProbe none(apptest::Sizes{});
    EXPECT_TRUE(BuildResolutionList(none, "3C4D", "A4B0").empty());
    apptest::FakeCameraSizeProbe missing(apptest::Sizes{}, -3);
    EXPECT_TRUE(BuildResolutionList(missing, "3C4D", "A4B0").empty());
    apptest::FakeCameraSizeProbe failing({{800, 600}, {1024, 768}});
    // A failing probe index is skipped, while the other index keeps its own id, 1.
    failing.failingIndex = 0;
    EXPECT_EQ(BuildResolutionList(failing, "1234", "5678"), (Entries{{1, 1024, 768}}));
}

TEST(SettingsRules, SizeTexts) {
    EXPECT_EQ(SizeText(2592, 1944), "2592*1944");
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    // Spaces around the numbers are allowed and anything after the second number is ignored, so
    // "3*4*5" gives 3 x 4. Any separator but "*" is refused.
    const Case cases[] = {
        {"2592*1944", true, 2592, 1944}, {"640*480 ", true, 640, 480}, {" 7* 8", true, 7, 8},
        {"3*4*5", true, 3, 4},           {"abc", false, 0, 0},         {"12*", false, 0, 0},
        {"*480", false, 0, 0},           {"640x480", false, 0, 0},
    };
    for (const Case& c : cases) {
        // -9 marks an output that was not written: a refused text leaves w unchanged.
        int w = -9, h = -9;
        EXPECT_EQ(ParseSizeText(c.text, &w, &h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        } else {
            EXPECT_EQ(w, -9) << c.text;
        }
    }
}

TEST(SettingsRules, ImageDefaultsByModel) {
    struct Case {
        int model;
        int dpi;
        const char* resolution;
    };
    const Case cases[] = {
        {0, 215, "2592*1944"},  {3, 215, "2592*1944"},  {6, 215, "2592*1944"},
        {8, 215, "2592*1944"},  {7, 133, "1600*1200"},  {9, 270, "3264*2448"},
        {10, 310, "3742*2806"}, {12, 310, "3742*2806"}, {11, 330, "4000*3000"},
    };
    for (const Case& c : cases) {
        const auto d = ImageDefaultsForModel(c.model);
        ASSERT_TRUE(d.has_value()) << c.model;
        EXPECT_EQ(d->dpi, c.dpi) << c.model;
        EXPECT_EQ(d->resolution, c.resolution) << c.model;
    }
    // Models outside the table, below 0 or at 13 and above among those tried, have no defaults.
    for (int model : {-1, 13, 14, 17, 18, 100})
        EXPECT_FALSE(ImageDefaultsForModel(model).has_value()) << model;
}

TEST(SettingsRules, WatermarkColoursBothWays) {
    const int colours[] = {255, 65280, 16711680, 16777215, 0};
    for (int item = 0; item < 5; ++item) {
        EXPECT_EQ(MarkColourOf(item), colours[item]);
        EXPECT_EQ(MarkColourItem(colours[item]), item);
    }
    // A colour outside the five maps to item 0, and an item outside 0 to 4 gives item 0's colour.
    for (int other : {12345, -1, 256, 0xFFFFFF + 1}) EXPECT_EQ(MarkColourItem(other), 0) << other;
    EXPECT_EQ(MarkColourOf(-1), 255);
    EXPECT_EQ(MarkColourOf(5), 255);
}

TEST(SettingsRules, CameraOfTheViewMode) {
    CSystemInfo s;
    s.docVid = "D";
    s.docWidth = 1;
    s.portraitVid = "P";
    s.portraitWidth = 2;
    s.extraVid = "E";
    s.extraWidth = 3;
    // View modes 0, 3, 4, 6 and 7 use the document camera, 1 and 5 the portrait camera, and 2 the
    // extra camera.
    const char* expected[] = {"D", "P", "E", "D", "D", "P", "D", "D"};
    for (int view = 0; view <= 7; ++view) {
        s.viewMode = view;
        EXPECT_EQ(CameraOfView(s).vendorId, expected[view]) << view;
        // Works on a copy so s keeps the original widths for the next view mode.
        CSystemInfo t = s;
        SetCameraSizeOfView(t, 640, 480);
        EXPECT_EQ(CameraOfView(t).width, 640) << view;
        EXPECT_EQ(CameraOfView(t).height, 480) << view;
        // The three widths start at 1 + 2 + 3 = 6, so only the view's own camera changed: its old
        // width is replaced by 640.
        EXPECT_EQ(t.docWidth + t.portraitWidth + t.extraWidth, 6 - CameraOfView(s).width + 640) << view;
    }
}

TEST(SettingsRules, DevicePageRules) {
    struct Case {
        int hasMjpg;
        bool stillPin;
        int viewMode;
        int stillCapability;
        bool highSpeedEnabled, pipHidden;
    };
    // pipHidden is true only in the rows with stillCapability 1 or 2. highSpeedEnabled has no
    // single input that decides it, so the rows fix each combination.
    const Case cases[] = {
        {0, false, 0, 0, false, false}, {1, false, 0, 0, true, false}, {0, true, 3, -1, true, false},
        {1, true, 1, 0, false, false},  {1, true, 2, 0, false, false}, {1, true, 5, 0, false, false},
        {1, true, 6, 2, true, true},    {0, false, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        CSystemInfo s;
        s.docHasMjpg = c.hasMjpg;
        s.docHasStillPin = c.stillPin;
        s.viewMode = c.viewMode;
        s.stillCapability = c.stillCapability;
        const DevicePageRules r = DevicePageRulesOf(s);
        EXPECT_EQ(r.highSpeedEnabled, c.highSpeedEnabled) << c.hasMjpg << c.stillPin << c.viewMode;
        EXPECT_EQ(r.pipHidden, c.pipHidden) << c.stillCapability;
    }
}

TEST(SettingsRules, StorableFoldersAndLanguages) {
    // 259 characters pass and 260 are refused.
    const std::string longest = "/" + std::string(258, 'a');
    EXPECT_TRUE(IsStorableFolder(longest));
    EXPECT_FALSE(IsStorableFolder(longest + "b"));
    std::string chinese = "/";
    // Folders are counted in characters, not bytes: 259 characters pass here although they take
    // 775 bytes.
    for (int i = 0; i < 258; ++i) chinese += "图";  // 259 characters in 775 bytes
    EXPECT_TRUE(IsStorableFolder(chinese));
    EXPECT_FALSE(IsStorableFolder(chinese + "像"));
    EXPECT_FALSE(IsStorableFolder("/home/u/a\nb"));
    EXPECT_FALSE(IsStorableFolder("/home/u/a\rb"));
    EXPECT_TRUE(IsStorableFolder("/home/u/扫描 2024"));

    // Languages 0 to 2 map to their own item, and any other value maps to item 0.
    for (auto [language, item] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}})
        EXPECT_EQ(LanguageItem(language), item) << language;
    EXPECT_EQ(RangeMessage(0, 1, 400), "请输入一个介于 1 和 400 之间的整数。");
    EXPECT_EQ(RangeMessage(2, 1, 20), "Please enter an integer between 1 and 20.");
    EXPECT_EQ(IntegerMessage(1), "請輸入一個整數。");
}

}  // namespace
