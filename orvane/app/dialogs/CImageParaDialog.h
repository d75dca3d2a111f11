#pragma once
// The image page of the settings dialog: DPI, JPEG quality, the capture size of the camera the view mode
// concerns, the crop margins and the image and video file formats.
//
// Load lists the camera's sizes ("%d*%d") through a camera probe and fails when the camera lists none (no
// camera attached): the page then shows the record's values disabled under a note saying why, stores
// nothing on OK and takes no defaults, so the record keeps its values. With no size selected the record
// keeps its size. Store is false when a value is refused (DPI outside kMinDpi..kMaxDpi, a margin outside
// 0..kMaxCropMargin). GUI thread only.
#include <QComboBox>
#include <vector>

#include "dialogs/CSettingsPage.h"
#include "dialogs/SettingsRules.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class CImageParaDialog : public CSettingsPage {
    Q_OBJECT
public:
    // probes: makes the probe each load asks (empty: the machine's cameras).
    CImageParaDialog(QWidget* parent, imaging::MessageNotifier& boxes, CameraSizeProbeFactory probes = {});

    bool Load(CSystemInfo settings);
    bool Store(CSystemInfo& settings);
    // The defaults of a camera model 0..12; false, changing nothing, for any other model.
    bool Defaults(int cameraModel);
    void SetTexts(int language);

    const std::vector<ResolutionEntry>& Resolutions() const { return resolutions_; }
    bool Loaded() const { return loaded_; }
    // The note shown instead of the editable page when the camera lists no size.
    QLabel* Note() const { return note_; }

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    // Selects the first entry whose text starts with text; false when there is none.
    bool SelectResolution(const std::string& text);

    CameraSizeProbeFactory probes_;
    bool loaded_ = false;
    int xDpi_ = 215;
    int yDpi_ = 215;
    int jpegQuality_ = 70;
    int cutLeft_ = 0, cutTop_ = 0, cutRight_ = 0, cutBottom_ = 0;
    int imageFormat_ = 0;
    int videoFormat_ = 0;
    std::vector<ResolutionEntry> resolutions_;

    QLabel* note_;
    QLineEdit* xDpiEdit_;
    QLineEdit* yDpiEdit_;
    QSlider* quality_;
    QComboBox* resolution_;
    QLineEdit* margins_[4];
    std::vector<QRadioButton*> imageFormats_;
    std::vector<QRadioButton*> videoFormats_;
};
