/*
 * Builds a preview window. The canvas goes into the state, the widget keeps a raw pointer to it,
 * and the returned handle owns the widget. Posted messages go to the owner window only when one
 * was given.
 */
#include "preview/PreviewParent.h"

#include "preview/ObjectContainer.h"
#include "preview/PreviewState.h"
#include "preview/PreviewWidget.h"

namespace {

// Owns the widget unless the parent widget has deleted it first.
class PreviewWindowHandle : public IPreviewWindow {
public:
    explicit PreviewWindowHandle(CPreviewWidget* widget) : widget_(widget) {}
    // QPointer turns null once the parent widget has deleted the widget, and deleting null does
    // nothing, so the widget is never deleted twice.
    ~PreviewWindowHandle() override { delete widget_.data(); }

    void Show(bool show) override {
        if (widget_) widget_->setVisible(show);
    }
    void Move(const PreviewRect& rect) override {
        if (!widget_) return;
        // PreviewRect holds edges, so width is right minus left and height is bottom minus top.
        widget_->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        widget_->update();
    }

private:
    QPointer<CPreviewWidget> widget_;
};

}  // namespace

CPreviewParent::CPreviewParent(QWidget* parent, INotifyWindow* owner) : parent_(parent), owner_(owner) {}

std::unique_ptr<IPreviewWindow> CPreviewParent::CreatePreviewWindow(CPreviewState& state,
                                                                    const PreviewRect& rect) {
    auto canvas = std::make_unique<CObjectContainer>();
    // Taken before the move, because SetCanvas takes ownership; the widget and the first layout
    // below still need the canvas.
    CObjectContainer* canvasPointer = canvas.get();
    state.SetCanvas(std::move(canvas));
    auto* widget = new CPreviewWidget(state, canvasPointer, parent_.data());
    widget->setWindowTitle(QStringLiteral("ShowVideoWindow"));
    widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    {
        // A hidden parent delays the resize event; the canvas lays out the first frame at this size.
        auto lock = state.Lock();
        canvasPointer->SetClientSize(widget->width(), widget->height());
    }
    widget->show();
    return std::make_unique<PreviewWindowHandle>(widget);
}

void CPreviewParent::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (owner_) owner_->Post(message, wParam, lParam);
}
