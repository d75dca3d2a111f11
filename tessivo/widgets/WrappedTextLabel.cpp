#include "WrappedTextLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The width a label asks for when nothing narrower is asked of it: a line of about 30 CJK characters.
constexpr int kPreferredEms = 30;

// The text as QTextLayout takes it: a line feed ends a line only as the Unicode line separator (a file
// path put on a line of its own would otherwise run into the next sentence).
QString LaidOut(QString text) {
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return text;
}

}  // namespace

WrappedTextLabel::WrappedTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedTextLabel::LineGap() const {
    return std::max(2, fontMetrics().height() / 5);
}

int WrappedTextLabel::Layout(QTextLayout& layout, int width) const {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const int gap = LineGap();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += std::ceil(line.height()) + gap;
    }
    layout.endLayout();
    return layout.lineCount() == 0 ? 0 : static_cast<int>(y) - gap;
}

int WrappedTextLabel::LineCount(int width) const {
    QTextLayout layout(LaidOut(text()));
    Layout(layout, width);
    return layout.lineCount();
}

int WrappedTextLabel::FrameWidth() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right();
}

int WrappedTextLabel::FrameHeight() const {
    const QMargins m = contentsMargins();
    return m.top() + m.bottom();
}

int WrappedTextLabel::heightForWidth(int width) const {
    if (text().isEmpty()) return FrameHeight() + fontMetrics().height();
    QTextLayout layout(LaidOut(text()));
    return FrameHeight() + std::max(fontMetrics().height(), Layout(layout, width - FrameWidth()));
}

QSize WrappedTextLabel::sizeHint() const {
    int natural = 1;
    for (const QString& line : text().split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(line) + 1);
    const int width = FrameWidth() + std::min(natural, kPreferredEms * fontMetrics().height());
    return QSize(width, heightForWidth(width));
}

QSize WrappedTextLabel::minimumSizeHint() const {
    // as narrow as the widest character; the height follows the width the layout gives
    const int width = FrameWidth() + fontMetrics().height();
    return QSize(width, FrameHeight() + fontMetrics().height());
}

void WrappedTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    QTextLayout layout(LaidOut(text()));
    const int height = Layout(layout, room.width());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = room.top();
    if (align & Qt::AlignVCenter) top += std::max(0, (room.height() - height) / 2);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        int left = room.left();
        if (align & Qt::AlignHCenter)
            left += std::max(0, (room.width() - qRound(line.naturalTextWidth())) / 2);
        line.draw(&painter, QPointF(left, top));
    }
}
