/*
 * Builds a region from the bitmap's full rectangle, then removes, column by column, each vertical
 * run of pixels that match pixel (0, 0), including that pixel itself. A null bitmap gives an empty
 * region.
 */
#include "PhotoRegion.h"

QRegion RegionFromBitmap(const QImage& bitmap) {
    if (bitmap.isNull()) return {};
    // The conversion lets pixel() compare plain RGB values whatever format the source bitmap has.
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb key = image.pixel(0, 0);
    QRegion region(0, 0, image.width(), image.height());
    for (int x = 0; x < image.width(); ++x) {
        int y = 0;
        while (y < image.height()) {
            if (image.pixel(x, y) != key) {
                ++y;
                continue;
            }
            const int y0 = y;
            while (y < image.height() && image.pixel(x, y) == key) ++y;
            region -= QRegion(x, y0, 1, y - y0);
        }
    }
    return region;
}
