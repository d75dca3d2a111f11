// The main window's capture commands against a fake document camera: files, names and counter, the
// thumbnail strip, PDF output, print, recognition and recording through recording doubles of the
// dialogs, the capture-mode boxes, the shutter sound, and the thumbnail menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <ctime>
#include <functional>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../../imaging/tests/QrTestSupport.h"
#include "../../tests/AppTestEnvironment.h"
#include "OrvaneMessages.h"
#include "CBrandingData.h"
#include "FileSizeLimit.h"
#include "ControlIds.h"
#include "controls/CMyComboBox.h"
#include "MainWindowSupport.h"
#include "OcrJobWorker.h"
#include "RunCommand.h"
#include "TestFolder.h"
#include "VideoController.h"
#include "main/CaptureDialogs.h"
#include "main/SaveFailure.h"
#include "main/ShutterSound.h"
#include "print/PrintBackend.h"

using namespace mainwintest;
using imaging::MessageIcon;
using platform::v4l2::FakeDeviceConfig;
using platform::v4l2::FakeFormat;

namespace {

// Vendor and product ids given to the fake camera that SetUp adds, so the window treats it as its
// document camera.
constexpr const char* kVid = "3C4D";  // a model-0 document camera
constexpr const char* kPid = "1A2B";

// The window with a grab that can be replaced by given pictures.
class CaptureDlg : public COrvaneDlg {
public:
    using COrvaneDlg::COrvaneDlg;
    // Counts every grab, including replaced ones, so a test can prove that a command took no
    // picture. When `grabbed` is set, even to an empty vector, it replaces the camera's frames.
    void GrabImages(std::vector<cv::Mat>& images) override {
        ++grabs;
        if (grabbed) {
            images = *grabbed;
            return;
        }
        COrvaneDlg::GrabImages(images);
    }
    // nullopt means grab from the fake camera. An empty vector stands for a grab that gives no
    // picture, as in the continuous-shooting test.
    std::optional<std::vector<cv::Mat>> grabbed;
    int grabs = 0;
};

// Records what the commands ask of their dialogs; the modeless ones are plain QDialogs.
class FakeDialogs : public ICaptureDialogs {
public:
    // The dialog deletes itself on close, so the window's QPointer to it goes null. The merge test
    // reads that QPointer to see the dialog go.
    QDialog* NewMergeDialog(COrvaneDlg&, int stacked, int language) override {
        ++mergeMade;
        mergeStacked = stacked;
        mergeLanguage = language;
        auto* d = new QDialog;
        d->setAttribute(Qt::WA_DeleteOnClose);
        return d;
    }
    // One colour mode is recorded per settings call, so the merge test can count the calls and
    // read the last colour sent.
    void MergeSetSettings(QDialog&, const CSystemInfo& s) override { mergeColours.push_back(s.colorMode); }
    void MergeAddImage(QDialog&, const std::string& file) override { mergeFiles.push_back(file); }
    void MergeSetBaseName(QDialog&, const std::string& name) override { mergeName = name; }
    void MergeCreate(QDialog& d) override {
        ++mergeCreated;
        // created once its files and name are there, and before it is shown
        mergeCreatedComplete = !mergeFiles.empty() && !mergeName.empty() && !d.isVisible();
    }
    void MergeRefresh(QDialog&) override { ++mergeRefreshes; }

    std::unique_ptr<QDialog> NewMultiPageDialog(COrvaneDlg&, int mode, int, const CSystemInfo&,
                                                const std::string& output) override {
        multiModes.push_back(mode);
        multiOutputs.push_back(output);
        return std::make_unique<QDialog>();
    }
    void MultiPageAddFile(QDialog&, const std::string& file) override { multiFiles.push_back(file); }

    std::unique_ptr<QDialog> NewContinuousDialog(COrvaneDlg&, float interval, int,
                                                 std::shared_ptr<CVideoController> camera,
                                                 int kind) override {
        // Only the raw camera pointer is kept, for an identity check against the window's camera.
        continuous.push_back({interval, camera.get(), kind});
        auto d = std::make_unique<QDialog>();
        d->resize(200, 80);
        return d;
    }
    void ContinuousShotWritten(QDialog&) override { ++shotsWritten; }
    // Acts like a series dialog that stops itself: shooting becomes false, so later shot requests
    // can be checked to take no picture.
    void ContinuousSaveFailed(QDialog&) override {
        ++seriesStopped;
        shooting = false;
    }
    bool ContinuousShooting(QDialog&) override { return shooting; }

    bool RunRecordingDialog(COrvaneDlg&, const RecordingRequest& request) override {
        // the controller is kept by identity only: a double holding it would outlive the fake machine
        recordings.push_back(request);
        recordings.back().camera.reset();
        recordingCameras.push_back(request.camera.get());
        // Writes a few placeholder bytes so the window finds a file at request.file. The return is
        // true only when the file was both written and finished.
        if (recordWrites) std::ofstream(request.file) << "video";
        return recordWrites && recordFinished;
    }
    void RecordingCameraRemoved() override { ++recordingRemovals; }

    // The result file is the requested name with its last four characters replaced by ".txt"
    // (report.doc gives report.txt). Only kOcrWriting leaves such a file on disk.
    OcrOutcome RunOcrDialog(COrvaneDlg&, const OcrRequest& request) override {
        ocr.push_back(request);
        OcrOutcome o;
        o.state = ocrState;
        o.file = request.file.substr(0, request.file.size() - 4) + ".txt";
        if (ocrState == ocr::kOcrWriting) std::ofstream(o.file) << "text";
        return o;
    }

    struct Continuous {
        float interval;
        CVideoController* camera;
        int kind;
    };
    // A value of -1 marks a dialog argument that was never passed.
    int mergeMade = 0, mergeStacked = -1, mergeLanguage = -1, mergeRefreshes = 0, mergeCreated = 0;
    bool mergeCreatedComplete = false;
    int recordingRemovals = 0;
    std::vector<CVideoController*> recordingCameras;
    std::vector<int> mergeColours;
    std::vector<std::string> mergeFiles;
    std::string mergeName;
    std::vector<int> multiModes;
    std::vector<std::string> multiOutputs, multiFiles;
    std::vector<Continuous> continuous;
    int shotsWritten = 0;
    int seriesStopped = 0;
    bool shooting = true;  // the continuous-shooting dialog asks for pictures (Start pressed)
    std::vector<RecordingRequest> recordings;
    bool recordWrites = true;
    bool recordFinished = true;  // the dialog finished the file it wrote (false: a write failed)
    std::vector<OcrRequest> ocr;
    int ocrState = ocr::kOcrWriting;
};

// A printer that accepts its dialog and records the documents drawn.
class FakePrinter : public imaging::PrintBackend {
public:
    // Always accepts the dialog with one copy made by the driver, so the print command goes
    // straight on to drawing its pages.
    bool ShowPrintDialog(const imaging::PrintDialogOptions&, imaging::PrintDialogResult* r) override {
        r->copies = 1;
        r->driverMakesCopies = true;
        return true;
    }
    // Each document name is recorded; the print test expects it to be the path of the saved file.
    int StartDocument(const std::string& name) override {
        documents.push_back(name);
        return 1;
    }
    void EndDocument() override {}
    void AbortDocument() override {}
    // 4800 × 6600 dots at 600 DPI is an 8 × 11 inch printable area.
    int PrintableWidth() const override { return 4800; }
    int PrintableHeight() const override { return 6600; }
    int DpiX() const override { return 600; }
    int DpiY() const override { return 600; }
    void DrawImage(const cv::Mat&, const cv::Rect&) override { ++drawn; }
    void ReleasePrinter() override {}
    void ShowErrorMessage(const std::string&) override {}
    std::vector<std::string> documents;
    int drawn = 0;
};

// Today's local date as YYYYMMDD; the first test expects the date folder under the store to have
// this name.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    // 16 bytes hold the eight digits and the terminator.
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
}

// The JFIF density of a JPEG file: (unit, x, y); unit -1 when the file has no JFIF header.
std::array<int, 3> JfifDensity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    // Needs SOI (FF D8), then an APP0 marker (FF E0) with "JFIF\0" at offset 6. Any other layout,
    // such as an APP1 segment first, reads as no JFIF header.
    if (b.size() < 18 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[3] != 0xE0 ||
        std::string(b.begin() + 6, b.begin() + 11) != std::string("JFIF\0", 5))
        return {-1, 0, 0};
    // Byte 13 is the unit, then X and Y density as big-endian 16-bit values. {1, 200, 300} means
    // dots per inch, 200 across and 300 down.
    return {b[13], b[14] * 256 + b[15], b[16] * 256 + b[17]};
}

// Errors are swallowed, so a missing folder gives an empty list. The names are sorted so that
// comparisons do not depend on directory order.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CaptureCommandsTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    std::unique_ptr<CaptureDlg> dlg;
    FakeDialogs dialogs;
    FakePrinter printer;
    std::vector<std::string> played;
    // askName takes the names from the front of this list. An empty list answers as a cancelled
    // name.
    std::vector<std::string> askedNames{"asked"};
    imaging::MessageNotifier* boxes = nullptr;  // in place of the world's recording boxes
    std::atomic<bool> deskFrames{false};        // the camera shows a page on a desk instead of two halves
    std::atomic<bool> tableFrames{false};       // or a page filling the frame with a shaded box on it

    // The world is named after the test, so each test has its own folder and Sys.ini.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("cap_") + info->name());
        FakeDeviceConfig camera = ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}}}});
        // The source looks at the flags on every frame, so a test can set them after SetUp and
        // before Start.
        camera.frameSource = [this](uint32_t fourcc, uint32_t width, uint32_t height, uint64_t sequence) {
            if (tableFrames) return TableFrame(width, height);
            return deskFrames ? DeskFrame(width, height)
                              : ctltest::HalfDarkFrame(fourcc, width, height, sequence);
        };
        world->Machine().AddCamera("1-1", kVid, kPid, 20, std::move(camera));
    }
    // YUYV: a bright page (320 x 360, at 160, 60) with dark lines of text on a dark desk.
    static std::vector<uint8_t> DeskFrame(uint32_t width, uint32_t height) {
        // YUYV has two bytes per pixel. Filling with 128 gives neutral chroma, and only the luma
        // byte (even index) is changed below, so the frame is grey.
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2, 128);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const bool page = x >= 160 && x < 480 && y >= 60 && y < 420;
                // Text lines are 12 of every 30 rows: y 90–101, 120–131, and so on, inside the
                // page's margins.
                const bool text = page && x >= 190 && x < 450 && y >= 90 && y < 390 && (y - 90) % 30 < 12;
                frame[(static_cast<size_t>(y) * width + x) * 2] = text ? 40 : page ? 230 : 45;
            }
        return frame;
    }
    // YUYV: paper all over the frame, lines of text above and below a shaded box (320 x 200, at 160, 140)
    // that holds lines of its own.
    static std::vector<uint8_t> TableFrame(uint32_t width, uint32_t height) {
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2, 128);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const bool box = x >= 160 && x < 480 && y >= 140 && y < 340;
                // Inside the box, text lies only in its inner area. Outside it, text lies only
                // above row 125 or from row 355 on, which leaves plain bands around the box.
                const bool text = x >= 60 && x < 580 && (y - 20) % 30 < 12 &&
                                  (box ? x >= 190 && x < 450 && y >= 160 && y < 320 : y < 125 || y >= 355);
                // Luma levels: 40 for text, 150 for the shaded box, 230 for paper.
                frame[(static_cast<size_t>(y) * width + x) * 2] = text ? 40 : box ? 150 : 230;
            }
        return frame;
    }
    void TearDown() override {
        // The window is destroyed before the world that supplies its camera and services.
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        world.reset();
        // BrandingRecord is shared across tests, and the logo test changes its link.
        BrandingRecord() = CBrandingData{};
    }
    fs::path Store() const { return world->Dir() / "store"; }
    // Starts the window with these Sys.ini rows (the storage folder inside the test's folder) and waits
    // for the camera's first frame.
    void Start(std::vector<std::array<std::string, 3>> rows = {}) {
        // Added to every test's rows, so captures always land under the test's own folder.
        rows.push_back({"FILE", "FOLDPATH", Store().string()});
        world->WriteSysIni(rows);
        OrvaneServices s = world->Services();
        // A test that set its own notifier gets it in place of the world's recording boxes.
        if (boxes) s.boxes = boxes;
        s.dialogs = &dialogs;
        s.printer = &printer;
        // Sounds are recorded rather than played; `played` lists each file asked for.
        s.playSound = [this](const std::string& file) { played.push_back(file); };
        s.askName = [this](int, std::string& name) {
            if (askedNames.empty()) return false;
            name = askedNames.front();
            askedNames.erase(askedNames.begin());
            return true;
        };
        dlg = std::make_unique<CaptureDlg>(s);
        ASSERT_TRUE(dlg->OnInitDialog());
        // Waits for a first frame, so the commands work on a real picture from the fake camera.
        ASSERT_TRUE(ctltest::WaitUntil([&] {
            QApplication::processEvents();
            return !dlg->docCamera->GetFrame().empty();
        }));
    }
    fs::path Folder() const { return dlg->settings.effectiveFolder; }
    QAbstractButton* Button(int id) const { return FindControl<QAbstractButton>(dlg.get(), id); }
    // Control 1060 is the counter field the window shows.
    std::string CounterText() const { return FindControl<QLineEdit>(dlg.get(), 1060)->text().toStdString(); }
    std::string SlotPath(int slot) const { return dlg->Thumbnails()[slot]->GetPath(); }
    // A page of the given size: grey paper with a darker band, in colour.
    static cv::Mat Page(int width, int height) {
        // BGR grey paper with a dark band a quarter of the way in and half the width across.
        cv::Mat page(height, width, CV_8UC3, cv::Scalar(200, 210, 220));
        cv::rectangle(page, cv::Rect(width / 4, height / 4, width / 2, height / 8), cv::Scalar(40, 40, 40),
                      -1);
        return page;
    }
};

TEST_F(CaptureCommandsTest, PrefixCaptureWritesTheDatedJpegWithItsDpiAndCleansUp) {
    // The date is read before and after Start, so the folder check passes even when the test
    // crosses midnight.
    const std::string before = Today();
    Start({{"FILE", "TypeofImageName", "0"},
           {"FILE", "PREFIX", "IMG"},
           {"IMAGE", "INDEX", "0"},
           {"Device", "Type", "0"},
           {"IMAGE", "DocCamWidth", "640"},
           {"IMAGE", "DocCamHeight", "480"},
           {"IMAGE", "XDPI", "200"},
           {"IMAGE", "YDPI", "300"}});
    const std::string after = Today();
    EXPECT_TRUE(Folder() == Store() / before || Folder() == Store() / after) << Folder();
    // Scratch files are made in advance so the test can check that a capture removes them.
    for (const char* scratch : {"tmp.bmp", "tmp.jpg"}) std::ofstream(dlg->tempFolder + scratch) << "x";

    Button(1018)->click();

    const fs::path image = Folder() / "IMG00000.jpg";
    ASSERT_TRUE(fs::exists(image));
    // Unit 1 (dots per inch) with 200 across and 300 down: the XDPI and YDPI rows reach the JPEG's
    // header.
    EXPECT_EQ((std::array<int, 3>{1, 200, 300}), JfifDensity(image.string()));
    EXPECT_EQ((std::vector<std::string>{"IMG00000.jpg"}), FilesIn(Folder()));
    EXPECT_EQ(1, dlg->settings.counter);
    EXPECT_EQ(1, dlg->shownCounter);
    EXPECT_EQ("1", CounterText());
    EXPECT_EQ(image.string(), SlotPath(0));
    EXPECT_TRUE(dlg->Thumbnails()[0]->HasPicture());
    for (const char* scratch : {"tmp.bmp", "tmp.jpg"}) EXPECT_FALSE(fs::exists(dlg->tempFolder + scratch));
    // the shutter sound: our own click, played from the temporary folder
    ASSERT_EQ((std::vector<std::string>{dlg->tempFolder + "paizhao.wav"}), played);
    std::ifstream wav(played[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav)), {});
    EXPECT_EQ(ShutterSoundWav(), bytes);
    EXPECT_TRUE(world->boxes.shown.empty());
}

TEST_F(CaptureCommandsTest, TheCounterMovesPastNamesOnDiskAlsoAfterAReset) {
    Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "INDEX", "0"}, {"SOUND", "Play", "false"}});
    std::ofstream(Folder() / "IMG00000.jpg") << "x";
    std::ofstream(Folder() / "IMG00001.png") << "x";
    // IMG00000 and IMG00001 are taken, the second even with a .png extension, so the capture
    // writes IMG00002 and the counter moves past it to 3.
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00002.jpg"));
    EXPECT_EQ(3, dlg->settings.counter);
    EXPECT_EQ("3", CounterText());

    // another prefix chosen: the counter starts again at 0, and the names on disk are skipped again
    dlg->OnWndMsg(1075, 0, 0);
    EXPECT_EQ("0", CounterText());
    // The counter reads 0, but 0–2 are taken on disk, so the file is IMG00003 and the counter
    // becomes 4.
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00003.jpg"));
    EXPECT_EQ(4, dlg->settings.counter);
    EXPECT_EQ(4u, FilesIn(Folder()).size());
    EXPECT_TRUE(played.empty()) << "the sound is switched off";
}

TEST_F(CaptureCommandsTest, APrefixChosenInTheComboboxNamesTheNextFiles) {
    Start({{"FILE", "TypeofImageName", "0"},
           {"FILE", "PREFIX", "IMG"},
           {"FILE", "PRECHOOSE", "IMG|DOC"},
           {"IMAGE", "INDEX", "5"},
           {"SOUND", "Play", "false"}});
    // INDEX 5 starts the counter at 5.
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00005.jpg"));

    auto* combo = FindControl<CMyComboBox>(dlg.get(), 1099);
    ASSERT_NE(nullptr, combo);
    combo->setCurrentIndex(1);
    combo->OnSelEndOk();
    // A new prefix starts the counter again at 0.
    EXPECT_EQ("0", CounterText());
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "DOC00000.jpg"));
    EXPECT_EQ("DOC", dlg->settings.prefix);
    // choosing the first prefix again takes it back, again from 0
    combo->setCurrentIndex(0);
    combo->OnSelEndOk();
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00000.jpg"));
}

TEST_F(CaptureCommandsTest, NamesByDateAndTimeAndAskedNamesNeverRepeat) {
    Start({{"FILE", "TypeofImageName", "1"}});
    // A fixed picture for every grab. Two date-and-time captures within one second must still get
    // two names.
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    dlg->OnCapture();
    dlg->OnCapture();
    EXPECT_EQ(2u, FilesIn(Folder()).size()) << "two captures, two files, even within one second";
    EXPECT_NE(SlotPath(0), SlotPath(1));

    // Two equal answers: the second capture gets "-2" added to its name.
    askedNames = {"report", "report"};
    // Button 1089 switches to asked names (naming mode 2) and disables the counter field.
    Button(1089)->click();
    EXPECT_EQ(2, dlg->shownNamingMode);
    EXPECT_FALSE(FindControl<QWidget>(dlg.get(), 1060)->isEnabled());
    dlg->OnCapture();
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "report.jpg"));
    EXPECT_TRUE(fs::exists(Folder() / "report-2.jpg"));
    // a cancelled name ends the command: nothing grabbed, nothing written, the counter stays
    const int grabs = dlg->grabs, counter = dlg->settings.counter;
    dlg->OnCapture();
    EXPECT_EQ(grabs, dlg->grabs);
    EXPECT_EQ(counter, dlg->settings.counter);
    EXPECT_EQ(4u, FilesIn(Folder()).size());
    // Button 1058 brings back prefix naming (mode 0) and enables the counter field again.
    Button(1058)->click();
    EXPECT_EQ(0, dlg->shownNamingMode);
    EXPECT_TRUE(FindControl<QWidget>(dlg.get(), 1060)->isEnabled());
}

TEST_F(CaptureCommandsTest, CaptureToPdfLeavesAOnePagePdfAndNoImage) {
    Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "IMG_FORMAT", "3"}});
    Button(1024)->click();
    const fs::path pdf = Folder() / "IMG00000.pdf";
    EXPECT_EQ((std::vector<std::string>{"IMG00000.pdf"}), FilesIn(Folder()));
    int exitCode = -1;
    // pdfinfo is run as an outside tool, and the number after its "Pages:" line is read.
    const std::string info = testsupport::RunCommand("pdfinfo '" + pdf.string() + "'", &exitCode);
    EXPECT_EQ(0, exitCode);
    const size_t pages = info.find("Pages:");
    ASSERT_NE(std::string::npos, pages) << info;
    // The offset 6 skips "Pages:"; atoi then skips the spaces before the number.
    EXPECT_EQ(1, std::atoi(info.c_str() + pages + 6)) << info;
    EXPECT_EQ(pdf.string(), SlotPath(0));
    EXPECT_TRUE(dlg->Thumbnails()[0]->HasPicture());
    EXPECT_EQ(1, dlg->settings.counter);
    EXPECT_EQ(3, dlg->settings.imageFormat) << "the format is JPEG only for the PDF";
    EXPECT_EQ(1u, played.size());
}

TEST_F(CaptureCommandsTest, CaptureToPdfMakesThePageThePicturesSizeAtTheSettingsDpi) {
    // an A4 page taken at 300 DPI prints as A4: 2592 × 1944 pixels are 622 × 467 points
    Start({{"FILE", "TypeofImageName", "0"}});
    dlg->settings.xDpi = 300;
    dlg->settings.yDpi = 300;
    dlg->grabbed = std::vector<cv::Mat>{cv::Mat(1944, 2592, CV_8UC3, cv::Scalar(200, 210, 220))};
    dlg->OnCaptureToPdf();
    const fs::path pdf = Folder() / "IMG00000.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    int exitCode = -1;
    const std::string info = testsupport::RunCommand("pdfinfo '" + pdf.string() + "'", &exitCode);
    EXPECT_EQ(0, exitCode);
    // 2592 / 300 × 72 = 622.08 rounds to 622; 1944 / 300 × 72 = 466.56 rounds to 467.
    EXPECT_NE(std::string::npos, info.find("Page size:       622 x 467 pts")) << info;
}

// Every DPI the settings accept makes a PDF, its page within what PDF allows (3 to 14,400 points): the
// picture's size where it fits, else the nearest size in its proportions. A 2592-pixel frame at 12 DPI or
// less, or two pixels at 96 DPI, made no PDF at all.
TEST_F(CaptureCommandsTest, CaptureToPdfWritesAPdfAtEveryDpi) {
    Start({{"FILE", "TypeofImageName", "0"}});
    // Worked sizes: at 10 DPI, 2592 pixels is 18662 points, beyond 14400, so the page shrinks to
    // 14400 × 10800 and keeps 4:3. At 400 DPI, 2592 × 1944 is 467 × 350. Two pixels at 96 DPI is
    // 1.5 points, raised to 3. At 400 DPI, 10 × 200 pixels is 1.8 × 36 points; the width is raised
    // to 3 and the height keeps the 1:20 shape, giving 60.
    const struct {
        int dpi;
        cv::Size picture;
        const char* page;
    } cases[] = {{10, {2592, 1944}, "14400 x 10800"},
                 {12, {2592, 1944}, "14400 x 10800"},
                 {1, {1944, 2592}, "10800 x 14400"},
                 {400, {2592, 1944}, "467 x 350"},
                 {96, {2, 2}, "3 x 3"},
                 {400, {10, 200}, "3 x 60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
        world->boxes.shown.clear();
        dlg->settings.xDpi = c.dpi;
        dlg->settings.yDpi = c.dpi;
        dlg->grabbed = std::vector<cv::Mat>{cv::Mat(c.picture, CV_8UC3, cv::Scalar(200, 210, 220))};
        dlg->OnCaptureToPdf();
        const std::vector<std::string> written = FilesIn(Folder());
        ASSERT_EQ(1u, written.size());
        const std::string pdf = (Folder() / written[0]).string();
        ASSERT_EQ(".pdf", fs::path(pdf).extension().string()) << pdf;
        int exitCode = -1;
        const std::string info = testsupport::RunCommand("pdfinfo '" + pdf + "'", &exitCode);
        EXPECT_EQ(0, exitCode);
        EXPECT_NE(std::string::npos, info.find(std::string("Page size:       ") + c.page + " pts")) << info;
        EXPECT_TRUE(world->boxes.shown.empty());
        // The PDF is removed so the next case's single-file check holds. The check below also
        // shows that no picture was left beside it.
        fs::remove(pdf);
        EXPECT_TRUE(FilesIn(Folder()).empty()) << "no picture left beside it";
    }
}

// The storage folder lies in a folder every account may write in (1777, like /tmp), and another account
// makes today's folder first, before the program starts or while it runs, as its own folder or as a link
// to one: the program says so at the start, and every capture command puts nothing there and says why.
TEST_F(CaptureCommandsTest, ADateFolderAnotherAccountMadeFirstTakesNoCapture) {
    // Only root can give a folder to another account with chown.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directories(Store());
    // Mode 1777 lets every account make entries in the store, with the sticky bit set.
    fs::permissions(Store(), fs::perms(01777));
    const fs::path theirs = world->Dir() / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(0, ::chown(theirs.c_str(), 65534, 65534));
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    // The path of today's date folder, computed the way the window computes it.
    const fs::path day = EffectiveFolderOf(Store().string(), 1, today);
    // Replaces the day folder with a folder owned by the other account, or with a link owned by
    // that account that points to its folder.
    const auto takeTheDay = [&](bool link) {
        std::error_code ec;
        fs::remove_all(day, ec);
        if (link) {
            fs::create_directory_symlink(theirs, day);
            ASSERT_EQ(0, ::lchown(day.c_str(), 65534, 65534));
        } else {
            fs::create_directories(day);
            fs::permissions(day, fs::perms(0777));
            ASSERT_EQ(0, ::chown(day.c_str(), 65534, 65534));
        }
    };
    takeTheDay(false);
    // Start runs with the day already taken, so the window warns once at start-up.
    Start({{"FILE", "TypeofImageName", "0"}, {"SOUND", "Play", "false"}, {"Language", "Current", "EN"}});
    const std::string refused = "Cannot use the folder " + day.string() +
                                ": it is a link or belongs to another user; nothing is saved there.";
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(refused, world->boxes.shown[0].text) << "said at the start";
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    struct Command {
        const char* name;
        std::function<void()> run;
    } commands[] = {{"capture", [&] { Button(1018)->click(); }},
                    {"capture to PDF", [&] { Button(1024)->click(); }},
                    {"print", [&] { Button(1023)->click(); }}};
    // Each command is tried against a foreign folder and against a foreign link.
    for (const bool link : {false, true}) {
        takeTheDay(link);
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + (link ? ", a link" : ", a folder"));
            world->boxes.shown.clear();
            c.run();
            ASSERT_EQ(1u, world->boxes.shown.size());
            EXPECT_EQ(refused, world->boxes.shown[0].text);
            EXPECT_EQ(MessageIcon::Error, world->boxes.shown[0].icon);
            // Nothing reaches the other account's folder, whether it is reached directly or
            // through the link.
            EXPECT_TRUE(fs::is_empty(link ? theirs : day));
            EXPECT_EQ(0, dlg->settings.counter);
        }
    }
    EXPECT_TRUE(printer.documents.empty());
    // a date folder of the user's own takes the captures again
    fs::remove(day);
    world->boxes.shown.clear();
    Button(1018)->click();
    EXPECT_TRUE(world->boxes.shown.empty());
    EXPECT_EQ((std::vector<std::string>{"IMG00000.jpg"}), FilesIn(day));
}

TEST_F(CaptureCommandsTest, ACaptureThatCannotBeWrittenSaysWhereAndWhyOncePerCommand) {
    // no file may grow (the file-size limit): Space (the capture button), capture to PDF and print each
    // show one message naming the folder and the limit, also for two pages, and leave no file
    Start({{"FILE", "TypeofImageName", "0"}, {"SOUND", "Play", "false"}});
    // Two pages, to show that the command still gives one message, not one per page.
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240), Page(240, 320)};
    // The expected reason is the file-size-limit wording, not a full disk, because the block below
    // lowers that limit.
    const std::string full =
        "无法把图像保存到文件夹 " + Folder().string() + "：文件大于允许的大小（文件大小限制）";
    struct Command {
        const char* name;
        std::function<void()> run;
    } commands[] = {{"capture", [&] { Button(1018)->click(); }},
                    {"capture to PDF", [&] { Button(1024)->click(); }},
                    {"print", [&] { Button(1023)->click(); }}};
    for (const Command& c : commands) {
        world->boxes.shown.clear();
        {
            // Within this scope no file may grow past 0 bytes, so every write fails.
            testsupport::FileSizeLimit diskFull(0);
            ASSERT_TRUE(diskFull.ok());
            c.run();
        }
        ASSERT_EQ(1u, world->boxes.shown.size()) << c.name;
        EXPECT_EQ(full, world->boxes.shown[0].text) << c.name;
        EXPECT_EQ("", world->boxes.shown[0].caption);
        EXPECT_EQ(MessageIcon::Error, world->boxes.shown[0].icon);
        EXPECT_TRUE(FilesIn(Folder()).empty()) << c.name;
        // A number whose file was never written stays free, so the counter and its field stay at
        // 0.
        EXPECT_EQ(0, dlg->settings.counter) << c.name << ": nothing written, the number stays free";
        EXPECT_EQ("0", CounterText()) << c.name;
    }
    EXPECT_TRUE(printer.documents.empty());

    // the PDF alone cannot be written: the picture stays and the message names the PDF's folder
    world->boxes.shown.clear();
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    // Encodes the page with the same encoder and quality the window uses, to learn how large the
    // JPEG will be.
    const size_t jpegSize = [&] {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", Page(320, 240), bytes, {cv::IMWRITE_JPEG_QUALITY, dlg->settings.jpegQuality});
        return bytes.size();
    }();
    {
        // room for the picture, not for its PDF, which holds the picture and more
        testsupport::FileSizeLimit diskFull(jpegSize + 100);
        dlg->OnCaptureToPdf();
    }
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(full, world->boxes.shown[0].text);
    const auto left = FilesIn(Folder());
    ASSERT_EQ((std::vector<std::string>{"IMG00000.jpg"}), left);
    EXPECT_EQ(1, dlg->settings.counter) << "the picture was written";
}

TEST_F(CaptureCommandsTest, ContinuousShootingCountsOnlyTheShotsThatWroteAFile) {
    Start({{"FILE", "TypeofImageName", "0"}, {"SOUND", "Play", "false"}});
    // Opens the series dialog. Shots are then requested by hand with WM_CONTINUOUS_SHOOT.
    dlg->OnContinuousShootButton();
    ASSERT_NE(nullptr, dlg->continuousDlg);
    {
        testsupport::FileSizeLimit diskFull(0);
        dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
    }
    EXPECT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(1, dialogs.seriesStopped) << "a shot that could not be saved stops the series";
    // the user starts it again
    dialogs.shooting = true;
    // An empty grab writes nothing, so neither shotsWritten nor the counter may move.
    dlg->grabbed = std::vector<cv::Mat>{};  // the grab gives no picture
    dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
    EXPECT_EQ(0, dialogs.shotsWritten);
    EXPECT_EQ(0, dlg->settings.counter);

    dlg->grabbed.reset();
    dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
    EXPECT_EQ(1, dialogs.shotsWritten);
    EXPECT_EQ((std::vector<std::string>{"IMG00000.jpg"}), FilesIn(Folder()));
    EXPECT_EQ(1, dlg->settings.counter);
}

TEST_F(CaptureCommandsTest, TheCounterAtTheLargestIntStartsAgainAtTheFirstFreeName) {
    // INDEX is INT_MAX, the largest int.
    Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "INDEX", "2147483647"}, {"SOUND", "Play", "false"}});
    std::ofstream(Folder() / "IMG00000.jpg") << "x";
    dlg->OnCapture();
    // After INT_MAX the counter starts again at 0 instead of overflowing. The next capture skips
    // the taken IMG00000, writes IMG00001, and leaves the counter at 2.
    EXPECT_TRUE(fs::exists(Folder() / "IMG2147483647.jpg"));
    EXPECT_EQ(0, dlg->settings.counter);
    EXPECT_EQ("0", CounterText());
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00001.jpg")) << "the file already there is kept";
    EXPECT_EQ(2, dlg->settings.counter);
    EXPECT_EQ("2", CounterText());
    EXPECT_EQ(3u, FilesIn(Folder()).size());
}

TEST_F(CaptureCommandsTest, AStorageFolderThatCannotBeMadeIsNamedInTheWindowsLanguage) {
    // the storage folder lies below a file: it cannot be created
    const fs::path blocker = world->Dir() / "blocker";
    std::ofstream(blocker) << "a file";
    // DATEFOLDER 0 keeps the folder as it is, without a date folder, and the EN row makes the
    // message English.
    Start({{"Language", "Current", "EN"}, {"FILE", "TypeofImageName", "1"}, {"IMAGE", "DATEFOLDER", "0"}});
    // The folder is set after Start to a path under a regular file, so creating it fails and the
    // reason is FolderMissing.
    dlg->settings.folderPath = (blocker / "scans").string();
    dlg->settings.effectiveFolder = dlg->settings.folderPath;
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    dlg->OnCapture();
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ("Cannot save the image in the folder " + (blocker / "scans").string() +
                  ": the folder cannot be created",
              world->boxes.shown[0].text);
}

// A shot that cannot be saved stops the series before its message shows: the requests the series made
// meanwhile (the message's event loop runs them) and those still queued after it take no picture and add
// no message, so the user is not held in a box that comes back at every interval.
TEST_F(CaptureCommandsTest, AShotThatCannotBeSavedStopsTheSeriesWithOneMessage) {
    // The ShowMessage override can run a callback while the message is "shown", as a modal box's
    // event loop would run requests queued meanwhile.
    class NestingBoxes : public imaging::MessageNotifier {
    public:
        void ShowMessage(const std::string& text, const std::string&, MessageIcon) override {
            shown.push_back(text);
            if (nested) nested();
        }
        std::vector<std::string> shown;
        std::function<void()> nested;
    } nesting;
    boxes = &nesting;
    Start({{"FILE", "TypeofImageName", "1"}, {"SOUND", "Play", "false"}});
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    dlg->OnContinuousShootButton();
    const int grabs = dlg->grabs;
    bool stoppedBeforeTheMessage = false;
    // Runs inside the failure message: it records whether the series had already stopped and sends
    // one more shot request.
    nesting.nested = [&] {
        stoppedBeforeTheMessage = !dialogs.shooting;
        dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
    };
    {
        testsupport::FileSizeLimit diskFull(0);
        dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
        nesting.nested = nullptr;
        // Sent after the message closed but still with no room to write; it must take no picture
        // and add no message.
        dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);  // a request queued before the series stopped
    }
    EXPECT_TRUE(stoppedBeforeTheMessage);
    EXPECT_EQ(1, dialogs.seriesStopped);
    // Only the first request grabbed; the nested request and the late one both took nothing.
    EXPECT_EQ(1, dlg->grabs - grabs) << "only the first request took a picture";
    EXPECT_EQ(1u, nesting.shown.size());
    // started again, the next shot that fails tells again
    dialogs.shooting = true;
    {
        testsupport::FileSizeLimit diskFull(0);
        dlg->OnWndMsg(WM_CONTINUOUS_SHOOT, 0, 0);
    }
    EXPECT_EQ(2u, nesting.shown.size());
    EXPECT_EQ(2, dialogs.seriesStopped);
}

TEST_F(CaptureCommandsTest, TgaAndRasCapturesShowTheJpegBesideThemWhichThenGoes) {
    // Each format starts a fresh window. DestroyWindow and removing the store let the next one
    // begin again at IMG00000.
    for (const auto& [format, extension] : {std::pair{"6", ".tga"}, {"7", ".ras"}}) {
        SCOPED_TRACE(extension);
        Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "IMG_FORMAT", format}});
        dlg->OnCapture();
        const std::string file = (Folder() / ("IMG00000" + std::string(extension))).string();
        EXPECT_EQ(file, SlotPath(0));
        EXPECT_TRUE(dlg->Thumbnails()[0]->HasPicture());
        // Only the TGA or RAS file is left; the JPEG made for the thumbnail is gone.
        EXPECT_EQ((std::vector<std::string>{"IMG00000" + std::string(extension)}), FilesIn(Folder()));
        dlg->DestroyWindow();
        fs::remove_all(Store());
    }
}

TEST_F(CaptureCommandsTest, MergeModeHandsEveryCaptureToOneMergeDialog) {
    Start({{"FILE", "TypeofImageName", "0"}, {"SOUND", "Play", "false"}});
    // Button 1035 is the merge box.
    Button(1035)->click();
    ASSERT_EQ(1, dlg->settings.mergeMode);
    dlg->OnCapture();
    dlg->OnCapture();
    EXPECT_EQ(1, dialogs.mergeMade);
    EXPECT_EQ(1, dialogs.mergeStacked);
    ASSERT_EQ(2u, dialogs.mergeFiles.size());
    for (const std::string& f : dialogs.mergeFiles) {
        // The merge dialog gets temporary files whose names start with "Tmp", and they still exist
        // while it holds them.
        EXPECT_EQ(0u, fs::path(f).filename().string().rfind("Tmp", 0)) << f;
        EXPECT_TRUE(fs::exists(f));
    }
    // the merge dialog's own name takes the counter's name; each capture advances the counter
    EXPECT_EQ((Folder() / "IMG00000").string(), dialogs.mergeName);
    EXPECT_EQ(2, dlg->settings.counter);
    EXPECT_EQ(2, dialogs.mergeRefreshes);
    // MergeCreate ran once, after its first file and name were given and before the dialog was
    // shown.
    EXPECT_EQ(1, dialogs.mergeCreated);
    EXPECT_TRUE(dialogs.mergeCreatedComplete);
    EXPECT_EQ("", SlotPath(0)) << "no thumbnail in merge mode";
    // One colour setting is sent per capture.
    EXPECT_TRUE(dialogs.mergeColours.size() == 2u);
    // a colour change reaches the open dialog
    Button(1014)->click();
    EXPECT_EQ(1, dlg->settings.colorMode);
    EXPECT_EQ(1, dialogs.mergeColours.back());
    // switching merge mode off deletes the dialog
    QPointer<QDialog> merge = dlg->mergeDlg;
    Button(1035)->click();
    EXPECT_TRUE(merge.isNull());
    EXPECT_EQ(0, dlg->settings.mergeMode);
}

TEST_F(CaptureCommandsTest, ThreeTiffCapturesFillOneMultiPageDialog) {
    Start({{"FILE", "TypeofImageName", "0"}});
    // Button 1037 is the TIFF box; pdfOrTiff 1 stands for TIFF.
    Button(1037)->click();
    ASSERT_EQ(1, dlg->settings.pdfOrTiff);
    for (int i = 0; i < 3; ++i) dlg->OnCapture();
    // Three captures share one dialog, and its output takes the name of the first counter value.
    EXPECT_EQ((std::vector<int>{1}), dialogs.multiModes);
    ASSERT_EQ(1u, dialogs.multiOutputs.size());
    EXPECT_EQ((Folder() / "IMG00000.tif").string(), dialogs.multiOutputs[0]);
    EXPECT_EQ(3u, dialogs.multiFiles.size());
    EXPECT_EQ(dialogs.multiOutputs[0], SlotPath(0)) << "the first page's thumbnail carries the .tif name";
    EXPECT_EQ("", SlotPath(1));
    EXPECT_EQ(3, dlg->settings.counter);
}

TEST_F(CaptureCommandsTest, BarcodeNamesTheMultiPagePdfOnlyWhenUsable) {
    struct Row {
        std::string code;
        std::string name;  // expected file name of the PDF
        bool message;
    };
    // 201 characters, longer than a usable file name here.
    const std::string tooLong(201, 'a');
    for (const Row& row : {Row{"ABC", "ABC.pdf", false}, Row{"..", "IMG00000.pdf", true},
                           Row{tooLong, "IMG00000.pdf", true}, Row{"", "IMG00000.pdf", true}}) {
        SCOPED_TRACE(row.code.substr(0, 10));
        Start({{"FILE", "TypeofImageName", "0"}, {"OTHER", "RECOGNIZE", "TRUE"}});
        dialogs.multiOutputs.clear();
        world->boxes.shown.clear();
        const cv::Mat page =
            row.code.empty() ? Page(600, 500) : qrtest::PageWithQr(cv::Size(600, 500), row.code, 40, 40, 4);
        ASSERT_FALSE(page.empty());
        dlg->grabbed = std::vector<cv::Mat>{page};
        // Button 1036 is the PDF box; the RECOGNIZE row makes the window read the barcode on the
        // captured page.
        Button(1036)->click();
        dlg->OnCapture();
        ASSERT_EQ(1u, dialogs.multiOutputs.size());
        EXPECT_EQ((Folder() / row.name).string(), dialogs.multiOutputs[0]);
        if (row.message) {
            ASSERT_EQ(1u, world->boxes.shown.size());
            EXPECT_EQ(dlg->messageTexts[4], world->boxes.shown[0].text);
            EXPECT_EQ(MessageIcon::Error, world->boxes.shown[0].icon);
        } else {
            EXPECT_TRUE(world->boxes.shown.empty());
        }
        dlg->DestroyWindow();
        fs::remove_all(Store());
    }
}

// One row of the capture-mode boxes: the boxes ticked and the dialogs open before, the box clicked, and
// what follows.
struct ModeRow {
    const char* what;
    std::array<bool, 3> before;  // 1035 merge, 1036 PDF, 1037 TIFF
    bool mergeOpen, multiOpen;
    int click;
    std::array<bool, 3> after;
    int text;  // message text shown (information icon), -1 none
    int mergeMode, pdfOrTiff;
    bool mergeStays, multiStays;
};

TEST_F(CaptureCommandsTest, ModeBoxesExcludeOneAnotherAndRefuseWhileADialogCollects) {
    Start();
    const ModeRow rows[] = {
        {"merge alone", {0, 0, 0}, false, false, 1035, {1, 0, 0}, -1, 1, 0, false, false},
        {"merge takes over from PDF", {0, 1, 0}, false, false, 1035, {1, 0, 0}, -1, 1, 0, false, false},
        {"merge while PDF collects", {0, 1, 0}, false, true, 1035, {0, 1, 0}, 6, 0, 2, false, true},
        {"merge while TIFF collects", {0, 0, 1}, false, true, 1035, {0, 0, 1}, 5, 0, 1, false, true},
        {"PDF while TIFF collects", {0, 0, 1}, false, true, 1036, {0, 0, 1}, 5, 0, 1, false, true},
        {"PDF while merging", {1, 0, 0}, true, false, 1036, {1, 0, 0}, 9, 1, 0, true, false},
        {"PDF takes over from merge", {1, 0, 0}, false, false, 1036, {0, 1, 0}, -1, 0, 2, false, false},
        {"TIFF while PDF collects", {0, 1, 0}, false, true, 1037, {0, 1, 0}, 6, 0, 2, false, true},
        {"TIFF while merging", {1, 0, 0}, true, false, 1037, {1, 0, 0}, 9, 1, 0, true, false},
        {"TIFF takes over from PDF", {0, 1, 0}, false, false, 1037, {0, 0, 1}, -1, 0, 1, false, false},
        {"PDF off ends its dialog", {0, 1, 0}, false, true, 1036, {0, 0, 0}, -1, 0, 0, false, false},
        {"TIFF off ends its dialog", {0, 0, 1}, false, true, 1037, {0, 0, 0}, -1, 0, 0, false, false},
        {"merge off ends its dialog", {1, 0, 0}, true, false, 1035, {0, 0, 0}, -1, 0, 0, false, false},
        {"barcode leaves the modes", {0, 1, 0}, false, true, 1048, {0, 1, 0}, -1, 0, 2, false, true},
    };
    const int boxes[] = {1035, 1036, 1037};
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.what);
        // setChecked emits no click, so the settings and dialogs are set to match by hand below.
        for (int i = 0; i < 3; ++i) Button(boxes[i])->setChecked(row.before[i]);
        dlg->settings.mergeMode = row.before[0];
        dlg->settings.pdfOrTiff = row.before[1] ? 2 : row.before[2] ? 1 : 0;
        // Deletes the previous row's merge dialog, if any, before this row puts its own in place.
        delete dlg->mergeDlg.data();
        dlg->mergeDlg = row.mergeOpen ? new QDialog : nullptr;
        dlg->multiPageDlg.reset(row.multiOpen ? new QDialog : nullptr);
        world->boxes.shown.clear();

        Button(row.click)->click();

        for (int i = 0; i < 3; ++i) EXPECT_EQ(row.after[i], Button(boxes[i])->isChecked()) << boxes[i];
        if (row.text < 0) {
            EXPECT_TRUE(world->boxes.shown.empty());
        } else {
            ASSERT_EQ(1u, world->boxes.shown.size());
            EXPECT_EQ(dlg->messageTexts[row.text], world->boxes.shown[0].text);
            EXPECT_EQ(MessageIcon::Information, world->boxes.shown[0].icon);
            EXPECT_EQ("", world->boxes.shown[0].caption);
        }
        EXPECT_EQ(row.mergeMode, dlg->settings.mergeMode);
        EXPECT_EQ(row.pdfOrTiff, dlg->settings.pdfOrTiff);
        EXPECT_EQ(row.mergeStays, !dlg->mergeDlg.isNull());
        EXPECT_EQ(row.multiStays, dlg->multiPageDlg != nullptr);
    }
    // the barcode box sets barcode reading alone
    const int before = dlg->settings.readBarcodes;
    Button(1048)->click();
    // Only the barcode setting changes; the mode rows above showed the boxes and dialogs stay.
    EXPECT_NE(before, dlg->settings.readBarcodes);

    // without a document camera no mode can be ticked
    dlg->docCamera->Close();
    // With the document camera gone, clicking a mode box must leave it unticked.
    dlg->docCamera.reset();
    for (int id : boxes) {
        Button(id)->setChecked(false);
        Button(id)->click();
        EXPECT_FALSE(Button(id)->isChecked()) << id;
    }
}

TEST_F(CaptureCommandsTest, PrintNamesByDateSavesAndPrintsWithoutCounterOrThumbnail) {
    Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "INDEX", "7"}});
    // Two pages give two files and two print documents.
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240), Page(240, 320)};
    Button(1023)->click();
    const auto files = FilesIn(Folder());
    ASSERT_EQ(2u, files.size());
    // Print names its files by date, not by the prefix, even in prefix mode.
    for (const std::string& f : files) EXPECT_EQ(std::string::npos, f.find("IMG")) << f;
    ASSERT_EQ(2u, printer.documents.size());
    EXPECT_EQ((Folder() / files[0]).string(), printer.documents[0]);
    EXPECT_EQ(2, printer.drawn);
    // Printing does not move the counter: it stays at INDEX 7.
    EXPECT_EQ(7, dlg->settings.counter);
    EXPECT_EQ("", SlotPath(0));
    // the radios bring prefix naming back at the next command
    dlg->grabbed = std::vector<cv::Mat>{Page(320, 240)};
    dlg->OnCapture();
    EXPECT_TRUE(fs::exists(Folder() / "IMG00007.jpg"));
}

TEST_F(CaptureCommandsTest, RecognitionHandsTheLargestPageToTheOcrDialog) {
    Start({{"FILE", "TypeofImageName", "0"}});
    struct Row {
        bool english;
        int state;
    };
    for (const Row& row :
         {Row{false, ocr::kOcrWriting}, Row{true, ocr::kOcrWriting}, Row{false, ocr::kOcrFailedOrStopped}}) {
        SCOPED_TRACE(row.english);
        // English recognition receives a one-channel picture with mode 1; otherwise a
        // three-channel picture with mode 0.
        dlg->settings.englishOcr = row.english;
        dialogs.ocrState = row.state;
        const int counter = dlg->settings.counter;
        // "IMG0000" plus the counter matches the five-digit name while the counter is below 10.
        const std::string base = (Folder() / ("IMG0000" + std::to_string(counter))).string();
        Button(1034)->click();
        ASSERT_EQ(1u, dialogs.ocr.size());
        const OcrRequest& r = dialogs.ocr[0];
        EXPECT_EQ(base + ".doc", r.file);
        EXPECT_EQ(row.english ? 1 : 0, r.mode);
        EXPECT_EQ(row.english ? 1 : 3, r.image.channels());
        EXPECT_EQ((cv::Size(640, 480)), r.image.size());
        // The thumbnail slot numbered by the counter shows the .txt only when the text was
        // written.
        if (row.state == ocr::kOcrWriting)
            EXPECT_EQ(base + ".txt", dlg->Thumbnails()[counter]->GetPath());
        else
            EXPECT_EQ("", dlg->Thumbnails()[counter]->GetPath());
        EXPECT_EQ(row.state == ocr::kOcrWriting ? counter + 1 : counter, dlg->settings.counter)
            << "the counter moves once the text was written";
        dialogs.ocr.clear();
    }
    // views without the document camera do nothing
    dlg->settings.viewMode = 1;
    dlg->OnRecognize();
    EXPECT_TRUE(dialogs.ocr.empty());
}

TEST_F(CaptureCommandsTest, RecognitionReadsInsideThePageFoundOnTheFrame) {
    deskFrames = true;
    Start({{"FILE", "TypeofImageName", "0"}});
    // Waits until the desk frames arrive: desk at (240, 10) darker than 100, page at (75, 320)
    // brighter than 150.
    ASSERT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        const cv::Mat f = dlg->docCamera->GetFrame();
        return !f.empty() && f.at<cv::Vec3b>(240, 10)[0] < 100 && f.at<cv::Vec3b>(75, 320)[0] > 150;
    }));
    // Without cropping (the default) as with automatic crop, the text is read inside the page found: the
    // desk around it is no text.
    for (const int cropMode : {0, 1}) {
        SCOPED_TRACE(cropMode);
        dlg->settings.cropMode = cropMode;
        Button(1034)->click();
        ASSERT_EQ(1u, dialogs.ocr.size());
        // the page is 320 x 360; the detector's edges lie a few pixels inside it
        const cv::Size size = dialogs.ocr[0].image.size();
        // The page is 320 × 360, and the 12-pixel slack covers the detector's edges lying inside
        // it.
        EXPECT_NEAR(size.width, 315, 12);
        EXPECT_NEAR(size.height, 355, 12);
        dialogs.ocr.clear();
    }
}

TEST_F(CaptureCommandsTest, RecognitionReadsTheWholeFrameWhenWhatIsFoundIsNotThePage) {
    // The page fills the frame and its edge does not show; the detector finds the shaded box printed on it.
    // Read inside that box, the lines above and below it were lost without a word.
    tableFrames = true;
    Start({{"FILE", "TypeofImageName", "0"}});
    ASSERT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        const cv::Mat f = dlg->docCamera->GetFrame();
        // Waits for the table frames: the box at (150, 170) below 200, the paper at (130, 20)
        // above it.
        return !f.empty() && f.at<cv::Vec3b>(150, 170)[0] < 200 && f.at<cv::Vec3b>(130, 20)[0] > 200;
    }));
    // Without cropping: the whole frame. With automatic crop the box found is cut, as that mode does.
    const struct {
        int cropMode;
        cv::Size size;
        int slack;
    } cases[] = {{0, {640, 480}, 0}, {1, {315, 195}, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cropMode);
        dlg->settings.cropMode = c.cropMode;
        Button(1034)->click();
        ASSERT_EQ(1u, dialogs.ocr.size());
        const cv::Size size = dialogs.ocr[0].image.size();
        EXPECT_NEAR(size.width, c.size.width, c.slack);
        EXPECT_NEAR(size.height, c.size.height, c.slack);
        dialogs.ocr.clear();
    }
}

TEST_F(CaptureCommandsTest, RecordingPutsTheVideoOnTheStripOnlyWhenItWasWritten) {
    // CUTPAGETYPE 1 ticks box 1046, automatic crop.
    Start({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "CUTPAGETYPE", "1"}});
    ASSERT_TRUE(Button(1046)->isChecked());
    // videoFormat 5 gives an .asf name; format 2 below gives .wmv.
    dlg->settings.videoFormat = 5;
    dialogs.recordWrites = false;
    // Automatic crop is turned off before recording; the check below shows it is turned on again
    // afterwards.
    dlg->docCamera->SetAutoCrop(false, false, 0.03f);
    Button(1083)->click();
    ASSERT_EQ(1u, dialogs.recordings.size());
    const RecordingRequest& r = dialogs.recordings[0];
    // The recording takes the counter's name, with the extension of the chosen format.
    EXPECT_EQ((Folder() / "IMG00000.asf").string(), r.file);
    EXPECT_EQ(dlg->docCamera.get(), dialogs.recordingCameras[0]);
    EXPECT_EQ(nullptr, dlg->recordingCamera) << "forgotten once the dialog ended";
    EXPECT_EQ(dlg->settings.docWidth, r.width);
    EXPECT_EQ(dlg->settings.docHeight, r.height);
    EXPECT_EQ("", SlotPath(0)) << "no file, no thumbnail";
    // With no video written, the picture of the first frame is removed as well.
    EXPECT_TRUE(FilesIn(Folder()).empty()) << "the first-frame picture goes";
    EXPECT_TRUE(dlg->docCamera->IsAutoCrop()) << "automatic crop is on again";
    EXPECT_EQ(0, dlg->settings.counter) << "no video, the number stays free";
    EXPECT_TRUE(played.empty()) << "recording plays no shutter sound";

    dialogs.recordWrites = true;
    dlg->settings.videoFormat = 2;
    dlg->OnRecordVideo();
    EXPECT_EQ((Folder() / "IMG00000.wmv").string(), SlotPath(0));
    EXPECT_TRUE(dlg->Thumbnails()[0]->HasPicture());
    EXPECT_EQ((std::vector<std::string>{"IMG00000.wmv"}), FilesIn(Folder()));
    EXPECT_EQ(1, dlg->settings.counter);

    // a recording whose writing failed leaves no video on the strip and its number free, even when a
    // file of that name stayed
    dialogs.recordFinished = false;
    // A file of that name stays from the fake dialog, yet the counter stays at 1 and slot 1 gets
    // no thumbnail.
    dlg->OnRecordVideo();
    EXPECT_EQ("", SlotPath(1));
    EXPECT_EQ(1, dlg->settings.counter);
    dialogs.recordFinished = true;

    // two cameras in one picture cannot be recorded
    dlg->settings.viewMode = 3;
    dlg->settings.pipPreview = 0;
    dlg->OnRecordVideo();
    // Still three requests: the picture-in-picture view refuses before any dialog opens, showing
    // message 12.
    EXPECT_EQ(3u, dialogs.recordings.size());
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(dlg->messageTexts[12], world->boxes.shown[0].text);
    EXPECT_EQ(MessageIcon::Error, world->boxes.shown[0].icon);
}

TEST_F(CaptureCommandsTest, AfterARecordingThePortraitCamerasAutomaticCropIsOff) {
    // A second camera on another port, which the window takes as its portrait camera.
    world->Machine().AddCamera("1-2", "1E4E", "0109", 21, ctltest::SmallCamera());
    Start({{"IMAGE", "CUTPAGETYPE", "1"}});
    ASSERT_TRUE(dlg->portraitCamera);
    ASSERT_TRUE(Button(1046)->isChecked());
    // The portrait camera's automatic crop is on and the document camera's is off, so the test can
    // see what the recording restores on each.
    dlg->portraitCamera->SetAutoCrop(true, false, kOtherCropSensitivity);
    dlg->docCamera->SetAutoCrop(false, false, kOtherCropSensitivity);
    dlg->OnRecordVideo();
    ASSERT_EQ(1u, dialogs.recordings.size());
    EXPECT_TRUE(dlg->docCamera->IsAutoCrop());
    EXPECT_FALSE(dlg->portraitCamera->IsAutoCrop());
    EXPECT_EQ(1, dlg->settings.cropMode);
}

// A Sys.ini whose values lie outside what the settings dialog allows and the camera offers: the window
// starts and captures a page at the camera's own size with the defaults of those values.
TEST_F(CaptureCommandsTest, OutOfRangeSettingsCaptureAtTheCamerasSize) {
    Start({{"Device", "Type", "0"},
           {"FILE", "TypeofImageName", "0"},
           {"IMAGE", "DocCamWidth", "6400"},
           {"IMAGE", "DocCamHeight", "4800"},
           {"IMAGE", "PorCamWidth", "100000"},
           {"IMAGE", "CUTPAGETYPE", "1"},
           {"IMAGE", "XDPI", "100000"},
           {"IMAGE", "YDPI", "-3"},
           {"IMAGE", "JPGQuality", "1000"},
           {"IMAGE", "NoiseSize", "100000"},
           {"IMAGE", "COLOR", "9"},
           {"IMAGE", "IMG_FORMAT", "99"},
           {"IMAGE", "VDO_FORMAT", "7"},
           {"IMAGE", "PDFORTIF", "9"},
           {"IMAGE", "CutLeft", "2000000000"},
           {"IMAGE", "CutTop", "2147483647"},
           {"IMAGE", "CutRight", "99999"},
           {"IMAGE", "CutBottom", "-5"},
           {"WaterMark", "DateMark", "TRUE"},
           {"WaterMark", "Position", "77"},
           {"WaterMark", "Transparency", "-5"},
           {"WaterMark", "Size", "24"},
           {"OTHER", "ROTATION", "45"},
           {"OTHER", "KEYFUNC", "9"},
           {"PRINT", "TYPE", "9"},
           {"Camera", "Exposure", "99999"},
           {"Language", "Current", "XX"}});
    EXPECT_EQ(640, dlg->settings.docWidth);
    EXPECT_EQ(480, dlg->settings.docHeight);
    ASSERT_FALSE(world->pauses.empty());
    // The first pause is 320, half the 640-pixel capture width the window settled on.
    EXPECT_EQ(320, world->pauses[0]) << "the focus pause is half the capture width";
    // Both DPI values outside the allowed range fall back to 215.
    EXPECT_EQ(215, dlg->settings.xDpi);
    EXPECT_EQ(215, dlg->settings.yDpi);

    Button(1018)->click();
    const fs::path image = Folder() / "IMG00000.jpg";
    ASSERT_TRUE(fs::exists(image));
    const cv::Mat written = cv::imread(image.string());
    ASSERT_FALSE(written.empty());
    EXPECT_LE(written.cols, 640);
    EXPECT_LE(written.rows, 480);
    EXPECT_EQ((std::array<int, 3>{1, 215, 215}), JfifDensity(image.string()));
    EXPECT_TRUE(world->boxes.shown.empty());

    // Destroying the window writes its settings back to Sys.ini, where the corrected values are
    // read.
    dlg->DestroyWindow();
    dlg.reset();
    EXPECT_EQ("640", world->Read("IMAGE", "DocCamWidth"));
    EXPECT_EQ("480", world->Read("IMAGE", "DocCamHeight"));
    EXPECT_EQ("215", world->Read("IMAGE", "XDPI"));
    EXPECT_EQ("70", world->Read("IMAGE", "JPGQuality"));
    EXPECT_EQ("5", world->Read("IMAGE", "NoiseSize"));
    EXPECT_EQ("4", world->Read("WaterMark", "Position"));
}

TEST_F(CaptureCommandsTest, ContinuousShootingOpensOneDialogBelowThePreviewCentre) {
    Start();
    dlg->show();
    // Clicked twice, but only one dialog is made.
    Button(1085)->click();
    Button(1085)->click();
    ASSERT_EQ(1u, dialogs.continuous.size());
    EXPECT_EQ(dlg->docCamera.get(), dialogs.continuous[0].camera);
    EXPECT_EQ(0, dialogs.continuous[0].kind);
    // The default interval is 5 seconds and the default kind is 0.
    EXPECT_FLOAT_EQ(5.0f, dialogs.continuous[0].interval);
    ASSERT_NE(nullptr, dlg->continuousDlg);
    const QRect frame = dlg->continuousDlg->frameGeometry();
    const QPoint bottom = dlg->mapToGlobal(
        QPoint((dlg->previewArea.left + dlg->previewArea.right) / 2, dlg->previewArea.bottom));
    // The dialog's bottom edge lies on the preview's bottom, and its centre is within a pixel of
    // the preview's centre.
    EXPECT_EQ(bottom.y(), frame.top() + frame.height());
    EXPECT_LE(std::abs(bottom.x() - (frame.left() + frame.width() / 2)), 1);
    // the dialog's end: the window deletes it, and a later shot request takes no picture
    dlg->OnWndMsg(1072, 1, 0);
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    dlg->OnWndMsg(1072, 0, 0);
    EXPECT_EQ("", SlotPath(0));
}

TEST_F(CaptureCommandsTest, ThumbnailMenuDeletesAndOpensAndTheLogoOpensOnlyWebLinks) {
    Start({{"FILE", "TypeofImageName", "0"}});
    dlg->OnCapture();
    const std::string file = SlotPath(0);
    ASSERT_TRUE(fs::exists(file));
    // The notification opens the menu for slot 0. Command 32773 opens its file and 32771 deletes
    // it; either one clears menuItemIndex.
    dlg->OnThumbNotify(0, 2);
    EXPECT_EQ(0, dlg->menuItemIndex);
    dlg->OnCommand(32773);
    EXPECT_EQ((std::vector<std::string>{file}), world->opener.opened);
    EXPECT_EQ(-1, dlg->menuItemIndex);
    dlg->OnThumbNotify(0, 2);
    dlg->OnCommand(32771);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ("", SlotPath(0)) << "a deleted thumbnail forgets its file";
    EXPECT_EQ(-1, dlg->menuItemIndex);
    // the next capture takes the next slot, not the emptied one
    dlg->OnCapture();
    EXPECT_EQ("", SlotPath(0));
    EXPECT_NE("", SlotPath(1));
    // an index outside the strip does nothing
    dlg->OnThumbNotify(9, 2);
    dlg->OnCommand(32771);
    EXPECT_NE("", SlotPath(1));

    world->opener.opened.clear();
    // Button 1033 opens the storage folder.
    Button(1033)->click();
    EXPECT_EQ((std::vector<std::string>{dlg->settings.effectiveFolder}), world->opener.opened);

    const IntRect logo = dlg->Logo()->GetRect();
    // Only web and mail links are opened; file, plain path and script links are not.
    for (const auto& [link, opens] : {std::pair{"https://example.com/x", true},
                                      {"mailto:a@b.c", true},
                                      {"file:///etc/passwd", false},
                                      {"/usr/bin/xterm", false},
                                      {"javascript:alert(1)", false}}) {
        SCOPED_TRACE(link);
        world->opener.opened.clear();
        BrandingRecord().link = link;
        // A click two pixels inside the logo's corner.
        dlg->OnLButtonDown(logo.left + 2, logo.top + 2);
        EXPECT_EQ(opens, world->opener.opened == std::vector<std::string>{link});
        EXPECT_EQ(opens ? 1u : 0u, world->opener.opened.size());
    }
}

TEST(SaveFailure, ReasonsAndTextsInTheThreeLanguages) {
    struct Reason {
        int error;
        SaveFailureReason reason;
    } reasons[] = {{EROFS, SaveFailureReason::ReadOnly},
                   {ENOSPC, SaveFailureReason::DiskFull},
                   {EDQUOT, SaveFailureReason::DiskFull},
                   {EFBIG, SaveFailureReason::FileTooLarge},
                   {EACCES, SaveFailureReason::NoPermission},
                   {EPERM, SaveFailureReason::NoPermission},
                   {EIO, SaveFailureReason::Other},
                   {EINVAL, SaveFailureReason::Other},
                   {ENAMETOOLONG, SaveFailureReason::NameTooLong}};
    // These errors map directly; the path's folders are not looked at for them.
    for (const Reason& r : reasons) EXPECT_EQ(r.reason, DiagnoseSaveFailure("/x/y.jpg", r.error)) << r.error;
    // A missing folder: the reason is read from the nearest folder above it that exists, and nothing is
    // created.
    const fs::path dir = testsupport::FreshProcessFolder("save_failure_", "reasons");
    const fs::path blocker = dir / "file";
    std::ofstream(blocker) << "x";
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    // Read and execute only, so nothing can be made inside it; root ignores these bits, hence the
    // two expectations.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // permission bits do not stop root
    const struct {
        fs::path file;
        int error;
        SaveFailureReason reason;
        fs::path notMade;
    } missing[] = {
        {dir / "new" / "a.jpg", ENOENT, SaveFailureReason::FolderMissing, dir / "new"},
        {dir / "new" / "deeper" / "a.jpg", ENOENT, SaveFailureReason::FolderMissing, dir / "new"},
        {blocker / "sub" / "a.jpg", ENOTDIR, SaveFailureReason::FolderMissing, blocker / "sub"},
        {locked / "day" / "a.jpg", ENOENT,
         root ? SaveFailureReason::FolderMissing : SaveFailureReason::NoPermission, locked / "day"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.file.string());
        EXPECT_EQ(m.reason, DiagnoseSaveFailure(m.file.string(), m.error));
        // The check itself made no folder.
        EXPECT_FALSE(fs::exists(m.notMade));
    }
    fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(dir);
    EXPECT_EQ("/data", SaveFailureFolder("/data/a.jpg"));
    // A file in the root gives "/" rather than an empty folder.
    EXPECT_EQ("/", SaveFailureFolder("/a.jpg"));

    const struct {
        int language;
        SaveFailureReason reason;
        const char* text;
    } texts[] = {
        {0, SaveFailureReason::ReadOnly, "无法把图像保存到文件夹 /d：文件系统是只读的"},
        {0, SaveFailureReason::DiskFull, "无法把图像保存到文件夹 /d：磁盘已满"},
        {0, SaveFailureReason::NoPermission, "无法把图像保存到文件夹 /d：没有写入权限"},
        {0, SaveFailureReason::FolderMissing, "无法把图像保存到文件夹 /d：无法创建该文件夹"},
        {0, SaveFailureReason::Other, "无法把图像保存到文件夹 /d：写入失败"},
        {1, SaveFailureReason::ReadOnly, "無法把圖像儲存到資料夾 /d：檔案系統是唯讀的"},
        {1, SaveFailureReason::DiskFull, "無法把圖像儲存到資料夾 /d：磁碟已滿"},
        {1, SaveFailureReason::NoPermission, "無法把圖像儲存到資料夾 /d：沒有寫入權限"},
        {1, SaveFailureReason::FolderMissing, "無法把圖像儲存到資料夾 /d：無法建立該資料夾"},
        {1, SaveFailureReason::Other, "無法把圖像儲存到資料夾 /d：寫入失敗"},
        {2, SaveFailureReason::ReadOnly,
         "Cannot save the image in the folder /d: the file system is read-only"},
        {2, SaveFailureReason::DiskFull, "Cannot save the image in the folder /d: the disk is full"},
        {2, SaveFailureReason::NoPermission,
         "Cannot save the image in the folder /d: no permission to write there"},
        {2, SaveFailureReason::FolderMissing,
         "Cannot save the image in the folder /d: the folder cannot be created"},
        {2, SaveFailureReason::Other,
         "Cannot save the image in the folder /d: the file could not be written"},
        {7, SaveFailureReason::DiskFull, "无法把图像保存到文件夹 /d：磁盘已满"},
        {0, SaveFailureReason::NameTooLong, "无法把图像保存到文件夹 /d：文件名太长"},
        {1, SaveFailureReason::NameTooLong, "無法把圖像儲存到資料夾 /d：檔案名太長"},
        {2, SaveFailureReason::NameTooLong,
         "Cannot save the image in the folder /d: the file name is too long"},
        // the file-size limit ("ulimit -f") is named, never called a full disk
        {0, SaveFailureReason::FileTooLarge, "无法把图像保存到文件夹 /d：文件大于允许的大小（文件大小限制）"},
        {1, SaveFailureReason::FileTooLarge, "無法把圖像儲存到資料夾 /d：檔案大於允許的大小（檔案大小限制）"},
        {2, SaveFailureReason::FileTooLarge,
         "Cannot save the image in the folder /d: the file is larger than allowed (the file-size limit)"},
    };
    // Language 7 falls back to simplified Chinese, as the 7 row shows.
    for (const auto& t : texts) EXPECT_EQ(t.text, SaveFailureText(t.language, "/d", t.reason)) << t.language;
}

// The recognised text that cannot be saved, and a recording kept after it stopped early: the folder and
// why, in each language.
TEST(SaveFailure, RecognitionAndStoppedRecordingTexts) {
    using R = SaveFailureReason;
    const struct {
        int language;
        R reason;
        const char* ocr;
        const char* stopped;
    } texts[] = {
        {0, R::ReadOnly, "无法把识别结果保存到文件夹 /d：文件系统是只读的",
         "录像已停止：文件系统是只读的。已录制的视频已保存在文件夹 /d 中。"},
        {0, R::DiskFull, "无法把识别结果保存到文件夹 /d：磁盘已满",
         "磁盘空间即将用完，录像已停止。已录制的视频已保存在文件夹 /d 中。"},
        {1, R::DiskFull, "無法把識別結果儲存到資料夾 /d：磁碟已滿",
         "磁碟空間即將用完，錄影已停止。已錄製的視訊已儲存在資料夾 /d 中。"},
        {1, R::Other, "無法把識別結果儲存到資料夾 /d：寫入失敗",
         "錄影已停止：寫入失敗。已錄製的視訊已儲存在資料夾 /d 中。"},
        {2, R::ReadOnly, "Cannot save the recognised text in the folder /d: the file system is read-only",
         "The recording stopped: the file system is read-only. The video recorded until then is saved in the "
         "folder /d."},
        {2, R::DiskFull, "Cannot save the recognised text in the folder /d: the disk is full",
         "The disk is nearly full: the recording stopped. The video recorded until then is saved in the "
         "folder "
         "/d."},
        {7, R::NoPermission, "无法把识别结果保存到文件夹 /d：没有写入权限",
         "录像已停止：没有写入权限。已录制的视频已保存在文件夹 /d 中。"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.language);
        EXPECT_EQ(t.ocr, OcrFailureText(t.language, "/d", t.reason));
        EXPECT_EQ(t.stopped, RecordingStoppedText(t.language, "/d", t.reason));
    }
}

// Why a PDF was not written, for every cause, in the three languages: a write names the folder and the
// reason; an error code of the PDF library is named, and one of 0 (or no cause) is never left unsaid.
TEST(SaveFailure, PdfFailureTexts) {
    using Cause = imaging::PdfFailureCause;
    // libraryDetail is 7 only when a code is given, so the library row shows "(7)" while the
    // 0-code row shows the internal-error text.
    auto failure = [](Cause cause, unsigned long code = 0, int writeError = 0) {
        imaging::PdfFailure f;
        f.cause = cause;
        f.picture = "/d/p.jpg";
        f.libraryError = code;
        f.libraryDetail = code ? 7 : 0;
        f.writeError = writeError;
        return f;
    };
    const struct {
        imaging::PdfFailure failure;
        const char* text[3];
    } cases[] = {
        {failure(Cause::Write, 0, ENOSPC),
         {"无法把图像保存到文件夹 /d：磁盘已满", "無法把圖像儲存到資料夾 /d：磁碟已滿",
          "Cannot save the image in the folder /d: the disk is full"}},
        {failure(Cause::Picture),
         {"图像 /d/p.jpg 无法完整读取（文件缺失、不完整、已损坏或不是图像）",
          "圖像 /d/p.jpg 無法完整讀取（檔案遺失、不完整、已損壞或不是圖像）",
          "the picture /d/p.jpg cannot be read whole (missing, cut short, damaged or not a picture)"}},
        {failure(Cause::UnsupportedPicture, 0x1063),
         {"PDF 无法收入图像 /d/p.jpg 的格式", "PDF 無法收入圖像 /d/p.jpg 的格式",
          "the format of the picture /d/p.jpg cannot go into a PDF"}},
        {failure(Cause::PageSize, 0x1054),
         {"页面尺寸超出 PDF 允许的范围（3 到 14400 点）", "頁面尺寸超出 PDF 允許的範圍（3 到 14400 點）",
          "a page size is outside what PDF allows (3 to 14,400 points)"}},
        {failure(Cause::Memory, 0x1015), {"内存不足", "記憶體不足", "not enough memory"}},
        {failure(Cause::NoName), {"没有输出文件名", "沒有輸出檔名", "no output file name"}},
        {failure(Cause::Library, 0x1066),
         {"PDF 库错误 0x1066（7）", "PDF 函式庫錯誤 0x1066（7）", "PDF library error 0x1066 (7)"}},
        {failure(Cause::Library, 0),
         {"PDF 库内部错误", "PDF 函式庫內部錯誤", "an internal error of the PDF library"}},
        {failure(Cause::None),
         {"PDF 库内部错误", "PDF 函式庫內部錯誤", "an internal error of the PDF library"}},
    };
    for (const auto& c : cases) {
        for (int language : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.failure.cause)) + " " + std::to_string(language));
            EXPECT_EQ(c.text[language], PdfFailureText(language, "/d/x.pdf", c.failure));
        }
    }
    EXPECT_EQ("无法写入文件：/d/x.pdf", FileNotWrittenText(0, "/d/x.pdf"));
    EXPECT_EQ("無法寫入檔案：/d/x.pdf", FileNotWrittenText(1, "/d/x.pdf"));
    EXPECT_EQ("Cannot write the file: /d/x.pdf", FileNotWrittenText(2, "/d/x.pdf"));
}

TEST(ShutterSound, IsAShortMonoPcmWaveAndAnExistingFileIsKept) {
    const std::string wav = ShutterSoundWav();
    ASSERT_GT(wav.size(), 44u);
    // Reads a little-endian field of `bytes` bytes at offset `at`.
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(wav[at + i]);
        return v;
    };
    EXPECT_EQ("RIFF", wav.substr(0, 4));
    // The RIFF size is the file's length minus the eight bytes of "RIFF" and the size field.
    EXPECT_EQ(wav.size() - 8, le(4, 4));
    EXPECT_EQ("WAVEfmt ", wav.substr(8, 8));
    EXPECT_EQ(1u, le(20, 2));   // PCM
    EXPECT_EQ(1u, le(22, 2));   // mono
    EXPECT_EQ(16u, le(34, 2));  // bits
    EXPECT_EQ("data", wav.substr(36, 4));
    // After the 44-byte header the rest is sample data.
    EXPECT_EQ(wav.size() - 44, le(40, 4));
    // Offset 28 holds bytes per second (44100), so 4410 data bytes last 0.1 s.
    const double seconds = static_cast<double>(le(40, 4)) / le(28, 4);
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.5);

    const fs::path dir = testsupport::FreshProcessFolder("shutter_", "keep");
    const std::string own = (dir / "paizhao.wav").string();
    std::ofstream(own) << "the user's own sound";
    // An existing file counts as success and is left untouched.
    EXPECT_TRUE(EnsureShutterSoundFile(own));
    std::ifstream in(own);
    EXPECT_EQ("the user's own sound", std::string((std::istreambuf_iterator<char>(in)), {}));
    // Without its folder the file can neither exist nor be written, so the result is false.
    EXPECT_FALSE(EnsureShutterSoundFile((dir / "no such folder" / "paizhao.wav").string()));
    fs::remove_all(dir);
}

}  // namespace
