// The main window's camera views, rotation and crop commands, exposure, focus and property pages, and
// the frame grab of each view, against fake document, portrait and additional cameras.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <functional>
#include <set>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "VideoController.h"
#include "frame/FrameCompose.h"
#include "preview/PreviewWidget.h"
#include "source/usb/UsbCameraHost.h"

using namespace mainwintest;
using platform::v4l2::FakeControl;
using platform::v4l2::FakeDeviceConfig;
using platform::v4l2::FakeFormat;
using platform::v4l2::FakeV4l2Device;

namespace {

// Drives the main window, built on a temporary MainWindowWorld with fake V4L2 cameras, through
// view switches and layouts, rotation and crop, exposure, focus, property pages and frame grabs.
// It checks the window's fields, the geometry of the visible preview widgets, and the fake
// devices' streaming state and control values. Each test adds its cameras with AddCameras, may
// write Sys.ini rows, and then calls Start, which builds COrvaneDlg and runs OnInitDialog; these
// steps must come in that order. Controls are looked up by numeric id through FindControl.
constexpr const char* kDocVid = "3C4D";  // a model-0 document camera
constexpr const char* kDocPid = "1A2B";

// Builds a fake camera from SmallCamera that offers only YUYV at the given sizes; the card name is
// what the property pages report, which gives strings such as "camera Document".
FakeDeviceConfig Camera(const char* card, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
    FakeDeviceConfig c = ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, std::move(sizes)}});
    c.card = card;
    return c;
}

// Builds a focus control whose name depends on the id, with its current value and its default both
// set to the value passed in; the minimum is left at the FakeControl default.
FakeControl Focus(uint32_t id, uint32_t type, int32_t max, int32_t value) {
    FakeControl c;
    c.id = id;
    c.name = id == V4L2_CID_FOCUS_AUTO ? "Focus, Automatic Continuous" : "Focus, Absolute";
    c.type = type;
    c.maximum = max;
    c.value = c.defaultValue = value;
    return c;
}

// The rectangle of a preview widget as (left, top, right, bottom).
using Rect4 = std::array<int, 4>;

// Fixture shared by every test below; each test gets its own world directory, named after the
// test, so files written by one test cannot be seen by another.
class ViewsTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    std::unique_ptr<COrvaneDlg> dlg;
    // Fake devices owned jointly with the world's machine; a side camera stays null when
    // AddCameras was not asked for it.
    std::shared_ptr<FakeV4l2Device> doc, portrait, extra;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("mwv_") + info->name());
    }
    // Destroys the window before the world that holds its fake cameras. The default USB camera
    // host is reset after every test because the property-page test points it at a ScriptedPages
    // that lives only inside that test.
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        world.reset();
        SetDefaultUsbCameraHost(UsbCameraHost{});
    }
    // The cameras: document always; portrait and additional when asked for.
    void AddCameras(bool withPortrait, bool withExtra,
                    FakeDeviceConfig document = Camera("Document", {{1280, 960}})) {
        // The document camera is always node 20 on port 1-1, with a model-0 vendor and product id;
        // the side cameras share one vendor id and differ in product id and node (21, 22).
        doc = world->Machine().AddCamera("1-1", kDocVid, kDocPid, 20, std::move(document));
        if (withPortrait)
            portrait =
                world->Machine().AddCamera("1-2", "1E4E", "0109", 21, Camera("Portrait", {{640, 480}}));
        if (withExtra)
            extra = world->Machine().AddCamera("1-3", "1E4E", "010A", 22, Camera("Additional", {{640, 480}}));
    }
    // A default OrvaneServices is recognised by its null boxes member and replaced with the
    // world's services. A test that passes its own services should therefore start from
    // world->Services(), so that message boxes are still recorded in world->boxes.
    bool Start(OrvaneServices services = {}) {
        if (!services.boxes) services = world->Services();
        dlg = std::make_unique<COrvaneDlg>(services);
        return dlg->OnInitDialog();
    }
    // Waits until the controller's preview holds a frame.
    static bool FrameIn(const std::shared_ptr<CVideoController>& camera) {
        return camera && ctltest::WaitUntil([&] {
                   QApplication::processEvents();
                   return !camera->GetFrame().empty();
               });
    }
    // Sys.ini of a model-0 camera (a stored model keeps the stored capture sizes) with rows.
    void WriteSysIni(std::vector<std::array<std::string, 3>> rows) {
        // Appended after the test's own rows, so every Sys.ini written here describes a model-0
        // device.
        rows.push_back({"Device", "Type", "0"});
        world->WriteSysIni(rows);
    }
    // Turns each visible preview's geometry into exclusive right and bottom edges; for example, a
    // widget at (0, 140) of size 800 × 460 gives {0, 140, 800, 600}. A set is used so the
    // comparison does not depend on child order.
    std::set<Rect4> ShownPreviews() const {
        std::set<Rect4> shown;
        for (const auto* w : dlg->findChildren<CPreviewWidget*>())
            if (!w->isHidden()) {
                const QRect g = w->geometry();
                shown.insert({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
            }
        return shown;
    }
    // Controls 1045, 1046 and 1047 are the no-crop, automatic-crop and custom-crop radios, and
    // 1056 is the automatic-exposure check, as the tests below use them.
    QAbstractButton* Button(int id) const { return FindControl<QAbstractButton>(dlg.get(), id); }
    QSlider* Slider() const { return FindControl<QSlider>(dlg.get(), 1042); }
    std::string ExposureEdit() const { return FindControl<QLineEdit>(dlg.get(), 1043)->text().toStdString(); }
};

// --- views ---

TEST_F(ViewsTest, SwitchWithDocumentAndPortraitCamerasGoesThroughViews0_1_3) {
    // With no additional camera the switch visits only views 0, 1 and 3.
    AddCameras(true, false);
    ASSERT_TRUE(Start());
    ASSERT_NE(nullptr, dlg->portraitCamera);
    const PreviewRect a = dlg->previewArea;
    const Rect4 whole{a.left, a.top, a.right, a.bottom};
    EXPECT_EQ(0, dlg->settings.viewMode);
    EXPECT_EQ(std::set<Rect4>{whole}, ShownPreviews());

    struct Step {
        int view;
        bool docStreams, portraitStreams;
        std::set<Rect4> previews;
    };
    // From view 0 the switches go 1, 3, 0, 1. In view 3 the document preview fills the area from
    // 140 pixels down, and the portrait preview is 150 wide in the band's top-right corner, ending
    // one pixel above the document preview.
    const Step steps[] = {
        {1, false, true, {whole}},
        {3,
         true,
         true,
         {{a.left, a.top + 140, a.right, a.bottom}, {a.right - 150, a.top, a.right, a.top + 139}}},
        {0, true, false, {whole}},
        {1, false, true, {whole}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.view);
        dlg->OnSwitchCamera();
        EXPECT_EQ(step.view, dlg->settings.viewMode);
        EXPECT_EQ(step.docStreams, doc->IsStreaming());
        EXPECT_EQ(step.portraitStreams, portrait->IsStreaming());
        EXPECT_EQ(step.previews, ShownPreviews());
        // the automatic crop radio is only offered where the document camera is shown
        EXPECT_EQ(step.view != 1, Button(1046)->isEnabled());
        // The no-crop radio stays ticked through every switch, because none of these views leaves
        // the document camera without a crop radio.
        EXPECT_TRUE(Button(1045)->isChecked());
    }
    // in view 3 the document preview sits below the band of the side camera
    dlg->OnSwitchCamera();
    EXPECT_EQ(3, dlg->settings.viewMode);
    EXPECT_EQ(a.top + 140, dlg->docPreviewRect.top);
}

TEST_F(ViewsTest, SwitchWithThreeCamerasVisitsEveryView) {
    AddCameras(true, true);
    ASSERT_TRUE(Start());
    ASSERT_NE(nullptr, dlg->extraCamera);
    // With all three cameras the switch runs 1 through 6 and wraps back to 0.
    for (int view : {1, 2, 3, 4, 5, 6, 0}) {
        dlg->OnSwitchCamera();
        EXPECT_EQ(view, dlg->settings.viewMode);
        // view 5 shows no document camera: every crop radio is off and none is ticked; views 1 and 2
        // offer no automatic crop
        for (int id : {1045, 1046, 1047}) {
            // Example: in view 2 the automatic radio 1046 is disabled while 1045 and 1047 stay
            // enabled; in view 5 all three are disabled.
            const bool enabled = view != 5 && !(id == 1046 && (view == 1 || view == 2));
            EXPECT_EQ(enabled, Button(id)->isEnabled()) << view << " " << id;
        }
        EXPECT_EQ(view != 5, Button(1045)->isChecked()) << view;
    }
}

TEST_F(ViewsTest, PortraitAndAdditionalViewLayoutIn800x600) {
    AddCameras(true, true);
    ASSERT_TRUE(Start());
    // The preview area is overwritten with a fixed 800 × 600 area so the layout numbers below can
    // be written out.
    dlg->previewArea = PreviewRect{0, 0, 800, 600};
    ASSERT_TRUE(dlg->ShowPortraitExtraView());
    EXPECT_EQ(5, dlg->settings.viewMode);
    // Each side camera gets half the width (400) and a 4:3 height (300), centred vertically: (600
    // − 300) / 2 = 150. The left preview is inset by one pixel on every side.
    EXPECT_EQ((std::set<Rect4>{{400, 150, 800, 450}, {1, 151, 399, 449}}), ShownPreviews());
    EXPECT_FALSE(doc->IsStreaming());
    EXPECT_TRUE(portrait->IsStreaming());
    EXPECT_TRUE(extra->IsStreaming());

    // all three: the document camera below, portrait top right, additional top left
    ASSERT_TRUE(dlg->ShowAllCamerasView());
    // View 6 uses the same band layout as view 3: the document preview from y = 140 down, and the
    // two side previews at 150 × 139 in the top corners.
    EXPECT_EQ((std::set<Rect4>{{0, 140, 800, 600}, {650, 0, 800, 139}, {0, 0, 150, 139}}), ShownPreviews());
}

TEST_F(ViewsTest, ASizeChangeLaysTheCurrentViewOutAgain) {
    AddCameras(true, true);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->ShowPortraitExtraView());
    const PreviewRect before = dlg->previewArea;
    // Grows the client rectangle by 200 × 100 with a maximise event; the preview area grows by
    // exactly the same amounts.
    dlg->OnSize(SizeTracker::Maximised, dlg->lastClientRect.right + 200, dlg->lastClientRect.bottom + 100);
    const PreviewRect a = dlg->previewArea;
    ASSERT_EQ(before.right + 200, a.right);
    ASSERT_EQ(before.bottom + 100, a.bottom);
    // The same formula as the 800 × 600 case: with a = (0, 0, 800, 600), half = 400, side = 300
    // and top = 150.
    const int half = (a.right - a.left) / 2, side = half * 3 / 4;
    const int top = (a.bottom - a.top - side) / 2 + a.top;
    EXPECT_EQ((std::set<Rect4>{{a.left + half, top, a.left + 2 * half, top + side},
                               {a.left + 1, top + 1, a.left + half - 1, top + side - 1}}),
              ShownPreviews());
    EXPECT_EQ(5, dlg->settings.viewMode);
}

TEST_F(ViewsTest, AViewWhoseCameraIsMissingIsNotShown) {
    AddCameras(true, false);
    ASSERT_TRUE(Start());
    dlg->ShowPortraitView();
    // Every view that needs the additional camera returns false and leaves the current view at 1.
    for (auto show : {&COrvaneDlg::ShowExtraView, &COrvaneDlg::ShowDocumentExtraView,
                      &COrvaneDlg::ShowPortraitExtraView, &COrvaneDlg::ShowAllCamerasView})
        EXPECT_FALSE((dlg.get()->*show)());
    EXPECT_EQ(1, dlg->settings.viewMode);
    // Numbers outside the views 0–6 are refused as well.
    EXPECT_FALSE(dlg->ShowViewMode(7));
    EXPECT_FALSE(dlg->ShowViewMode(-1));
}

TEST_F(ViewsTest, InsetViewShowsThePortraitInsideTheDocumentPreview) {
    AddCameras(true, false);
    WriteSysIni({{"IMAGE", "2IMAGEIN1", "TRUE"},
                 {"IMAGE", "DocCamWidth", "1280"},
                 {"IMAGE", "DocCamHeight", "960"},
                 {"IMAGE", "PorCamWidth", "640"},
                 {"IMAGE", "PorCamHeight", "480"}});
    ASSERT_TRUE(Start());
    // The "2IMAGEIN1" row set to TRUE is read as pipPreview = 1.
    ASSERT_EQ(1, dlg->settings.pipPreview);
    ASSERT_TRUE(dlg->ShowDocumentPortraitView());
    const PreviewRect a = dlg->previewArea;
    // Only one preview widget is visible, covering the whole area, even though the portrait camera
    // streams too.
    EXPECT_EQ((std::set<Rect4>{{a.left, a.top, a.right, a.bottom}}), ShownPreviews());
    // the portrait camera streams into the document preview's inset
    EXPECT_TRUE(portrait->IsStreaming());
    EXPECT_TRUE(doc->IsStreaming());
    ASSERT_TRUE(FrameIn(dlg->docCamera));
    // Waits for the display image as well as the frame before grabbing.
    ASSERT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        return !dlg->docCamera->GetDisplayImage().empty();
    }));
    std::vector<cv::Mat> images;
    dlg->GrabImages(images);
    ASSERT_EQ(1u, images.size());
    // The grab yields a single picture at the document camera's own 1280 × 960 size.
    EXPECT_EQ(cv::Size(1280, 960), images[0].size());
}

// --- rotation and crop ---

TEST_F(ViewsTest, RotationStepsTurnTheCameraOfTheView) {
    AddCameras(true, false);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FrameIn(dlg->docCamera));
    // a right step adds a quarter turn, a left step three quarters, modulo a full turn
    using Command = void (COrvaneDlg::*)();
    const Command right = &COrvaneDlg::OnRotateRight, left = &COrvaneDlg::OnRotateLeft,
                  half = &COrvaneDlg::OnRotate180;
    // Right adds 90, left adds 270 and half adds 180, all modulo 360. Traced from 0: 90, 180, 270,
    // 0, 270, 0, 270, 180, 0, 180, 270, 180, 90, so the document camera ends at a quarter turn.
    const std::pair<Command, int> steps[] = {
        {right, 90}, {right, 180}, {right, 270}, {right, 0},   {left, 270}, {right, 0}, {left, 270},
        {left, 180}, {half, 0},    {half, 180},  {right, 270}, {left, 180}, {left, 90}};
    for (const auto& [command, rotation] : steps) {
        (dlg.get()->*command)();
        EXPECT_EQ(rotation, dlg->docRotation);
    }
    // the preview turned with it: a quarter turn stands the 1280 × 960 frame on end
    EXPECT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        return dlg->docCamera->GetFrame().size() == cv::Size(960, 1280);
    }));

    // in view 1 the portrait camera turns and the document camera keeps its rotation
    ASSERT_TRUE(dlg->ShowPortraitView());
    // In view 1, a left step from the portrait camera's 0 gives 270.
    dlg->OnRotateLeft();
    EXPECT_EQ(270, dlg->portraitRotation);
    EXPECT_EQ(90, dlg->docRotation);
    // Written straight into the settings, view 7 names no camera, so the rotation step changes
    // neither rotation.
    dlg->settings.viewMode = 7;
    dlg->OnRotateRight();
    EXPECT_EQ(270, dlg->portraitRotation);
    EXPECT_EQ(90, dlg->docRotation);
}

TEST_F(ViewsTest, StoredRotationAndCropModeAreRestoredAtStartUp) {
    AddCameras(false, false);
    // A stored ROTATION of 270 and CUTPAGETYPE of 1 must come back as the document rotation,
    // automatic crop at 1 % and the ticked automatic radio.
    WriteSysIni({{"OTHER", "ROTATION", "270"}, {"IMAGE", "CUTPAGETYPE", "1"}});
    ASSERT_TRUE(Start());
    EXPECT_EQ(270, dlg->docRotation);
    EXPECT_TRUE(dlg->docCamera->IsAutoCrop());
    EXPECT_FLOAT_EQ(0.01f, dlg->docCamera->AutoCropSensitivity());
    EXPECT_TRUE(Button(1046)->isChecked());
    EXPECT_EQ(1, dlg->settings.cropMode);
}

TEST_F(ViewsTest, ContinuousShootingWatchesTheCameraOfTheView) {
    AddCameras(true, true);
    RecordingDialogs dialogs;
    OrvaneServices services = world->Services();
    services.dialogs = &dialogs;
    ASSERT_TRUE(Start(services));
    ASSERT_TRUE(dlg->portraitCamera && dlg->extraCamera);
    // views 1 and 5 the portrait camera, view 2 the additional camera, both of kind 1; the others the
    // document camera, of kind 0
    const std::pair<int, std::pair<const CVideoController*, int>> rows[] = {
        {0, {dlg->docCamera.get(), 0}},   {1, {dlg->portraitCamera.get(), 1}},
        {2, {dlg->extraCamera.get(), 1}}, {3, {dlg->docCamera.get(), 0}},
        {4, {dlg->docCamera.get(), 0}},   {5, {dlg->portraitCamera.get(), 1}},
        {6, {dlg->docCamera.get(), 0}},
    };
    for (const auto& [view, expected] : rows) {
        SCOPED_TRACE(view);
        // Only the view number is set, without ShowViewMode, so the settings field alone decides
        // which camera the dialog is given.
        dlg->settings.viewMode = view;
        dlg->OnContinuousShootButton();
        ASSERT_FALSE(dialogs.continuous.empty());
        EXPECT_EQ(expected.first, dialogs.continuous.back().camera);
        EXPECT_EQ(expected.second, dialogs.continuous.back().kind);
    }
    // One continuous-shooting dialog is recorded for each of the seven views.
    EXPECT_EQ(7u, dialogs.continuous.size());
}

TEST_F(ViewsTest, CropRadiosActOnTheCameraOfTheViewAndFollowASwitch) {
    AddCameras(true, false);
    ASSERT_TRUE(Start());
    PreviewRect box{};

    // the document camera looks for pages down to 1 % of its frame, the others down to 3 %
    Button(1046)->setChecked(true);
    dlg->OnAutoCrop();
    EXPECT_EQ(1, dlg->settings.cropMode);
    EXPECT_TRUE(dlg->docCamera->IsAutoCrop());
    EXPECT_FLOAT_EQ(0.01f, dlg->docCamera->AutoCropSensitivity());

    // Switching to custom crop turns automatic crop off and leaves the camera reporting a crop box
    // even before the user draws one.
    Button(1047)->setChecked(true);
    dlg->OnCustomCrop();
    EXPECT_EQ(2, dlg->settings.cropMode);
    EXPECT_FALSE(dlg->docCamera->IsAutoCrop());
    EXPECT_TRUE(dlg->docCamera->GetCropBoxRect(&box));

    // No crop removes the box and returns the document camera's sensitivity to the 3 % that other
    // cameras use.
    Button(1045)->setChecked(true);
    dlg->OnNoCrop();
    EXPECT_EQ(0, dlg->settings.cropMode);
    EXPECT_FALSE(dlg->docCamera->GetCropBoxRect(&box));
    EXPECT_FALSE(dlg->docCamera->IsAutoCrop());
    EXPECT_FLOAT_EQ(0.03f, dlg->docCamera->AutoCropSensitivity());

    // view 1: the portrait camera crops; the document camera is left alone
    dlg->OnSwitchCamera();
    ASSERT_EQ(1, dlg->settings.viewMode);
    // Automatic crop works in view 1 even though radio 1046 is disabled there, because the handler
    // is called directly.
    dlg->OnAutoCrop();
    EXPECT_TRUE(dlg->portraitCamera->IsAutoCrop());
    EXPECT_FLOAT_EQ(0.03f, dlg->portraitCamera->AutoCropSensitivity());
    EXPECT_FALSE(dlg->docCamera->IsAutoCrop());
    dlg->OnCustomCrop();
    EXPECT_TRUE(dlg->portraitCamera->GetCropBoxRect(&box));
    EXPECT_FALSE(dlg->docCamera->GetCropBoxRect(&box));

    // back in view 0 the radios show the document camera's state: a crop box
    Button(1047)->setChecked(true);
    dlg->ShowDocumentView();
    dlg->OnCustomCrop();
    dlg->settings.cropMode = 0;
    dlg->SyncCropRadios();
    EXPECT_TRUE(Button(1047)->isChecked());
    EXPECT_EQ(2, dlg->settings.cropMode);
    // and in view 1 the portrait camera's crop box ticks the custom radio
    dlg->ShowPortraitView();
    dlg->SyncCropRadios();
    EXPECT_TRUE(Button(1047)->isChecked());
    // In view 1 the automatic radio stays disabled while the custom one is ticked.
    EXPECT_FALSE(Button(1046)->isEnabled());
}

// --- exposure, focus, property pages ---

TEST_F(ViewsTest, SliderWalksTheExposureOneUnitPerScrollMessage) {
    AddCameras(false, false);
    WriteSysIni({{"Camera", "AutoExposure", "false"}, {"Camera", "Exposure", "-8"}});
    ASSERT_TRUE(Start());
    QSlider* slider = Slider();
    ASSERT_TRUE(slider->isEnabled());
    // The stored manual exposure of −8 reaches the slider and the window's value at start-up.
    ASSERT_EQ(-8, slider->value());
    ASSERT_EQ(-8, dlg->exposureValue);
    // one drag that moves the slider five positions at once: each move message is one unit
    slider->setSliderDown(true);
    for (int expected : {-7, -6, -5, -4, -3, -3}) {
        slider->setSliderPosition(-3);
        EXPECT_EQ(expected, dlg->exposureValue);
        EXPECT_EQ(expected, slider->value());
        EXPECT_EQ(expected, dlg->settings.exposure);
        EXPECT_EQ(std::to_string(expected), ExposureEdit());
    }
    slider->setSliderDown(false);
    // the camera holds the last value (10000 × 2^-3 in 100 µs units) in manual mode
    EXPECT_EQ(1250, doc->ControlValue(V4L2_CID_EXPOSURE_ABSOLUTE));
    EXPECT_EQ(V4L2_EXPOSURE_MANUAL, doc->ControlValue(V4L2_CID_EXPOSURE_AUTO));
    // a page step and a jump to the end are single messages too
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(-4, dlg->exposureValue);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(-3, dlg->exposureValue);
    EXPECT_EQ(-3, slider->value());
}

TEST_F(ViewsTest, AutomaticExposureGoesAboveTheRangeOnCamerasWhoseMaximumIs10OrMore) {
    // exposure times up to 2048 s: the range on the log2-seconds scale reaches 11
    FakeDeviceConfig camera = Camera("Document", {{1280, 960}});
    // 20480000 × 100 µs = 2048 s, and log2(2048) = 11, which lifts the range's maximum past 10.
    camera.controls[1].maximum = 20480000;
    AddCameras(false, false, camera);
    WriteSysIni({{"Camera", "AutoExposure", "false"}, {"Camera", "Exposure", "-4"}});
    ASSERT_TRUE(Start());
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    ASSERT_GE(dlg->docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags),
              0);
    ASSERT_GE(max, 10);
    ASSERT_EQ(V4L2_EXPOSURE_MANUAL, doc->ControlValue(V4L2_CID_EXPOSURE_AUTO));

    Button(1056)->setChecked(true);
    dlg->OnAutoExposureCheck();
    EXPECT_TRUE(dlg->settings.autoExposure);
    EXPECT_FALSE(Slider()->isEnabled());
    EXPECT_NE(V4L2_EXPOSURE_MANUAL, doc->ControlValue(V4L2_CID_EXPOSURE_AUTO)) << "the camera runs automatic";

    // cleared: the exposure the camera found is kept as the manual value
    doc->SetControlForTest(V4L2_CID_EXPOSURE_ABSOLUTE, 313);  // about 1/32 s
    Button(1056)->setChecked(false);
    dlg->OnAutoExposureCheck();
    EXPECT_FALSE(dlg->settings.autoExposure);
    EXPECT_TRUE(Slider()->isEnabled());
    EXPECT_EQ(V4L2_EXPOSURE_MANUAL, doc->ControlValue(V4L2_CID_EXPOSURE_AUTO));
    EXPECT_EQ(-5, dlg->settings.exposure);
    EXPECT_EQ(-5, dlg->exposureValue);
    EXPECT_EQ(-5, Slider()->value());
    EXPECT_EQ("-5", ExposureEdit());
}

TEST_F(ViewsTest, FocusPassRunsAutomaticForHalfTheDocumentWidthThenKeepsTheFocus) {
    FakeDeviceConfig camera = Camera("Document", {{1280, 960}});
    camera.controls.push_back(Focus(V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 1023, 300));
    camera.controls.push_back(Focus(V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, 1, 0));
    AddCameras(false, false, camera);
    WriteSysIni({{"IMAGE", "DocCamWidth", "1280"}, {"IMAGE", "DocCamHeight", "960"}});
    // what the camera does while the window waits
    std::vector<std::pair<int, int32_t>> waits;
    OrvaneServices services = world->Services();
    // Records each pause length together with the camera's automatic-focus value at that moment,
    // which shows what the camera was doing during the wait.
    services.pause = [&](int ms) { waits.emplace_back(ms, doc->ControlValue(V4L2_CID_FOCUS_AUTO)); };
    ASSERT_TRUE(Start(services));
    // Pauses taken during start-up are dropped, and automatic focus is forced off so that only the
    // pass itself switches it on.
    waits.clear();
    doc->SetControlForTest(V4L2_CID_FOCUS_AUTO, 0);

    dlg->OnAutoFocus();
    ASSERT_EQ(1u, waits.size());
    // 640 ms is half of the 1280-pixel document width, with automatic focus on during the wait and
    // off again afterwards.
    EXPECT_EQ(640, waits[0].first);
    EXPECT_EQ(1, waits[0].second) << "automatic focus during the wait";
    EXPECT_EQ(0, doc->ControlValue(V4L2_CID_FOCUS_AUTO)) << "fixed afterwards";
}

TEST_F(ViewsTest, FocusPassDoesNothingWithoutAFocusRange) {
    AddCameras(false, false);
    std::vector<int> waits;
    OrvaneServices services = world->Services();
    services.pause = [&](int ms) { waits.push_back(ms); };
    ASSERT_TRUE(Start(services));
    waits.clear();
    dlg->OnAutoFocus();
    // The camera has no focus controls, so the pass never pauses.
    EXPECT_TRUE(waits.empty());
}

// Settings pages that record which camera they were shown for; the camera page switches the exposure
// mode as a user would.
class ScriptedPages : public ICameraPropertyPages {
public:
    void ShowFormatPage(OwnerWindow, ICameraPageModel& model) override {
        shown.push_back("format " + model.DeviceName());
    }
    void ShowCameraPage(OwnerWindow, ICameraPageModel& model) override {
        shown.push_back("camera " + model.DeviceName());
        // −1 leaves the exposure mode untouched; any other value is written to the camera as a
        // user would write it on the page.
        if (exposureMode >= 0) model.SetControl(V4L2_CID_EXPOSURE_AUTO, exposureMode);
    }
    std::vector<std::string> shown;
    int exposureMode = -1;
};

TEST_F(ViewsTest, PropertyPagesOfTheViewsCamerasAndTheExposureModeReadBack) {
    ScriptedPages pages;
    UsbCameraHost host;
    host.propertyPages = &pages;
    // Installs the scripted pages as the default host's property pages before the window starts;
    // TearDown resets the host.
    SetDefaultUsbCameraHost(host);
    AddCameras(true, true);
    WriteSysIni({{"Camera", "AutoExposure", "false"}, {"Camera", "Exposure", "-6"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Slider()->isEnabled());

    // the user switches the document camera to automatic exposure on its page
    pages.exposureMode = V4L2_EXPOSURE_APERTURE_PRIORITY;
    dlg->OnVideoParams();
    EXPECT_EQ(std::vector<std::string>{"camera Document"}, pages.shown);
    EXPECT_TRUE(dlg->settings.autoExposure);
    EXPECT_TRUE(Button(1056)->isChecked());
    EXPECT_FALSE(Slider()->isEnabled());
    // and back to manual
    pages.exposureMode = V4L2_EXPOSURE_MANUAL;
    dlg->OnVideoParams();
    EXPECT_FALSE(dlg->settings.autoExposure);
    EXPECT_FALSE(Button(1056)->isChecked());
    EXPECT_TRUE(Slider()->isEnabled());
    // Back in manual mode the slider and the window's value show the stored exposure again.
    EXPECT_EQ(dlg->settings.exposure, Slider()->value());
    EXPECT_EQ(dlg->settings.exposure, dlg->exposureValue);

    pages.exposureMode = -1;
    // Views 1 and 5 open the portrait page and then the additional page, view 2 only the
    // additional page, and view 3 only the document page.
    const std::pair<int, std::vector<std::string>> rows[] = {
        {1, {"camera Portrait", "camera Additional"}},
        {5, {"camera Portrait", "camera Additional"}},
        {2, {"camera Additional"}},
        {3, {"camera Document"}},
    };
    for (const auto& [view, expected] : rows) {
        pages.shown.clear();
        dlg->settings.viewMode = view;
        dlg->OnVideoParams();
        EXPECT_EQ(expected, pages.shown) << view;
    }
    pages.shown.clear();
    // With view 3 still set from the loop, the format page belongs to the document camera.
    dlg->OnFormatPage();
    EXPECT_EQ(std::vector<std::string>{"format Document"}, pages.shown);
}

// --- frame grab ---

// Draws a crop box on the document preview with the right mouse button, from a quarter to three
// quarters of the preview.
void DrawCropBox(QWidget* preview) {
    // On an 800 × 600 preview the drag runs from (200, 150) to (600, 450): a right press, a move
    // with the right button held, then a release.
    const QPointF from(preview->width() / 4, preview->height() / 4);
    const QPointF to(preview->width() * 3 / 4, preview->height() * 3 / 4);
    QMouseEvent press(QEvent::MouseButtonPress, from, preview->mapToGlobal(from), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &press);
    QMouseEvent move(QEvent::MouseMove, to, preview->mapToGlobal(to), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, preview->mapToGlobal(to), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &release);
}

// Custom crop without a crop box drawn: each command that would grab nothing says what to do, in the UI
// language, and writes nothing; with a box drawn the capture goes on.
TEST_F(ViewsTest, CustomCropWithoutABoxSaysToDrawOne) {
    AddCameras(false, false);
    const fs::path store = world->Dir() / "store";
    // Date folders off and name type 0 make the first capture land directly in the store folder as
    // IMG00000.jpg.
    WriteSysIni({{"FILE", "FOLDPATH", store.string()},
                 {"IMAGE", "DATEFOLDER", "0"},
                 {"SOUND", "Play", "false"},
                 {"FILE", "TypeofImageName", "0"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FrameIn(dlg->docCamera));
    // Shown so the preview widget takes its laid-out size, which DrawCropBox's quarter points
    // depend on.
    dlg->show();
    Button(1047)->setChecked(true);
    dlg->OnCustomCrop();
    ASSERT_EQ(2, dlg->settings.cropMode);
    const char* const texts[] = {
        "自定义切边还没有画出裁剪框：请先在预览画面上按住鼠标右键拖出裁剪框，再拍摄。",
        "自訂切邊尚未畫出裁切框：請先在預覽畫面上按住滑鼠右鍵拖出裁切框，再拍攝。",
        "Manual trimming has no crop box yet: drag one on the preview with the right mouse button held "
        "down, then capture.",
    };
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"capture", [&] { dlg->OnCapture(); }},
        {"capture to PDF", [&] { dlg->OnCaptureToPdf(); }},
        {"print", [&] { dlg->OnPrint(); }},
        {"recognise", [&] { dlg->OnRecognize(); }},
    };
    // Language 0, 1 or 2 indexes the texts array; each of the four commands must show exactly that
    // text with an empty caption and an information icon.
    for (int language : {0, 1, 2}) {
        dlg->settings.language = language;
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(std::string(name) + " in language " + std::to_string(language));
            world->boxes.shown.clear();
            run();
            ASSERT_EQ(1u, world->boxes.shown.size());
            EXPECT_EQ(texts[language], world->boxes.shown[0].text);
            EXPECT_EQ("", world->boxes.shown[0].caption);
            EXPECT_EQ(imaging::MessageIcon::Information, world->boxes.shown[0].icon);
            // Nothing is counted or written: the counter stays 0 and the store is either absent or
            // empty.
            EXPECT_EQ(0, dlg->settings.counter);
            EXPECT_TRUE(!fs::exists(store) || fs::is_empty(store));
        }
    }
    // a box drawn, the capture writes and says nothing
    world->boxes.shown.clear();
    const auto previews = dlg->findChildren<CPreviewWidget*>();
    ASSERT_EQ(1u, previews.size());
    DrawCropBox(previews[0]);
    EXPECT_TRUE(dlg->OnCapture());
    EXPECT_TRUE(world->boxes.shown.empty());
    // The first capture with counter 0 is named IMG00000.jpg.
    EXPECT_TRUE(fs::exists(store / "IMG00000.jpg"));
}

TEST_F(ViewsTest, GrabScalesTheFrameAndTheCropBoxToTheDocumentWidth) {
    AddCameras(false, false);
    // Sys.ini asks for 2592 × 1944, but the fake camera offers only 1280 × 960, so it opens at
    // 1280 wide.
    WriteSysIni({{"IMAGE", "DocCamWidth", "2592"}, {"IMAGE", "DocCamHeight", "1944"}});
    ASSERT_TRUE(Start());
    int w = 0, h = 0;
    dlg->docCamera->GetResolution(&w, &h);
    ASSERT_EQ(1280, w);
    ASSERT_TRUE(FrameIn(dlg->docCamera));
    dlg->show();

    // the custom crop box, drawn by the user
    Button(1047)->setChecked(true);
    dlg->OnCustomCrop();
    const auto previews = dlg->findChildren<CPreviewWidget*>();
    ASSERT_EQ(1u, previews.size());
    DrawCropBox(previews[0]);
    PreviewRect box{};
    ASSERT_TRUE(dlg->docCamera->GetCropBoxRect(&box));
    ASSERT_GT(box.right - box.left, 100);
    ASSERT_GT(box.bottom - box.top, 100);

    struct Row {
        int docWidth;
        double factor;
    };
    // 2592 / 1280 = 2.025, so the 1280 × 960 frame grows to 2592 × 1944. Widths of 1280, 1281, −1
    // and 0 all leave the frame unscaled.
    for (const Row& row : {Row{2592, 2.025}, Row{1280, 1.0}, Row{1281, 1.0}, Row{-1, 1.0}, Row{0, 1.0}}) {
        SCOPED_TRACE(row.docWidth);
        dlg->settings.docWidth = row.docWidth;
        const imaging::FrameRect scaled = imaging::ScaleRect(box, row.factor, row.factor);
        for (int cropMode : {0, 2}) {
            dlg->settings.cropMode = cropMode;
            std::vector<cv::Mat> images;
            dlg->GrabImages(images);
            ASSERT_EQ(1u, images.size());
            // Crop mode 0 expects the whole frame scaled; mode 2 expects the drawn box scaled by
            // the same factor through ScaleRect.
            const cv::Size expected = cropMode == 0
                                          ? cv::Size(static_cast<int>(std::lround(1280 * row.factor)),
                                                     static_cast<int>(std::lround(960 * row.factor)))
                                          : cv::Size(scaled.right - scaled.left, scaled.bottom - scaled.top);
            EXPECT_EQ(expected, images[0].size()) << "crop mode " << cropMode;
        }
    }
}

TEST_F(ViewsTest, EachViewGrabsThePicturesOfItsCameras) {
    AddCameras(true, true);
    ASSERT_TRUE(Start());
    // The document width equals the camera's width, so no picture is scaled.
    dlg->settings.docWidth = 1280;
    struct Row {
        int view;
        int colorMode;
        cv::Size size;
        int type;
    };
    // Side pictures keep their 640 × 480 size when stacked with the 1280-wide page. In view 6 the
    // two side pictures together (640 + 640) match the page's width.
    const Row rows[] = {
        {0, 0, {1280, 960}, CV_8UC3},
        {1, 0, {640, 480}, CV_8UC3},
        {2, 0, {640, 480}, CV_8UC3},
        {3, 0, {1280, 960 + 480}, CV_8UC3},  // the portrait stacked on the page
        {3, 1, {1280, 960 + 480}, CV_8UC1},  // a grey page takes a grey portrait
        {4, 0, {1280, 960 + 480}, CV_8UC3},
        {5, 0, {640, 480 + 480}, CV_8UC3},   // the additional picture
                                             // above the portrait
        {6, 0, {1280, 480 + 960}, CV_8UC3},  // portrait and additional side by side above the page
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.view);
        ASSERT_TRUE(dlg->ShowViewMode(row.view));
        // Which of the document, portrait and additional cameras each view shows. A frame is
        // awaited from every one of them before grabbing.
        const bool shows[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                  {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
        const std::shared_ptr<CVideoController>* cameras[] = {&dlg->docCamera, &dlg->portraitCamera,
                                                              &dlg->extraCamera};
        for (int i = 0; i < 3; ++i)
            if (shows[row.view][i]) {
                ASSERT_TRUE(FrameIn(*cameras[i])) << i;
            }
        // Colour mode 1 makes the grab single-channel, and this includes the portrait stacked on
        // the page.
        dlg->settings.colorMode = row.colorMode;
        std::vector<cv::Mat> images;
        dlg->GrabImages(images);
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(row.size, images[0].size());
        EXPECT_EQ(row.type, images[0].type());
    }
    // a view without one of its controllers grabs nothing
    dlg->portraitCamera->Close();
    dlg->portraitCamera.reset();
    for (int view : {1, 3, 5, 6, 9}) {
        dlg->settings.viewMode = view;
        std::vector<cv::Mat> images{cv::Mat(2, 2, CV_8UC3)};
        dlg->GrabImages(images);
        EXPECT_TRUE(images.empty()) << view;
    }
}

TEST_F(ViewsTest, OtherCamerasArePicturedAtTheirConfiguredSize) {
    AddCameras(true, false);
    // The portrait camera offers only 640 × 480, while Sys.ini asks for 1280 × 960, so the grab is
    // scaled up by 2.
    WriteSysIni({{"IMAGE", "PorCamWidth", "1280"}, {"IMAGE", "PorCamHeight", "960"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->ShowPortraitView());
    ASSERT_TRUE(FrameIn(dlg->portraitCamera));
    std::vector<cv::Mat> images;
    dlg->GrabImages(images);
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(cv::Size(1280, 960), images[0].size());
    // turned by a quarter, the picture stands on end at the same scale
    dlg->OnRotateRight();
    ASSERT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        return dlg->portraitCamera->GetFrame().size() == cv::Size(480, 640);
    }));
    dlg->GrabImages(images);
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(cv::Size(960, 1280), images[0].size());
}

}  // namespace
