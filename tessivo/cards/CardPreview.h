#pragma once
// The card preview window's behaviour without its widgets: one record's card face, composed by Pennalo,
// shown one side at a time, turned over, pinned, printed and closed. It closes by itself 3000 ms after it
// was last filled (or its pin last pressed) unless pinned; the pinned state survives closing and
// reopening. The window (TShowIDInfoFrm) draws FaceBitmap() at FaceOffset() into its 323 × 200 face
// image and shows itself while Visible(); it repaints after each change callback.
// Settings come from Quillet.ini beside the executable. Main thread only.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <ctime>
#include <functional>
#include <string>

#include "CardRecords.h"

class CardFaceLibrary;
class CardTimer;
namespace platform {
class PrintSystem;
}

class CardPreview {
public:
    static constexpr int kKeepTimeMs = 3000;
    static constexpr int kFaceWidth = 323;
    static constexpr int kFaceHeight = 200;
    static constexpr const char* kPrinted = "打印任务已成功发向打印机";

    // None is owned; all must outlive the preview. The timer's timeout is taken over. printSystem is asked
    // why a print failed.
    CardPreview(CardFaceLibrary& faces, CardTimer& keepTimer, platform::PrintSystem& printSystem);

    // The print position in millimetres, as the main window read it when it was shown.
    void SetPrintPosition(int xMm, int yMm);
    // Called after every change the window must show.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // Restarts the keep timer and hides the face; composes the face chosen by [print] Face over
    // photoFile; on success loads it, shows the front or back as last chosen and makes the preview
    // visible. False when the face could not be composed or loaded (nothing new is shown).
    bool ShowCard(const CardTextRecord& card, const std::string& photoFile);
    void TurnOver();   // front <-> back
    void TogglePin();  // restarts the keep timer
    void Close();
    void CloseUnlessPinned();

    struct PrintOutcome {
        bool printed = false;
        // kPrinted (for the one-button box), with a note when the queue is paused; else the print system's
        // cause (CardPrintFailureText)
        std::string message;
    };
    // Prints the composed face: caption [Sys] Title + two blanks + now, empty when [Sys] PrintTitleFlag
    // is "0"; scale [print] proportion; the band below unless [Sys] Postion is "UP".
    PrintOutcome Print(std::time_t now);

    bool Visible() const { return visible_; }
    bool Pinned() const { return pinned_; }
    bool FrontShown() const { return front_; }
    bool FaceShown() const { return faceShown_; }
    // The composed face, its file and the [print] Face it was composed with (0-3).
    const QImage& FaceBitmap() const { return bitmap_; }
    const std::string& FacePath() const { return facePath_; }
    int Face() const { return face_; }
    // Where the bitmap is drawn in the face image for the side shown.
    QPoint FaceOffset() const { return FaceOffset(face_, bitmap_.size(), front_); }
    // Face 0 (front above back): the back at (0, -height / 2); faces 1-3 (side by side, or one side):
    // the back at (-width / 2, 0); the front always at (0, 0).
    static QPoint FaceOffset(int face, QSize bitmap, bool front);

private:
    void KeepTimerTimeout();
    void Changed();

    CardFaceLibrary& faces_;
    CardTimer& timer_;
    platform::PrintSystem& printSystem_;
    std::function<void()> changed_;
    int printX_ = 0;
    int printY_ = 0;
    bool pinned_ = false;
    bool front_ = true;
    bool visible_ = false;
    bool faceShown_ = false;
    int face_ = 0;
    QImage bitmap_;
    std::string facePath_;
};
