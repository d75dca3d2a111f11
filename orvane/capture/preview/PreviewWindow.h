#pragma once
// The preview's window seen from the Qt-free engine: the widget that shows the canvas, and the parent
// that makes it. The Qt side implements both (CPreviewParent); a null parent runs the preview without a
// window. All calls come from the thread that created the engine (the GUI thread).
#include <cstdint>
#include <memory>

#include "common/NotifyWindow.h"
#include "preview/PreviewMessages.h"

class CPreviewState;

class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    virtual void Show(bool show) = 0;
    // Moves the window to rect (the parent's client coordinates) and repaints it.
    virtual void Move(const PreviewRect& rect) = 0;
};

class IPreviewParent : public INotifyWindow {
public:
    // Creates the preview window at rect as a child of this parent, with its canvas stored in state
    // (CPreviewState::SetCanvas). Null when the window cannot be created.
    virtual std::unique_ptr<IPreviewWindow> CreatePreviewWindow(CPreviewState& state,
                                                                const PreviewRect& rect) = 0;

protected:
    ~IPreviewParent() = default;
};
