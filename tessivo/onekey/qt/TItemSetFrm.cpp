#include "TItemSetFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "WindowTitle.h"
#include "HotKeyCaptureEdit.h"
#include "OneKeySettings.h"

namespace {

QComboBox* MakeCombo(const QStringList& entries, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems(entries);
    return combo;
}

// A format choice as its list index: 0 when not a number or not in the list.
void SelectIndex(QComboBox* combo, int value) {
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : 0);
}

QString Qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

TItemSetFrm::TItemSetFrm(int n, std::string file, QWidget* parent)
    : QDialog(parent), n_(n), file_(std::move(file)) {
    setWindowTitle("自定义项设置");
    showMessage = [this](const QString& text) { QMessageBox::information(this, QString(), text); };

    listBox1_ = new QListWidget(this);
    listBox2_ = new QListWidget(this);
    edit1_ = new QLineEdit(this);
    edit2_ = new HotKeyCaptureEdit(this);
    sexType_ = MakeCombo({"汉字", "汉字列表"}, this);
    nationType_ = MakeCombo({"汉字", "汉字列表"}, this);
    dateType_ = MakeCombo({"YYYYMMDD", "YYYY-MM-DD", "YYYY.MM.DD", "YYYY/MM/DD", "YYYY年MM月DD日"}, this);
    limitChar_ = MakeCombo({"空格", "-", "."}, this);

    auto* add = new QPushButton("添加 >>", this);
    auto* remove = new QPushButton("<< 删除", this);
    auto* up = new QPushButton("上移", this);
    auto* down = new QPushButton("下移", this);
    auto* save = new QPushButton("保存", this);
    auto* close = new QPushButton("关闭", this);
    add->setObjectName("Button1");
    remove->setObjectName("Button2");
    up->setObjectName("Button3");
    down->setObjectName("Button4");
    save->setObjectName("sb_SimpleTest");
    close->setObjectName("Button6");
    connect(add, &QPushButton::clicked, this, &TItemSetFrm::Button1Click);
    connect(remove, &QPushButton::clicked, this, &TItemSetFrm::Button2Click);
    connect(up, &QPushButton::clicked, this, &TItemSetFrm::Button3Click);
    connect(down, &QPushButton::clicked, this, &TItemSetFrm::Button4Click);
    connect(save, &QPushButton::clicked, this, &TItemSetFrm::Button5Click);
    connect(close, &QPushButton::clicked, this, &TItemSetFrm::Button6Click);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("名称", this), 0, 0);
    fields->addWidget(edit1_, 0, 1);
    fields->addWidget(new QLabel("热键", this), 0, 2);
    fields->addWidget(edit2_, 0, 3);
    fields->addWidget(new QLabel("性别", this), 1, 0);
    fields->addWidget(sexType_, 1, 1);
    fields->addWidget(new QLabel("民族", this), 1, 2);
    fields->addWidget(nationType_, 1, 3);
    fields->addWidget(new QLabel("日期格式", this), 2, 0);
    fields->addWidget(dateType_, 2, 1);
    fields->addWidget(new QLabel("有效期限间隔", this), 2, 2);
    fields->addWidget(limitChar_, 2, 3);

    auto* moves = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down}) moves->addWidget(b);
    moves->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(listBox1_);
    lists->addLayout(moves);
    lists->addWidget(listBox2_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    ReserveTitleBarWidth(*this);
}

void TItemSetFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TItemSetFrm::FormShow() {
    using namespace onekeyini;
    listBox1_->clear();
    for (const std::string& name : OneKeyItemNames()) listBox1_->addItem(Qs(name));
    listBox1_->setCurrentRow(0);

    const OneKeyItemSettings s = ReadOneKeyItem(n_, file_);
    edit1_->setText(Qs(s.name));
    edit2_->setText(Qs(s.key));
    SelectIndex(sexType_, s.SexTypeValue());
    SelectIndex(nationType_, s.NationTypeValue());
    SelectIndex(dateType_, s.DateTypeValue());
    SelectIndex(limitChar_, s.LimitCharValue());

    listBox2_->clear();
    for (const std::string& entry : SplitList(s.itemText))
        if (!entry.empty()) listBox2_->addItem(Qs(entry));

    if (s.sexList.empty()) WriteOneKeyItemValue(n_, kSexList, DefaultSexList(), file_);
    if (s.nationList.empty()) WriteOneKeyItemValue(n_, kNationList, DefaultNationList(), file_);
}

void TItemSetFrm::Button1Click() {
    QListWidgetItem* selected = listBox1_->currentItem();
    if (selected) listBox2_->addItem(selected->text());
}

void TItemSetFrm::Button2Click() {
    const int row = listBox2_->currentRow();
    if (row < 0) return;
    delete listBox2_->takeItem(row);
    if (listBox2_->count() > 0) listBox2_->setCurrentRow(std::min(row, listBox2_->count() - 1));
}

void TItemSetFrm::Button3Click() {
    const int row = listBox2_->currentRow();
    if (row <= 0) return;
    listBox2_->insertItem(row - 1, listBox2_->takeItem(row));
    listBox2_->setCurrentRow(row - 1);
}

void TItemSetFrm::Button4Click() {
    const int row = listBox2_->currentRow();
    if (row < 0 || row + 1 >= listBox2_->count()) return;
    listBox2_->insertItem(row + 1, listBox2_->takeItem(row));
    listBox2_->setCurrentRow(row + 1);
}

void TItemSetFrm::Button5Click() {
    using namespace onekeyini;
    std::vector<std::string> entries;
    for (int i = 0; i < listBox2_->count(); ++i) entries.push_back(listBox2_->item(i)->text().toStdString());
    WriteOneKeyItemValue(n_, kName, edit1_->text().toStdString(), file_);
    WriteOneKeyItemValue(n_, kKey, edit2_->text().toStdString(), file_);
    WriteOneKeyItemValue(n_, kSexType, std::to_string(sexType_->currentIndex()), file_);
    WriteOneKeyItemValue(n_, kNationType, std::to_string(nationType_->currentIndex()), file_);
    WriteOneKeyItemValue(n_, kDateType, std::to_string(dateType_->currentIndex()), file_);
    WriteOneKeyItemValue(n_, kLimitChar, std::to_string(limitChar_->currentIndex()), file_);
    WriteOneKeyItemValue(n_, kItemText, JoinItemText(entries), file_);
    showMessage("保存成功");
}

void TItemSetFrm::Button6Click() {
    reject();
}
