#pragma once
// The save road's message boxes as modal QMessageBoxes without owner window. GUI thread only.
#include "save/MessageNotifier.h"

class QtMessageNotifier : public imaging::MessageNotifier {
public:
    // A box with the text, the caption (may be empty), the icon and one OK button; returns when closed.
    void ShowMessage(const std::string& text, const std::string& caption, imaging::MessageIcon icon) override;
};
