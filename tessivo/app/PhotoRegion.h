#pragma once
// The shape of the photo panel: the bitmap's rectangle without the pixels of its key colour (the colour
// of pixel (0, 0)), taken out column by column as vertical runs.
#include <QImage>
#include <QRegion>

QRegion RegionFromBitmap(const QImage& bitmap);
