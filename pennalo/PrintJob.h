#pragma once
// One open single-page print job, as a print back end hands it out. Coordinates are device pixels from
// the page's printable origin.
#include <QImage>
#include <QRect>
#include <QSize>

namespace pennalo {

class PrintJob {
public:
    virtual ~PrintJob() = default;
    // The device's pixels per inch along each axis.
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    // The printable area (the page less the printer's margins) in device pixels from the printable origin;
    // an empty size when the device does not tell.
    virtual QSize PrintableSize() const = 0;
    // Stretch-copies the source rectangle of image onto the target rectangle of the page.
    virtual void DrawImage(const QRect& target, const QImage& image, const QRect& source) = 0;
    // Ends the page and the document and hands the job to the spooler. False when the page or the
    // submission failed. Called once.
    virtual bool Finish() = 0;
};

}  // namespace pennalo
