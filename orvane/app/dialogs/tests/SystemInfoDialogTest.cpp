/*
 * Drives the settings dialog's image, watermark, device and advanced pages and checks what OnOK
 * stores back into the CSystemInfo record. The dialog gets a fake camera size probe, recorded
 * message boxes and a scripted folder chooser. Each test opens a dialog over a record with
 * SetSettings and then OnInitDialog, edits controls found by their ids, and calls OnDefaults or
 * OnOK directly. It then reads the dialog's result, the current tab and the stored record. No
 * message box is ever shown: their texts and icons collect in boxes.shown. The fixture's folder
 * lets the defaults test point the default drive at a scratch directory.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <cstdlib>
#include <regex>

#include "ControlIds.h"
#include "TestFolder.h"
#include "dialogs/CAdvancedSettingDialog.h"
#include "dialogs/CDeviceParaDlg.h"
#include "dialogs/CImageParaDialog.h"
#include "dialogs/CSystemInfoDialog.h"
#include "dialogs/CWaterMarkDialog.h"
#include "tests/AppTestEnvironment.h"
#include "tests/FakeCameraSizeProbe.h"
#include "tests/RecordingServices.h"

namespace {

using apptest::Sizes;

// A document camera with the given ids that lists 640x480 twice and 2592x1944.
CSystemInfo Record(const std::string& vid = "3C4D", const std::string& pid = "A4B0") {
    // Only the fields the tests look at are set; every other field keeps CSystemInfo's defaults,
    // including the language.
    CSystemInfo s;
    s.docVid = vid;
    s.docPid = pid;
    s.docWidth = 2592;
    s.docHeight = 1944;
    s.portraitWidth = 640;
    s.portraitHeight = 480;
    s.xDpi = s.yDpi = 215;
    s.jpegQuality = 80;
    s.cameraModel = 11;
    s.markColor = 255;
    s.markPosition = 4;
    s.markSize = 256;
    s.markTransparency = 50;
    s.folderPath = "/data/Pellory";
    s.noiseSize = 5;
    return s;
}

class SystemInfoDialogTest : public testsupport::TestFolder {
protected:
    SystemInfoDialogTest() : TestFolder("app_settings_") {}

    // A dialog over record whose camera lists sizes; chosenFolder answers the folder dialog.
    std::unique_ptr<CSystemInfoDialog> Open(const CSystemInfo& record,
                                            Sizes sizes = {{640, 480}, {640, 480}, {2592, 1944}}) {
        // The probe factory captures sizes by value, so every probe the dialog makes later lists
        // the same sizes. The folder chooser logs each title it is asked with and returns whatever
        // chosenFolder holds at that moment; an empty string stands for a cancelled choice.
        auto dlg = std::make_unique<CSystemInfoDialog>(
            nullptr, boxes, [sizes] { return std::make_unique<apptest::FakeCameraSizeProbe>(sizes); },
            [this](const QString& title, const QString&) {
                folderTitles.push_back(title);
                return chosenFolder;
            });
        dlg->SetSettings(record);
        // Every record used here must open; EXPECT rather than ASSERT still hands the dialog back
        // so the test can report more.
        EXPECT_TRUE(dlg->OnInitDialog());
        return dlg;
    }
    template <typename W>
    static W* On(QWidget* page, int id) {
        // A missing control is reported with its id, but the null pointer is still returned to the
        // caller.
        W* w = FindControl<W>(page, id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    apptest::RecordingBoxes boxes;
    QString chosenFolder;
    QStringList folderTitles;
};

// 640*480 appears once although the camera lists it twice. Two extra sizes follow the camera's
// own, and the last of them depends on the product id: 4000*3000 for A4B0, 3264*2448 for 53E8.
TEST_F(SystemInfoDialogTest, ResolutionBoxListsTheCameraSizesAndFixedExtras) {
    auto dlg = Open(Record("3C4D", "A4B0"));
    auto* box = On<QComboBox>(dlg->ImagePage(), 1006);
    EXPECT_EQ(Items(box), (QStringList{"640*480", "2592*1944", "3742*2806", "4000*3000"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("2592*1944"));

    auto other = Open(Record("3C4D", "53E8"));
    EXPECT_EQ(Items(On<QComboBox>(other->ImagePage(), 1006)),
              (QStringList{"640*480", "2592*1944", "3742*2806", "3264*2448"}));

    // a size the camera does not list selects the first entry; the portrait view lists its own camera
    CSystemInfo portrait = Record("3C4D", "A4B0");
    // With viewMode 1 the box lists the portrait camera's sizes with no extras. The stored
    // portrait width 320 matches no entry, so index 0 is selected. Choosing 2592*1944 then stores
    // it as the portrait size while docWidth keeps its value.
    portrait.viewMode = 1;
    portrait.portraitVid = "1E4E";
    portrait.portraitPid = "0109";
    portrait.portraitWidth = 320;
    auto third = Open(portrait);
    auto* thirdBox = On<QComboBox>(third->ImagePage(), 1006);
    EXPECT_EQ(Items(thirdBox), (QStringList{"640*480", "2592*1944"}));
    EXPECT_EQ(thirdBox->currentIndex(), 0);
    thirdBox->setCurrentIndex(1);
    third->OnOK();
    EXPECT_EQ(third->Settings().portraitWidth, 2592);
    EXPECT_EQ(third->Settings().portraitHeight, 1944);
    EXPECT_EQ(third->Settings().docWidth, 2592);
}

// OnDefaults for model 9 gives 270 dpi both ways, that model's 3264*2448, quality 70, zero margins
// and the first radios. The other pages' defaults set markSize 96 and pipPreview 1, while
// markPosition and noiseSize end at the 4 and 5 the record held.
TEST_F(SystemInfoDialogTest, DefaultsByModelSelectTheModelSize) {
    CSystemInfo record = Record("3C4D", "53E8");
    record.cameraModel = 9;
    record.jpegQuality = 95;
    record.cutLeft = 12;
    record.imageFormat = 3;
    auto dlg = Open(record);
    dlg->OnDefaults();
    QWidget* image = dlg->ImagePage();
    EXPECT_EQ(On<QLineEdit>(image, 1038)->text(), QStringLiteral("270"));
    EXPECT_EQ(On<QLineEdit>(image, 1039)->text(), QStringLiteral("270"));
    EXPECT_EQ(On<QComboBox>(image, 1006)->currentText(), QStringLiteral("3264*2448"));
    EXPECT_EQ(On<QSlider>(image, 1040)->value(), 70);
    EXPECT_EQ(On<QLineEdit>(image, 1069)->text(), QStringLiteral("0"));
    EXPECT_TRUE(On<QRadioButton>(image, 1063)->isChecked());
    EXPECT_TRUE(On<QRadioButton>(image, 1158)->isChecked());
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const CSystemInfo& out = dlg->Settings();
    EXPECT_EQ(out.xDpi, 270);
    EXPECT_EQ(out.yDpi, 270);
    EXPECT_EQ(out.docWidth, 3264);
    EXPECT_EQ(out.docHeight, 2448);
    EXPECT_EQ(out.jpegQuality, 70);
    EXPECT_EQ(out.cutLeft, 0);
    EXPECT_EQ(out.imageFormat, 0);
    EXPECT_EQ(out.markPosition, 4);
    EXPECT_EQ(out.markSize, 96);
    EXPECT_EQ(out.noiseSize, 5);
    EXPECT_EQ(out.pipPreview, 1);
}

// Models -1, 13 and 18 have no row in the defaults table. Every asserted field keeps the record's
// value through OnDefaults and OnOK, on the watermark, device and advanced pages too, not only on
// the image page.
TEST_F(SystemInfoDialogTest, DefaultsOutsideTheModelTableChangeNothing) {
    for (int model : {-1, 13, 18}) {
        CSystemInfo record = Record();
        record.cameraModel = model;
        record.markSize = 40;
        record.dateMark = 1;
        record.noiseSize = 9;
        record.printType = 1;
        record.jpegQuality = 95;
        auto dlg = Open(record);
        dlg->OnDefaults();
        dlg->OnOK();
        const CSystemInfo& out = dlg->Settings();
        EXPECT_EQ(out.jpegQuality, 95) << model;
        EXPECT_EQ(out.markSize, 40) << model;
        EXPECT_EQ(out.dateMark, 1) << model;
        EXPECT_EQ(out.noiseSize, 9) << model;
        EXPECT_EQ(out.printType, 1) << model;
        EXPECT_EQ(out.folderPath, "/data/Pellory") << model;
    }
}

// An empty size list leaves the image page unloaded, with an empty box and disabled controls that
// still show the record. OnOK passes those values through unchanged, the stored resolution
// included. OnDefaults skips this page but still gives the watermark page markSize 96.
TEST_F(SystemInfoDialogTest, WithoutACameraTheImagePageStoresNothing) {
    CSystemInfo record = Record();
    record.xDpi = record.yDpi = 300;
    record.jpegQuality = 88;
    record.cutTop = 7;
    record.imageFormat = 4;
    record.language = 2;
    auto dlg = Open(record, Sizes{});
    CImageParaDialog* image = dlg->ImagePage();
    EXPECT_FALSE(image->Loaded());
    EXPECT_EQ(On<QComboBox>(image, 1006)->count(), 0);
    // the page shows what stays, disabled, under a note saying why
    EXPECT_FALSE(image->Note()->isHidden());
    EXPECT_EQ(image->Note()->text(),
              QStringLiteral("The camera lists no resolution: the image settings cannot be changed."));
    EXPECT_FALSE(On<QLineEdit>(image, 1038)->isEnabled());
    EXPECT_FALSE(On<QRadioButton>(image, 1021)->isEnabled());
    EXPECT_EQ(On<QLineEdit>(image, 1038)->text(), QStringLiteral("300"));
    EXPECT_EQ(On<QSlider>(image, 1040)->value(), 88);
    EXPECT_TRUE(On<QRadioButton>(image, 1021)->isChecked());
    // defaults leave it as it is and reach the other pages
    dlg->OnDefaults();
    EXPECT_EQ(On<QLineEdit>(image, 1038)->text(), QStringLiteral("300"));
    EXPECT_EQ(On<QSlider>(image, 1040)->value(), 88);
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const CSystemInfo& out = dlg->Settings();
    EXPECT_EQ(out.xDpi, 300);
    EXPECT_EQ(out.jpegQuality, 88);
    EXPECT_EQ(out.cutTop, 7);
    EXPECT_EQ(out.imageFormat, 4);
    EXPECT_EQ(out.docWidth, 2592);
    EXPECT_EQ(out.docHeight, 1944);
    EXPECT_EQ(out.markSize, 96);

    // with sizes the note is gone and the page can be edited
    auto loaded = Open(record);
    EXPECT_TRUE(loaded->ImagePage()->Note()->isHidden());
    EXPECT_TRUE(On<QLineEdit>(loaded->ImagePage(), 1038)->isEnabled());
    EXPECT_EQ(loaded->ImagePage()->Note()->text(),
              QStringLiteral("The camera lists no resolution: the image settings cannot be changed."));
    CSystemInfo chinese = record;
    chinese.language = 0;
    EXPECT_EQ(Open(chinese, Sizes{})->ImagePage()->Note()->text(),
              QStringLiteral("摄像头没有可用的分辨率，无法修改图像参数。"));
}

// Index -1 in the resolution box keeps docWidth and docHeight as stored, while the page's other
// fields, such as quality 33, are still taken.
TEST_F(SystemInfoDialogTest, NoSelectedSizeKeepsTheStoredSize) {
    auto dlg = Open(Record());
    On<QComboBox>(dlg->ImagePage(), 1006)->setCurrentIndex(-1);
    On<QSlider>(dlg->ImagePage(), 1040)->setValue(33);
    dlg->OnOK();
    EXPECT_EQ(dlg->Settings().docWidth, 2592);
    EXPECT_EQ(dlg->Settings().docHeight, 1944);
    EXPECT_EQ(dlg->Settings().jpegQuality, 33);
}

// xDpi 500 lies outside 1 to 400, so OnOK shows one warning and stores nothing from any page:
// yDpi, quality and advanced check 1087 all stay. The dialog moves from tab 3 to the image tab and
// marks the line edit as refused. Once the value is 400, the same OnOK stores every page and shows
// no further box.
TEST_F(SystemInfoDialogTest, ARefusedValueKeepsTheDialogOpenOnItsField) {
    CSystemInfo record = Record();
    record.language = 2;
    record.lastSettingsTab = 3;
    auto dlg = Open(record);
    QWidget* image = dlg->ImagePage();
    On<QLineEdit>(image, 1038)->setText(QStringLiteral("500"));
    On<QLineEdit>(image, 1039)->setText(QStringLiteral("300"));
    On<QSlider>(image, 1040)->setValue(20);
    On<QCheckBox>(dlg->AdvancedPage(), 1087)->setChecked(true);
    dlg->OnOK();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please enter an integer between 1 and 400.");
    EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Warning);
    // nothing is stored, the dialog stays open on the image page with the refused field
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Tabs()->currentWidget(), image);
    EXPECT_EQ(dlg->ImagePage()->RefusedControl(), On<QLineEdit>(image, 1038));
    EXPECT_EQ(dlg->Settings().xDpi, 215);
    EXPECT_EQ(dlg->Settings().yDpi, 215);
    EXPECT_EQ(dlg->Settings().jpegQuality, 80);
    EXPECT_EQ(dlg->Settings().removeShadow, 0);

    // mended, OK takes every page
    On<QLineEdit>(image, 1038)->setText(QStringLiteral("400"));
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Settings().xDpi, 400);
    EXPECT_EQ(dlg->Settings().yDpi, 300);
    EXPECT_EQ(dlg->Settings().jpegQuality, 20);
    EXPECT_EQ(dlg->Settings().removeShadow, 1);
    EXPECT_EQ(boxes.shown.size(), 1u);

    // the other pages refuse in the same way: a noise size that is no integer, a watermark size that
    // is none, a noise size out of its range; crop margins and the watermark size out of theirs
    struct Case {
        int page;
        int field;
        const char* text;
        const char* message;
    };
    // The ranges are noise size 1 to 20, crop margins 0 to 9999 and watermark size 1 to 1000. Text
    // that is no number gets the integer message, while a long number such as 99999999 gets the
    // range message.
    const std::vector<Case> cases{{3, 1062, "x", "请输入一个整数。"},
                                  {1, 1101, "big", "请输入一个整数。"},
                                  {3, 1062, "21", "请输入一个介于 1 和 20 之间的整数。"},
                                  {0, 1069, "-100000", "请输入一个介于 0 和 9999 之间的整数。"},
                                  {0, 1070, "99999999", "请输入一个介于 0 和 9999 之间的整数。"},
                                  {0, 1071, "10000", "请输入一个介于 0 和 9999 之间的整数。"},
                                  {0, 1072, "-1", "请输入一个介于 0 和 9999 之间的整数。"},
                                  {1, 1101, "-20", "请输入一个介于 1 和 1000 之间的整数。"},
                                  {1, 1101, "0", "请输入一个介于 1 和 1000 之间的整数。"},
                                  {1, 1101, "1001", "请输入一个介于 1 和 1000 之间的整数。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.shown.clear();
        // Each case runs on a fresh dialog with quality moved to 33, so the stored 80 afterwards
        // shows that OnOK took nothing.
        auto other = Open(Record());
        On<QSlider>(other->ImagePage(), 1040)->setValue(33);
        QWidget* page = other->Tabs()->widget(c.page);
        On<QLineEdit>(page, c.field)->setText(QString::fromUtf8(c.text));
        other->OnOK();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_NE(other->result(), QDialog::Accepted);
        EXPECT_EQ(other->Tabs()->currentWidget(), page);
        EXPECT_EQ(other->Settings().jpegQuality, 80);
        EXPECT_EQ(other->Settings().noiseSize, 5);
        EXPECT_EQ(other->Settings().markSize, 256);
    }
}

// OnDefaults leaves the sound check and the custom text alone but unticks the custom watermark,
// which disables the text. OnOK then stores the edited text with customMark 0 and markSize 96.
TEST_F(SystemInfoDialogTest, DefaultsLeaveTheSoundCheckAndTheCustomText) {
    CSystemInfo record = Record();
    record.playSound = 1;
    record.customMark = 1;
    record.markText = "旧文字";
    auto dlg = Open(record);
    auto* sound = On<QCheckBox>(dlg->DevicePage(), 1055);
    auto* text = On<QLineEdit>(dlg->WaterMarkPage(), 1158);
    ASSERT_TRUE(sound->isChecked());
    sound->setChecked(false);
    text->setText(QStringLiteral("新文字"));
    dlg->OnDefaults();
    EXPECT_FALSE(sound->isChecked());
    EXPECT_EQ(text->text(), QStringLiteral("新文字"));
    EXPECT_FALSE(text->isEnabled());
    EXPECT_FALSE(On<QCheckBox>(dlg->WaterMarkPage(), 1091)->isChecked());
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Settings().playSound, 0);
    EXPECT_EQ(dlg->Settings().customMark, 0);
    EXPECT_EQ(dlg->Settings().markText, "新文字");
    EXPECT_EQ(dlg->Settings().markSize, 96);
}

// Five stored colours map to combo entries 0 to 4 and are stored back unchanged. Any other value,
// such as 12345, shows entry 0 and is stored as 255, the colour of entry 0. No selection at all
// also stores 255.
TEST_F(SystemInfoDialogTest, WatermarkColoursLoadAndStore) {
    const int colours[] = {255, 65280, 16711680, 16777215, 0, 12345};
    const int items[] = {0, 1, 2, 3, 4, 0};
    const int stored[] = {255, 65280, 16711680, 16777215, 0, 255};
    for (int i = 0; i < 6; ++i) {
        CSystemInfo record = Record();
        record.markColor = colours[i];
        auto dlg = Open(record);
        EXPECT_EQ(On<QComboBox>(dlg->WaterMarkPage(), 1102)->currentIndex(), items[i]) << colours[i];
        dlg->OnOK();
        EXPECT_EQ(dlg->Settings().markColor, stored[i]) << colours[i];
    }
    auto dlg = Open(Record());
    On<QComboBox>(dlg->WaterMarkPage(), 1102)->setCurrentIndex(-1);
    dlg->OnOK();
    EXPECT_EQ(dlg->Settings().markColor, 255);
}

TEST_F(SystemInfoDialogTest, CustomWatermarkWithoutTextIsRefused) {
    // Ticking custom enables the text box. OnOK with empty text shows an error in the record's
    // language (0, 1 or 2), keeps the dialog open and stores customMark 0. With text, OnOK is
    // accepted and stores both the tick and the text.
    for (int language : {0, 1, 2}) {
        CSystemInfo record = Record();
        record.language = language;
        auto dlg = Open(record);
        QWidget* page = dlg->WaterMarkPage();
        auto* custom = On<QCheckBox>(page, 1091);
        auto* text = On<QLineEdit>(page, 1158);
        EXPECT_FALSE(text->isEnabled());
        custom->click();
        EXPECT_TRUE(text->isEnabled());
        dlg->OnOK();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        const char* expected[] = {"水印内容为空", "浮水印文字沒有設定", "Watermark Content is empty!"};
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, expected[language]);
        EXPECT_EQ(boxes.shown.back().icon, imaging::MessageIcon::Error);
        EXPECT_EQ(dlg->Settings().customMark, 0);

        text->setText(QStringLiteral("机密"));
        dlg->OnOK();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->Settings().customMark, 1);
        EXPECT_EQ(dlg->Settings().markText, "机密");
        custom->click();
        EXPECT_FALSE(text->isEnabled());
    }
}

// The custom text can be edited as soon as the dialog opens with the custom watermark ticked.
TEST_F(SystemInfoDialogTest, TheCustomTextIsEditableWhileTheCustomMarkIsTicked) {
    // The repeated 1 checks the enabled state again after a dialog that opened with the mark
    // unticked.
    for (const int custom : {1, 0, 1}) {
        SCOPED_TRACE(custom);
        CSystemInfo record = Record();
        record.customMark = custom;
        record.markText = "机密";
        auto dlg = Open(record);
        auto* check = On<QCheckBox>(dlg->WaterMarkPage(), 1091);
        auto* text = On<QLineEdit>(dlg->WaterMarkPage(), 1158);
        EXPECT_EQ(check->isChecked(), custom == 1);
        EXPECT_EQ(text->isEnabled(), custom == 1);
        // and it stays so through OK and the next opening
        dlg->OnOK();
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        auto again = Open(dlg->Settings());
        EXPECT_EQ(On<QLineEdit>(again->WaterMarkPage(), 1158)->isEnabled(), custom == 1);
    }
}

// OnOK stores the current tab in lastSettingsTab and the next dialog opens on it. SetSettings
// alone moves the tabs: the fresh record brings index 0.
TEST_F(SystemInfoDialogTest, ReopensOnTheTabOfTheLastOk) {
    auto dlg = Open(Record());
    EXPECT_EQ(dlg->Tabs()->currentIndex(), 0);
    dlg->Tabs()->setCurrentIndex(3);
    dlg->OnOK();
    ASSERT_EQ(dlg->Settings().lastSettingsTab, 3);
    auto again = Open(dlg->Settings());
    EXPECT_EQ(again->Tabs()->currentIndex(), 3);
    EXPECT_EQ(again->Tabs()->currentWidget(), again->AdvancedPage());
    again->SetSettings(Record());
    EXPECT_EQ(again->Tabs()->currentIndex(), 0);
}

// With still capability 2, check 1142 is hidden and 1116 enabled. Ticking 1116, radio 1080 and
// middle-key entry 1 stores mjpgMode 1, stillCapture, printType 1 and middleKeyFunction 1, while
// pipPreview keeps the record's value for both 0 and 1.
TEST_F(SystemInfoDialogTest, DevicePageRulesAndValues) {
    for (int pip : {0, 1}) {
        CSystemInfo record = Record();
        record.stillCapability = 2;
        record.pipPreview = pip;
        record.docHasMjpg = 1;
        auto dlg = Open(record);
        QWidget* page = dlg->DevicePage();
        EXPECT_TRUE(On<QCheckBox>(page, 1142)->isHidden());
        EXPECT_TRUE(On<QCheckBox>(page, 1116)->isEnabled());
        On<QCheckBox>(page, 1116)->setChecked(true);
        On<QRadioButton>(page, 1080)->setChecked(true);
        On<QComboBox>(page, 1146)->setCurrentIndex(1);
        dlg->OnOK();
        const CSystemInfo& out = dlg->Settings();
        EXPECT_EQ(out.pipPreview, pip);
        EXPECT_EQ(out.mjpgMode, 1);
        EXPECT_TRUE(out.stillCapture);
        EXPECT_EQ(out.printType, 1);
        EXPECT_EQ(out.middleKeyFunction, 1);
    }
    // With viewMode 5 and a still pin, 1116 is disabled but still shows the stored stillCapture,
    // and 1142 is shown.
    CSystemInfo portrait = Record();
    portrait.viewMode = 5;
    portrait.docHasStillPin = true;
    portrait.stillCapture = true;
    auto dlg = Open(portrait);
    EXPECT_FALSE(On<QCheckBox>(dlg->DevicePage(), 1116)->isEnabled());
    EXPECT_TRUE(On<QCheckBox>(dlg->DevicePage(), 1116)->isChecked());
    EXPECT_FALSE(On<QCheckBox>(dlg->DevicePage(), 1142)->isHidden());
}

TEST_F(SystemInfoDialogTest, AdvancedPageKeepsTheLanguageAndChoosesTheFolder) {
    // Languages 0, 1 and 2 are stored as they came, while 5 is stored as 0. The language box and
    // check 1143 stay hidden in every case.
    for (auto [language, kept] : {std::pair{1, 1}, {2, 2}, {0, 0}, {5, 0}}) {
        CSystemInfo record = Record();
        record.language = language;
        auto dlg = Open(record);
        EXPECT_TRUE(On<QComboBox>(dlg->AdvancedPage(), 1118)->isHidden());
        EXPECT_TRUE(On<QCheckBox>(dlg->AdvancedPage(), 1143)->isHidden());
        dlg->OnOK();
        EXPECT_EQ(dlg->Settings().language, kept) << language;
    }

    CSystemInfo record = Record();
    record.dateFolder = 1;
    auto dlg = Open(record);
    CAdvancedSettingDialog* page = dlg->AdvancedPage();
    // The chooser is asked with its title in language 0 and the edit takes the chosen folder.
    chosenFolder = QStringLiteral("/srv/扫描");
    page->OnChangeFolder();
    EXPECT_EQ(folderTitles, QStringList{QStringLiteral("选择图像存储文件夹")});
    EXPECT_EQ(On<QLineEdit>(page, 1016)->text(), chosenFolder);

    // A 260-character path and one containing a newline are both refused with a message and leave
    // the edit unchanged. An empty answer changes nothing and shows no message, so exactly two
    // boxes are recorded.
    chosenFolder = QStringLiteral("/") + QString(259, QLatin1Char('a'));
    page->OnChangeFolder();
    chosenFolder = QStringLiteral("/srv/a\nb");
    page->OnChangeFolder();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, FolderRefusedMessage(0));
    EXPECT_EQ(On<QLineEdit>(page, 1016)->text(), QStringLiteral("/srv/扫描"));
    chosenFolder.clear();  // cancelled
    page->OnChangeFolder();
    EXPECT_EQ(On<QLineEdit>(page, 1016)->text(), QStringLiteral("/srv/扫描"));

    On<QCheckBox>(page, 1113)->setChecked(true);
    dlg->OnOK();
    const CSystemInfo& out = dlg->Settings();
    EXPECT_EQ(out.folderPath, "/srv/扫描");
    // With the date folder ticked, the effective folder is the chosen folder plus eight digits
    // starting with 20. Unticking 1097 makes it the folder itself.
    EXPECT_TRUE(std::regex_match(out.effectiveFolder, std::regex("/srv/扫描/20[0-9]{6}")))
        << out.effectiveFolder;
    EXPECT_TRUE(out.multiDocument);

    On<QCheckBox>(page, 1097)->setChecked(false);
    dlg->OnOK();
    EXPECT_EQ(dlg->Settings().effectiveFolder, "/srv/扫描");
}

// The drive variable points the D drive at dir_/d, which must exist, so the advanced defaults
// choose a folder under it. The defaults clear shadow removal, barcode folders, English OCR and
// the date folder, but leave noise size and language. The variable is unset after OnOK so that
// later tests do not see it.
TEST_F(SystemInfoDialogTest, AdvancedDefaultsUseTheDefaultFolder) {
    ::setenv("ORVANE_DRIVE_D", (dir_ / "d").c_str(), 1);
    std::filesystem::create_directories(dir_ / "d");
    CSystemInfo record = Record();
    record.removeShadow = record.barcodeFolders = record.englishOcr = 1;
    record.language = 2;
    auto dlg = Open(record);
    dlg->AdvancedPage()->Defaults();
    dlg->OnOK();
    ::unsetenv("ORVANE_DRIVE_D");
    const CSystemInfo& out = dlg->Settings();
    EXPECT_EQ(out.folderPath, (dir_ / "d" / "Pellory").string());
    EXPECT_EQ(out.removeShadow, 0);
    EXPECT_EQ(out.barcodeFolders, 0);
    EXPECT_EQ(out.englishOcr, 0);
    EXPECT_EQ(out.dateFolder, 0);
    EXPECT_EQ(out.noiseSize, 5);
    EXPECT_EQ(out.language, 2);
}

TEST_F(SystemInfoDialogTest, TextsInThreeLanguages) {
    struct Case {
        int language;
        const char* caption;
        const char* lastTab;
        const char* defaults;
        const char* ok;
        const char* dpiLabel;
        const char* firstColour;
        const char* middleKey;
        const char* pathButton;
    };
    const Case cases[] = {
        {0, "设置系统参数", "高级功能", "默认值", "确定", "横向DPI：", "红", "打印", "更改"},
        {1, "系統參數設定", "高階設定", "預設值", "確認", "橫向DPI：", "紅", "列印", "修改設定"},
        {2, "Preference", "Advanced", "Defaults", "Confirm", "Hor. DPI: ", "Red", "Print", "Change Path"},
        {7, "设置系统参数", "高级功能", "默认值", "确定", "横向DPI：", "红", "打印", "更改"},
    };
    // Language 7 falls back to language 0's texts. The colour box opens on entry 0 in every
    // language because the record's colour 255 is that entry.
    for (const Case& c : cases) {
        CSystemInfo record = Record();
        record.language = c.language;
        auto dlg = Open(record);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.caption)) << c.language;
        EXPECT_EQ(dlg->Tabs()->tabText(3), QString::fromUtf8(c.lastTab)) << c.language;
        EXPECT_EQ(On<QPushButton>(dlg.get(), 1150)->text(), QString::fromUtf8(c.defaults));
        EXPECT_EQ(On<QPushButton>(dlg.get(), kIdOk)->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(On<QLabel>(dlg->ImagePage(), 1130)->text(), QString::fromUtf8(c.dpiLabel));
        EXPECT_EQ(On<QComboBox>(dlg->WaterMarkPage(), 1102)->itemText(0), QString::fromUtf8(c.firstColour));
        EXPECT_EQ(On<QComboBox>(dlg->WaterMarkPage(), 1102)->currentIndex(), 0);
        EXPECT_EQ(On<QComboBox>(dlg->DevicePage(), 1146)->itemText(0), QString::fromUtf8(c.middleKey));
        EXPECT_EQ(On<QPushButton>(dlg->AdvancedPage(), 1017)->text(), QString::fromUtf8(c.pathButton));
    }
}

}  // namespace
