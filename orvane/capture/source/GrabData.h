#pragma once
// Second interface of the network sources (TCP remote camera, network scanner streamer): the latest frame
// that the source decoded itself. Implementations take the source's own lock. Not owned through this
// interface (its destructor is protected).
#include <opencv2/core.hpp>

class CDPrgb24;

class IGrabData {
public:
    // Copies the latest decoded picture bottom-up as packed 24-bit rows into frame (its set-frame
    // operation); false when there is none or frame is null. Default false.
    virtual bool GetFrame(CDPrgb24* frame);
    // A copy of the latest decoded picture; empty when none (default).
    virtual cv::Mat GetImage();

protected:
    IGrabData() = default;
    ~IGrabData() = default;
};
