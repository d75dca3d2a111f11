#pragma once
// The picture source of a recording: what the document camera's preview shows.
//
// The preview engine implements it. The recorder's writer thread calls GetRecordImage once per video
// frame, at the frame rate, while holding the writer's lock; the GUI thread clears the writer's pointer to
// the source under that same lock before the source may go away (StopRecordGraph), so a source must stay
// alive until the recording is stopped.
#include <opencv2/core.hpp>

class IRecordImageSource {
public:
    // A BGR picture (CV_8UC3; CV_8UC1 grey and CV_8UC4 BGRA are converted) of the preview's current
    // display rendering, or an empty Mat when there is none; the preview hands pictures out only while its
    // recording flag is set. The result must not share pixels that another thread may change. Called on the
    // writer thread: it must neither wait on the GUI thread (the GUI thread may be waiting for the writer
    // to end) nor call back into the recording.
    virtual cv::Mat GetRecordImage() = 0;

protected:
    ~IRecordImageSource() = default;
};
