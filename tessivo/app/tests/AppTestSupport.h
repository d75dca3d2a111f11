#pragma once
// Shared pieces of the main window's tests: one QApplication and a private message bus per test
// program, a fresh executable folder per test (with or without the simulated reader SDK), and recording
// stand-ins for every outside service of the window.
#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../cards/tests/FakeTimers.h"
#include "../../core/tests/ReaderTestSupport.h"
#include "../../onekey/tests/OneKeyTestSupport.h"
#include "OneKeyInput.h"
#include "FakePrintSystem.h"
#include "TessivoServices.h"

class QLabel;
class TmainForm;

namespace app_test {

namespace fs = std::filesystem;

// ORVANE_EXE_DIR points at a fresh folder while the object lives; withReader links the simulated reader
// SDK of the build folder into it.
class ExeFolder : public reader_test::SimFolder {
public:
    explicit ExeFolder(bool withReader) : SimFolder(withReader) {}
    std::string Path() const { return SimFolder::Path().string(); }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    // Puts an executable stand-in for a program (dranmoor, felwick) into the folder.
    void Install(const std::string& program) const;
};

struct RecordingBoxes : MessageBoxes {
    std::vector<QString> shown;  // texts of every box, in order; plain boxes as "title|text"
    std::deque<int> answers;     // answers of the two-button box; 2 (Cancel) when none is left
    int abouts = 0;
    std::function<void()> onShow;  // runs while a one-button box is open
    void ShowOne(QWidget*, const QString& text) override {
        shown.push_back(text);
        if (onShow) onShow();
    }
    int AskTwo(QWidget*, const QString& text) override {
        shown.push_back(text);
        if (answers.empty()) return 2;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowPlain(QWidget*, const QString& title, const QString& text) override {
        shown.push_back(title + "|" + text);
    }
    void ShowAbout(QWidget*) override { ++abouts; }
};

struct FakeDialogs : FileDialogs {
    QString saveName;
    QString openName;
    QString lastFilter;
    QString lastProposed;
    QString SaveFileName(QWidget*, const QString& filter, const QString& proposed) override {
        lastFilter = filter;
        lastProposed = proposed;
        return saveName;
    }
    QString OpenFileName(QWidget*, const QString& filter) override {
        lastFilter = filter;
        return openName;
    }
    QString folderName;  // the folder chosen; empty: cancelled
    QString FolderName(QWidget*) override { return folderName; }
};

struct RecordingLauncher : ProgramLauncher {
    std::vector<std::pair<std::string, std::string>> started;  // program, working folder
    bool fails = false;                                        // the start fails (nothing is recorded)
    bool Start(const std::string& program, const std::string& workingDir) override {
        if (fails) return false;
        started.emplace_back(program, workingDir);
        return true;
    }
};

struct PrintCall {
    std::string printer, bmpPath, caption, bmpBytes;
    short x = 0, y = 0;
    int scale = 0, below = -1;
};

// Composes by appending the face number to the photo; prints by recording the call.
struct FakeFaces : CardFaceLibrary {
    std::vector<unsigned> composed;
    std::vector<PrintCall> printed;
    bool composeOk = true;
    bool printOk = true;
    bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath, unsigned face) override;
    bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                    const std::string& caption, int scalePercent, int captionBelow) override;
};

struct FakePrinter : RecordPrinter {
    std::vector<size_t> previews;  // row counts
    std::string failure;           // what the print system said of the print
    std::string Preview(QWidget*, const SqlTable& rows) override {
        previews.push_back(rows.rows.size());
        return failure;
    }
};

// One-key input on a fake desktop: hot keys are recorded, typing is recorded, the input timer ticks
// when told. engine is the window's engine while the window lives.
struct FakeOneKey {
    onekeytest::FakeRegistrar registrar;
    onekeytest::FakeTypist typist;
    onekeytest::FakeTicker ticker;
    OneKeyInput* engine = nullptr;
};

// The services with every stand-in; the pointers stay readable through the members. Dialogs of the
// card commands are handed to runDialog instead of being shown (Rejected when it is empty); the card
// preview's timers run on clock.
struct FakeServices {
    std::shared_ptr<FakeOneKey> oneKey = std::make_shared<FakeOneKey>();
    std::shared_ptr<cardtest::FakeClock> clock = std::make_shared<cardtest::FakeClock>();
    std::shared_ptr<std::function<int(QDialog&)>> runDialog =
        std::make_shared<std::function<int(QDialog&)>>();
    std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<FakeFaces> faces = std::make_shared<FakeFaces>();
    std::shared_ptr<FakePrinter> printer = std::make_shared<FakePrinter>();
    // no printer until a test adds one
    std::shared_ptr<testsupport::FakePrintSystem> printSystem =
        std::make_shared<testsupport::FakePrintSystem>();
    TessivoServices Services() const;
};

// A card record with UTF-8 texts stored as GBK.
struct CardDataRecord MakeCard(const std::string& name, const std::string& id,
                               const std::string& validTo = "20300101");

// Shows a card read as the reader thread would hand it over.
void ShowReadCard(TmainForm& form, const std::string& name, const std::string& id);
// The same, followed by the complete message (which stores the read when storing is on).
void ReadAndCompleteCard(TmainForm& form, const std::string& name, const std::string& id);

// True when the label draws its text as it is: as plain text, or as a text that holds nothing Qt would
// take for markup.
bool ShowsTextAsItIs(const QLabel& label);

// Rows in the records database file of the executable folder; -1 when it cannot be read.
long long StoredRows(const std::string& dbPath);

}  // namespace app_test
