#pragma once
// Font families standing in for the Windows fonts the card faces name. fontconfig's own fallback for
// "宋体" has no Chinese glyphs here, so every family list is named explicitly. The "宋体" stand-in has
// digits and spaces of equal width, which the space-padded birth text relies on.
#include <QFont>
#include <QStringList>

namespace pennalo {

inline QStringList SongTiFamilies() {
    return {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
}
// "Times New Roman"; the CJK family only supplies glyphs Liberation Serif lacks (a validity of "长期").
inline QStringList TimesFamilies() {
    return {QStringLiteral("Liberation Serif"), QStringLiteral("Noto Serif CJK SC")};
}
// The system's default dialog font ("黑体" / "MS Shell Dlg").
inline QStringList HeiTiFamilies() {
    return {QStringLiteral("Noto Sans CJK SC")};
}

// A font of the given families, pixel height (character height) and weight (100-900), drawn without
// anti-aliasing, so every pixel of a text is either ink or background.
inline QFont CardFont(const QStringList& families, int pixelHeight, int weight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

}  // namespace pennalo
