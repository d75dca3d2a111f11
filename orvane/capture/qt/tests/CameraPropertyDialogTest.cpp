/*
 * Tests CCameraPropertyDialog against FakeModel, which stands for a camera whose exposure time can
 * only be read or set in manual exposure mode. The tests find widgets through the "control_<id>"
 * and "formats" object names. They check three things: that a change reaches the model and is read
 * back, that refused values spring back, and that controls and menu entries carry the program's
 * names in each UI language. They also check that the format page applies a format only on OK.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <map>

#include "QtAppEnvironment.h"
#include "source/CameraControlNames.h"
#include "source/CameraPropertyDialog.h"

namespace {

// A camera whose automatic exposure switches the exposure time off, as UVC cameras do.
class FakeModel : public ICameraPageModel {
public:
    // The first three ControlInfo fields are id, driver name and type, followed by minimum,
    // maximum and step, with the menu last. So exposure mode spans 0 to 3 in steps of 1 and offers
    // entries 1 and 3.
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
        // The camera starts in aperture priority (3), so exposure time starts unreadable and its
        // row disabled.
        values = {{V4L2_CID_EXPOSURE_AUTO, 3}, {V4L2_CID_EXPOSURE_ABSOLUTE, 157}, {V4L2_CID_FOCUS_AUTO, 1}};
    }
    std::string DeviceName() override { return "Document Camera"; }
    std::vector<platform::v4l2::ControlInfo> Controls() override { return controls; }
    // std::map::operator[] inserts 0 for an id never set, so an unknown id reads as 0 and
    // succeeds.
    bool GetControl(uint32_t id, int32_t* value) override {
        if (id == V4L2_CID_EXPOSURE_ABSOLUTE && values[V4L2_CID_EXPOSURE_AUTO] != 1) return false;
        *value = values[id];
        return true;
    }
    // Every attempt is recorded, refused or not. Exposure time is refused outside manual mode or
    // above 2000, and a refused value leaves values untouched.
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

// An integer control's named widget is the row, so a slider or number box is found among its
// children. A check box or drop-down is the named widget itself.
template <typename W>
W* Editor(QDialog& d, uint32_t id) {
    auto* w = d.findChild<QWidget*>(QStringLiteral("control_%1").arg(id));
    if (w == nullptr) return nullptr;
    if (auto* direct = qobject_cast<W*>(w)) return direct;
    return w->findChild<W*>();
}

}  // namespace

TEST(CameraPropertyDialog, CameraPageChangesControlsAndReadsThemBack) {
    FakeModel model;
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Camera);
    EXPECT_EQ(dialog.windowTitle(), "Document Camera");

    auto* mode = Editor<QComboBox>(dialog, V4L2_CID_EXPOSURE_AUTO);
    auto* slider = Editor<QSlider>(dialog, V4L2_CID_EXPOSURE_ABSOLUTE);
    auto* spin = Editor<QSpinBox>(dialog, V4L2_CID_EXPOSURE_ABSOLUTE);
    auto* focus = Editor<QCheckBox>(dialog, V4L2_CID_FOCUS_AUTO);
    ASSERT_TRUE(mode && slider && spin && focus);
    // This is the program's English name for entry 3, not the driver's "Aperture Priority Mode".
    EXPECT_EQ(mode->currentText(), "Aperture priority");
    EXPECT_TRUE(focus->isChecked());
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->singleStep(), 1);  // a step of 0 counts as 1
    // automatic exposure: the exposure time cannot be read or set
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("control_%1").arg(V4L2_CID_EXPOSURE_ABSOLUTE))
                     ->isEnabled());
    EXPECT_TRUE(model.sets.empty());  // building the page changes nothing

    // Choosing manual sends exactly one set. The readback after it makes exposure time readable,
    // enables its row and shows 157 without sending the slider's change back.
    mode->setCurrentIndex(mode->findData(1));
    ASSERT_EQ(model.sets.size(), 1u);
    EXPECT_EQ(model.sets[0], std::make_pair(static_cast<uint32_t>(V4L2_CID_EXPOSURE_AUTO), 1));
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("control_%1").arg(V4L2_CID_EXPOSURE_ABSOLUTE))
                    ->isEnabled());
    EXPECT_EQ(slider->value(), 157);

    // The box passes 800 to the slider, and the slider passes it to the model; 800 is within the
    // fake's limit of 2000.
    spin->setValue(800);
    EXPECT_EQ(model.values[V4L2_CID_EXPOSURE_ABSOLUTE], 800);
    EXPECT_EQ(slider->value(), 800);
    slider->setValue(3000);  // refused by the camera: the page shows what it holds
    EXPECT_EQ(slider->value(), 800);
    EXPECT_EQ(spin->value(), 800);

    focus->setChecked(false);
    EXPECT_EQ(model.values[V4L2_CID_FOCUS_AUTO], 0);
}

// The text of the form row that holds control id.
QString RowName(QDialog& d, uint32_t id) {
    auto* editor = d.findChild<QWidget*>(QStringLiteral("control_%1").arg(id));
    auto* form = d.findChild<QFormLayout*>();
    if (editor == nullptr || form == nullptr) return {};
    // labelForField gives the QLabel that QFormLayout made from the row's text.
    auto* label = qobject_cast<QLabel*>(form->labelForField(editor));
    return label ? label->text() : QString();
}

TEST(CameraPropertyDialog, ControlsAndMenuEntriesGoByTheProgramsNamesInTheLanguageInForce) {
    FakeModel model;
    // a control the program has no name for keeps the driver's, and so does an unknown menu entry
    model.controls.push_back(
        {V4L2_CID_CAMERA_CLASS_BASE + 40, "Vendor Knob", V4L2_CTRL_TYPE_INTEGER, 0, 9, 1, 0, {}});
    // Entry 7 has no program name, so it should keep the driver's text in every language.
    model.controls[0].menu.push_back({7, "Vendor Mode"});
    struct Row {
        int language;
        const char *exposure, *mode, *focus, *aperture, *manual;
    };
    const Row rows[] = {
        {2, "Exposure", "Exposure mode", "Automatic focus", "Aperture priority", "Manual"},
        {0, "曝光", "曝光模式", "自动对焦", "光圈优先", "手动"},
        {1, "曝光", "曝光模式", "自動對焦", "光圈優先", "手動"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        std::unique_ptr<QTranslator> names = MakeCameraNamesTranslator(row.language);
        // English (2) needs no translator because the source texts are already English.
        EXPECT_EQ(row.language == 2, names == nullptr);
        // The translator must be installed before the dialog is built, since names are resolved
        // while the page is built. It is removed at the end of each round so the next language
        // starts clean.
        if (names) QCoreApplication::installTranslator(names.get());
        CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Camera);
        EXPECT_EQ(QString::fromUtf8(row.exposure), RowName(dialog, V4L2_CID_EXPOSURE_ABSOLUTE));
        EXPECT_EQ(QString::fromUtf8(row.mode), RowName(dialog, V4L2_CID_EXPOSURE_AUTO));
        EXPECT_EQ(QString::fromUtf8(row.focus), RowName(dialog, V4L2_CID_FOCUS_AUTO));
        EXPECT_EQ(QStringLiteral("Vendor Knob"), RowName(dialog, V4L2_CID_CAMERA_CLASS_BASE + 40));
        auto* mode = Editor<QComboBox>(dialog, V4L2_CID_EXPOSURE_AUTO);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(QString::fromUtf8(row.manual), mode->itemText(mode->findData(1)));
        EXPECT_EQ(QString::fromUtf8(row.aperture), mode->itemText(mode->findData(3)));
        EXPECT_EQ(QStringLiteral("Vendor Mode"), mode->itemText(mode->findData(7)));
        if (names) QCoreApplication::removeTranslator(names.get());
    }
    // the names' table covers the controls a UVC document camera offers
    for (uint32_t id :
         {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE, V4L2_CID_GAMMA,
          V4L2_CID_SHARPNESS, V4L2_CID_GAIN, V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_POWER_LINE_FREQUENCY,
          V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_EXPOSURE_AUTO_PRIORITY,
          V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_ZOOM_ABSOLUTE, V4L2_CID_PAN_ABSOLUTE, V4L2_CID_TILT_ABSOLUTE}) {
        const char* english = CameraControlName(id);
        ASSERT_NE(english, nullptr) << id;
        // These translators are queried directly, not installed. QTranslator::translate returns an
        // empty string for a text it has no entry for, so non-empty means each table covers the
        // name.
        const auto simplified = MakeCameraNamesTranslator(0), traditional = MakeCameraNamesTranslator(1);
        EXPECT_FALSE(simplified->translate(kCameraNamesContext, english).isEmpty()) << english;
        EXPECT_FALSE(traditional->translate(kCameraNamesContext, english).isEmpty()) << english;
    }
}

TEST(CameraPropertyDialog, FormatPageAppliesTheChosenFormatOnOk) {
    FakeModel model;
    {
        // The first dialog lives in its own block and is gone before the second is built on the
        // same model.
        CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Format);
        EXPECT_TRUE(dialog.windowTitle().isEmpty());
        auto* formats = dialog.findChild<QComboBox*>("formats");
        ASSERT_NE(formats, nullptr);
        ASSERT_EQ(formats->count(), 3);
        // The entry equal to CurrentFormat is selected at build time.
        EXPECT_EQ(formats->currentText(), "YUYV 1600 x 1200");
        EXPECT_EQ(formats->itemText(2), "MJPG 2592 x 1944");
        formats->setCurrentIndex(2);
        // Cancel after changing the selection must apply nothing.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_TRUE(model.applied.empty());
    }
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Format);
    dialog.findChild<QComboBox*>("formats")->setCurrentIndex(2);
    // OK applies the chosen entry (index 2, MJPEG 2592 x 1944) once and closes the dialog as
    // accepted.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(model.applied.size(), 1u);
    EXPECT_EQ(model.applied[0].width, 2592);
    EXPECT_EQ(model.applied[0].fourcc, static_cast<uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
