#pragma once
// Synthetic camera frames for the geometry and enhancement tests: printed pages with text (and optionally
// a grid) on a dark textured table, with a shading gradient, sensor noise and a slight blur.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace scene {

using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

inline Quad TurnedRect(cv::Point2f centre, cv::Size2f size, double angleDeg) {
    const double a = angleDeg * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const float hw = size.width / 2, hh = size.height / 2;
    const cv::Point2f local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    Quad q;
    for (int i = 0; i < 4; ++i)
        q[i] = {static_cast<float>(centre.x + local[i].x * c - local[i].y * s),
                static_cast<float>(centre.y + local[i].x * s + local[i].y * c)};
    return q;
}

// A printed page: paper with lines of text inside a margin, optionally a grid of dark lines every
// `gridStep` pixels starting at `gridStart`.
inline cv::Mat RenderPage(cv::Size size, bool grid = false, int gridStart = 150, int gridStep = 100,
                          int margin = 100) {
    cv::Mat page(size, CV_8UC3, cv::Scalar(226, 230, 232));
    if (grid) {
        for (int y = gridStart; y < size.height - gridStart + 1; y += gridStep)
            cv::line(page, {gridStart, y}, {size.width - gridStart, y}, cv::Scalar(60, 60, 60), 3);
        for (int x = gridStart; x < size.width - gridStart + 1; x += gridStep)
            cv::line(page, {x, gridStart}, {x, size.height - gridStart}, cv::Scalar(60, 60, 60), 3);
        return page;
    }
    const std::string words = "Orvane 2026 capture test line with numbers 0123456789 and words";
    int line = 0;
    for (int y = margin + 30; y < size.height - margin; y += 46, ++line) {
        const std::string text = words.substr(static_cast<size_t>(line % 7));
        cv::putText(page, text, {margin, y}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(35, 35, 40), 2,
                    cv::LINE_AA);
        // Keep the text inside the page margin.
        page(cv::Rect(size.width - margin, y - 40, margin, 50) & cv::Rect({}, size))
            .setTo(cv::Scalar(226, 230, 232));
    }
    return page;
}

// A dark table with soft blotches and fine grain.
inline cv::Mat Table(cv::Size size, unsigned seed = 7) {
    cv::RNG rng(seed);
    cv::Mat coarse(std::max(2, size.height / 40), std::max(2, size.width / 40), CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, -18, 18);
    cv::Mat blotches;
    cv::resize(coarse, blotches, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(size, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0, 6);
    cv::Mat lum = blotches + grain + 50.0f;
    std::vector<cv::Mat> planes = {lum * 0.7, lum * 0.85, lum * 1.1};
    cv::Mat table32, table;
    cv::merge(planes, table32);
    table32.convertTo(table, CV_8UC3);
    return table;
}

// Draws `page` into `frame` so that its corners land on `quad` (anti-aliased edges).
inline void PlacePage(cv::Mat& frame, const cv::Mat& page, const Quad& quad) {
    const cv::Point2f src[4] = {{0, 0},
                                {static_cast<float>(page.cols), 0},
                                {static_cast<float>(page.cols), static_cast<float>(page.rows)},
                                {0, static_cast<float>(page.rows)}};
    const cv::Point2f dst[4] = {quad[0], quad[1], quad[2], quad[3]};
    const cv::Mat m = cv::getPerspectiveTransform(src, dst);
    cv::Mat warped, alpha;
    cv::warpPerspective(page, warped, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat ones(page.size(), CV_32F, cv::Scalar(1.0f));
    cv::warpPerspective(ones, alpha, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat f32, w32;
    frame.convertTo(f32, CV_32FC3);
    warped.convertTo(w32, CV_32FC3);
    cv::Mat a3;
    cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, a3);
    cv::Mat out = w32.mul(a3) + f32.mul(cv::Scalar::all(1.0) - a3);
    out.convertTo(frame, CV_8UC3);
}

// Camera effects: a shading gradient (brighter to the right and the top), noise and a slight blur.
inline void Finish(cv::Mat& frame, unsigned seed = 11) {
    cv::Mat f;
    frame.convertTo(f, CV_32FC3);
    for (int y = 0; y < f.rows; ++y) {
        auto* row = f.ptr<cv::Vec3f>(y);
        for (int x = 0; x < f.cols; ++x) {
            const float g = 0.78f + 0.22f * x / f.cols + 0.08f * (1.0f - static_cast<float>(y) / f.rows);
            row[x] *= g;
        }
    }
    cv::Mat noise(f.size(), CV_32FC3);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 5);
    f += noise;
    f.convertTo(frame, CV_8UC3);
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.2);
}

// A full frame with the given pages.
inline cv::Mat Frame(cv::Size size, const std::vector<std::pair<cv::Mat, Quad>>& pages, unsigned seed = 7) {
    cv::Mat frame = Table(size, seed);
    for (const auto& [page, quad] : pages) PlacePage(frame, page, quad);
    Finish(frame, seed + 4);
    return frame;
}

// Largest distance from each expected corner to the nearest of the found corners.
inline double CornerError(const Quad& expected, const std::vector<cv::Point2f>& found) {
    double worst = 0;
    for (const auto& e : expected) {
        double best = 1e18;
        for (const auto& f : found) best = std::min(best, cv::norm(e - f));
        worst = std::max(worst, best);
    }
    return worst;
}

inline std::vector<cv::Point2f> Corners(const cv::RotatedRect& r) {
    cv::Point2f p[4];
    r.points(p);
    return {p[0], p[1], p[2], p[3]};
}

// A grey page with lines of text and a horizontal shadow band `depth` levels deep between rows
// bandTop and bandBottom, with soft edges `soft` rows wide. textMask gets 255 on the drawn ink.
struct ShadowPage {
    cv::Mat page;      // 8-bit grey
    cv::Mat textMask;  // 255 where ink was drawn
    int bandTop, bandBottom, soft;
};

inline ShadowPage MakeShadowPage(cv::Size size = {1400, 1000}, int paper = 232, int depth = 40,
                                 int bandTop = 400, int bandBottom = 700, int soft = 60, double noise = 1.2) {
    ShadowPage s{cv::Mat(size, CV_8UC1, cv::Scalar(paper)), cv::Mat::zeros(size, CV_8UC1), bandTop,
                 bandBottom, soft};
    const std::string words = "Shadow test 0123456789 printed text on paper";
    int line = 0;
    for (int y = 90; y < size.height - 60; y += 46, ++line)
        cv::putText(s.textMask, words.substr(static_cast<size_t>(line % 5)), {80, y},
                    cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(255), 3, cv::LINE_8);
    s.page.setTo(cv::Scalar(40), s.textMask);
    cv::Mat f;
    s.page.convertTo(f, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        double w = 0;  // shadow weight 0..1 with soft edges
        if (y >= bandTop - soft / 2 && y <= bandBottom + soft / 2) {
            const double in = std::min(y - (bandTop - soft / 2.0), (bandBottom + soft / 2.0) - y) / soft;
            w = std::clamp(in, 0.0, 1.0);
            w = w * w * (3 - 2 * w);
        }
        f.row(y) -= depth * w;
    }
    cv::Mat n(size, CV_32F);
    cv::RNG(5).fill(n, cv::RNG::NORMAL, 0, noise);
    f += n;
    f.convertTo(s.page, CV_8U);
    return s;
}

}  // namespace scene
