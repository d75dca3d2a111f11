/*
 * Checks whether the texts of fixed-size dialog controls fit in the dialog face, and finds the
 * largest pixel size at which they all do. ShownText and TextRoom each pick the control's Qt class
 * to get the drawn text and the rectangle the style gives it. TextFits compares the font's advance
 * and line height with that room. FittingPixelSize steps the size down until every control fits;
 * its overload repeats this for each text a varying button can show and keeps the least size.
 * DialogButtonStyle narrows the spacing between indicator and label.
 */
#include "controls/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace {

// "&Save" shows "Save", "A && B" shows "A & B".
QString WithoutMnemonics(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '&' is dropped and the next character kept, so "&&" yields one '&'; a trailing '&' has
        // no next character and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

QRect ButtonRoom(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // The style's rectangle for the contents part, computed with the button's own state and text
    // so it leaves out frame or indicator.
    return button.style()->subElementRect(contents, &option, &button);
}

}  // namespace

QFont DialogFace(int language, int pixelSize) {
    QFont face;
    if (language == 2)
        face.setFamilies({QStringLiteral("Liberation Sans")});
    else
        face.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
    face.setPixelSize(pixelSize);
    return face;
}

QString ShownText(const QWidget& control) {
    // Only push, check and radio buttons give text here; other button classes such as tool buttons
    // give an empty string, which TextFits counts as fitting.
    if (auto* button = qobject_cast<const QAbstractButton*>(&control))
        return qobject_cast<const QPushButton*>(&control) || qobject_cast<const QCheckBox*>(&control) ||
                       qobject_cast<const QRadioButton*>(&control)
                   ? WithoutMnemonics(button->text())
                   : QString();
    if (auto* label = qobject_cast<const QLabel*>(&control)) return WithoutMnemonics(label->text());
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) return WithoutMnemonics(group->title());
    return {};
}

QRect TextRoom(const QWidget& control) {
    if (auto* push = qobject_cast<const QPushButton*>(&control))
        return ButtonRoom(*push, QStyle::SE_PushButtonContents);
    if (auto* radio = qobject_cast<const QRadioButton*>(&control))
        return ButtonRoom(*radio, QStyle::SE_RadioButtonContents);
    if (auto* check = qobject_cast<const QCheckBox*>(&control))
        return ButtonRoom(*check, QStyle::SE_CheckBoxContents);
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        const int margin = label->margin();
        // contentsRect less the label's margin on all four sides.
        return label->contentsRect().adjusted(margin, margin, -margin, -margin);
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect caption =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The caption's left offset is used as the inset on both sides, floored at zero, and the
        // width never goes negative; e.g. width 200 and caption left 8 give a room 184 wide.
        const int inset = std::max(0, caption.left());
        return QRect(inset, caption.top(), std::max(0, group->width() - 2 * inset), caption.height());
    }
    return {};
}

bool TextFits(const QWidget& control, const QFont& font) {
    const QString text = ShownText(control);
    if (text.isEmpty()) return true;
    const QRect room = TextRoom(control);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) > room.width()) return false;
    // A group box caption is checked for width only; other controls also need the full line
    // height.
    return qobject_cast<const QGroupBox*>(&control) != nullptr || metrics.height() <= room.height();
}

int FittingPixelSize(const std::vector<const QWidget*>& controls, int language, int largest, int smallest) {
    // The loop stops above smallest, so smallest itself is never tested and is returned whether or
    // not the texts fit there; null controls are skipped.
    for (int size = largest; size > smallest; --size) {
        const QFont face = DialogFace(language, size);
        bool all = true;
        for (const QWidget* control : controls)
            if (control && !TextFits(*control, face)) {
                all = false;
                break;
            }
        if (all) return size;
    }
    return smallest;
}

int FittingPixelSize(const std::vector<const QWidget*>& controls, int language, int largest, int smallest,
                     QAbstractButton& varying, const std::vector<QString>& texts) {
    int size = largest;
    for (const QString& text : texts) {
        varying.setText(text);
        // Each text restarts the search from largest, and the least size over all texts is kept;
        // the button is left showing the last text.
        size = std::min(size, FittingPixelSize(controls, language, largest, smallest));
    }
    return size;
}

int DialogButtonStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                   const QWidget* widget) const {
    // Both label spacings are 3 pixels; every other metric comes from the base style.
    if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing) return 3;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
