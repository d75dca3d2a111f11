#pragma once
// A colour as the settings and the controls store it: red in the low byte, then green, then blue
// (255 is red, 65280 green, 16711680 blue).
#include <QColor>
#include <cstdint>

using ColourRef = uint32_t;

constexpr ColourRef MakeColourRef(int r, int g, int b) {
    return static_cast<ColourRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColourRef c) {
    return c & 0xFF;
}
constexpr int GreenOf(ColourRef c) {
    return (c >> 8) & 0xFF;
}
constexpr int BlueOf(ColourRef c) {
    return (c >> 16) & 0xFF;
}

inline QColor ToQColor(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
inline ColourRef ToColourRef(const QColor& c) {
    return MakeColourRef(c.red(), c.green(), c.blue());
}
