/*
 * Builds the watermark page, moves its values between the settings record and the controls, and
 * checks them on OK. Load copies the record's fields into members, and UpdateData(false) writes
 * them into the controls. Store runs UpdateData(true), which fills the members through
 * DoDataExchange, then refuses an empty custom text before copying the members back. Defaults
 * resets only the members and controls; the record changes on a later Store. The colour travels as
 * a combobox index, which MarkColourOf and MarkColourItem turn into a stored colour and back.
 */
#include "dialogs/CWaterMarkDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "dialogs/SettingsRules.h"

namespace {

// Control numbers with their three texts. ApplyControlTexts passes over a number whose control is
// not found below the page.
const std::vector<ControlText>& Texts() {
    static const std::vector<ControlText> texts = {
        {1129, "水印文字", "浮水印文字", "WaterMark content"},
        {1073, "时间水印", "時間浮水印", "Timestamp"},
        {1091, "自定义水印", "自訂浮水印", "Custom"},
        {1163, "水印属性", "浮水印文檔", "WaterMark properties"},
        {1124, "水印位置", "浮水印位置", "Position"},
        {1125, "水印大小", "浮水印大小", "Size"},
        {1126, "水印颜色", "浮水印顏色", "Color"},
        {1127, "水印透明度", "浮水印透明度", "Transparency"},
    };
    return texts;
}

// The items in index order: the stored markPosition is the item index, so Center is 4.
const std::vector<ControlText>& Positions() {
    static const std::vector<ControlText> items = {
        {0, "左上", "左上角", "Top left Corner"},
        {1, "右上", "右上角", "Top right Corner"},
        {2, "左下", "左下角", "Bottom left Corner"},
        {3, "右下", "右下角", "Bottom right Corner"},
        {4, "中央", "中間", "Center"},
    };
    return items;
}

// The item order follows the colour table behind MarkColourOf and MarkColourItem, so item 2 stores
// that table's third colour.
const std::vector<ControlText>& Colours() {
    static const std::vector<ControlText> items = {
        {0, "红", "紅", "Red"},   {1, "绿", "綠", "Green"}, {2, "蓝", "藍", "Blue"},
        {3, "白", "白", "White"}, {4, "黑", "黑", "Black"},
    };
    return items;
}

// Any language number other than 1 and 2 gives the simplified Chinese text.
const char* EmptyTextMessage(int language) {
    if (language == 1) return "浮水印文字沒有設定";
    if (language == 2) return "Watermark Content is empty!";
    return "水印内容为空";
}

}  // namespace

// The texts start in language 0; Load switches them to the record's language through SetTexts.
CWaterMarkDialog::CWaterMarkDialog(QWidget* parent, imaging::MessageNotifier& boxes)
    : CSettingsPage(parent, boxes), emptyMessage_(EmptyTextMessage(0)) {
    auto* layout = new QVBoxLayout(this);
    auto* content = Named(new QGroupBox(this), 1129);
    auto* contentGrid = new QGridLayout(content);
    contentGrid->addWidget(date_ = Named(new QCheckBox(content), 1073), 0, 0);
    contentGrid->addWidget(custom_ = Named(new QCheckBox(content), 1091), 1, 0);
    contentGrid->addWidget(text_ = Named(new QLineEdit(content), 1158), 1, 1);
    // Load and OnCustomClicked enable the edit while the custom check is ticked.
    text_->setEnabled(false);
    layout->addWidget(content);

    auto* properties = Named(new QGroupBox(this), 1163);
    auto* grid = new QGridLayout(properties);
    grid->addWidget(Named(new QLabel(properties), 1124), 0, 0);
    grid->addWidget(positionBox_ = Named(new QComboBox(properties), 1100), 0, 1);
    grid->addWidget(Named(new QLabel(properties), 1125), 1, 0);
    grid->addWidget(sizeEdit_ = Named(new QLineEdit(properties), 1101), 1, 1);
    grid->addWidget(Named(new QLabel(properties), 1126), 2, 0);
    grid->addWidget(colour_ = Named(new QComboBox(properties), 1102), 2, 1);
    grid->addWidget(Named(new QLabel(properties), 1127), 3, 0);
    slider_ = Named(new QSlider(Qt::Horizontal, properties), 1103);
    // The range bounds the transparency: setValue clamps a loaded value outside 0..100 to it.
    slider_->setRange(0, 100);
    grid->addWidget(slider_, 3, 1);
    grid->addWidget(mirror_ = Named(new QLineEdit(properties), 1104), 3, 2);
    // The user cannot type here; only the slider handlers and the data exchange write it.
    mirror_->setReadOnly(true);
    layout->addWidget(properties);
    layout->addStretch();

    SetComboItems(positionBox_, Positions(), 0);
    SetComboItems(colour_, Colours(), 0);
    ApplyControlTexts(this, Texts(), 0);
    connect(custom_, &QCheckBox::clicked, this, &CWaterMarkDialog::OnCustomClicked);
    // A drag updates the mirror once, on release; the lambda below passes over the values that
    // arrive while the slider is held down.
    connect(slider_, &QSlider::sliderReleased, this, &CWaterMarkDialog::OnTransparencyReleased);
    // keyboard and page steps move the slider without a drag to release
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (!slider_->isSliderDown()) OnTransparencyReleased();
    });
}

void CWaterMarkDialog::DoDataExchange(DataExchange& dx) {
    dx.Check(date_, dateMark_);
    dx.Check(custom_, customMark_);
    dx.Text(text_, markText_);
    dx.ComboIndex(positionBox_, position_);
    // On save, a size out of range ends the pass here, so the colour, slider and mirror are not
    // read.
    dx.IntInRange(sizeEdit_, size_, kMinMarkSize, kMaxMarkSize);
    dx.ComboIndex(colour_, colourItem_);
    dx.Slider(slider_, transparency_);
    dx.Int(mirror_, transparencyMirror_);
}

void CWaterMarkDialog::OnCustomClicked() {
    text_->setEnabled(custom_->isChecked());
}

void CWaterMarkDialog::OnTransparencyReleased() {
    mirror_->setText(QString::number(slider_->value()));
}

bool CWaterMarkDialog::Load(CSystemInfo settings) {
    SetTexts(settings.language);
    dateMark_ = settings.dateMark != 0;
    customMark_ = settings.customMark != 0;
    position_ = settings.markPosition;
    size_ = settings.markSize;
    colourItem_ = MarkColourItem(settings.markColor);
    transparency_ = transparencyMirror_ = settings.markTransparency;
    markText_ = settings.markText;
    // setChecked during the exchange emits no clicked signal, so the edit's enabled state is set
    // by hand on the next line.
    UpdateData(false);
    text_->setEnabled(customMark_ != 0);
    return true;
}

bool CWaterMarkDialog::Store(CSystemInfo& settings) {
    // A refused integer has already shown its message and focused its edit; the record stays as it
    // was.
    if (!UpdateData(true)) return false;
    // This check runs after the integer checks, so a bad size is reported before an empty text. A
    // text without the custom tick is stored as it is.
    if (customMark_ != 0 && markText_.empty()) {
        boxes_.ShowMessage(emptyMessage_, std::string(), imaging::MessageIcon::Error);
        text_->setFocus();
        return false;
    }
    settings.dateMark = dateMark_;
    settings.customMark = customMark_;
    settings.markText = markText_;
    settings.markPosition = position_;
    settings.markSize = size_;
    settings.markTransparency = transparency_;
    // Item -1 (no selection) stores as the table's first colour.
    settings.markColor = MarkColourOf(colourItem_);
    return true;
}

bool CWaterMarkDialog::Defaults() {
    // the custom text stays as it stands in its edit
    markText_ = text_->text().toStdString();
    dateMark_ = customMark_ = 0;
    text_->setEnabled(false);
    // Index 4 is the Center item.
    position_ = 4;
    size_ = 96;
    colourItem_ = 0;
    transparency_ = transparencyMirror_ = 50;
    // This writes every member into its control, the text included, which is why markText_ was
    // first read back from the edit.
    UpdateData(false);
    return true;
}

void CWaterMarkDialog::SetTexts(int language) {
    language_ = language;
    emptyMessage_ = EmptyTextMessage(language);
    // The constructor already set the language-0 texts. Only 1 and 2 redo the controls and
    // comboboxes; the message above follows any language.
    if (language != 1 && language != 2) return;
    ApplyControlTexts(this, Texts(), language);
    SetComboItems(positionBox_, Positions(), language);
    SetComboItems(colour_, Colours(), language);
}
