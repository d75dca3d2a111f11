/*
 * Keeps the preview's state and tells the window through changed_ after each change. ShowCard has
 * the card-face library compose a face into photoFile and loads that file back as a bitmap.
 * TurnOver, TogglePin and Close only flip flags. The keep timer, restarted by ShowCard and
 * TogglePin, closes an unpinned visible preview when it fires. Print sends the last composed file
 * with settings read afresh.
 */
#include "CardPreview.h"

#include <QString>

#include "CardFaceLibrary.h"
#include "CardTimer.h"
#include "records/DateText.h"
#include "road/CardPrintCause.h"
#include "settings/IniStruct.h"

CardPreview::CardPreview(CardFaceLibrary& faces, CardTimer& keepTimer, platform::PrintSystem& printSystem)
    : faces_(faces), timer_(keepTimer), printSystem_(printSystem) {
    timer_.SetTimeout([this] { KeepTimerTimeout(); });
}

void CardPreview::SetPrintPosition(int xMm, int yMm) {
    printX_ = xMm;
    printY_ = yMm;
}

void CardPreview::Changed() {
    if (changed_) changed_();
}

bool CardPreview::ShowCard(const CardTextRecord& card, const std::string& photoFile) {
    // The first Changed() reports the face as hidden, so the window drops the old face even when
    // composing then fails.
    timer_.Start(kKeepTimeMs);
    faceShown_ = false;
    Changed();
    // Pennalo composes faces above 3 (and so any stray value) as face 0; draw them as face 0 too.
    int face = IniStruct().ReadFace();
    if (face < 0 || face > 3) face = 0;
    if (photoFile.empty() || !faces_.SaveCardFaceData2Bmp(card, photoFile, static_cast<unsigned>(face)))
        return false;
    QImage bitmap;
    // The library writes the composed face into photoFile itself, so the same path is then read
    // back as a bitmap.
    if (!bitmap.load(QString::fromStdString(photoFile), "BMP")) return false;
    bitmap_ = std::move(bitmap);
    facePath_ = photoFile;
    face_ = face;
    visible_ = true;
    faceShown_ = true;
    Changed();
    return true;
}

void CardPreview::TurnOver() {
    front_ = !front_;
    Changed();
}

void CardPreview::TogglePin() {
    timer_.Start(kKeepTimeMs);
    pinned_ = !pinned_;
    Changed();
}

void CardPreview::Close() {
    timer_.Stop();
    // The timer stops even for a hidden preview, but the window is told only when visibility
    // actually changes.
    if (!visible_) return;
    visible_ = false;
    Changed();
}

void CardPreview::CloseUnlessPinned() {
    if (!pinned_) Close();
}

void CardPreview::KeepTimerTimeout() {
    if (!pinned_ && visible_) Close();
}

CardPreview::PrintOutcome CardPreview::Print(std::time_t now) {
    const IniStruct ini;
    // With Title "X", the caption is "X", two blanks, then DateTimeText(now); PrintTitleFlag "0"
    // gives no caption at all.
    const std::string caption =
        ini.ReadPrintTitleFlag() == "0" ? std::string() : ini.ReadTitle() + "  " + DateTimeText(now);
    PrintOutcome out;
    out.printed = faces_.PrintCard3("", facePath_, static_cast<short>(printX_), static_cast<short>(printY_),
                                    caption, ini.ReadProportion(), ini.ReadCaptionBelow() ? 1 : 0);
    if (out.printed) {
        const std::string held = CardPrintHeldText(printSystem_);
        // The paused-queue note is added on its own line only when the print system reports one.
        out.message = held.empty() ? std::string(kPrinted) : std::string(kPrinted) + "\n" + held;
    } else {
        out.message = CardPrintFailureText(printSystem_);
    }
    return out;
}

QPoint CardPreview::FaceOffset(int face, QSize bitmap, bool front) {
    if (front) return {0, 0};
    // Face 0 holds the front above the back in one bitmap, so the back is its lower half moved up:
    // a 323 × 400 bitmap draws at (0, -200); other faces shift left by half the width.
    if (face == 0) return {0, -bitmap.height() / 2};
    return {-bitmap.width() / 2, 0};
}
