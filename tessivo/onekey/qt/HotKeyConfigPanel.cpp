/*
 * Builds the config page's nine capture edits and three buttons, fills the edits from the engine's
 * Quillet.ini and saves them back through the engine. The two std::function hooks get working
 * defaults in the constructor and are checked for null before each use, so they can be replaced or
 * cleared.
 */
#include "HotKeyConfigPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "HotKeyCaptureEdit.h"
#include "OneKeyInput.h"
#include "TOwnerItemFrm.h"

namespace {
// Captions in edit order, Edit1 to Edit9, which is not the order of kFieldHotKeys.
const char* const kEditCaptions[] = {"身份证号", "姓名",     "住址",     "打印", "性别",
                                     "出生日期", "签发机关", "有效期限", "民族"};
}  // namespace

HotKeyConfigPanel::HotKeyConfigPanel(OneKeyInput& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    showConfirmation = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
    openItems = [this] {
        TOwnerItemFrm dialog(engine_.OneKeyIni(), this);
        dialog.exec();
    };
    auto* grid = new QGridLayout;
    for (int e = 1; e <= 9; ++e) {
        auto* edit = new HotKeyCaptureEdit(this);
        edit->setObjectName(QString("Edit%1").arg(e));
        edits_[static_cast<size_t>(e - 1)] = edit;
        // Three edits per row, each label before its edit: edit 5 goes to row 1, with its label in
        // column 2 and the edit in column 3.
        const int row = (e - 1) / 3, column = (e - 1) % 3 * 2;
        grid->addWidget(new QLabel(kEditCaptions[e - 1], this), row, column);
        grid->addWidget(edit, row, column + 1);
    }
    auto* save = new QPushButton("保存", this);
    auto* clear = new QPushButton("清空", this);
    auto* items = new QPushButton("自动录入设置", this);
    save->setObjectName("sb_SimpleTest1");
    clear->setObjectName("SpeedButton3");
    items->setObjectName("SpeedButton4");
    connect(save, &QPushButton::clicked, this, &HotKeyConfigPanel::sb_SimpleTest1Click);
    connect(clear, &QPushButton::clicked, this, &HotKeyConfigPanel::SpeedButton3Click);
    connect(items, &QPushButton::clicked, this, &HotKeyConfigPanel::Button3Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(items);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void HotKeyConfigPanel::LoadEdits() {
    const std::array<std::string, 9> texts = ReadHotKeyEditTexts(engine_.QuilletIni());
    // The texts are UTF-8, which is what QString::fromStdString expects.
    for (size_t i = 0; i < texts.size(); ++i) edits_[i]->setText(QString::fromStdString(texts[i]));
}

void HotKeyConfigPanel::sb_SimpleTest1Click() {
    std::array<std::string, 9> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = edits_[i]->text().toStdString();
    // Saving also unregisters the card-field hot keys; a false result shows kNotSaved instead of
    // the success text.
    const bool saved = engine_.SaveFieldHotKeys(texts);
    if (showConfirmation) showConfirmation(QString::fromUtf8(saved ? kSaved : kNotSaved));
}

void HotKeyConfigPanel::SpeedButton3Click() {
    // Only empties the edits; [HotKey] keeps its values until the next save.
    for (HotKeyCaptureEdit* edit : edits_) edit->clear();
}

void HotKeyConfigPanel::Button3Click() {
    if (openItems) openItems();
}
