#pragma once
// The parent of a preview window on the Qt side: makes the preview widget (CPreviewWidget) with its
// canvas (CObjectContainer) as a child of a widget, and relays the preview's posted messages
// (WM_PREVIEW_DBLCLK) to the owner window. A null parent widget gives a top-level preview window.
// Lives on the GUI thread and must outlive the previews made through it; Post may be called from any
// thread.
#include <memory>

#include <QPointer>
#include <QWidget>

#include "common/NotifyWindow.h"
#include "preview/PreviewWindow.h"

class CPreviewParent : public IPreviewParent {
public:
    // owner receives the posted messages (may be null).
    CPreviewParent(QWidget* parent, INotifyWindow* owner);

    std::unique_ptr<IPreviewWindow> CreatePreviewWindow(CPreviewState& state,
                                                        const PreviewRect& rect) override;
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    QPointer<QWidget> parent_;
    INotifyWindow* owner_;
};
