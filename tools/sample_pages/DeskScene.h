#pragma once
// Pages lying on a desk as the document camera sees them: a dark wooden table with uneven light and grain,
// a soft shadow under each page, the page turned about its centre. Used for the virtual camera's sample
// scenes and for the recognition benchmark's desk frames. Stateless; nothing here throws on sane sizes.
#include <opencv2/core.hpp>

namespace samplepages {

struct Placement {
    double centreX, centreY;  // fractions of the frame
    double heightFraction;    // page height as a fraction of the frame height
    double angle;             // degrees, counter-clockwise
    double aspect;            // width / height
    bool shadow = true;       // a soft shadow under the page (none for a page flat on a white sheet)
};

// A width x height BGR table: wooden brown, a gentle light fall-off towards the corners, grain and noise.
cv::Mat DeskTable(int width, int height, cv::RNG& rng);

// The page's size in the frame for a placement (rounded to whole pixels).
cv::Size PlacedSize(const cv::Mat& table, const Placement& p);

// Lays a BGR page on the table: a soft shadow, then the page, scaled to PlacedSize and turned about its
// centre (bilinear).
void PlacePage(cv::Mat& table, const cv::Mat& page, const Placement& p);

}  // namespace samplepages
