#pragma once
// The preview engine the program creates. Its preview window is a widget of the parent; the canvas,
// which the window sets into the state when it is made, is reached only through the state's lock (the
// engine's stand-in for the original window thread). With a null parent the preview runs without a
// window and without a canvas: frames, grabs and pieces work, canvas operations answer 1.
#include "preview/ShowVideoPro.h"

class CShowVideoThread : public CShowVideoPro {
public:
    CShowVideoThread() = default;
    // Stops and joins both threads, destroys the window, then its canvas.
    ~CShowVideoThread() override;

    bool Create(IPreviewParent* parent, const PreviewRect& rect) override;
    bool SetRotation(int angle) override;
    // WM_PREVIEW_SET kind 6.
    void StepZoom(bool in) override;
};
