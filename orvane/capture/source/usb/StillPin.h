#pragma once
// A camera's still-picture output, apart from its video stream. Linux UVC has no still-image method, so
// real cameras have none; a test camera may provide one. The pin delivers each still picture (a JPEG, or
// YUY2 of exactly width * height * 2 bytes) to the sink on a thread of its own, when triggered and also on
// its own (the camera's snapshot button).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct StillPinFormat {
    uint32_t fourcc = 0;  // V4L2 pixel format (YUYV or MJPG)
    int width = 0;
    int height = 0;
};

class IStillPin {
public:
    using Sink = std::function<void(const unsigned char* data, size_t length)>;
    virtual ~IStillPin() = default;
    // The formats the pin offers, in its own order.
    virtual std::vector<StillPinFormat> Formats() = 0;
    // Chooses one of Formats(); false when refused.
    virtual bool SetFormat(const StillPinFormat& format) = 0;
    // The sink receives every still picture until it is cleared (an empty function). Clearing waits for a
    // delivery in progress to end.
    virtual void SetSink(Sink sink) = 0;
    // Asks for one still picture.
    virtual void Trigger() = 0;
};
