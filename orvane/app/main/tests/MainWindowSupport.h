#pragma once
// Test support for the main window: a machine of fake cameras, Sys.ini and data.dat in a private set of
// folders (the program's folders all point into the test's folder, the message bus into a private
// runtime folder), recording message boxes and opener, and a window whose commands only count.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../../../capture/tests/ControllerTestSupport.h"
#include "../../tests/RecordingServices.h"
#include "CBrandingData.h"
#include "IniEngine.h"
#include "main/COrvaneDlg.h"
#include "main/CaptureDialogs.h"

namespace mainwintest {

namespace fs = std::filesystem;

// Runs during() inside an event loop nested in the caller's, as a modal dialog or message box runs its
// own.
inline void InNestedLoop(const std::function<void()>& during) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        during();
        loop.quit();
    });
    loop.exec();
}

// The main window with its capture and view commands replaced by counters.
class CountingDlg : public COrvaneDlg {
public:
    using COrvaneDlg::COrvaneDlg;
    bool OnCapture() override {
        ++calls["OnCapture"];
        return false;
    }
    void OnCaptureToPdf() override { ++calls["OnCaptureToPdf"]; }
    void OnPrint() override { ++calls["OnPrint"]; }
    void OnRotateRight() override { ++calls["OnRotateRight"]; }
    void OnRotateLeft() override { ++calls["OnRotateLeft"]; }
    void OnRotate180() override { ++calls["OnRotate180"]; }
    void OnAutoCrop() override { ++calls["OnAutoCrop"]; }
    void OnCustomCrop() override { ++calls["OnCustomCrop"]; }
    void OnMergeCheck() override { ++calls["OnMergeCheck"]; }
    void StartOrientationThread() override { ++calls["StartOrientationThread"]; }
    void StopOrientationThread() override { ++calls["StopOrientationThread"]; }
    std::map<std::string, int> calls;
};

// The dialogs of the capture commands, none of which opens: what the continuous-shooting and OCR
// commands hand them is recorded, and every dialog asked for is counted.
class RecordingDialogs : public ICaptureDialogs {
public:
    struct Continuous {
        const CVideoController* camera;
        int kind;
    };
    QDialog* NewMergeDialog(COrvaneDlg&, int, int) override { return Count<QDialog*>(); }
    void MergeSetSettings(QDialog&, const CSystemInfo&) override {}
    void MergeAddImage(QDialog&, const std::string&) override {}
    void MergeSetBaseName(QDialog&, const std::string&) override {}
    void MergeCreate(QDialog&) override {}
    void MergeRefresh(QDialog&) override {}
    std::unique_ptr<QDialog> NewMultiPageDialog(COrvaneDlg&, int, int, const CSystemInfo&,
                                                const std::string&) override {
        return Count<std::unique_ptr<QDialog>>();
    }
    void MultiPageAddFile(QDialog&, const std::string&) override {}
    std::unique_ptr<QDialog> NewContinuousDialog(COrvaneDlg&, float, int,
                                                 std::shared_ptr<CVideoController> camera,
                                                 int kind) override {
        continuous.push_back({camera.get(), kind});
        return Count<std::unique_ptr<QDialog>>();
    }
    void ContinuousShotWritten(QDialog&) override {}
    void ContinuousSaveFailed(QDialog&) override {}
    bool ContinuousShooting(QDialog&) override { return true; }
    bool RunRecordingDialog(COrvaneDlg&, const RecordingRequest&) override {
        ++opened;
        return false;
    }
    void RecordingCameraRemoved() override {}
    OcrOutcome RunOcrDialog(COrvaneDlg&, const OcrRequest& request) override {
        ocrImages.push_back(request.image.size());
        return Count<OcrOutcome>();
    }
    std::vector<Continuous> continuous;
    std::vector<cv::Size> ocrImages;
    int opened = 0;

private:
    template <typename T>
    T Count() {
        ++opened;
        return T{};
    }
};

// One test's world: folders, environment, a fake machine, recording services.
class MainWindowWorld {
public:
    explicit MainWindowWorld(const std::string& name) : machine_(name) {
        dir_ = machine_.Dir() / "world";
        for (const char* sub : {"exe", "user", "common", "c", "d"}) fs::create_directories(dir_ / sub);
        ::setenv("ORVANE_EXE_DIR", (dir_ / "exe").c_str(), 1);
        ::setenv("ORVANE_USER_APPDATA", (dir_ / "user").c_str(), 1);
        ::setenv("ORVANE_COMMON_APPDATA", (dir_ / "common").c_str(), 1);
        ::setenv("ORVANE_DRIVE_C", (dir_ / "c").c_str(), 1);
        ::setenv("ORVANE_DRIVE_D", (dir_ / "d").c_str(), 1);
        // socket paths are short: the bus lives in a private folder under /tmp
        char runtime[] = "/tmp/orvane-mw-XXXXXX";
        runtime_ = ::mkdtemp(runtime);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        oldCwd_ = fs::current_path();
        BrandingRecord() = CBrandingData{};
    }
    ~MainWindowWorld() {
        std::error_code ec;
        fs::current_path(oldCwd_, ec);
        fs::remove_all(runtime_, ec);
        for (const char* v : {"ORVANE_EXE_DIR", "ORVANE_USER_APPDATA", "ORVANE_COMMON_APPDATA",
                              "ORVANE_DRIVE_C", "ORVANE_DRIVE_D", "XDG_RUNTIME_DIR"})
            ::unsetenv(v);
        BrandingRecord() = CBrandingData{};
    }

    ctltest::FakeMachine& Machine() { return machine_; }
    const fs::path& Dir() const { return dir_; }
    std::string SysIni() const { return (dir_ / "user" / "Sys.ini").string(); }

    // Writes Sys.ini from "section", "key", "value" rows.
    void WriteSysIni(const std::vector<std::array<std::string, 3>>& rows) {
        std::map<std::string, std::string> sections;
        std::vector<std::string> order;
        for (const auto& r : rows) {
            if (!sections.count(r[0])) order.push_back(r[0]);
            sections[r[0]] += r[1] + "=" + r[2] + "\n";
        }
        std::ofstream out(SysIni());
        for (const auto& s : order) out << "[" << s << "]\n" << sections[s];
    }
    // A value of the Sys.ini on disk (empty when missing).
    std::string Read(const std::string& section, const std::string& key) const {
        const auto doc = platform::IniLoad(SysIni());
        if (!doc) return {};
        const auto v = doc->Get(section, key);
        return v ? *v : std::string();
    }
    void WriteDataDat(const std::string& bytes) {
        std::ofstream(dir_ / "exe" / "data.dat", std::ios::binary) << bytes;
    }

    OrvaneServices Services() {
        OrvaneServices s;
        s.boxes = &boxes;
        s.opener = &opener;
        s.pause = [this](int ms) { pauses.push_back(ms); };
        return s;
    }

    apptest::RecordingBoxes boxes;
    apptest::RecordingOpener opener;
    std::vector<int> pauses;

private:
    ctltest::FakeMachine machine_;
    fs::path dir_;
    std::string runtime_;
    fs::path oldCwd_;
};

}  // namespace mainwintest
