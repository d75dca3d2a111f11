#pragma once
// Doubles for the capture dialogs' tests: an owner that records what the dialogs post and hand back, a
// printer that records what it draws, a scripted pop-up menu, and page images written as files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "ICaptureDialogOwner.h"
#include "dialogs/capture/CaptureDialogServices.h"
#include "RunCommand.h"
#include "print/PrintBackend.h"

#include "tests/AppTestEnvironment.h"
#include "tests/RecordingServices.h"

namespace apptest {

// Whether a push button's text fits inside its frame in the button's font, measured with the font's metrics
// against the room the style gives the label; the failure names the text and the widths.
inline ::testing::AssertionResult TextFitsButton(const QPushButton& b) {
    QStyleOptionButton option;
    option.initFrom(&b);
    option.text = b.text();
    const QRect room = b.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &b);
    const QFontMetrics metrics(b.font());
    const int advance = metrics.horizontalAdvance(b.text());
    if (advance <= room.width() && metrics.height() <= room.height()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << b.text().toStdString() << "\" needs " << advance << " x " << metrics.height()
           << " px, has " << room.width() << " x " << room.height();
}

// Post may come from any thread.
class RecordingOwner : public ICaptureDialogOwner {
public:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> g(lock_);
        posted_.push_back({message, wParam, lParam});
    }
    void SetPendingMergeFile(const std::string& path) override { pending.push_back(path); }

    std::vector<PostedMessage> Posted() const {
        std::lock_guard<std::mutex> g(lock_);
        return posted_;
    }
    size_t CountOf(uint32_t message, uintptr_t wParam) const {
        std::lock_guard<std::mutex> g(lock_);
        size_t n = 0;
        for (const PostedMessage& m : posted_) n += m.message == message && m.wParam == wParam;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        posted_.clear();
        pending.clear();
    }
    std::vector<std::string> pending;

private:
    mutable std::mutex lock_;
    std::vector<PostedMessage> posted_;
};

// Accepts the printer dialog and records the images drawn.
class RecordingPrinter : public imaging::PrintBackend {
public:
    bool ShowPrintDialog(const imaging::PrintDialogOptions&, imaging::PrintDialogResult* result) override {
        result->copies = 1;
        result->driverMakesCopies = true;
        return true;
    }
    int StartDocument(const std::string& name) override {
        documents.push_back(name);
        return 1;
    }
    void EndDocument() override {}
    void AbortDocument() override {}
    int PrintableWidth() const override { return width; }
    int PrintableHeight() const override { return height; }
    int DpiX() const override { return 600; }
    int DpiY() const override { return 600; }
    void DrawImage(const cv::Mat& image, const cv::Rect& target) override {
        drawn.push_back(image.size());
        targets.push_back(target);
    }
    void ReleasePrinter() override {}
    void ShowErrorMessage(const std::string& text) override { errors.push_back(text); }

    int width = 4000, height = 5000;  // the printable area
    std::vector<std::string> documents;
    std::vector<cv::Size> drawn;
    std::vector<cv::Rect> targets;  // where each was drawn
    std::vector<std::string> errors;
};

// Chooses the queued commands in turn (0 when none is left) and records every menu it was asked for.
struct ScriptedMenu {
    std::vector<int> choices;
    std::vector<std::pair<int, std::vector<MenuEntry>>> shown;

    auto Function() {
        return [this](int menuId, const std::vector<MenuEntry>& entries, QPoint) {
            shown.emplace_back(menuId, entries);
            if (choices.empty()) return 0;
            const int c = choices.front();
            choices.erase(choices.begin());
            return c;
        };
    }
};

// Gives the queued answers in turn (the last answer offered, going back, when none is left) and records
// every question with its answers.
struct ScriptedAsk {
    std::vector<int> answers;
    std::vector<std::pair<QString, std::vector<QString>>> asked;

    auto Function() {
        return [this](const QString& text, const std::vector<QString>& offered) {
            asked.emplace_back(text, offered);
            if (answers.empty()) return static_cast<int>(offered.size()) - 1;
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
};

// Delivers queued calls and deferred deletions.
inline void ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A w x h colour (BGR) or grey page written to path.
inline void WritePage(const std::string& path, int w, int h, cv::Scalar colour, bool grey = false) {
    cv::Mat page(h, w, grey ? CV_8UC1 : CV_8UC3, colour);
    ASSERT_TRUE(cv::imwrite(path, page)) << path;
}

// How often what occurs in text.
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
    return n;
}

// tiffinfo's report of the TIFF file at path (one "TIFF Directory at" per page).
inline std::string TiffInfo(const std::string& path) {
    int code = -1;
    const std::string info = testsupport::RunCommand("tiffinfo '" + path + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << info;
    return info;
}

// pdfinfo's report of the PDF file at path, every page's size included ("Page    1 size: 622 x 467 pts").
inline std::string PdfInfo(const std::string& path) {
    int code = -1;
    const std::string info = testsupport::RunCommand("pdfinfo -f 1 -l 1000 '" + path + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << info;
    return info;
}

// The file at path cut to half its size, as truncate -s 50% cuts it.
inline void CutShort(const std::string& path) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// A marker put into the middle of the JPEG file at path, inside its entropy-coded data: libjpeg warns of
// corrupt data there and goes on.
inline void CorruptJpeg(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 2u);
    bytes[bytes.size() / 2] = '\xFF';
    bytes[bytes.size() / 2 + 1] = '\xD4';
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in folder.
inline std::set<std::string> NamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The whole content of the file at path (empty when it cannot be read).
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace apptest
