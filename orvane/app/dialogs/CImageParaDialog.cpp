/*
 * Lays out the image page. One group holds the DPI edits, the JPEG slider, the size combobox and
 * four margin edits. A second group holds two independent radio rows for image and video format,
 * and a hidden note sits above both groups. Load asks a probe made by probes_ for the sizes of the
 * camera the view concerns, enables both groups only when some size is listed, fills the combobox
 * and pushes the record's values in. While loaded_ is false, Store and Defaults leave the record
 * and page alone.
 */
#include "dialogs/CImageParaDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ControlIds.h"

namespace {

const std::vector<ControlText>& Texts() {
    static const std::vector<ControlText> texts = {
        {1161, "图像文件", "圖像檔案", "Image Properties"},
        {1130, "横向DPI：", "橫向DPI：", "Hor. DPI: "},
        {1131, "纵向DPI：", "縱向DPI：", "Vert. DPI: "},
        {1132, "JPG图像质量：低", "JPG品質：      差", "JPG quality:    Low"},
        {1112, "高", "優", "High"},
        {1133, "分辨率：", "解析度：", "Resolution: "},
        {1134, "页边裁剪：左", "頁邊裁剪：左", "Trim:       Left"},
        {1135, "      上", "      上", "   Top"},
        {1136, "      右", "      右", " Right"},
        {1137, "      下", "      下", "Bottom"},
        {1162, "存储格式", "儲存格式", "File format"},
        {1138, "图像格式：", "圖像格式：", "Image format:"},
        {1157, "视频格式：", "視訊格式：", "Video format:"},
        {1063, "默认", "預設", "Default"},
    };
    return texts;
}

// Set through TextIn for every language, 0 included, unlike the table, which SetTexts applies only
// for 1 and 2.
const ControlText kNoSizeNote{0, "摄像头没有可用的分辨率，无法修改图像参数。",
                              "攝像頭沒有可用的解析度，無法修改圖像參數。",
                              "The camera lists no resolution: the image settings cannot be changed."};

// Ids and names pair by position, eight of each; Load keeps only imageFormat values 0..7, one for
// each entry here.
constexpr int kImageFormatIds[] = {1063, 1022, 1075, 1076, 1021, 1111, 1152, 1153};
constexpr const char* kImageFormatNames[] = {"默认",  "*.BMP", "*.JPG", "*.PNG",
                                             "*.TIF", "*.GIF", "*.TGA", "*.RAS"};
constexpr int kVideoFormatIds[] = {1158, 1159, 1160};
constexpr const char* kVideoFormatNames[] = {"*.ASF", "*.AVI", "*.WMV"};

}  // namespace

CImageParaDialog::CImageParaDialog(QWidget* parent, imaging::MessageNotifier& boxes,
                                   CameraSizeProbeFactory probes)
    : CSettingsPage(parent, boxes), probes_(std::move(probes)) {
    // An empty factory falls back to MakeCameraSizeProbe, so Load always has a factory to call.
    if (!probes_) probes_ = MakeCameraSizeProbe;
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(note_);

    auto* image = Named(new QGroupBox(this), 1161);
    auto* grid = new QGridLayout(image);
    grid->addWidget(Named(new QLabel(image), 1130), 0, 0);
    grid->addWidget(xDpiEdit_ = Named(new QLineEdit(image), 1038), 0, 1);
    grid->addWidget(Named(new QLabel(image), 1131), 0, 2);
    grid->addWidget(yDpiEdit_ = Named(new QLineEdit(image), 1039), 0, 3);
    grid->addWidget(Named(new QLabel(image), 1132), 1, 0);
    quality_ = Named(new QSlider(Qt::Horizontal, image), 1040);
    quality_->setRange(0, 100);
    grid->addWidget(quality_, 1, 1, 1, 2);
    grid->addWidget(Named(new QLabel(image), 1112), 1, 3);
    grid->addWidget(Named(new QLabel(image), 1133), 2, 0);
    grid->addWidget(resolution_ = Named(new QComboBox(image), 1006), 2, 1, 1, 3);
    const int labelIds[4] = {1134, 1135, 1136, 1137};
    const int editIds[4] = {1069, 1070, 1071, 1072};
    // i / 2 picks the row and i % 2 the column pair: left at row 3, columns 0-1; top at row 3,
    // columns 2-3; right at row 4, columns 0-1; bottom at row 4, columns 2-3. This is the margins_
    // order DoDataExchange relies on.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Named(new QLabel(image), labelIds[i]), 3 + i / 2, (i % 2) * 2);
        grid->addWidget(margins_[i] = Named(new QLineEdit(image), editIds[i]), 3 + i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(image);

    auto* formats = Named(new QGroupBox(this), 1162);
    auto* formatLayout = new QVBoxLayout(formats);
    auto addGroup = [&](int labelId, const int* ids, const char* const* names, int n,
                        std::vector<QRadioButton*>& group) {
        // each group has its own container, so the two groups check independently
        auto* row = new QWidget(formats);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(Named(new QLabel(row), labelId));
        for (int i = 0; i < n; ++i) {
            // The radio texts are the file patterns. Of these ids only 1063 is in the text table,
            // so only the default button changes with the language.
            group.push_back(Named(new QRadioButton(QString::fromUtf8(names[i]), row), ids[i]));
            rowLayout->addWidget(group.back());
        }
        formatLayout->addWidget(row);
    };
    addGroup(1138, kImageFormatIds, kImageFormatNames, 8, imageFormats_);
    addGroup(1157, kVideoFormatIds, kVideoFormatNames, 3, videoFormats_);
    layout->addWidget(formats);
    layout->addStretch();
    ApplyControlTexts(this, Texts(), 0);
    note_->setText(TextIn(kNoSizeNote, 0));
}

void CImageParaDialog::DoDataExchange(DataExchange& dx) {
    // Members from a refused value on keep their values, so the order counts: a refused vertical
    // DPI leaves xDpi_ updated but yDpi_ and every member after it as they were.
    dx.IntInRange(xDpiEdit_, xDpi_, kMinDpi, kMaxDpi);
    dx.IntInRange(yDpiEdit_, yDpi_, kMinDpi, kMaxDpi);
    dx.Slider(quality_, jpegQuality_);
    dx.IntInRange(margins_[0], cutLeft_, 0, kMaxCropMargin);
    dx.IntInRange(margins_[1], cutTop_, 0, kMaxCropMargin);
    dx.IntInRange(margins_[2], cutRight_, 0, kMaxCropMargin);
    dx.IntInRange(margins_[3], cutBottom_, 0, kMaxCropMargin);
    dx.Radio(imageFormats_, imageFormat_);
    dx.Radio(videoFormats_, videoFormat_);
}

// Matching is by prefix, so an item carrying more text after the size is still found; the first
// match wins.
bool CImageParaDialog::SelectResolution(const std::string& text) {
    const QString prefix = QString::fromStdString(text);
    for (int i = 0; i < resolution_->count(); ++i) {
        if (resolution_->itemText(i).startsWith(prefix)) {
            resolution_->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool CImageParaDialog::Load(CSystemInfo settings) {
    const ViewCamera camera = CameraOfView(settings);
    resolutions_.clear();
    // A null probe leaves the list empty, which is handled like a camera with no sizes.
    if (std::unique_ptr<ICameraSizeProbe> probe = probes_())
        resolutions_ = BuildResolutionList(*probe, camera.vendorId, camera.productId);
    loaded_ = !resolutions_.empty();
    // without sizes the page only shows what stays
    for (int id : {1161, 1162}) FindControl<QWidget>(this, id)->setEnabled(loaded_);
    note_->setVisible(!loaded_);

    xDpi_ = settings.xDpi;
    yDpi_ = settings.yDpi;
    jpegQuality_ = settings.jpegQuality;
    cutLeft_ = settings.cutLeft;
    cutTop_ = settings.cutTop;
    cutRight_ = settings.cutRight;
    cutBottom_ = settings.cutBottom;
    resolution_->clear();
    for (const ResolutionEntry& e : resolutions_)
        resolution_->addItem(QString::fromStdString(SizeText(e.width, e.height)));
    // A size missing from the list selects the first item; with an empty list there is no item,
    // but Store then skips the size anyway.
    if (!SelectResolution(SizeText(camera.width, camera.height))) resolution_->setCurrentIndex(0);
    // An imageFormat of 9, for example, becomes 0, the default; videoFormat is taken unchecked.
    imageFormat_ = settings.imageFormat >= 0 && settings.imageFormat <= 7 ? settings.imageFormat : 0;
    videoFormat_ = settings.videoFormat;
    UpdateData(false);
    SetTexts(settings.language);
    // False when no size was listed; the settings dialog does not act on it.
    return loaded_;
}

bool CImageParaDialog::Store(CSystemInfo& settings) {
    // True so the settings dialog's OK goes on to the next page with the record untouched.
    if (!loaded_) return true;
    if (!UpdateData(true)) return false;
    int width = 0, height = 0;
    // The size is written only when the selected text parses; otherwise the record keeps its size.
    if (resolution_->currentIndex() >= 0 &&
        ParseSizeText(resolution_->currentText().toStdString(), &width, &height))
        SetCameraSizeOfView(settings, width, height);
    settings.jpegQuality = jpegQuality_;
    settings.xDpi = xDpi_;
    settings.yDpi = yDpi_;
    settings.cutLeft = cutLeft_;
    settings.cutTop = cutTop_;
    settings.cutRight = cutRight_;
    settings.cutBottom = cutBottom_;
    settings.imageFormat = imageFormat_;
    settings.videoFormat = videoFormat_;
    return true;
}

bool CImageParaDialog::Defaults(int cameraModel) {
    const std::optional<ImageModelDefaults> defaults = ImageDefaultsForModel(cameraModel);
    if (!defaults) return false;
    // The model is checked first, so an unknown model returns false even on a page without sizes.
    if (!loaded_) return true;  // a page without sizes keeps the record's values
    jpegQuality_ = 70;
    cutLeft_ = cutTop_ = cutRight_ = cutBottom_ = 0;
    imageFormat_ = 0;
    videoFormat_ = 0;
    UpdateData(false);
    // Both DPIs take the model's single dpi value.
    xDpi_ = yDpi_ = defaults->dpi;
    UpdateData(false);
    // If the camera lists no size starting with the model's text, the selection stays as it was.
    SelectResolution(defaults->resolution);
    return true;
}

void CImageParaDialog::SetTexts(int language) {
    language_ = language;
    note_->setText(TextIn(kNoSizeNote, language));
    if (language == 1 || language == 2) ApplyControlTexts(this, Texts(), language);
}
