#pragma once
// A group box with a rounded frame and its own caption: either a caption band across the top (style 1)
// over a client area of its own colour, or a frame with the caption on its top line (style 0). The
// caption has one blank before and after it. Colours start as the system's (frame: mid, band: button
// face, client: window, caption: button text). GUI thread only.
#include <QColor>
#include <QGroupBox>

class CXPGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CXPGroupBox(QWidget* parent = nullptr);

    CXPGroupBox& SetFrameColour(const QColor& c);
    CXPGroupBox& SetBandColour(const QColor& c);
    CXPGroupBox& SetClientColour(const QColor& c);
    CXPGroupBox& SetCaptionTextColour(const QColor& c);
    // 0 frame with the caption on its top line, any other value a caption band.
    CXPGroupBox& SetCaptionStyle(int style);
    // 0 left, 1 centre, 2 right.
    CXPGroupBox& SetCaptionAlignment(int align);
    CXPGroupBox& SetBold(bool on);
    CXPGroupBox& SetFace(const QString& face);
    CXPGroupBox& SetPointSize(int points);
    CXPGroupBox& SetFontDescription(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CXPGroupBox& Changed();

    QColor frame_, band_, client_, captionText_;
    int style_ = 0;
    int align_ = 0;
};
