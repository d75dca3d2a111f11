#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <map>

#include "source/CameraPropertyDialog.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char arg0[] = "camera_pages_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A camera whose automatic exposure switches the exposure time off, as UVC cameras do.
class FakeModel : public ICameraPageModel {
public:
    FakeModel() {
        platform::v4l2::ControlInfo exposureAuto{V4L2_CID_EXPOSURE_AUTO,
                                                 "Auto Exposure",
                                                 V4L2_CTRL_TYPE_MENU,
                                                 0,
                                                 3,
                                                 1,
                                                 3,
                                                 {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}}};
        platform::v4l2::ControlInfo exposure{
            V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure", V4L2_CTRL_TYPE_INTEGER, 1, 5000, 0, 157, {}};
        platform::v4l2::ControlInfo focusAuto{
            V4L2_CID_FOCUS_AUTO, "Focus, Auto", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, {}};
        controls = {exposureAuto, exposure, focusAuto};
        values = {{V4L2_CID_EXPOSURE_AUTO, 3}, {V4L2_CID_EXPOSURE_ABSOLUTE, 157}, {V4L2_CID_FOCUS_AUTO, 1}};
    }
    std::string DeviceName() override { return "Document Camera"; }
    std::vector<platform::v4l2::ControlInfo> Controls() override { return controls; }
    bool GetControl(uint32_t id, int32_t* value) override {
        if (id == V4L2_CID_EXPOSURE_ABSOLUTE && values[V4L2_CID_EXPOSURE_AUTO] != 1) return false;
        *value = values[id];
        return true;
    }
    bool SetControl(uint32_t id, int32_t value) override {
        sets.emplace_back(id, value);
        if (id == V4L2_CID_EXPOSURE_ABSOLUTE && (values[V4L2_CID_EXPOSURE_AUTO] != 1 || value > 2000))
            return false;
        values[id] = value;
        return true;
    }
    std::vector<CaptureCapability> Formats() override {
        return {{V4L2_PIX_FMT_YUYV, 1280, 960},
                {V4L2_PIX_FMT_YUYV, 1600, 1200},
                {V4L2_PIX_FMT_MJPEG, 2592, 1944}};
    }
    CaptureCapability CurrentFormat() override { return {V4L2_PIX_FMT_YUYV, 1600, 1200}; }
    bool ApplyFormat(const CaptureCapability& f) override {
        applied.push_back(f);
        return true;
    }

    std::vector<platform::v4l2::ControlInfo> controls;
    std::map<uint32_t, int32_t> values;
    std::vector<std::pair<uint32_t, int32_t>> sets;
    std::vector<CaptureCapability> applied;
};

template <typename W>
W* Editor(QDialog& d, uint32_t id) {
    auto* w = d.findChild<QWidget*>(QStringLiteral("control_%1").arg(id));
    if (w == nullptr) return nullptr;
    if (auto* direct = qobject_cast<W*>(w)) return direct;
    return w->findChild<W*>();
}

}  // namespace

TEST(CameraPropertyDialog, CameraPageChangesControlsAndReadsThemBack) {
    App();
    FakeModel model;
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Camera);
    EXPECT_EQ(dialog.windowTitle(), "Document Camera");

    auto* mode = Editor<QComboBox>(dialog, V4L2_CID_EXPOSURE_AUTO);
    auto* slider = Editor<QSlider>(dialog, V4L2_CID_EXPOSURE_ABSOLUTE);
    auto* spin = Editor<QSpinBox>(dialog, V4L2_CID_EXPOSURE_ABSOLUTE);
    auto* focus = Editor<QCheckBox>(dialog, V4L2_CID_FOCUS_AUTO);
    ASSERT_TRUE(mode && slider && spin && focus);
    EXPECT_EQ(mode->currentText(), "Aperture Priority Mode");
    EXPECT_TRUE(focus->isChecked());
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->singleStep(), 1);  // a step of 0 counts as 1
    // automatic exposure: the exposure time cannot be read or set
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("control_%1").arg(V4L2_CID_EXPOSURE_ABSOLUTE))
                     ->isEnabled());
    EXPECT_TRUE(model.sets.empty());  // building the page changes nothing

    mode->setCurrentIndex(mode->findData(1));
    ASSERT_EQ(model.sets.size(), 1u);
    EXPECT_EQ(model.sets[0], std::make_pair(static_cast<uint32_t>(V4L2_CID_EXPOSURE_AUTO), 1));
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("control_%1").arg(V4L2_CID_EXPOSURE_ABSOLUTE))
                    ->isEnabled());
    EXPECT_EQ(slider->value(), 157);

    spin->setValue(800);
    EXPECT_EQ(model.values[V4L2_CID_EXPOSURE_ABSOLUTE], 800);
    EXPECT_EQ(slider->value(), 800);
    slider->setValue(3000);  // refused by the camera: the page shows what it holds
    EXPECT_EQ(slider->value(), 800);
    EXPECT_EQ(spin->value(), 800);

    focus->setChecked(false);
    EXPECT_EQ(model.values[V4L2_CID_FOCUS_AUTO], 0);
}

TEST(CameraPropertyDialog, FormatPageAppliesTheChosenFormatOnOk) {
    App();
    FakeModel model;
    {
        CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Format);
        EXPECT_TRUE(dialog.windowTitle().isEmpty());
        auto* formats = dialog.findChild<QComboBox*>("formats");
        ASSERT_NE(formats, nullptr);
        ASSERT_EQ(formats->count(), 3);
        EXPECT_EQ(formats->currentText(), "YUYV 1600 x 1200");
        EXPECT_EQ(formats->itemText(2), "MJPG 2592 x 1944");
        formats->setCurrentIndex(2);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_TRUE(model.applied.empty());
    }
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Format);
    dialog.findChild<QComboBox*>("formats")->setCurrentIndex(2);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(model.applied.size(), 1u);
    EXPECT_EQ(model.applied[0].width, 2592);
    EXPECT_EQ(model.applied[0].fourcc, static_cast<uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
