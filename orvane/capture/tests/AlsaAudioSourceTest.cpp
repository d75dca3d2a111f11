// The ALSA sound input against ALSA's own "null" device (which accepts any format and reports captured
// frames without filling them or pacing them) and a device name that does not exist.
#include <gtest/gtest.h>

#include <vector>

#include "record/AlsaAudioSource.h"
#include "TestWait.h"

TEST(AlsaAudioSource, AMissingDeviceGivesNoSource) {
    EXPECT_EQ(AlsaAudioSource::Open("orvane_no_such_device"), nullptr);
}

TEST(AlsaAudioSource, ConfiguresStartsAndReadsTheNullDevice) {
    auto source = AlsaAudioSource::Open("null");
    if (!source) GTEST_SKIP() << "ALSA has no null device here";
    EXPECT_EQ(source->SampleRate(), 44100);
    EXPECT_EQ(source->Channels(), 2);
    ASSERT_TRUE(source->Start());
    std::vector<int16_t> buffer(2 * 512, 1234);
    int total = 0, got = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        got = source->Read(buffer.data(), 512, 50);
        if (got > 0 && got <= 512) total += got;
        return total > 0 || got < 0 || got > 512;
    }));
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 512);
    EXPECT_GT(total, 0);
    EXPECT_EQ(source->Read(nullptr, 512, 10), 0);
}
