#pragma once
// A label for texts of any length that must be read whole: the text is plain text, shown exactly as set
// (never taken as markup), wrapped at word boundaries and, for a word longer than a line, anywhere within
// it; consecutive lines are kept LineGap() pixels apart, so the glyphs of one line never touch those of
// the next (CJK glyphs fill the whole height of a line). Its height follows its width in layouts.
// Alignment: left or centred, top or centred. The text cannot be selected. GUI thread only.
#include <QLabel>

class QTextLayout;

class WrappedTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedTextLabel(QWidget* parent = nullptr);

    // The room between two lines, in pixels: a fifth of the font's height, at least 2.
    int LineGap() const;
    // The number of lines the text takes at the given width of the contents.
    int LineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Lays the text out in lines of width pixels, LineGap() apart, from y = 0; returns the height.
    int Layout(QTextLayout& layout, int width) const;
    int FrameWidth() const;  // the margins around the contents, both sides together
    int FrameHeight() const;
};
