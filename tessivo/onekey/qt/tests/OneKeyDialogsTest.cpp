// The one-key input windows on the offscreen platform: the hot-key capture edit, the item dialogs and
// the config page's hot-key panel, against real INI files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../../../widgets/tests/QtAppEnvironment.h"
#include "../../tests/OneKeyTestSupport.h"
#include "HotKeyCaptureEdit.h"
#include "HotKeyConfigPanel.h"
#include "OneKeyInput.h"
#include "TItemSetFrm.h"
#include "TOwnerItemFrm.h"
#include "settings/IniHelpers.h"

using namespace onekeytest;

namespace {

class OneKeyDialogsTest : public testsupport::TestFolder {
protected:
    OneKeyDialogsTest() : TestFolder("onekeyui_") {}
    void SetUp() override {
        TestFolder::SetUp();
        items = Path("OneKeyInput.ini");
        quillet = Path("Quillet.ini");
    }
    std::string items, quillet;
};

QStringList Entries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

TEST(HotKeyCaptureEdit, KeyPressesBecomeHotKeyTexts) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } cases[] = {
        {Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+F5"},
        {Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+Page Up"},
        {Qt::Key_A, Qt::NoModifier, "A"},  // the typed character is not added
        {Qt::Key_Control, Qt::ControlModifier, "Ctrl"},
        {Qt::Key_Control, Qt::NoModifier, "Ctrl"},
        {Qt::Key_Alt, Qt::NoModifier, "Alt+Alt"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "Shift+1"},
        {Qt::Key_5, Qt::KeypadModifier, "Num 5"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Num Enter"},
        {Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, "Ctrl+Num +"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},  // Tab is captured, not a focus move
        {Qt::Key_Return, Qt::NoModifier, "Enter"},
        {Qt::Key_Backspace, Qt::NoModifier, "Back space"},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier, "Shift+~"},
        {Qt::Key_Apostrophe, Qt::ControlModifier, "Ctrl+'"},
        {Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier, "Alt+Shift+F12"},
        {Qt::Key_VolumeUp, Qt::ControlModifier, "Ctrl+"},  // a key without a name
    };
    QWidget window;
    auto* edit = new HotKeyCaptureEdit(&window);
    auto* next = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    for (const Case& c : cases) {
        edit->setText("old");
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << c.text;
    }
    EXPECT_FALSE(next->hasFocus());
}

TEST_F(OneKeyDialogsTest, ItemSettingsShowTheSectionAndWriteDefaults) {
    WriteGbkIni(items,
                "[2]\nName=录入二\nKey=Ctrl+2\nSexType=1\nNationType=abc\nDateType=4\nLimitChar=9\n"
                "ItemText=姓名||Tab键|未知|\nNationList=汉族|回族|\n");
    TItemSetFrm dialog(2, items);
    dialog.FormShow();
    ASSERT_EQ(dialog.ListBox1()->count(), 16);
    EXPECT_EQ(dialog.ListBox1()->item(15)->text(), "↓键");
    EXPECT_EQ(dialog.ListBox1()->currentRow(), 0);
    EXPECT_EQ(dialog.Edit1()->text(), "录入二");
    EXPECT_EQ(dialog.Edit2()->text(), "Ctrl+2");
    EXPECT_EQ(dialog.SexType()->currentIndex(), 1);
    EXPECT_EQ(dialog.NationType()->currentIndex(), 0);  // not a number
    EXPECT_EQ(dialog.DateType()->currentText(), "YYYY年MM月DD日");
    EXPECT_EQ(dialog.LimitChar()->currentIndex(), 0);                               // not in the list
    EXPECT_EQ(Entries(dialog.ListBox2()), (QStringList{"姓名", "Tab键", "未知"}));  // blanks dropped
    // an empty sex list gets the default, a stored nation list stays
    EXPECT_EQ(ReadOneKeyItem(2, items).sexList, "男|女");
    EXPECT_EQ(ReadOneKeyItem(2, items).nationList, "汉族|回族|");
    // an empty section gets both defaults
    TItemSetFrm other(7, items);
    other.FormShow();
    EXPECT_EQ(ReadOneKeyItem(7, items).nationList, DefaultNationList());
    EXPECT_EQ(other.ListBox2()->count(), 0);
}

TEST_F(OneKeyDialogsTest, ItemSequenceEditingAndSave) {
    TItemSetFrm dialog(1, items);
    QStringList messages;
    dialog.showMessage = [&](const QString& m) { messages << m; };
    dialog.FormShow();
    QListWidget* right = dialog.ListBox2();

    // add: the selected name, repeats allowed
    for (int row : {0, 10, 2, 0}) {
        dialog.ListBox1()->setCurrentRow(row);
        dialog.Button1Click();
    }
    EXPECT_EQ(Entries(right), (QStringList{"姓名", "Tab键", "身份证号", "姓名"}));
    // up and down move the selected entry and follow it; at the ends nothing moves
    right->setCurrentRow(2);
    dialog.Button3Click();
    EXPECT_EQ(Entries(right), (QStringList{"姓名", "身份证号", "Tab键", "姓名"}));
    EXPECT_EQ(right->currentRow(), 1);
    dialog.Button3Click();
    dialog.Button3Click();
    EXPECT_EQ(Entries(right), (QStringList{"身份证号", "姓名", "Tab键", "姓名"}));
    EXPECT_EQ(right->currentRow(), 0);
    right->setCurrentRow(3);
    dialog.Button4Click();
    EXPECT_EQ(right->currentRow(), 3);
    right->setCurrentRow(1);
    dialog.Button4Click();
    EXPECT_EQ(Entries(right), (QStringList{"身份证号", "Tab键", "姓名", "姓名"}));
    EXPECT_EQ(right->currentRow(), 2);
    // remove keeps the position, or moves to the new last entry
    dialog.Button2Click();
    EXPECT_EQ(Entries(right), (QStringList{"身份证号", "Tab键", "姓名"}));
    EXPECT_EQ(right->currentRow(), 2);
    dialog.Button2Click();
    EXPECT_EQ(Entries(right), (QStringList{"身份证号", "Tab键"}));
    EXPECT_EQ(right->currentRow(), 1);

    dialog.Edit1()->setText("自动一");
    dialog.Edit2()->setFocus();
    QTest::keyClick(dialog.Edit2(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    dialog.SexType()->setCurrentIndex(1);
    dialog.DateType()->setCurrentIndex(3);
    dialog.LimitChar()->setCurrentIndex(2);
    dialog.Button5Click();
    EXPECT_EQ(messages, QStringList{"保存成功"});
    const OneKeyItemSettings s = ReadOneKeyItem(1, items);
    EXPECT_EQ(s.name, "自动一");
    EXPECT_EQ(s.key, "Ctrl+Alt+1");
    EXPECT_EQ(s.sexType, "1");
    EXPECT_EQ(s.nationType, "0");
    EXPECT_EQ(s.dateType, "3");
    EXPECT_EQ(s.limitChar, "2");
    EXPECT_EQ(s.itemText, "身份证号|Tab键|");
}

TEST_F(OneKeyDialogsTest, ItemListShowsRowsAndWritesEnableAtOnce) {
    WriteGbkIni(items, "[1]\nName=录入一\nKey=Ctrl+1\nEnable=1\n[3]\nEnable=0\nKey=Alt+3\n");
    TOwnerItemFrm dialog(items);
    dialog.FormShow();
    EXPECT_TRUE(dialog.CheckBox(1)->isChecked());
    EXPECT_EQ(dialog.CheckBox(1)->text(), "录入一");
    EXPECT_EQ(dialog.KeyLabel(1)->text(), "Ctrl+1");
    EXPECT_FALSE(dialog.CheckBox(3)->isChecked());
    EXPECT_EQ(dialog.CheckBox(3)->text(), "自定义三");
    EXPECT_EQ(dialog.KeyLabel(3)->text(), "Alt+3");
    EXPECT_EQ(dialog.CheckBox(9)->text(), "自定义九");
    EXPECT_EQ(dialog.KeyLabel(9)->text(), "热键无");

    dialog.show();
    QTest::mouseClick(dialog.CheckBox(3), Qt::LeftButton);
    EXPECT_EQ(ReadIniValue("3", "Enable", items), "1");
    QTest::mouseClick(dialog.CheckBox(1), Qt::LeftButton);
    EXPECT_EQ(ReadIniValue("1", "Enable", items), "0");
}

TEST_F(OneKeyDialogsTest, ItemButtonOpensTheItemSettingsModallyAndRefreshesTheRow) {
    TOwnerItemFrm dialog(items);
    dialog.show();  // FormShow runs
    EXPECT_EQ(dialog.KeyLabel(4)->text(), "热键无");
    bool edited = false;
    // once the item dialog runs its modal loop, fill it in, save and close it
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* item = qobject_cast<TItemSetFrm*>(QApplication::activeModalWidget());
        if (!item) return;
        poll.stop();
        EXPECT_EQ(item->Section(), 4);
        item->showMessage = [](const QString&) {};
        item->Edit1()->setText("第四项");
        item->Edit2()->setText("Shift+F4");
        item->Button5Click();
        item->Button6Click();
        edited = true;
    });
    poll.start();
    dialog.ButtonClick(4);
    EXPECT_TRUE(edited);
    EXPECT_EQ(dialog.CheckBox(4)->text(), "第四项");
    EXPECT_EQ(dialog.KeyLabel(4)->text(), "Shift+F4");
    EXPECT_EQ(ReadOneKeyItem(4, items).key, "Shift+F4");
}

TEST_F(OneKeyDialogsTest, ConfigPanelLoadsSavesAndClearsTheNineEdits) {
    FakeRegistrar registrar;
    FakeTypist typist;
    FakeTicker ticker;
    OneKeyInput engine(registrar, typist, ticker, quillet, items);
    WriteGbkIni(quillet, "[HotKey]\nIdKey=Ctrl+I\nNameKey=Ctrl+N\nNationKey=Ctrl+M\n");
    engine.RegisterFieldHotKeys();
    ASSERT_EQ(registrar.registered.size(), 3u);

    HotKeyConfigPanel panel(engine);
    QStringList confirmations;
    panel.showConfirmation = [&](const QString& m) { confirmations << m; };
    int itemsOpened = 0;
    panel.openItems = [&] { ++itemsOpened; };
    panel.LoadEdits();
    EXPECT_EQ(panel.Edit(1)->text(), "Ctrl+I");
    EXPECT_EQ(panel.Edit(2)->text(), "Ctrl+N");
    EXPECT_EQ(panel.Edit(9)->text(), "Ctrl+M");
    EXPECT_EQ(panel.Edit(3)->text(), "");

    panel.show();
    panel.Edit(3)->setFocus();
    QTest::keyClick(panel.Edit(3), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    panel.sb_SimpleTest1Click();
    EXPECT_EQ(confirmations, QStringList{"    配置成功!"});
    EXPECT_EQ(ReadIniValue("HotKey", "AddrKey", quillet), "Ctrl+Shift+A");
    EXPECT_TRUE(registrar.registered.empty());  // back with the read-card page

    panel.SpeedButton3Click();
    for (int e = 1; e <= 9; ++e) EXPECT_EQ(panel.Edit(e)->text(), "") << e;
    EXPECT_EQ(ReadIniValue("HotKey", "IdKey", quillet), "Ctrl+I");  // only saving writes
    panel.Button3Click();
    EXPECT_EQ(itemsOpened, 1);
}

TEST_F(OneKeyDialogsTest, ConfigPanelSaysSoWhenTheHotKeysCannotBeWritten) {
    FakeRegistrar registrar;
    FakeTypist typist;
    FakeTicker ticker;
    std::filesystem::create_directories(quillet);  // a folder where the file should be
    OneKeyInput engine(registrar, typist, ticker, quillet, items);
    HotKeyConfigPanel panel(engine);
    QStringList confirmations;
    panel.showConfirmation = [&](const QString& m) { confirmations << m; };
    panel.Edit(2)->setText("Ctrl+N");
    panel.sb_SimpleTest1Click();
    EXPECT_EQ(confirmations, QStringList{QString::fromUtf8(HotKeyConfigPanel::kNotSaved)});
}
