#pragma once
// The room a control gives its text, measured with the style's own rectangles, for the tests that check
// that every text of a window fits.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace apptest {

// The text of a button, label or group box and the room its style gives it: a check box's or radio
// button's text starts right of its indicator and spacing; a group box's title keeps 8 pixels from each
// side. An empty text for other widgets.
struct Measured {
    QString text;
    QRect room;
};
inline Measured Measure(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const auto part = qobject_cast<QPushButton*>(w)    ? QStyle::SE_PushButtonContents
                          : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                           : QStyle::SE_CheckBoxContents;
        return {b->text(), b->style()->subElementRect(part, &option, b)};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) return {l->text(), l->contentsRect()};
    if (auto* g = qobject_cast<QGroupBox*>(w)) return {g->title(), g->rect().adjusted(8, 0, -8, 0)};
    return {};
}

// Whether the one-line text of w fits the room its style gives it; the failure names the text and the
// widths.
inline ::testing::AssertionResult TextFits(QWidget* w) {
    const Measured m = Measure(w);
    const int advance = QFontMetrics(w->font()).horizontalAdvance(m.text);
    if (advance <= m.room.width()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << m.text.toStdString() << "\" needs " << advance << " px, has " << m.room.width();
}

}  // namespace apptest
