// Start-up's device road against the virtual camera: the process-wide V4L2 ops pick up
// ORVANE_VIRTUAL_CAMERA when they are first used, so this test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>

#include "CBrandingData.h"
#include "CSystemInfo.h"
#include "CameraModels.h"
#include "ControllerTestSupport.h"
#include "DeviceSelection.h"
#include "VideoController.h"

using namespace ctltest;

TEST(VirtualCameraSelection, DocumentCameraIsModel0AndStreamsItsDefaultSize) {
    const fs::path dir = FreshDir("virtual");
    fs::create_directories(dir / "sys" / "class" / "video4linux");  // no real cameras
    fs::create_directories(dir / "pictures");
    fs::create_directories(dir / "exe");
    // One page: a blue left half and a red right half, so the picture and its orientation can be told
    // apart from the device's test pattern once it has come through the preview.
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(200, 60, 30));
    page(cv::Rect(320, 0, 320, 480)).setTo(cv::Scalar(30, 60, 200));
    ASSERT_TRUE(cv::imwrite((dir / "pictures" / "page1.png").string(), page));
    ::setenv("ORVANE_SYSFS_ROOT", (dir / "sys").c_str(), 1);
    ::setenv("ORVANE_EXE_DIR", (dir / "exe").c_str(), 1);
    const std::string camera = "3C4D:1A2B:640x480,1280x960,2592x1944:" + (dir / "pictures").string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", camera.c_str(), 1);

    CSystemInfo s;
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("3C4D", s.docVid);
    EXPECT_EQ("1A2B", s.docPid);
    IdentifyCameraModel(s);
    EXPECT_EQ(0, s.cameraModel);
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(2592, s.docWidth);
    EXPECT_EQ(1944, s.docHeight);

    FakeParent parent;
    {
        CVideoController c;
        c.Init(1, 0);
        ASSERT_GT(c.GetDeviceCount(s.docVid, s.docPid), 0);
        ProbeCameraCapabilities(s);
        EXPECT_EQ(1, s.docHasMjpg);
        c.SetMjpgMode(s.mjpgMode == 1 ? 1 : 0);
        // The sanitizer trees stream a small size: there a frame of the full size takes seconds to come
        // through, and the size rule is the same in every tree.
        const cv::Size size =
            testsupport::kSanitizerTree ? cv::Size(640, 480) : cv::Size(s.docWidth, s.docHeight);
        c.SetResolution(size.width, size.height);
        ASSERT_EQ(0, c.Open(&parent, s.docVid, s.docPid, "", PreviewRect{0, 0, 800, 600}, false, 0));
        int w = 0, h = 0;
        c.GetResolution(&w, &h);
        EXPECT_EQ(size.width, w);
        EXPECT_EQ(size.height, h);
        ASSERT_TRUE(c.Start());
        ASSERT_TRUE(WaitUntil([&] { return !c.GetFrame().empty(); }));
        const cv::Mat frame = c.GetFrame();
        EXPECT_EQ(size, frame.size());
        ASSERT_EQ(CV_8UC3, frame.type());
        const cv::Vec3b left = frame.at<cv::Vec3b>(size.height / 2, size.width / 4),
                        right = frame.at<cv::Vec3b>(size.height / 2, size.width * 3 / 4);
        EXPECT_GT(left[0], left[2] + 60) << "left half stays blue";
        EXPECT_GT(right[2], right[0] + 60) << "right half stays red";
        c.Close();
    }
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
    ::unsetenv("ORVANE_SYSFS_ROOT");
    ::unsetenv("ORVANE_EXE_DIR");
    fs::remove_all(dir);
}
