// Every text of Tessivo's windows fits the room it is given, in every size a window allows, with the
// longest texts the card, the records and the program's messages can put there; texts never overlap, and
// the lines of a wrapped text keep apart. Texts that come from outside are shown as they are.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CardRecords.h"
#include "TAboutBox.h"
#include "TExcelFieldSelFrm.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "TFrm_MessageO.h"
#include "TFrm_MessageT.h"
#include "TItemSetFrm.h"
#include "TOutFileFrm.h"
#include "TOwnerItemFrm.h"
#include "TShowIDInfoFrm.h"
#include "TessivoMessages.h"
#include "TextCodec.h"
#include "TmainForm.h"
#include "WindowTitle.h"
#include "WrappedTextLabel.h"
#include "reader/TTessivo.h"
#include "reader/WltDecoder.h"
#include "PhotoExport.h"
#include "settings/IniHelpers.h"

using namespace app_test;

namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

bool IsAncestor(const QWidget* a, const QWidget* b) {
    for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
        if (p == a) return true;
    return false;
}

// The room a widget's text has, in the widget's coordinates, and the size the text needs there; both
// empty for widgets without a text.
struct TextRoom {
    QString text;
    QRect room;
    QSize need;
};

TextRoom Measure(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<WrappedTextLabel*>(w)) {
        if (l->text().isEmpty()) return {};
        const QRect room = l->contentsRect();
        return {l->text(), room,
                QSize(room.width(), l->heightForWidth(l->width()) - (l->height() - room.height()))};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return {};
        QRect room = l->contentsRect();
        // child widgets (the buttons of a title bar) take the room right of the text's start
        for (const QWidget* child : l->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->x() > room.left())
                room.setRight(std::min(room.right(), child->x() - 1));
        const int flags = l->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect need =
            fm.boundingRect(QRect(0, 0, l->wordWrap() ? room.width() : 100000, 100000), flags, l->text());
        return {l->text(), room, need.size()};
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // the text starts right of the indicator
        auto* b = static_cast<QAbstractButton*>(w);
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const auto part =
            qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        const QRect room = b->style()->subElementRect(part, &option, b);
        return {b->text(), room, QSize(fm.horizontalAdvance(b->text()), fm.height())};
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty()) return {};
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const QRect room = b->rect().adjusted(margin / 2, 0, -(margin - margin / 2), 0);
        return {b->text(), room, QSize(fm.horizontalAdvance(b->text()), fm.height())};
    }
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        if (b->text().isEmpty()) return {};
        return {b->text(), b->rect().adjusted(2, 0, -2, 0),
                QSize(fm.horizontalAdvance(b->text()), fm.height())};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty()) return {};
        return {g->title(), g->rect().adjusted(8, 0, -8, 0),
                QSize(fm.horizontalAdvance(g->title()), fm.height())};
    }
    if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
        // the date the program shows, in the edit field; with a calendar it is drawn as a combo box
        QRect field;
        if (d->calendarPopup()) {
            QStyleOptionComboBox option;
            option.initFrom(d);
            option.editable = true;
            field = d->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, d);
        } else {
            QStyleOptionSpinBox option;
            option.initFrom(d);
            option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            option.buttonSymbols = d->buttonSymbols();
            option.frame = d->hasFrame();
            field = d->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, d);
        }
        return {d->text(), field.adjusted(2, 0, -2, 0), QSize(fm.horizontalAdvance(d->text()), fm.height())};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        const QRect room =
            c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        QString widest;
        for (int i = 0; i < c->count(); ++i)
            if (fm.horizontalAdvance(c->itemText(i)) > fm.horizontalAdvance(widest)) widest = c->itemText(i);
        return {widest, room, QSize(fm.horizontalAdvance(widest), fm.height())};
    }
    return {};
}

// Every text of window (as laid out now) that does not fit its room, overlaps another text, or shows
// markup as markup; empty when all is well.
std::vector<std::string> Misfits(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout()) window.layout()->activate();
    std::vector<std::string> out;
    struct Placed {
        QWidget* widget;
        QRect rect;  // the text's room in window coordinates
        QString text;
    };
    std::vector<Placed> placed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        const TextRoom m = Measure(w);
        if (m.text.isEmpty()) continue;
        const std::string what =
            w->metaObject()->className() + std::string(" \"") + m.text.toStdString() + "\"";
        if (m.need.width() > m.room.width() || m.need.height() > m.room.height())
            out.push_back(what + " needs " + std::to_string(m.need.width()) + "x" +
                          std::to_string(m.need.height()) + ", has " + std::to_string(m.room.width()) + "x" +
                          std::to_string(m.room.height()));
        if (auto* l = qobject_cast<QLabel*>(w); l && !ShowsTextAsItIs(*l))
            out.push_back(what + " shows markup");
        const QRect used(m.room.topLeft(), QSize(std::min(m.need.width(), m.room.width()),
                                                 std::min(m.need.height(), m.room.height())));
        placed.push_back({w, QRect(w->mapTo(&window, used.topLeft()), used.size()), m.text});
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            if (IsAncestor(a.widget, b.widget) || IsAncestor(b.widget, a.widget)) continue;
            if (a.rect.intersects(b.rect))
                out.push_back("\"" + a.text.toStdString() + "\" overlaps \"" + b.text.toStdString() + "\"");
        }
    // a window the desktop frames shows its whole title in the title bar
    if (!(window.windowFlags() & Qt::FramelessWindowHint) && !window.windowTitle().isEmpty() &&
        window.width() < TitleBarWidth(window))
        out.push_back("title \"" + window.windowTitle().toStdString() + "\" needs " +
                      std::to_string(TitleBarWidth(window)) + " px, has " + std::to_string(window.width()));
    return out;
}

// Checks window at the size it opens with and, when the user can resize it (through the desktop's frame),
// at the smallest size it allows.
void ExpectTextsFit(QWidget& window, const std::string& name) {
    SCOPED_TRACE(name);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout()) window.layout()->activate();
    std::vector<QSize> sizes = {window.size()};
    if (!(window.windowFlags() & Qt::FramelessWindowHint) && window.minimumSize() != window.maximumSize())
        sizes.push_back(window.minimumSize());
    for (const QSize& size : sizes) {
        window.resize(size);
        const std::vector<std::string> misfits = Misfits(window);
        std::string all;
        for (const std::string& m : misfits) all += "\n  " + m;
        EXPECT_TRUE(misfits.empty()) << window.width() << "x" << window.height() << ":" << all;
    }
    window.hide();
}

// The bands of rows in which the label draws anything: one per line of text when its lines keep apart.
int InkBands(QWidget& label) {
    const QImage image = label.grab().toImage();
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;  // a row of one colour is background
        for (int x = 1; x < image.width() && !ink; ++x) ink = image.pixel(x, y) != image.pixel(0, y);
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

class WindowTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setApplicationDisplayName(QString::fromUtf8(TmainForm::kApplicationTitle));
    }
    void TearDown() override { QApplication::setApplicationDisplayName(QString()); }
    ExeFolder exe{false};
    FakeServices fakes;
};

// The longest texts each field of a card can hold, in the widest characters of their kind.
struct CardTexts {
    const char* what;
    std::string name, nation, address, authority, extra;
};

TEST_F(WindowTextsTest, TheReadPageShowsTheLongestCardTextsWholeWithTheirLinesApart) {
    const CardTexts cases[] = {
        {"Chinese", Repeat("國", 15), "柯尔克孜族", Repeat("疆", 35), Repeat("警", 15), Repeat("疆", 35)},
        {"Latin", Repeat("W", 30), "WWWWWWWWWW", Repeat("W", 70), Repeat("M", 30), Repeat("M", 70)},
        {"words", Repeat("W ", 15), "汉", Repeat("WWWWWW 國 ", 8), "北京市公安局东城分局",
         Repeat("Room 1234, ", 6)},
    };
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    for (const CardTexts& c : cases) {
        SCOPED_TRACE(c.what);
        TTessivo reader(1);
        reader.Port = 1001;
        reader.Card = MakeCard("x", std::string("1101011980010100") + std::to_string(10 + (&c - cases)));
        CardTextRecord& t = reader.Card.text;
        SetCardFieldText(t.name, platform::Utf8ToGbk(c.name));
        SetCardFieldText(t.nation, platform::Utf8ToGbk(c.nation));
        SetCardFieldText(t.address, platform::Utf8ToGbk(c.address));
        SetCardFieldText(t.authority, platform::Utf8ToGbk(c.authority));
        SetCardFieldText(t.extraAddress, platform::Utf8ToGbk(c.extra));
        form->Road().OnReaderResult(kCardRead, reader);
        form->Road().OnCardComplete(reader);
        ASSERT_FALSE(form->l_addAddress1->text().isEmpty());
        const std::vector<std::string> misfits = Misfits(*form);
        std::string all;
        for (const std::string& m : misfits) all += "\n  " + m;
        EXPECT_TRUE(misfits.empty()) << all;
        // the addresses take two lines or more here; each line is drawn apart from the next
        for (QLabel* label : {form->l_Address, form->l_addAddress1})
            EXPECT_GE(InkBands(*label), 2) << label->text().toStdString();
    }
    form->hide();
}

TEST_F(WindowTextsTest, EveryPageOfTheMainWindowFitsItsTexts) {
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    // the longest status texts the window writes
    form->ShowStatus(0, TTessivo::kSdkMissingMessage);
    form->ShowStatus(1, "USB口1016");
    ExpectTextsFit(*form, "readcard");
    form->SB_findClick();
    ExpectTextsFit(*form, "find");
    form->SB_configClick();
    ExpectTextsFit(*form, "config");
    form->SpeedButton2Click();
    ExpectTextsFit(*form, "black");
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
}

TEST_F(WindowTextsTest, APathInAMessageStandsOnALineOfItsOwn) {
    // The settings refusal and the records file faults: the sentence, the path, the sentence.
    const std::string texts[] = {
        "设置文件无法使用(不是普通文件):\n" + exe.File("Quillet.ini") + "\n请删除或更正该文件后再试。",
        TmainForm::RecordsFaultText(RecordsDatabase::State::Refused, exe.File("idcardinfocard.mdb-shm")),
        TmainForm::AlreadyRunningText(exe.Path()),
        TmainForm::LockFileTakenText(exe.File(".instance.lock")),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TFrm_MessageO box;
        box.Lab_Caption->setText(QString::fromStdString(text));
        auto* label = qobject_cast<WrappedTextLabel*>(box.Lab_Caption);
        ASSERT_NE(label, nullptr);
        // wide enough for every line: the line feeds alone break the text
        EXPECT_EQ(label->LineCount(100000), 3);
        EXPECT_GE(label->heightForWidth(100000), 3 * label->fontMetrics().height());
    }
}

// The platform's plain message boxes ("配置成功" under "提示", the card preview's print message) are as wide
// as their titles need, however short their texts.
TEST_F(WindowTextsTest, PlainMessageBoxesShowTheirTitlesWhole) {
    TessivoServices services;
    services.FillDefaults();
    const std::pair<QString, QString> boxes[] = {
        {QStringLiteral("提示"), QStringLiteral("配置成功")},
        {QString::fromUtf8(TmainForm::kApplicationTitle), QStringLiteral("打印任务已成功发向打印机")},
    };
    for (const auto& [title, text] : boxes) {
        SCOPED_TRACE(text.toStdString());
        int width = -1, needed = 0;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                needed = TitleBarWidth(*box);
                box->accept();
            }
        });
        services.boxes->ShowPlain(nullptr, title, text);
        EXPECT_GE(width, needed);
        EXPECT_GT(needed, 0);
    }
}

TEST_F(WindowTextsTest, EveryDialogFitsItsTextsInEverySizeItAllows) {
    // Message boxes with the longest messages: several hot keys taken, a long file path.
    const QString keys = QString::fromStdString(OneKeyInput::UnregisteredText(
        {"Ctrl+Alt+Shift+Page Down", "Ctrl+Alt+Shift+Scroll Lock", "Ctrl+Alt+Shift+Num Enter",
         "Ctrl+Alt+Shift+Pause/Break", "Ctrl+Alt+Shift+Right Arrow", "Ctrl+Alt+Shift+Space bar"}));
    const QString path =
        QString::fromStdString(" 未安装导出程序：执行文件所在的文件夹 /" + Repeat("文件夹名称很长", 6) + "/" +
                               Repeat("x", 80) + " 中没有 dranmoor。");
    const QString lockFile = QString::fromStdString(TmainForm::LockFileTakenText(exe.File(".instance.lock")));
    for (const QString& text : {keys, path, lockFile, QString::fromStdString("<b>北京市</b>&amp;")}) {
        TFrm_MessageO one;
        one.Lab_Caption->setText(text);
        ExpectTextsFit(one, "one-button box");
        TFrm_MessageT two;
        two.Lab_Caption->setText(text);
        ExpectTextsFit(two, "two-button box");
    }
    TAboutBox about;
    ExpectTextsFit(about, "about box");
    TForm3 print(*fakes.boxes);
    ExpectTextsFit(print, "print settings");

    TmainForm form(fakes.Services());
    WltDecoder decoder;
    TForm1 photoType;
    ExpectTextsFit(photoType, "photo type");
    TForm2 wanted;
    wanted.SetValues({"<b>在逃</b>", platform::Utf8ToGbk("张三")});
    ExpectTextsFit(wanted, "wanted result");
    TExcelFieldSelFrm excel;
    ExpectTextsFit(excel, "Excel columns");

    // Item captions and keys of OneKeyInput.ini, the longest a user can give them.
    const std::string items = exe.File("OneKeyInput.ini");
    WriteIniValue("1", "Name", platform::Utf8ToGbk(Repeat("自定义录入项", 5)), items);
    WriteIniValue("1", "Key", "Ctrl+Alt+Shift+Page Down", items);
    WriteIniValue("2", "Name", "<b>bold</b>", items);
    WriteIniValue("2", "Key", "<i>Ctrl</i>+F1", items);
    TOutFileFrm photos(form.Database().Connection(), decoder);
    PhotoExportResult longest;
    longest.written = longest.noPhoto = longest.existing = longest.repeated = longest.refused =
        longest.unknown = longest.failed = 99999;
    longest.readFailed = true;
    photos.ShowNote(QString::fromStdString(PhotoExporter::Summary(longest)));
    ExpectTextsFit(photos, "photo export");
    // the preview as it shows a card face
    TShowIDInfoFrm preview(*fakes.faces, *fakes.printSystem);
    const std::string photo = exe.File("photo.bmp");
    QImage(100, 120, QImage::Format_RGB888).save(QString::fromStdString(photo), "BMP");
    ASSERT_TRUE(preview.ShowCard(MakeCard("张三", "11010119800101001X").text, photo));
    ExpectTextsFit(preview, "card preview");

    TOwnerItemFrm owner(items);
    ExpectTextsFit(owner, "one-key items");
    TItemSetFrm itemSet(1, items);
    ExpectTextsFit(itemSet, "one-key item");
}

}  // namespace
