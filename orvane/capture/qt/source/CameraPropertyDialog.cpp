/*
 * Builds one of two settings pages from an ICameraPageModel and keeps its widgets in step with the
 * camera. On the camera page each editable control gets an editor, filed in editors_ by control
 * id. Each user change goes through ChangeControl, which writes the value to the model and then
 * has RefreshControls read every value back. RefreshControls raises refreshing_ and blocks widget
 * signals while it writes, so showing a value never sends it back to the camera. The format page
 * keeps the model's format list in formats_ so that OK can turn the chosen list index back into a
 * capture format.
 */
#include "source/CameraPropertyDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <linux/videodev2.h>

#include "source/CameraControlNames.h"

namespace {

// The program's own name in the language in force, else the driver's.
QString ShownName(const char* own, const std::string& driverName) {
    // QCoreApplication::translate returns the English text itself when no installed translator has
    // an entry, so with no translator the page shows the names as written in CameraControlNames.
    return own ? QCoreApplication::translate(kCameraNamesContext, own) : QString::fromStdString(driverName);
}

// The slider and number box of one integer control live in a row widget; the slider drives the value.
QSlider* SliderOf(QWidget* row) {
    // RefreshControls only reaches this after the check box and drop-down casts have failed. An
    // integer row holds one slider; a push button holds none and gets null here.
    return row->findChild<QSlider*>();
}
QSpinBox* SpinOf(QWidget* row) {
    return row->findChild<QSpinBox*>();
}

}  // namespace

CCameraPropertyDialog::CCameraPropertyDialog(ICameraPageModel& model, Page page, QWidget* parent)
    : QDialog(parent), model_(model), page_(page) {
    if (page_ == Page::Camera) {
        setWindowTitle(QString::fromStdString(model_.DeviceName()));
        BuildCameraPage();
    } else {
        setWindowTitle(QString());
        BuildFormatPage();
    }
}

void CCameraPropertyDialog::BuildCameraPage() {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);
    for (const auto& c : model_.Controls()) {
        const QString label = ShownName(CameraControlName(c.id), c.name);
        const uint32_t id = c.id;
        QWidget* editor = nullptr;
        switch (c.type) {
            case V4L2_CTRL_TYPE_INTEGER: {
                auto* row = new QWidget(body);
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                auto* slider = new QSlider(Qt::Horizontal, row);
                auto* spin = new QSpinBox(row);
                slider->setRange(c.minimum, c.maximum);
                spin->setRange(c.minimum, c.maximum);
                // A reported step of 0 or less counts as 1; the tests' exposure control has step 0
                // and shows a single step of 1.
                const int step = c.step > 0 ? c.step : 1;
                slider->setSingleStep(step);
                spin->setSingleStep(step);
                h->addWidget(slider, 1);
                h->addWidget(spin);
                // Slider and number box mirror each other, and setValue signals only when the
                // value differs, so the pair settles after one round. Only the slider reports to
                // the camera: typing 800 in the box moves the slider to 800, and the slider's
                // signal makes exactly one ChangeControl(id, 800).
                connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
                connect(spin, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
                connect(slider, &QSlider::valueChanged, this, [this, id](int v) { ChangeControl(id, v); });
                editor = row;
                break;
            }
            case V4L2_CTRL_TYPE_BOOLEAN: {
                auto* box = new QCheckBox(body);
                connect(box, &QCheckBox::toggled, this,
                        [this, id](bool on) { ChangeControl(id, on ? 1 : 0); });
                editor = box;
                break;
            }
            case V4L2_CTRL_TYPE_MENU:
            case V4L2_CTRL_TYPE_INTEGER_MENU: {
                auto* combo = new QComboBox(body);
                for (const auto& [value, name] : c.menu)
                    combo->addItem(ShownName(CameraMenuEntryName(c.id, value), name), value);
                // This is connected only after the items are added. The first addItem into an
                // empty combo selects index 0 and signals it, which would otherwise write to the
                // camera while the page is built. Index -1 (no selection) sends nothing.
                connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                        [this, id, combo](int i) {
                            if (i >= 0) ChangeControl(id, combo->itemData(i).toInt());
                        });
                editor = combo;
                break;
            }
            // A button carries the control's name on its face, so its form row gets an empty
            // label.
            case V4L2_CTRL_TYPE_BUTTON: {
                auto* button = new QPushButton(label, body);
                connect(button, &QPushButton::clicked, this, [this, id] { ChangeControl(id, 1); });
                editor = button;
                break;
            }
            default:
                continue;  // control classes and types the pages cannot edit
        }
        editor->setObjectName(QStringLiteral("control_%1").arg(id));
        editors_[id] = editor;
        form->addRow(c.type == V4L2_CTRL_TYPE_BUTTON ? QString() : label, editor);
    }
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // This runs once every editor exists, to load the current values and disable unreadable
    // controls; its signal blocking keeps the build from writing to the camera.
    RefreshControls();
}

void CCameraPropertyDialog::BuildFormatPage() {
    auto* outer = new QVBoxLayout(this);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("formats"));
    formats_ = model_.Formats();
    const CaptureCapability current = model_.CurrentFormat();
    for (size_t i = 0; i < formats_.size(); ++i) {
        const auto& f = formats_[i];
        combo->addItem(QStringLiteral("%1 %2 x %3")
                           .arg(QString::fromStdString(platform::v4l2::FourccText(f.fourcc)))
                           .arg(f.width)
                           .arg(f.height));
        // This selects the entry that matches the format in use on all three fields; YUYV 1600 x
        // 1200 selects index 1 in the tests' list. If nothing matches, the combo stays on the
        // entry the first addItem selected.
        if (f.fourcc == current.fourcc && f.width == current.width && f.height == current.height)
            combo->setCurrentIndex(static_cast<int>(i));
    }
    outer->addWidget(combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this, combo] {
        const int i = combo->currentIndex();
        // With an empty list the index is -1, so nothing is applied, but the dialog still closes
        // as accepted.
        if (i >= 0 && i < static_cast<int>(formats_.size()))
            model_.ApplyFormat(formats_[static_cast<size_t>(i)]);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void CCameraPropertyDialog::ChangeControl(uint32_t id, int32_t value) {
    if (refreshing_) return;
    // SetControl's result goes unused; the readback decides what the page shows. It also picks up
    // controls the camera moved on its own, such as exposure time becoming readable after a switch
    // to manual mode.
    model_.SetControl(id, value);
    RefreshControls();  // a refused value goes back to what the camera holds
}

void CCameraPropertyDialog::RefreshControls() {
    // QSignalBlocker silences each editor for its branch, so writing values here never reaches
    // ChangeControl.
    refreshing_ = true;
    for (auto& [id, editor] : editors_) {
        int32_t value = 0;
        const bool readable = model_.GetControl(id, &value);
        if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            QSignalBlocker block(box);
            if (readable) box->setChecked(value != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            QSignalBlocker block(combo);
            // For a value that is not on the menu, findData gives -1, which leaves the drop-down
            // with nothing selected.
            if (readable) combo->setCurrentIndex(combo->findData(value));
        } else if (QSlider* slider = SliderOf(editor)) {
            QSignalBlocker b1(slider);
            QSpinBox* spin = SpinOf(editor);
            QSignalBlocker b2(spin);
            if (readable) {
                // Both widgets are set here because the blocked slider cannot pass the value on to
                // the box.
                slider->setValue(value);
                spin->setValue(value);
            }
        }
        // An unreadable control is disabled and keeps the last value it showed; buttons stay
        // enabled whatever GetControl returns.
        if (qobject_cast<QPushButton*>(editor) == nullptr) editor->setEnabled(readable);
    }
    refreshing_ = false;
}
