#pragma once
// Second interface of the network sources (TCP remote camera, network scanner streamer): the latest frame
// that the source decoded itself. Implementations take the source's own lock. Not owned through this
// interface (its destructor is protected).
#include <utility>
#include <vector>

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

// What the network sources' GetFrame hands over: image (8-bit BGR, or grey, which is widened to BGR
// first) as packed 24-bit rows, bottom row first, given to frame's set-frame operation. False for an
// empty image, another type, a null frame or a failing set-frame.
bool SetFrameFromImage(const cv::Mat& image, CDPrgb24* frame);

// The index-th (width, height) of a network source's size list into *width and *height: 0, or -1 (outputs
// untouched) for an index outside the list.
int SizeAt(const std::vector<std::pair<int, int>>& sizes, int index, int* width, int* height);
