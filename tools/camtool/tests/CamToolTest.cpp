// orvane-camtool through its real command path against the virtual camera playing a sample page: what
// "list" prints and the picture "grab" writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../../../orvane/imaging/tests/support/RunCommand.h"
#include "../../../orvane/imaging/tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class CamToolTest : public testsupport::TestFolder {
protected:
    CamToolTest() : TestFolder("camtool_") {}

    // Draws the sample pages at 640 x 480 and lets the virtual camera play the first one only.
    void SetUp() override {
        TestFolder::SetUp();
        int code = -1;
        testsupport::RunCommand(std::string(SAMPLE_PAGES_TOOL) + " '" + Path("drawn") + "' 640x480", &code);
        ASSERT_EQ(code, 0);
        fs::create_directories(dir_ / "played");
        fs::copy_file(dir_ / "drawn" / "page1.jpg", dir_ / "played" / "page1.jpg");
        page_ = cv::imread(Path("played/page1.jpg"), cv::IMREAD_COLOR);
        ASSERT_EQ(page_.size(), cv::Size(640, 480));
        ::setenv("ORVANE_VIRTUAL_CAMERA", ("3C4D:1A2B:640x480:" + Path("played")).c_str(), 1);
        ::setenv("ORVANE_SYSFS_ROOT", Path("no-sysfs").c_str(), 1);  // no real cameras
    }
    void TearDown() override {
        ::unsetenv("ORVANE_VIRTUAL_CAMERA");
        ::unsetenv("ORVANE_SYSFS_ROOT");
        TestFolder::TearDown();
    }

    std::string CamTool(const std::string& args, int* code) {
        return testsupport::RunCommand(std::string(CAMTOOL) + " " + args, code);
    }

    cv::Mat page_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Rect& region) {
    cv::Mat diff;
    cv::absdiff(a(region), b(region), diff);
    const cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

TEST_F(CamToolTest, ListsTheVirtualCameraWithItsNodeIdsAndName) {
    int code = -1;
    const std::vector<std::string> lines = Lines(CamTool("list", &code));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(0 +/dev/orvane-virtual-camera +vid 3C4D pid 1A2B +Orvane Virtual Camera\s*)")))
        << lines[0];
}

TEST_F(CamToolTest, GrabWritesTheSamplePageAtTheAskedSize) {
    int code = -1;
    const std::string out = Path("grab.png");
    const std::string said = CamTool("grab 0 640x480 mjpg '" + out + "'", &code);
    ASSERT_EQ(code, 0) << said;
    EXPECT_NE(said.find("640x480 MJPG"), std::string::npos) << said;
    const cv::Mat grabbed = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_EQ(grabbed.size(), cv::Size(640, 480));

    // The page lies upright in the middle, light, on a dark brown table; the picture is the page's
    // through one more JPEG round, so it differs by little anywhere.
    const cv::Rect middle(220, 140, 200, 200), corner(0, 0, 40, 40);
    const cv::Scalar paper = cv::mean(grabbed(middle)), table = cv::mean(grabbed(corner));
    EXPECT_GT(paper[0], 180);
    EXPECT_GT(paper[1], 180);
    EXPECT_GT(paper[2], 180);
    EXPECT_LT(table[2], 110);
    EXPECT_LT(table[0], table[2]) << "brown: more red than blue";
    EXPECT_LT(MeanDifference(grabbed, page_, middle), 8);
    EXPECT_LT(MeanDifference(grabbed, page_, corner), 8);
    EXPECT_LT(MeanDifference(grabbed, page_, cv::Rect(0, 0, 640, 480)), 8);
}

}  // namespace
