#pragma once
// The in-process preview variant (a controller preview mode of 0, which no caller that opens a camera
// uses). It differs from CShowVideoThread only where its canvas is its own part: Create needs a parent
// and fails without a window, and SetRotation does not wait for a canvas.
#include "preview/ShowVideoPro.h"

class CShowVideoImpl : public CShowVideoPro {
public:
    CShowVideoImpl() = default;
    ~CShowVideoImpl() override;

    bool Create(IPreviewParent* parent, const PreviewRect& rect) override;
    bool SetRotation(int angle) override;
    void StepZoom(bool in) override;
};
