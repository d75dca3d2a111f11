#pragma once
// The floating card preview: a borderless, stay-on-top tool window of its own (no parent, no task-bar
// button) showing one side of a record's card face in its 323 × 200 face image, with buttons to close it,
// turn the card over, print it and pin it. Its behaviour is CardPreview's; this window draws it.
// Messages go through two callbacks: the one-button box (inform) and the plain message box (message).
// GUI thread only.
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "CardPreview.h"

class CardFaceLibrary;
class CardTimer;
class QLabel;
class QToolButton;
class TImageTitle;

class TShowIDInfoFrm : public QWidget {
    Q_OBJECT

public:
    using ShowText = std::function<void(const QString& text)>;

    static constexpr const char* kTitle = "身份证信息";

    // faces and printSystem must outlive the window. keepTimer: the 3000 ms timer (a QTimer when null;
    // tests pass a fake).
    TShowIDInfoFrm(CardFaceLibrary& faces, platform::PrintSystem& printSystem,
                   std::unique_ptr<CardTimer> keepTimer = nullptr);
    ~TShowIDInfoFrm() override;

    void setInform(ShowText inform) { inform_ = std::move(inform); }
    void setMessage(ShowText message) { message_ = std::move(message); }

    CardPreview& Preview() { return *preview_; }

    // Composes and shows the card; false when nothing could be shown.
    bool ShowCard(const CardTextRecord& card, const std::string& photoFile);
    // Draws the chosen side into the face image and shows the window.
    void DrawFace(bool front);
    void sb_CloseClick();
    void sb_ChangeGroundClick();
    void sb_NailedClick();
    void sb_PrintClick();
    // The main window's two closing operations.
    void CloseUnlessPinned();
    void CloseNow();

    TImageTitle* Title = nullptr;
    QLabel* Image1 = nullptr;  // the face image, 323 × 200
    QToolButton* sb_Close = nullptr;
    QToolButton* sb_ChangeGround = nullptr;
    QToolButton* sb_Print = nullptr;
    QToolButton* sb_Nailed = nullptr;
    QLabel* i_Nailed = nullptr;  // il_Icon picture 0 (not pinned) or 1 (pinned)
    QPixmap il_Icon[2];

private:
    void Refresh();

    std::unique_ptr<CardTimer> timer_;
    std::unique_ptr<CardPreview> preview_;
    ShowText inform_, message_;
    bool placed_ = false;
};
