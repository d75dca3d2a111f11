/*
 * Checks how the prefix drop-down reacts when the user picks an entry: which index ends up
 * selected, which index is remembered across picks, when a reset-counter message goes to the main
 * window, and how the trailing "..." entry opens the prefix editor. PrefixChoice::SelectionEnded
 * is tested first on its own with an editor lambda. CMyComboBox is then tested with a lambda
 * editor, and finally with the real CDialogFileName driven through a zero-delay timer. The
 * remembered index is read and written through RememberedPrefixSelection(), outside any combo, so
 * each combo test sets it before picking.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>

#include "OrvaneMessages.h"
#include "ControlIds.h"
#include "TestFolder.h"
#include "controls/CMyComboBox.h"
#include "dialogs/CDialogFileName.h"
#include "tests/AppTestEnvironment.h"
#include "tests/RecordingServices.h"

namespace {

using Items = std::vector<std::string>;

TEST(PrefixChoice, SelectionRules) {
    // Each case gives the list, the prefix in use, the remembered index on entry, the picked
    // index, and what the editor returns and writes. The fields after the comment are the expected
    // selection, remembered index, reset flag and final list.
    struct Case {
        const char* name;
        Items items;
        std::string current;
        int remembered;
        int sel;
        bool editorOk;
        Items edited;
        // expected
        int select;
        int rememberedAfter;
        bool reset;
        Items itemsAfter;
    };
    const Items list{"IMG", "TXT", "JPG", "..."};
    // Traced: in "editor shortens below the remembered index", the remembered 2 now names "..." in
    // the three-entry edited list, so the selection falls to 0, "A"; that differs from "JPG" and
    // asks for a reset. In "the current prefix", picking "TXT" still moves the remembered index
    // from 0 to 1 but sends no reset.
    const Case cases[] = {
        {"another prefix", list, "IMG", 0, 1, false, {}, 1, 1, true, list},
        {"the current prefix", list, "TXT", 0, 1, false, {}, 1, 1, false, list},
        {"editor cancelled", list, "TXT", 1, 3, false, {}, 1, 1, false, list},
        {"editor keeps the remembered index",
         list,
         "TXT",
         1,
         3,
         true,
         {"A", "TXT", "..."},
         1,
         1,
         false,
         {"A", "TXT", "..."}},
        {"editor changes the remembered prefix",
         list,
         "TXT",
         1,
         3,
         true,
         {"A", "B", "..."},
         1,
         1,
         true,
         {"A", "B", "..."}},
        {"editor shortens below the remembered index",
         list,
         "JPG",
         2,
         3,
         true,
         {"A", "B", "..."},
         0,
         0,
         true,
         {"A", "B", "..."}},
        {"no remembered entry", list, "", -1, 3, true, {"A", "..."}, -1, -1, false, {"A", "..."}},
    };
    for (const Case& c : cases) {
        PrefixChoice choice;
        choice.items = c.items;
        choice.currentPrefix = c.current;
        int remembered = c.remembered;
        int editorRuns = 0;
        // SelectionEnded updates remembered, which is passed by reference; the lambda counts its
        // runs and writes the case's edited list into the list it is handed.
        const auto out = choice.SelectionEnded(c.sel, remembered, [&](Items& prefixes) {
            ++editorRuns;
            prefixes = c.edited;
            return c.editorOk;
        });
        // Only picking index 3, the "..." entry of the four-item list, opens the editor.
        EXPECT_EQ(editorRuns, c.sel == 3 ? 1 : 0) << c.name;
        EXPECT_EQ(out.select, c.select) << c.name;
        EXPECT_EQ(remembered, c.rememberedAfter) << c.name;
        EXPECT_EQ(out.resetCounter, c.reset) << c.name;
        EXPECT_EQ(choice.items, c.itemsAfter) << c.name;
        // A selected index must leave currentPrefix equal to that entry; -1 means nothing is
        // selected and is not checked.
        if (out.select >= 0) {
            EXPECT_EQ(choice.currentPrefix, choice.items[out.select]) << c.name;
        }
    }
}

// The user picks entry i from the drop-down list.
void Choose(CMyComboBox& combo, int i) {
    // Qt raises activated only for a user's choice, not for setCurrentIndex, so the helper emits
    // it itself after moving the index.
    combo.setCurrentIndex(i);
    emit combo.activated(i);
}

TEST(MyComboBox, ChoosingPrefixesSendsResetCounter) {
    CMyComboBox combo;
    combo.SetPrefixes({"IMG", "TXT", "JPG", "..."}, 0);
    // The remembered index lives outside the combo, so it is set to match the initial selection.
    RememberedPrefixSelection() = 0;
    QSignalSpy sent(&combo, &CMyComboBox::SendToMainWindow);
    int editorRuns = 0;
    combo.SetEditor([&](Items&) {
        ++editorRuns;
        return false;
    });

    Choose(combo, 3);  // "..." then Cancel
    EXPECT_EQ(editorRuns, 1);
    EXPECT_EQ(sent.count(), 0);
    // Cancelling the editor puts the selection back on the remembered index 0.
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.CurrentPrefix(), "IMG");

    Choose(combo, 0);  // already current
    EXPECT_EQ(sent.count(), 0);

    Choose(combo, 2);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), 1075);
    EXPECT_EQ(sent.at(0).at(1).toLongLong(), 0);
    EXPECT_EQ(sent.at(0).at(2).toLongLong(), 0);
    // A real change both sends the message and moves the remembered index to the new entry.
    EXPECT_EQ(RememberedPrefixSelection(), 2);
    EXPECT_EQ(combo.CurrentPrefix(), "JPG");

    // an edit that shortens the list below the remembered index selects the first prefix
    combo.SetEditor([](Items& prefixes) {
        prefixes = {"A", "B", "..."};
        return true;
    });
    Choose(combo, 3);
    // The edit puts "..." at the remembered index 2, so the first prefix is chosen; since "A"
    // differs from "JPG", a second message is sent.
    EXPECT_EQ(sent.count(), 2);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("..."));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.Items(), (Items{"A", "B", "..."}));
    EXPECT_EQ(combo.CurrentPrefix(), "A");
}

// Creates a settings file in a fresh test folder and wires the combo to a fake main window and a
// recording message sink, so picking "..." opens the real prefix dialog.
class MyComboBoxDialogTest : public testsupport::TestFolder {
protected:
    MyComboBoxDialogTest() : TestFolder("app_prefix_combo_") {}
    void SetUp() override {
        TestFolder::SetUp();
        ASSERT_TRUE(main.settings.EnsureFile(Path("Sys.ini")));
        main.settings.prefixList = "IMG|TXT";
        combo.SetPrefixes({"IMG", "TXT", "..."}, 1);
        combo.SetEditorServices(&main, &boxes);
        RememberedPrefixSelection() = 1;
    }
    apptest::FakeMainWindow main;
    apptest::RecordingBoxes boxes;
    CMyComboBox combo;
};

TEST_F(MyComboBoxDialogTest, EditorCancelledSendsNothingAndKeepsThePrefix) {
    QSignalSpy sent(&combo, &CMyComboBox::SendToMainWindow);
    bool ran = false;
    // The zero-delay timer fires inside the dialog's modal loop, after Choose has opened it; ran
    // stays false if no modal CDialogFileName is active.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDialogFileName*>(QApplication::activeModalWidget());
        ran = dlg != nullptr;
        if (dlg) dlg->reject();
    });
    Choose(combo, 2);
    EXPECT_TRUE(ran);
    EXPECT_EQ(sent.count(), 0);
    // Index 2 is "..." here; after Cancel, the remembered index 1 is selected again.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("TXT"));
    EXPECT_EQ(combo.Items(), (Items{"IMG", "TXT", "..."}));
}

TEST_F(MyComboBoxDialogTest, EditorOkReplacesTheList) {
    QSignalSpy sent(&combo, &CMyComboBox::SendToMainWindow);
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDialogFileName*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return;
        // The dialog's plain text edit with id 1159 receives the new list; after OK the combo is
        // expected to append "..." and the settings to hold the list.
        FindControl<QPlainTextEdit>(dlg, 1159)->setPlainText(QStringLiteral("IMG|TXT|PDF"));
        dlg->OnOK();
    });
    Choose(combo, 2);
    EXPECT_EQ(combo.Items(), (Items{"IMG", "TXT", "PDF", "..."}));
    // The remembered index 1 still names "TXT", so no reset is sent.
    EXPECT_EQ(combo.currentText(), QStringLiteral("TXT"));
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(main.settings.prefixList, "IMG|TXT|PDF");
}

// The editor the combobox opens refuses in the user's language, as the settings record holds it.
TEST_F(MyComboBoxDialogTest, TheEditorsRefusalsAreInTheUsersLanguage) {
    // Language 2 gives the English message; 1 and 0 give the two Chinese ones.
    const std::pair<int, std::string> cases[] = {
        {2, "File name cannot start with \".\": such a file is hidden in its folder."},
        {1, "檔案名不能以「.」開頭：這樣的檔案在資料夾中是隱藏的，不容易找到。"},
        {0, "文件名不能以“.”开头：这样的文件在文件夹中是隐藏的，不容易找到。"},
    };
    for (const auto& [language, text] : cases) {
        SCOPED_TRACE(language);
        main.settings.language = language;
        boxes.shown.clear();
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CDialogFileName*>(QApplication::activeModalWidget());
            if (dlg == nullptr) return;
            FindControl<QPlainTextEdit>(dlg, 1159)->setPlainText(QStringLiteral("IMG|.hidden"));
            dlg->OnOK();  // refused: the dialog stays
            // The refused OK leaves the dialog open, so reject ends its modal loop and lets Choose
            // return.
            dlg->reject();
        });
        Choose(combo, 2);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, text);
        // A refused list never reaches the settings.
        EXPECT_EQ(main.settings.prefixList, "IMG|TXT");
    }
}

}  // namespace
