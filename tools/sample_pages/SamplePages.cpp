// Writes a few sample document pages as the document camera would see them: white pages with lines of
// text-like writing, lying on a darker table, upright, turned a little, and two small documents side by
// side. The virtual camera (ORVANE_VIRTUAL_CAMERA) plays them when no camera is attached.
//
// orvane-sample-pages FOLDER [WIDTHxHEIGHT]   (default 2048x1536); exit code 0 when every page was written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DeskScene.h"

namespace {

// Builds a fake word of 2 to 9 letters. Each letter is drawn from a prefix of the list whose
// length cycles with position: the first 12 letters, then 17, then 22. The last four letters of
// the list never appear.
std::string PseudoWord(cv::RNG& rng) {
    static const char letters[] = "etaoinshrdlucmfwypvbgkqjxz";
    const int n = 2 + rng.uniform(0, 8);
    std::string w;
    for (int i = 0; i < n; ++i) w += letters[rng.uniform(0, 12 + (i % 3) * 5)];
    return w;
}

// One page: a title, paragraphs of text lines with ragged ends, a page number.
cv::Mat DrawPage(int width, int height, cv::RNG& rng, int number) {
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(246, 248, 250));
    const int margin = width / 10;
    // Text sizes are tuned for a 1400-pixel-wide page. An A4 page drawn 1400 high is 989 wide,
    // giving a scale of about 0.71.
    const double scale = width / 1400.0;
    const int font = cv::FONT_HERSHEY_SIMPLEX;
    int y = margin + static_cast<int>(40 * scale);
    cv::putText(page, "SAMPLE DOCUMENT " + std::to_string(number), {margin, y}, font, 1.6 * scale,
                cv::Scalar(30, 30, 30), std::max(1, static_cast<int>(3 * scale)), cv::LINE_AA);
    y += static_cast<int>(70 * scale);
    const int lineStep = static_cast<int>(38 * scale);
    // Paragraphs continue only while another line still fits above the bottom margin. The inner
    // loop repeats this test so a paragraph can stop partway.
    while (y < height - margin - lineStep) {
        const int lines = 3 + rng.uniform(0, 5);
        for (int l = 0; l < lines && y < height - margin - lineStep; ++l) {
            std::string text;
            // The last line of each paragraph ends somewhere between half and three quarters of
            // the page width, which makes the ragged end. Every other line fills out to the right
            // margin.
            const int right = l + 1 == lines ? width / 2 + rng.uniform(0, width / 4) : width - margin;
            int baseline = 0;
            // Adds words until the next one would pass the right edge. If even the first word is
            // too wide, the line is drawn empty.
            for (;;) {
                std::string next = text.empty() ? PseudoWord(rng) : text + " " + PseudoWord(rng);
                if (margin + cv::getTextSize(next, font, 0.9 * scale, 1, &baseline).width > right) break;
                text = next;
            }
            cv::putText(page, text, {margin, y}, font, 0.9 * scale, cv::Scalar(40, 40, 45),
                        std::max(1, static_cast<int>(2 * scale)), cv::LINE_AA);
            y += lineStep;
        }
        y += lineStep / 2;
    }
    cv::putText(page, std::to_string(number), {width / 2, height - margin / 2}, font, 0.8 * scale,
                cv::Scalar(60, 60, 60), 1, cv::LINE_AA);
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    int width = 2048, height = 1536;
    // Both numbers must parse. Width must be 160 to 8192 and height 120 to 8192, otherwise the
    // exit code is 2.
    if (argc == 3 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 160 || height < 120 ||
                      width > 8192 || height > 8192)) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    std::error_code ec;
    // Any error is only recorded in ec. A folder that cannot be made shows up later as imwrite
    // failing and exit code 1.
    std::filesystem::create_directories(argv[1], ec);
    // A fixed seed makes every run with the same size write the same pictures.
    cv::RNG rng(20261214);
    const double a4 = 1.0 / std::sqrt(2.0);
    const std::vector<std::vector<samplepages::Placement>> scenes = {
        {{0.5, 0.5, 0.86, 0, a4}},
        {{0.52, 0.49, 0.8, 7, a4}},
        {{0.47, 0.52, 0.78, -4, a4}},
        {{0.3, 0.5, 0.55, 3, a4}, {0.72, 0.48, 0.5, -6, 1.0 / a4 * 0.9}},
    };
    int number = 0;
    // OpenCV errors raised while drawing, placing or encoding end the run with exit code 1.
    try {
        for (size_t i = 0; i < scenes.size(); ++i) {
            cv::Mat table = samplepages::DeskTable(width, height, rng);
            for (auto& p : scenes[i]) {
                // Pages are always drawn 1400 pixels high. PlacePage then scales them to the
                // placement's share of the frame.
                const int pageH = 1400;
                const int pageW = static_cast<int>(pageH * p.aspect);
                // The page number keeps counting across scenes, so the five pages are numbered 1
                // to 5.
                samplepages::PlacePage(table, DrawPage(pageW, pageH, rng, ++number), p);
            }
            const std::string path =
                (std::filesystem::path(argv[1]) / ("page" + std::to_string(i + 1) + ".jpg")).string();
            if (!cv::imwrite(path, table, {cv::IMWRITE_JPEG_QUALITY, 90})) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
