#pragma once
// Shared pieces of the document-imaging benchmarks: a 4160×3120 camera frame with a page on a table, the
// libjpeg-turbo encode every timing is compared against, and a reporter that prints each benchmark's time
// as a ratio of that encode.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace imaging_bench {

inline const cv::Size kFrameSize(4160, 3120);

// Page corners in the frame: a slanted page (top-left, top-right, bottom-right, bottom-left).
inline std::vector<cv::Point2f> PageCorners() {
    return {{900, 520}, {3150, 600}, {3330, 2640}, {720, 2560}};
}

// A camera frame: a text page with a shadow band on a dark, grainy table.
inline cv::Mat MakeFrame() {
    cv::Mat page(2400, 1800, CV_8UC3, cv::Scalar(226, 230, 232));
    for (int y = 200; y < page.rows - 200; y += 60)
        cv::putText(page, "Orvane benchmark page 0123456789 text line", {200, y}, cv::FONT_HERSHEY_SIMPLEX,
                    1.6, cv::Scalar(30, 30, 35), 3, cv::LINE_AA);
    cv::Mat frame(kFrameSize, CV_8UC3);
    cv::randn(frame, cv::Scalar(45, 55, 70), cv::Scalar(8, 8, 8));
    const std::vector<cv::Point2f> corners = PageCorners();
    const cv::Point2f src[4] = {{0, 0}, {1800, 0}, {1800, 2400}, {0, 2400}};
    const cv::Point2f dst[4] = {corners[0], corners[1], corners[2], corners[3]};
    cv::Mat warped, mask;
    const cv::Mat m = cv::getPerspectiveTransform(src, dst);
    cv::warpPerspective(page, warped, m, kFrameSize);
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, m, kFrameSize);
    warped.copyTo(frame, mask);
    // A soft shadow band across the frame.
    for (int y = 0; y < frame.rows; ++y) {
        const double d = std::abs(y - 1500.0) / 300.0;
        const double f = d < 1 ? 0.8 : 1.0;
        frame.row(y).convertTo(frame.row(y), -1, f);
    }
    cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0.8);
    return frame;
}

// Compresses a BGR or grey frame into memory with libjpeg-turbo at the given quality; returns the size.
inline unsigned long EncodeJpeg(const cv::Mat& img, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img.cols);
    cinfo.image_height = static_cast<JDIMENSION>(img.rows);
    cinfo.input_components = img.channels();
    cinfo.in_color_space = img.channels() == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.ptr<uchar>(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return size;
}

// Runs a road once before it is timed, so that the timing sees it as it runs again and again (buffers of
// its size already at hand), not the first run's fresh memory, which a single long iteration would be.
template <typename F>
void WarmUp(F road) {
    road();
}

// Console output plus, at the end, every benchmark's real time as a multiple of the reference run's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string reference) : reference_(std::move(reference)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            if (times_.find(r.benchmark_name()) == times_.end()) order_.push_back(r.benchmark_name());
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ref = times_.find(reference_);
        if (ref == times_.end() || ref->second <= 0) return;
        std::printf("\nTime relative to %s:\n", reference_.c_str());
        for (const auto& name : order_)
            std::printf("  %-50s %8.2f x\n", name.c_str(), times_[name] / ref->second);
    }

private:
    std::string reference_;
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
};

inline int RunWithRatios(int argc, char** argv, const std::string& reference) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace imaging_bench
