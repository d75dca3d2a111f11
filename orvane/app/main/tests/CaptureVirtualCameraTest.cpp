// The capture road end to end with the virtual camera playing a photographed page: the capture button
// finds the page in the live picture and writes it as the counter's JPEG with the set DPI, and the PDF
// button leaves a one-page PDF in place of the picture. The capture layer reads ORVANE_VIRTUAL_CAMERA
// once, at its first device look-up, so this test runs in a process of its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cstdlib>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "RunCommand.h"
#include "VideoController.h"
#include "main/CaptureDialogs.h"

using namespace mainwintest;

namespace {

// A white page turned by 8 degrees on a dark desk, with lines of "text", filling the middle of a
// 640 × 480 picture.
cv::Mat DeskWithPage() {
    cv::Mat desk(480, 640, CV_8UC3, cv::Scalar(45, 50, 55));
    const cv::RotatedRect page(cv::Point2f(320, 240), cv::Size2f(380, 280), 8);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(desk, polygon, cv::Scalar(245, 245, 245));
    for (int y = 150; y <= 210; y += 20) cv::line(desk, {220, y}, {400, y + 25}, cv::Scalar(30, 30, 30), 4);
    return desk;
}

TEST(CaptureWithVirtualCamera, CaptureFindsThePageAndPdfReplacesThePicture) {
    MainWindowWorld world("capture_virtual");
    const fs::path pictures = world.Dir() / "pictures";
    fs::create_directories(pictures);
    ASSERT_TRUE(cv::imwrite((pictures / "page.png").string(), DeskWithPage()));
    const std::string camera = "3C4D:1A2B:640x480:" + pictures.string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", camera.c_str(), 1);
    const fs::path store = world.Dir() / "store";
    world.WriteSysIni({{"FILE", "FOLDPATH", store.string()},
                       {"FILE", "TypeofImageName", "0"},
                       {"FILE", "PREFIX", "IMG"},
                       {"IMAGE", "INDEX", "0"},
                       {"Device", "Type", "0"},
                       {"IMAGE", "DocCamWidth", "640"},
                       {"IMAGE", "DocCamHeight", "480"},
                       {"IMAGE", "XDPI", "150"},
                       {"IMAGE", "YDPI", "150"},
                       {"IMAGE", "CUTPAGETYPE", "1"}});
    OrvaneServices services = world.Services();
    std::vector<std::string> played;
    services.playSound = [&](const std::string& file) { played.push_back(file); };
    auto dlg = std::make_unique<COrvaneDlg>(services);
    ASSERT_TRUE(dlg->OnInitDialog());
    // the page is in the live picture once the preview has a frame with a bright middle below the text
    double middle = -1;
    ASSERT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        const cv::Mat frame = dlg->docCamera->GetFrame();
        if (frame.size() != cv::Size(640, 480)) return false;
        middle = cv::mean(frame(cv::Rect(300, 260, 40, 40)))[0];
        return middle > 200;
    })) << "middle "
        << middle;

    FindControl<QAbstractButton>(dlg.get(), 1018)->click();
    const fs::path folder = dlg->settings.effectiveFolder;
    const fs::path jpeg = folder / "IMG00000.jpg";
    ASSERT_TRUE(fs::exists(jpeg));
    const cv::Mat saved = cv::imread(jpeg.string());
    // the page alone, upright: about its own size, and white with the desk cut away
    EXPECT_NEAR(380, saved.cols, 30);
    EXPECT_NEAR(280, saved.rows, 30);
    EXPECT_GT(cv::mean(saved)[0], 180);
    EXPECT_EQ(1, dlg->settings.counter);
    EXPECT_EQ(jpeg.string(), dlg->Thumbnails()[0]->GetPath());

    FindControl<QAbstractButton>(dlg.get(), 1024)->click();
    const fs::path pdf = folder / "IMG00001.pdf";
    EXPECT_FALSE(fs::exists(folder / "IMG00001.jpg"));
    int exitCode = -1;
    const std::string info = testsupport::RunCommand("pdfinfo '" + pdf.string() + "'", &exitCode);
    EXPECT_EQ(0, exitCode) << info;
    const size_t pages = info.find("Pages:");
    ASSERT_NE(std::string::npos, pages) << info;
    EXPECT_EQ(1, std::atoi(info.c_str() + pages + 6));
    EXPECT_EQ(2, dlg->settings.counter);
    EXPECT_EQ(2u, played.size());

    dlg->DestroyWindow();
    EXPECT_EQ("2", world.Read("IMAGE", "INDEX"));
    dlg.reset();
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
}

}  // namespace
