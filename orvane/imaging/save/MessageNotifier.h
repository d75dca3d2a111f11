#pragma once
// The message boxes of the capture save road. Document imaging shows nothing itself: the desktop
// implementation (orvane_imaging_qt) shows a modal box without owner window, and tests record the calls.
#include <string>

namespace imaging {

enum class MessageIcon { None, Information, Warning, Error };

class MessageNotifier {
public:
    virtual ~MessageNotifier() = default;
    // Shows text (UTF-8) with caption (may be empty) and icon, and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

}  // namespace imaging
