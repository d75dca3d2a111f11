/*
 * Records the screen with the Qt device set after replacing its sound input by one that opens
 * nothing, then probes the written file. The file must have a video stream and no audio stream,
 * and the video's width and height are the primary screen's physical pixel size rounded down to
 * even numbers. The fixture's folder supplies the output path.
 */
#include "record/QtRecordDevices.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "../../tests/RecordTestSupport.h"

namespace {

class QtRecordDevicesTest : public testsupport::TestFolder {
protected:
    QtRecordDevicesTest() : testsupport::TestFolder("qtrecord_") {}
};

}  // namespace

// Without a sound input the video takes the screen's size; offscreen that is the virtual screen's.
TEST_F(QtRecordDevicesTest, WithoutSoundTheVideoHasTheScreensSize) {
    int argc = 1;
    char name[] = "qt_record_devices_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Geometry is in device-independent pixels; multiplying by the pixel ratio gives the physical
    // size the capture sees.
    const QSize expected = screen->geometry().size() * screen->devicePixelRatio();

    RecordDevices devices = QtRecordDevices();
    devices.openAudio = [] { return std::unique_ptr<IAudioSource>(); };  // no sound input
    recordtest::FakePreview preview(cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 180, 220)));
    RecordGraph graph;
    const std::string file = Path("screen.asf");
    ASSERT_EQ(StartRecordGraph(graph, &preview, file, 640, 360, 10, 462500, devices), S_OK);
    ASSERT_TRUE(recordtest::KeepRecording(preview, 300));
    ASSERT_EQ(StopRecordGraph(graph), S_OK);

    const auto probe = recordtest::Probe(file);
    ASSERT_TRUE(probe.Stream("video"));
    EXPECT_EQ(probe.Stream("audio"), nullptr);
    // Halving and doubling rounds down to an even number, e.g. 1025 becomes 1024.
    EXPECT_EQ(probe.Stream("video")->at("width"), std::to_string(expected.width() / 2 * 2));
    EXPECT_EQ(probe.Stream("video")->at("height"), std::to_string(expected.height() / 2 * 2));
}
