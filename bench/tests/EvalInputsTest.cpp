// The benchmark's own logic: both recognisers get the same bytes, and Tesseract is weighed by its best
// page segmentation mode.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EvalInputs.h"

using namespace evaluation;

namespace {

// Reads the whole file in binary mode through stream iterators; a file that cannot be opened gives
// an empty vector, so the comparison with the encoded bytes fails instead of throwing.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses SUITE_TEST_TMP when it is set, else /tmp, and creates the folder on every call;
// create_directories does nothing when it already exists.
std::string TestFolder() {
    const char* base = std::getenv("SUITE_TEST_TMP");
    const std::string folder = std::string(base ? base : "/tmp") + "/ocr_eval_inputs";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

// The grey page is one channel at 240 with the strokes drawn at 20; the colour frame is its
// three-channel copy.
TEST(EvalInputs, TesseractReadsTheBytesOursDecodes) {
    // A grey page with text-like strokes and a colour frame; the colour frame as a camera's JPEG.
    cv::Mat grey(300, 400, CV_8U, cv::Scalar(240));
    cv::putText(grey, "2002", cv::Point(20, 150), cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(20), 5);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    // The painted 100-pixel strip makes the frame truly coloured, so a decoder that collapsed it
    // to one channel would fail the type check below.
    colour(cv::Rect(0, 0, 100, 300)).setTo(cv::Scalar(40, 90, 160));
    EncodedImage jpeg;
    jpeg.extension = ".jpg";
    ASSERT_TRUE(cv::imencode(jpeg.extension, colour, jpeg.bytes, {cv::IMWRITE_JPEG_QUALITY, 80}));

    // The JPEG case carries no pixels because its encoding is lossy: only the two decodings are
    // compared with each other.
    const struct {
        const char* what;
        EncodedImage image;
        cv::Mat pixels;  // what both must see (empty: the JPEG's own decoding)
    } cases[] = {{"grey page", EncodePng(grey), grey},
                 {"colour frame", EncodePng(colour), colour},
                 {"camera JPEG", jpeg, {}}};
    for (const auto& c : cases) {
        // Each case writes page plus its extension, so the two PNG cases reuse the same page.png,
        // each overwriting the last.
        const std::string file = TestFolder() + "/page" + c.image.extension;
        ASSERT_TRUE(WriteEncoded(c.image, file)) << c.what;
        // The file Tesseract reads holds exactly the bytes ours decodes ...
        EXPECT_EQ(FileBytes(file), c.image.bytes) << c.what;
        // ... and both decodings give the same pixels, in the image's own channels.
        const cv::Mat ours = Decode(c.image), theirs = cv::imread(file, cv::IMREAD_UNCHANGED);
        // IMREAD_UNCHANGED keeps the file's channel count, so a one-channel PNG stays CV_8U and
        // the type check proves Decode does the same; a NORM_INF of 0 means no pixel differs at
        // all.
        ASSERT_FALSE(ours.empty()) << c.what;
        ASSERT_EQ(ours.size(), theirs.size()) << c.what;
        ASSERT_EQ(ours.type(), theirs.type()) << c.what;
        EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0) << c.what;
        if (!c.pixels.empty()) {
            ASSERT_EQ(ours.type(), c.pixels.type()) << c.what;
            EXPECT_EQ(cv::norm(ours, c.pixels, cv::NORM_INF), 0) << c.what << ": PNG is lossless";
        }
    }
    // The JPEG was encoded from the three-channel frame, so its decoding keeps three channels.
    EXPECT_EQ(Decode(jpeg).channels(), 3);
}

// Exactly three modes, 3, 4 and 6; the trailing space after the mode keeps "--psm 3" from matching
// a longer number, and the path must appear single-quoted.
TEST(EvalInputs, TesseractRunsInEachModeItsUsersRunOnOneThreadWithoutAllocatorSettings) {
    ASSERT_EQ(std::size(kTesseractModes), 3u);
    EXPECT_EQ(kTesseractModes[0], 3);  // its default
    EXPECT_EQ(kTesseractModes[1], 4);
    EXPECT_EQ(kTesseractModes[2], 6);
    for (const int mode : kTesseractModes) {
        const std::string command = TesseractCommand("/tmp/x/page.png", mode);
        EXPECT_NE(command.find("--psm " + std::to_string(mode) + " "), std::string::npos) << command;
        EXPECT_NE(command.find("OMP_THREAD_LIMIT=1 "), std::string::npos) << command;
        EXPECT_NE(command.find("'/tmp/x/page.png'"), std::string::npos) << command;
        EXPECT_NE(command.find("-l chi_sim"), std::string::npos) << command;
        // None of these names may appear anywhere in the command, as a variable or otherwise.
        for (const char* setting : {"MALLOC", "LD_PRELOAD", "GLIBC_TUNABLES"})
            EXPECT_EQ(command.find(setting), std::string::npos) << command;
    }
}

// Worked case 1: the medians are 0.20, 0.04 and 0.25, so mode 4 wins; case 2: mode 3's median of
// 0.02 beats 0.03 although its mean is 0.31; case 3: all medians are 0.05 and the means are 0.187,
// 0.04 and 0.267, so mode 4 wins.
TEST(EvalInputs, BestModeHasTheLowestMedianTiesGoToTheLowerMeanThenTheFirstMode) {
    const struct {
        const char* what;
        std::map<int, std::vector<double>> cer;
        int best;
    } cases[] = {
        {"psm 4 reads ruled tables",
         {{3, {0.05, 0.20, 0.30}}, {4, {0.04, 0.03, 0.40}}, {6, {0.25, 0.30, 0.01}}},
         4},
        {"the median, not the mean",
         {{3, {0.02, 0.02, 0.90}}, {4, {0.03, 0.03, 0.03}}, {6, {0.10, 0.10, 0.10}}},
         3},
        {"equal medians: the lower mean",
         {{3, {0.01, 0.05, 0.50}}, {4, {0.01, 0.05, 0.06}}, {6, {0.05, 0.05, 0.70}}},
         4},
        {"all equal: the default mode", {{3, {0.1}}, {4, {0.1}}, {6, {0.1}}}, 3},
        {"even count: the middle two",
         {{3, {0.0, 0.1, 0.2, 0.3}}, {4, {0.0, 0.05, 0.3, 0.3}}, {6, {0.2, 0.2, 0.2, 0.2}}},
         3},
        {"a mode without readings is no candidate", {{3, {}}, {6, {0.3}}}, 6},
        {"no readings", {}, 0},
    };
    // Even count: the medians are 0.15, 0.175 and 0.2, so mode 3; a mode with an empty list is
    // skipped, and an empty map gives 0.
    for (const auto& c : cases) EXPECT_EQ(BestMode(c.cer), c.best) << c.what;
    // With an even count the two middle values are averaged: (0.1 + 0.2) / 2 = 0.15.
    EXPECT_DOUBLE_EQ(Median({0.0, 0.1, 0.2, 0.3}), 0.15);
}
