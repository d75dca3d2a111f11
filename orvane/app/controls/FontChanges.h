#pragma once
// The font changes of the label's and the group box's font setters.
#include <QFont>

// Weight 700 when on, else 400.
inline QFont BoldFont(QFont f, bool on) {
    f.setWeight(on ? QFont::Bold : QFont::Normal);
    return f;
}
inline QFont FaceFont(QFont f, const QString& face) {
    f.setFamily(face);
    return f;
}
// A point size above 0; other sizes leave the font as it is.
inline QFont PointSizeFont(QFont f, int points) {
    if (points > 0) f.setPointSize(points);
    return f;
}
