// Where Tessivo's file and folder dialogs open: the documents folder (the home folder without one), then
// the folder last chosen; never the folder the program was started from.
// (The QApplication comes from CardWindowsTest.cpp's environment, one per test program.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "CardCommands.h"
#include "DialogFolder.h"
#include "FileDialogAnswer.h"
#include "TExcelFieldSelFrm.h"

namespace fs = std::filesystem;
using dialogtest::AnswerNextFileDialog;

namespace {

// A home folder of the test's own, and a current folder that is neither it nor its documents folder.
class DialogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("dialog_folder_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        fs::create_directories(home_ / ".config");
        fs::create_directories(root_ / "started-here");
        Keep("HOME", home_.string());
        Keep("XDG_CONFIG_HOME", (home_ / ".config").string());
        cwd_ = fs::current_path();
        fs::current_path(root_ / "started-here");
        // a folder remembered from earlier that is gone again: the dialogs do not open there
        fs::create_directories(root_ / "gone");
        RememberDialogFolder(QString::fromStdString((root_ / "gone").string()));
        fs::remove_all(root_ / "gone");
    }
    void TearDown() override {
        fs::current_path(cwd_);
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }
    void Keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

    fs::path root_, home_, cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DialogFolderTest, OpenInTheDocumentsFolderThenWhereTheLastOneChose) {
    EXPECT_EQ(DialogStartFolder(), Q(home_));  // no documents folder yet
    fs::create_directories(home_ / "Documents");
    EXPECT_EQ(DialogStartFolder(), Q(home_ / "Documents"));

    // The folder dialog of the photo export: opens in the documents folder; a cancel changes nothing.
    auto seen = AnswerNextFileDialog(QString());
    EXPECT_EQ(BrowseForFolder(nullptr), QString());
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->folder, Q(home_ / "Documents"));
    EXPECT_EQ(DialogStartFolder(), Q(home_ / "Documents"));

    fs::create_directories(root_ / "photos");
    seen = AnswerNextFileDialog(Q(root_ / "photos"));
    EXPECT_EQ(BrowseForFolder(nullptr), Q(root_ / "photos") + "/");
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(DialogStartFolder(), Q(root_ / "photos"));

    // The Excel export's save dialog opens where the folder dialog chose; its own choice moves it on.
    fs::create_directories(root_ / "sheets");
    TExcelFieldSelFrm fields;
    seen = AnswerNextFileDialog(Q(root_ / "sheets" / "cards.xlsx"));
    fields.Button1Click();
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->folder, Q(root_ / "photos"));
    EXPECT_EQ(fields.FileName(), (root_ / "sheets" / "cards.xlsx").string());
    EXPECT_EQ(DialogStartFolder(), Q(root_ / "sheets"));
}

}  // namespace
