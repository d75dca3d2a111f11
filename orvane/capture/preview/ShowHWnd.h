#pragma once
// Interface root of the preview engines: the window that shows the preview.
class IPreviewWindow;

class IShowHWnd {
public:
    virtual ~IShowHWnd() = default;
    // The preview window; null before Create and for a preview without a window.
    virtual IPreviewWindow* GetHWnd() const = 0;
};
