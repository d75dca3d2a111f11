// One-key input in the main window on the offscreen platform, on a fake desktop: when the hot keys are
// registered and dropped, the config page's hot-key panel, and hot keys typing the card on screen.
#include "TmainForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AppTestSupport.h"
#include "HotKeyConfigPanel.h"
#include "TOwnerItemFrm.h"
#include "reader/TTessivo.h"
#include "settings/IniHelpers.h"

using namespace app_test;

namespace {

// Hot-key ids as they appear in the registrar's calls: 11001, 11002 and 11007 for the name, ID and
// print field keys, and 21001 for one-key item 1.
constexpr int kNameKey = 11001, kIdKey = 11002, kPrintKey = 11007, kItem1 = 21001;

class MainFormOneKeyTest : public ::testing::Test {
protected:
    // Writes three field keys to [HotKey] of Quillet.ini and an enabled item 1 to OneKeyInput.ini
    // before any window exists, because start-up reads them.
    void SetUp() override {
        Set("NameKey", "Ctrl+Alt+N");
        Set("IdKey", "Ctrl+Alt+I");
        Set("PrintKey", "Ctrl+Alt+P");
        WriteIniValue("1", "Key", "Ctrl+Alt+1", exe.File("OneKeyInput.ini"));
        WriteIniValue("1", "Enable", "1", exe.File("OneKeyInput.ini"));
    }
    void TearDown() override { ReaderAborted = false; }
    void Set(const char* key, const std::string& value) const {
        WriteIniValue("HotKey", key, value, exe.File("Quillet.ini"));
    }
    // The registrar's calls since the last look.
    std::vector<std::string> Calls() { return std::exchange(fakes.oneKey->registrar.calls, {}); }

    ExeFolder exe{true};  // start-up registers the field hot keys once the reader library has loaded
    FakeServices fakes;
};

// Each configured field key is unregistered before it is registered, in id order; the unconfigured
// ids make no calls at start-up.
const std::vector<std::string> kFieldKeys = {"unregister 11001", "register 11001",   "unregister 11002",
                                             "register 11002",   "unregister 11007", "register 11007"};

// Takes a by value, so the concatenation never changes the caller's vector.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Construction registers the field keys, and show registers them again plus item 1. The config
// page unregisters all nine field ids from 11001 to 11009 while item 1 stays registered. The
// readcard page restores both sets.
TEST_F(MainFormOneKeyTest, FieldKeysAtStartUpBothSetsWhenShownAndOnTheReadcardPageNoneOnTheConfigPage) {
    auto form = std::make_unique<TmainForm>(fakes.Services());
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    EXPECT_EQ(Calls(), kFieldKeys);
    form->show();
    const std::vector<std::string> both = Then(kFieldKeys, {"unregister 21001", "register 21001"});
    EXPECT_EQ(Calls(), both);

    form->SB_configClick();
    std::vector<std::string> dropped;
    for (int id = 11001; id <= 11009; ++id) dropped.push_back("unregister " + std::to_string(id));
    EXPECT_EQ(Calls(), dropped);
    EXPECT_TRUE(fakes.oneKey->registrar.registered.count(kItem1));
    EXPECT_FALSE(fakes.oneKey->registrar.registered.count(kNameKey));

    form->SB_readcardClick();
    EXPECT_EQ(Calls(), both);
}

// The config page fills Edit1, Edit2 and Edit4 from IdKey, NameKey and PrintKey and leaves Edit9
// empty. Saving writes Edit9 as NationKey and keeps the other keys. SpeedButton3 clears all nine
// edits, and SpeedButton4 opens the item dialog showing item 1's key.
TEST_F(MainFormOneKeyTest, ConfigPagePanelLoadsSavesAndClearsTheNineEdits) {
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    form->SB_configClick();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Ctrl+Alt+I"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("Ctrl+Alt+P"));
    EXPECT_TRUE(form->Edit9->text().isEmpty());
    EXPECT_TRUE(form->HotKeyPanel->isAncestorOf(form->Edit5));

    form->Edit9->setText(QStringLiteral("Ctrl+F5"));
    // Discards the calls made so far, so the count after saving holds only the save's calls.
    Calls();
    form->sb_SimpleTest1->click();
    EXPECT_EQ(ReadIniValue("HotKey", "NationKey", exe.File("Quillet.ini")), "Ctrl+F5");
    EXPECT_EQ(ReadIniValue("HotKey", "IdKey", exe.File("Quillet.ini")), "Ctrl+Alt+I");
    EXPECT_EQ(fakes.boxes->shown.back(), QStringLiteral("    配置成功!"));
    // Nine calls, and NameKey is still not registered: the config page keeps the field keys
    // dropped.
    EXPECT_EQ(Calls().size(), 9u);  // the field keys dropped until the readcard page
    EXPECT_FALSE(fakes.oneKey->registrar.registered.count(kNameKey));

    form->SpeedButton3->click();
    for (QLineEdit* e : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6,
                         form->Edit7, form->Edit8, form->Edit9})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();

    std::vector<std::string> opened;
    *fakes.runDialog = [&](QDialog& d) {
        if (auto* items = qobject_cast<TOwnerItemFrm*>(&d)) {
            items->FormShow();
            opened.push_back(items->KeyLabel(1)->text().toStdString());
        }
        // Rejected so the item dialog changes nothing.
        return int(QDialog::Rejected);
    };
    form->SpeedButton4->click();
    EXPECT_EQ(opened, std::vector<std::string>{"Ctrl+Alt+1"});
}

// WMHotKey queues typing that the ticker's Tick delivers; each typed field shows as "focus:" plus
// its text. With no card shown nothing is typed. With a card, the name and then the ID come in key
// order, and the print key prints at once without a tick.
TEST_F(MainFormOneKeyTest, HotKeysTypeTheCardOnScreenAndPrintIt) {
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    OneKeyInput& engine = *fakes.oneKey->engine;
    onekeytest::FakeTypist& typist = fakes.oneKey->typist;

    engine.WMHotKey(kNameKey);  // no card shown: nothing
    fakes.oneKey->ticker.Tick();
    EXPECT_TRUE(typist.Take().empty());

    ShowReadCard(*form, "张三丰", "11010119800101123X");
    engine.WMHotKey(kNameKey);
    engine.WMHotKey(kIdKey);
    fakes.oneKey->ticker.Tick();
    EXPECT_EQ(typist.Take(), (std::vector<std::string>{"focus:张三丰", "focus:11010119800101123X"}));

    const size_t printed = fakes.faces->printed.size();
    engine.WMHotKey(kPrintKey);
    EXPECT_EQ(fakes.faces->printed.size(), printed + 1);
}

TEST_F(MainFormOneKeyTest, KeysTakenByAnotherProgramAreReportedOnceInAMessageBox) {
    // Two keys are marked as held by another program. No box appears before show; after it, one
    // box joins the start-up field key's message and the show's item key's message with a newline.
    // Going back to the readcard page registers them again without another box.
    fakes.oneKey->registrar.taken.insert(HotKey{'N', kHotKeyCtrl | kHotKeyAlt});
    fakes.oneKey->registrar.taken.insert(HotKey{'1', kHotKeyCtrl | kHotKeyAlt});
    auto form = std::make_unique<TmainForm>(fakes.Services());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes.boxes->shown.empty());  // not before the window is on screen
    form->show();
    QCoreApplication::processEvents();
    // Start-up's field key and the show's item key, in one box.
    const QString report = QString::fromStdString(OneKeyInput::UnregisteredText({"Ctrl+Alt+N"}) + "\n" +
                                                  OneKeyInput::UnregisteredText({"Ctrl+Alt+1"}));
    EXPECT_EQ(fakes.boxes->shown, std::vector<QString>{report});

    // Registering the same keys again reports nothing new.
    form->SB_readcardClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(fakes.boxes->shown.size(), 1u);
}

}  // namespace
