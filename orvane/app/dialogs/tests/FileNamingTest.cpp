/*
 * Tests the file-naming rules and the two dialogs built on them: the prefix-list editor and the
 * free file-name dialog. SplitPrefixList and AcceptPrefixList split and check "|"-separated prefix
 * lists, CheckFreeFileName gives a FreeNameCheck reason for a typed name, and the text helpers
 * turn refusals into messages in languages 0, 1 and 2, with other values falling back to 0. The
 * dialog tests set control texts by control id, press OK and read the recording message boxes, the
 * dialog result and what was stored. For the prefix editor, storage means the fake main window and
 * the FILE/PRECHOOSE key of Sys.ini.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ControlIds.h"
#include "IniEngine.h"
#include "TestFolder.h"
#include "dialogs/CCustomFileNameDlg.h"
#include "dialogs/CDialogFileName.h"
#include "dialogs/FileNaming.h"
#include "tests/AppTestEnvironment.h"
#include "tests/RecordingServices.h"

namespace {

using Pieces = std::vector<std::string>;

// An empty piece makes the split fail, but the pieces before it stay: "A||B" keeps {"A"} and "|A"
// keeps nothing. Spaces are part of a piece and are not trimmed.
TEST(FileNaming, SplitPrefixList) {
    struct Case {
        const char* text;
        bool ok;
        Pieces pieces;
    };
    const Case cases[] = {
        {"A|B|C", true, {"A", "B", "C"}},
        {"IMG", true, {"IMG"}},
        {"A||B", false, {"A"}},
        {"|A", false, {}},
        {"A|", false, {"A"}},
        {"", false, {}},
        {" A | B ", true, {" A ", " B "}},
    };
    for (const Case& c : cases) {
        Pieces pieces;
        EXPECT_EQ(SplitPrefixList(c.text, pieces), c.ok) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(FileNaming, PrefixEditorAcceptsWholeListsWithoutLineBreaksOrSlashes) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Backslashes, spaces, dots and non-ASCII letters pass, while slashes, line breaks, tabs, DEL
    // and empty pieces are refused.
    const Case cases[] = {
        {"A|B|C", true}, {"报告|发票", true}, {"A B|C", true}, {"A\\B|C", true}, {"A.b-c_d", true},
        {"A||B", false}, {"|A", false},       {"A|", false},   {"", false},      {"A/B|C", false},
        {"A\nB", false}, {"A|B\r", false},    {"A\tB", false}, {"A\x7f", false},
    };
    for (const Case& c : cases) {
        // Starts non-empty so the test sees that a refused list leaves prefixes empty rather than
        // keeping the old entry.
        Pieces prefixes{"old"};
        // Starts as TooLong so the test sees it overwritten: a format refusal still reports Ok,
        // because it is not a free-name reason.
        FreeNameCheck why = FreeNameCheck::TooLong;
        EXPECT_EQ(AcceptPrefixList(c.text, prefixes, &why), c.ok) << c.text;
        EXPECT_EQ(why, FreeNameCheck::Ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(prefixes.empty()) << c.text;
        }
    }
    // A prefix is refused where a free name would be for making hidden files or a name too long with the
    // counter (at most ten digits), and the reason is told.
    const std::string longest(kMaxOutputStemBytes - 10, 'p');
    struct Refused {
        std::string text;
        bool ok;
        FreeNameCheck why;
    };
    const Refused refused[] = {
        {".", false, FreeNameCheck::LeadingDot},    {"A|.x", false, FreeNameCheck::LeadingDot},
        {"..|B", false, FreeNameCheck::LeadingDot}, {"A.", true, FreeNameCheck::Ok},
        {longest, true, FreeNameCheck::Ok},         {"A|" + longest + "p", false, FreeNameCheck::TooLong},
    };
    for (const Refused& r : refused) {
        Pieces prefixes;
        // Starts as Empty, which no case expects, so each case proves the reason was written.
        FreeNameCheck why = FreeNameCheck::Empty;
        EXPECT_EQ(AcceptPrefixList(r.text, prefixes, &why), r.ok) << r.text;
        EXPECT_EQ(why, r.why) << r.text;
    }
}

TEST(FileNaming, FreeNameCheck) {
    struct Case {
        std::string name;
        FreeNameCheck expected;
    };
    const Case cases[] = {
        {"report 1", FreeNameCheck::Ok},
        {"报告", FreeNameCheck::Ok},
        {"", FreeNameCheck::Empty},
        {"a:b", FreeNameCheck::ForbiddenCharacter},
        {"a\\b", FreeNameCheck::ForbiddenCharacter},
        {"a/b", FreeNameCheck::ForbiddenCharacter},
        {"a*", FreeNameCheck::ForbiddenCharacter},
        {"?", FreeNameCheck::ForbiddenCharacter},
        {"<a", FreeNameCheck::ForbiddenCharacter},
        {"a>", FreeNameCheck::ForbiddenCharacter},
        {"a|b", FreeNameCheck::ForbiddenCharacter},
        {"a\"b", FreeNameCheck::Ok},
        {"a.b.", FreeNameCheck::Ok},
        // a leading dot makes a hidden file (".." would be saved as "...jpg")
        {"..", FreeNameCheck::LeadingDot},
        {".", FreeNameCheck::LeadingDot},
        {".report", FreeNameCheck::LeadingDot},
        {"../../evil", FreeNameCheck::ForbiddenCharacter},
        // a name too long for a file name once the save road has added its suffix and extension
        {std::string(kMaxOutputStemBytes, 'a'), FreeNameCheck::Ok},
        {std::string(kMaxOutputStemBytes + 1, 'a'), FreeNameCheck::TooLong},
        {std::string(300, 'a'), FreeNameCheck::TooLong},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFreeFileName(c.name), c.expected) << c.name;
    // bytes of UTF-8 count, not characters: 78 Chinese characters fit, 79 do not
    std::string chinese;
    for (int i = 0; i < 78; ++i) chinese += "报";
    EXPECT_EQ(CheckFreeFileName(chinese), FreeNameCheck::Ok);
    EXPECT_EQ(CheckFreeFileName(chinese + "报"), FreeNameCheck::TooLong);
    // the longest accepted name makes a file name the file system takes, with every suffix
    EXPECT_LE(kMaxOutputStemBytes + std::string("-2147483647_999.jpg").size(), size_t{NAME_MAX});
}

TEST(FileNaming, MessagesByLanguage) {
    EXPECT_EQ(PrefixListErrorText(0), "文件名前缀格式不正确！");
    EXPECT_EQ(PrefixListErrorText(1), "檔案名首碼格式不正確！");
    EXPECT_EQ(PrefixListErrorText(2), "Illegal file name prefix");
    // A language outside 0 to 2 falls back to language 0's text.
    EXPECT_EQ(PrefixListErrorText(7), PrefixListErrorText(0));
    EXPECT_EQ(FreeNameMessagesFor(0).forbidden, "文件名中不能包含下列任何字符:\n/ \\ : * ? < > |");
    EXPECT_EQ(FreeNameMessagesFor(0).empty, "文件名不能为空！");
    EXPECT_EQ(FreeNameMessagesFor(1).forbidden, "檔案名中不能包含下列任何字元:\n/ \\ : * ? < > |");
    EXPECT_EQ(FreeNameMessagesFor(1).empty, "檔案名不能為空!");
    EXPECT_EQ(FreeNameMessagesFor(2).forbidden,
              "File name contains unsupported characters, such as \n/ \\ : * ? < > |");
    EXPECT_EQ(FreeNameMessagesFor(2).empty, "File name is empty.");
    EXPECT_EQ(FreeNameMessagesFor(0).leadingDot,
              "文件名不能以“.”开头：这样的文件在文件夹中是隐藏的，不容易找到。");
    EXPECT_EQ(FreeNameMessagesFor(1).leadingDot,
              "檔案名不能以「.」開頭：這樣的檔案在資料夾中是隱藏的，不容易找到。");
    EXPECT_EQ(FreeNameMessagesFor(2).leadingDot,
              "File name cannot start with \".\": such a file is hidden in its folder.");
    EXPECT_EQ(FreeNameMessagesFor(0).tooLong,
              "文件名太长：最多 235 个字节（一个英文字母占 1 个字节，一个汉字占 3 个字节）。");
    EXPECT_EQ(FreeNameMessagesFor(1).tooLong,
              "檔案名太長：最多 235 個位元組（一個英文字母佔 1 個位元組，一個漢字佔 3 個位元組）。");
    EXPECT_EQ(
        FreeNameMessagesFor(2).tooLong,
        "File name is too long: at most 235 bytes (a Latin letter takes 1 byte, a Chinese character 3).");
}

TEST(CustomFileNameDlg, RefusesForbiddenAndEmptyNames) {
    // Language 5 is outside the known ones, so it is expected to use language 0's texts.
    for (int language : {0, 1, 2, 5}) {
        apptest::RecordingBoxes boxes;
        CCustomFileNameDlg dlg(nullptr, language, boxes);
        dlg.OnInitDialog();
        // the label and the buttons speak the window's language
        const char* const texts[3][3] = {
            {"文件名:", "确定", "取消"}, {"檔案名:", "確定", "取消"}, {"File name:", "OK", "Cancel"}};
        const int row = language == 5 ? 0 : language;
        // 1162 is the label's control id and 1090 the edit's.
        EXPECT_EQ(FindControl<QLabel>(&dlg, 1162)->text(), QString::fromUtf8(texts[row][0]));
        EXPECT_EQ(FindControl<QPushButton>(&dlg, kIdOk)->text(), QString::fromUtf8(texts[row][1]));
        EXPECT_EQ(FindControl<QPushButton>(&dlg, kIdCancel)->text(), QString::fromUtf8(texts[row][2]));
        auto* edit = FindControl<QLineEdit>(&dlg, 1090);
        ASSERT_NE(edit, nullptr);
        const FreeNameMessages expected = FreeNameMessagesFor(language == 5 ? 0 : language);

        // A forbidden name is refused and the edit is cleared. The second OK then meets an empty
        // edit and shows the empty-name message, so two boxes follow in that order.
        edit->setText(QStringLiteral("a:b"));
        dlg.OnOK();
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.OnOK();
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, expected.forbidden);
        EXPECT_EQ(boxes.shown[1].text, expected.empty);
        // Every refusal box has an empty caption and the error icon.
        for (const auto& m : boxes.shown) {
            EXPECT_TRUE(m.caption.empty());
            EXPECT_EQ(m.icon, imaging::MessageIcon::Error);
        }
        EXPECT_NE(dlg.result(), QDialog::Accepted);

        // a hidden name is refused, saying why, and stays in the edit to be mended
        edit->setText(QStringLiteral(".."));
        dlg.OnOK();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.shown.size(), 3u);
        EXPECT_EQ(boxes.shown[2].text, expected.leadingDot);
        EXPECT_EQ(boxes.shown[2].icon, imaging::MessageIcon::Error);
        EXPECT_EQ(edit->text(), QStringLiteral(".."));

        // a name too long for a file name is refused, saying why, and stays to be shortened
        const QString tooLong(300, QLatin1Char('n'));
        edit->setText(tooLong);
        dlg.OnOK();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.shown.size(), 4u);
        EXPECT_EQ(boxes.shown[3].text, expected.tooLong);
        EXPECT_EQ(boxes.shown[3].icon, imaging::MessageIcon::Error);
        EXPECT_EQ(edit->text(), tooLong);

        edit->setText(QStringLiteral("report 1"));
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetName(), "report 1");
    }
}

TEST(CustomFileNameDlg, AskerRunsTheDialogModally) {
    apptest::RecordingBoxes boxes;
    // The asker returns true and fills name only when the dialog is accepted.
    const CSystemInfo::FileNameAsker ask = CCustomFileNameDlg::Asker(nullptr, boxes);
    // A zero-delay timer fires only once the modal dialog's event loop runs, so the lambda finds
    // the dialog as the active modal widget and presses OK.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CCustomFileNameDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        FindControl<QLineEdit>(dlg, 1090)->setText(QStringLiteral("合同 7"));
        dlg->OnOK();
    });
    std::string name;
    EXPECT_TRUE(ask(2, name));
    EXPECT_EQ(name, "合同 7");

    // Closing the dialog without OK makes the asker return false and leave name as it was.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    name = "kept";
    EXPECT_FALSE(ask(0, name));
    EXPECT_EQ(name, "kept");
}

class DialogFileNameTest : public testsupport::TestFolder {
protected:
    DialogFileNameTest() : TestFolder("app_prefix_editor_") {}
    void SetUp() override {
        TestFolder::SetUp();
        // The INI file must exist and the list must be preset so the dialog starts with a known
        // text.
        ASSERT_TRUE(main.settings.EnsureFile(Path("Sys.ini")));
        main.settings.prefixList = "IMG|TXT|JPG";
    }
    apptest::FakeMainWindow main;
    apptest::RecordingBoxes boxes;
};

TEST_F(DialogFileNameTest, OkStoresAndSavesTheList) {
    CDialogFileName dlg(nullptr, 0, main, boxes);
    dlg.OnInitDialog();
    auto* edit = FindControl<QPlainTextEdit>(&dlg, 1159);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("IMG|TXT|JPG"));
    edit->setPlainText(QStringLiteral("A|B|合同"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The stored prefixes gain a final "..." entry after the three typed ones.
    EXPECT_EQ(dlg.prefixes, (Pieces{"A", "B", "合同", "..."}));
    // The main window gets the list once, as the joined text.
    EXPECT_EQ(main.prefixLists, Pieces{"A|B|合同"});
    EXPECT_EQ(platform::IniRead(Path("Sys.ini"), "FILE", "PRECHOOSE").value_or(""), "A|B|合同");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogFileNameTest, RefusedListsStoreNothing) {
    for (int language : {0, 1, 2}) {
        for (const char* text : {"A||B", "|A", "A|", "", "A/B", "A\nB"}) {
            apptest::RecordingBoxes shown;
            CDialogFileName dlg(nullptr, language, main, shown);
            dlg.OnInitDialog();
            FindControl<QPlainTextEdit>(&dlg, 1159)->setPlainText(QString::fromUtf8(text));
            dlg.OnOK();
            EXPECT_NE(dlg.result(), QDialog::Accepted) << text;
            EXPECT_TRUE(dlg.prefixes.empty());
            ASSERT_EQ(shown.shown.size(), 1u) << text;
            EXPECT_EQ(shown.shown[0].text, PrefixListErrorText(language));
            EXPECT_EQ(shown.shown[0].icon, imaging::MessageIcon::Error);
            EXPECT_TRUE(shown.shown[0].caption.empty());
        }
    }
    // No refused list reached the main window or the INI file across all languages and texts.
    EXPECT_TRUE(main.prefixLists.empty());
    EXPECT_FALSE(platform::IniRead(Path("Sys.ini"), "FILE", "PRECHOOSE").has_value());
}

// A prefix that would make hidden files, or names too long, is refused with the free name's reason.
TEST_F(DialogFileNameTest, HiddenAndOverlongPrefixesAreRefusedSayingWhy) {
    for (int language : {0, 2}) {
        const FreeNameMessages messages = FreeNameMessagesFor(language);
        const struct {
            std::string text;
            std::string message;
        } cases[] = {{".", messages.leadingDot},
                     {"IMG|.x", messages.leadingDot},
                     {"IMG|" + std::string(240, 'p'), messages.tooLong}};
        for (const auto& c : cases) {
            apptest::RecordingBoxes shown;
            CDialogFileName dlg(nullptr, language, main, shown);
            dlg.OnInitDialog();
            FindControl<QPlainTextEdit>(&dlg, 1159)->setPlainText(QString::fromStdString(c.text));
            dlg.OnOK();
            EXPECT_NE(dlg.result(), QDialog::Accepted) << c.text;
            ASSERT_EQ(shown.shown.size(), 1u) << c.text;
            EXPECT_EQ(shown.shown[0].text, c.message) << c.text;
        }
    }
    EXPECT_TRUE(main.prefixLists.empty());
}

}  // namespace
