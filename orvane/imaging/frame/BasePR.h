#pragma once
// Abstract owner of one frame buffer. Every operation has a failing default (false, null or an empty
// image); CDPrgb24 implements them for packed 24-bit frames.
#include <string>

#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

class CBasePR {
public:
    virtual ~CBasePR() = default;
    virtual bool SetFrame(const unsigned char* /*src*/, int /*width*/, int /*height*/, int /*angle*/) {
        return false;
    }
    virtual bool Rotate(const unsigned char* /*src*/, unsigned char* /*dst*/, int /*width*/, int /*height*/,
                        int /*angle*/) {
        return false;
    }
    virtual bool SetScaled(const unsigned char* /*src*/, int /*width*/, int /*height*/, int /*step*/) {
        return false;
    }
    virtual bool SaveBitmap(const std::string& /*path*/, const imaging::FrameRect& /*rect*/) { return false; }
    virtual bool SaveBitmap(const std::string& /*path*/) { return false; }
    virtual unsigned char* GetBuffer() { return nullptr; }
    virtual unsigned char** GetBufferField() { return nullptr; }
    virtual bool GetSize(int* /*width*/, int* /*height*/) { return false; }
    virtual cv::Mat ToMat() { return {}; }
    virtual cv::Mat Crop(const imaging::FrameRect& /*rect*/) { return {}; }
};
