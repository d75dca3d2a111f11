#pragma once
// The Qt rectangle of an IntRect (left, top, width, height): the controls and the main window paint the
// rectangles the settings and the layout give in whole pixels.
#include <QRect>

#include "IntRect.h"

inline QRect ToQRect(const IntRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
