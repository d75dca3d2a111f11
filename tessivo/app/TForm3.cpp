/*
 * Implements the print settings dialog on the TessivoBox frame. Every show reloads the three
 * controls through IniStruct's readers, so reopening the dialog drops unsaved edits. OK writes all
 * three keys through WriteAll in a single replace of the settings file, then reports either
 * success or the errno text with the file's path. Cancel and the close picture only close the
 * dialog.
 */
#include "TForm3.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <vector>

#include "IniEngine.h"
#include "TImageBtn.h"
#include "TextCodec.h"
#include "TessivoServices.h"
#include "files/FileHelpers.h"
#include "settings/IniHelpers.h"
#include "settings/IniStruct.h"

namespace {

std::string Read(const char* section, const char* key) {
    return ReadIniValue(section, key, IniStruct::DefaultPath());
}

// All the keys in one replace of the file, or none of them.
bool WriteAll(const std::vector<platform::IniEntry>& entries) {
    // Quillet.ini holds the database password
    return WriteIniValues(entries, IniStruct::DefaultPath(), platform::FileAccess::OwnerOnly);
}

}  // namespace

TForm3::TForm3(MessageBoxes& boxes, QWidget* parent)
    : TessivoBox(parent, QStringLiteral("打印设置"), QSize(300, 210)), boxes_(boxes) {
    setWindowTitle(QStringLiteral("打印设置"));
    CB_Face = new QComboBox(this);
    // The saved Face is the chosen item's index, so this order fixes the meaning of each stored
    // value: 0 is "正反面(纵向)" and 3 is "正反面(横向)".
    CB_Face->addItems({QStringLiteral("正反面(纵向)"), QStringLiteral("正面"), QStringLiteral("反面"),
                       QStringLiteral("正反面(横向)")});
    E_Scale = new QLineEdit(this);
    CB_Postion = new QComboBox(this);
    // Index 0 is above and 1 is below, matching how FormShow maps ReadCaptionBelow.
    CB_Postion->addItems({QStringLiteral("图像上面"), QStringLiteral("图像下面")});
    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("取消"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("打印面"), CB_Face);
    form->addRow(QStringLiteral("打印比例(%)"), E_Scale);
    form->addRow(QStringLiteral("标题位置"), CB_Postion);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(SpeedButton1);
    row->addWidget(SpeedButton2);
    Body()->addLayout(form);
    Body()->addStretch();
    Body()->addLayout(row);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm3::SpeedButton2Click);
    connect(I_close, &TImageBtn::clicked, this, &TForm3::SpeedButton3Click);
}

// FormShow runs before the base class handles the show, so the controls already hold the file's
// values when TessivoBox fits the box's height to its content.
void TForm3::showEvent(QShowEvent* e) {
    FormShow();
    TessivoBox::showEvent(e);
}

void TForm3::FormShow() {
    // the same readers printing uses, so the dialog shows what prints
    const IniStruct ini;
    const int face = ini.ReadFace();
    // A face outside the list gives index -1, which is no selection; OK then saves
    // IniStruct::kDefaultFace instead.
    CB_Face->setCurrentIndex(face >= 0 && face < CB_Face->count() ? face : -1);
    Read(IniStruct::kPrint, IniStruct::kDirection);  // kept in the file, not used
    const std::string scale = ini.ReadProportionText();
    // An empty stored scale shows as 100, the same value OK writes for an empty field.
    E_Scale->setText(scale.empty() ? QStringLiteral("100") : QString::fromStdString(scale));
    CB_Postion->setCurrentIndex(ini.ReadCaptionBelow() ? 1 : 0);
}

void TForm3::SpeedButton1Click() {
    // An empty current text means no item is selected (index -1), so the default face is saved
    // instead of -1.
    const int face = CB_Face->currentText().isEmpty() ? IniStruct::kDefaultFace : CB_Face->currentIndex();
    // The edit's UTF-8 text is converted to GBK before it is written.
    const std::string scale = platform::Utf8ToGbk(E_Scale->text().toStdString());
    const bool saved = WriteAll(
        {{IniStruct::kPrint, IniStruct::kFace, std::to_string(face)},
         {IniStruct::kPrint, IniStruct::kProportion, scale.empty() ? "100" : scale},
         {IniStruct::kSys, IniStruct::kPostion,
          CB_Postion->currentText() == QStringLiteral("图像上面") ? IniStruct::kPostionUp : "DOWN"}});
    if (!saved) {
        // errno is copied at once, so the message shows the write's error and not one left by the
        // calls that build the message.
        const int error = errno;
        boxes_.ShowPlain(this, QStringLiteral("提示"),
                         QString::fromUtf8(kNotSaved).arg(QString::fromStdString(ErrnoText(error)),
                                                          QString::fromStdString(IniStruct::DefaultPath())));
        return;
    }
    boxes_.ShowPlain(this, QStringLiteral("提示"), QStringLiteral("配置成功"));
    close();
}

void TForm3::SpeedButton2Click() {
    close();
}

void TForm3::SpeedButton3Click() {
    close();
}
