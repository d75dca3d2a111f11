/*
 * Builds synthetic desk photographs. DeskTable paints a lit, grained brown background with noise
 * from the caller's RNG. PlacePage warps a page picture onto that table at a centre, height and
 * angle given as fractions of the table, optionally laying a soft shadow first. PlacedSize reports
 * the pixel size the page will occupy, so a caller can render the page at that size before placing
 * it.
 */
#include "DeskScene.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace samplepages {

namespace {

// The height is heightFraction of the table rows, and the width is that height times aspect. For
// example, 0.5 on a 1000-row table with aspect 0.7 gives 350 × 500.
cv::Size2f BoxSize(const cv::Mat& table, const Placement& p) {
    return {static_cast<float>(p.heightFraction * table.rows * p.aspect),
            static_cast<float>(p.heightFraction * table.rows)};
}

}  // namespace

cv::Size PlacedSize(const cv::Mat& table, const Placement& p) {
    const cv::Size2f s = BoxSize(table, p);
    return {static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height))};
}

void PlacePage(cv::Mat& table, const cv::Mat& page, const Placement& p) {
    const cv::Point2f centre(static_cast<float>(p.centreX * table.cols),
                             static_cast<float>(p.centreY * table.rows));
    // The angle is negated because RotatedRect turns clockwise on screen (y down), so a positive
    // p.angle turns the page counter-clockwise.
    const cv::RotatedRect box(centre, BoxSize(table, p), static_cast<float>(-p.angle));
    cv::Point2f corners[4];
    box.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);

    // The shadow is the page polygon shifted right by cols/200 and down by rows/150 (10 and 6
    // pixels on a 2000 × 1000 table), then blurred. Wherever the blurred mask exceeds 60, the
    // table is darkened to 55 %. It is drawn before the page, so the page hides all of it except
    // the offset edge.
    if (p.shadow) {
        cv::Mat shadow = cv::Mat::zeros(table.size(), CV_8UC1);
        std::vector<cv::Point> shifted;
        for (auto& c : polygon) shifted.emplace_back(c.x + table.cols / 200, c.y + table.rows / 150);
        cv::fillConvexPoly(shadow, shifted, cv::Scalar(255), cv::LINE_AA);
        cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), table.cols / 300.0 + 1);
        cv::Mat darker;
        table.convertTo(darker, -1, 0.55);
        darker.copyTo(table, shadow > 60);
    }

    // page corners in order: top-left, top-right, bottom-right, bottom-left of the page picture
    const cv::Point2f src[3] = {{0, 0},
                                {static_cast<float>(page.cols - 1), 0},
                                {static_cast<float>(page.cols - 1), static_cast<float>(page.rows - 1)}};
    // RotatedRect::points gives bottom-left, top-left, top-right, bottom-right
    const cv::Point2f dst[3] = {corners[1], corners[2], corners[3]};
    cv::Mat warped, mask;
    // Three corner pairs determine the affine map; the fourth corner follows because both shapes
    // are rectangles.
    const cv::Mat m = cv::getAffineTransform(src, dst);
    cv::warpAffine(page, warped, m, table.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // Warping an all-255 mask with the same map marks where the page lands. The threshold of 128
    // keeps only pixels at least half covered, so the black border that the warp fills around the
    // page is never copied.
    cv::warpAffine(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, m, table.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT);
    warped.copyTo(table, mask > 128);
}

// Colours are stored in BGR order. The light falls from 1 at the centre to 0.75 in the corners,
// and the grain shifts each channel by up to ±9 along y.
cv::Mat DeskTable(int width, int height, cv::RNG& rng) {
    cv::Mat table(height, width, CV_8UC3);
    // a dark wooden-brown table with a gentle light fall-off and grain
    for (int y = 0; y < height; ++y) {
        auto* row = table.ptr<cv::Vec3b>(y);
        const double grain = 6 * std::sin(y * 0.05) + 3 * std::sin(y * 0.31);
        for (int x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
            const double light = 1.0 - 0.5 * (dx * dx + dy * dy);
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>((38 + grain) * light),
                               cv::saturate_cast<uchar>((55 + grain) * light),
                               cv::saturate_cast<uchar>((78 + grain) * light));
        }
    }
    cv::Mat noise(table.size(), CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    // Each channel sum saturates at 255.
    table += noise;
    return table;
}

}  // namespace samplepages
