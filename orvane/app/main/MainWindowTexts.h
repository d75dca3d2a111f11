#pragma once
// The main window's texts in the three UI languages (0 simplified Chinese, 1 traditional Chinese,
// 2 English): the sixteen message texts, the control texts, the tooltips of the small buttons and the
// bitmap resources of the image buttons. UTF-8. Any thread.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/DataExchange.h"

inline constexpr int kMessageTextCount = 16;
using MessageTexts = std::array<std::string, kMessageTextCount>;

// Indexes of the message texts the start-up shows.
inline constexpr int kTextNoCamera = 0;
inline constexpr int kTextNoMatchingDevice = 1;
inline constexpr int kTextTempFolder = 2;
inline constexpr int kTextCameraBusy = 3;
// ... and those of the device change and the settings command.
inline constexpr int kTextDocumentSizeBusy = 10;
inline constexpr int kTextSideSizeBusy = 11;
inline constexpr int kTextUnplugged = 15;

// The message texts of a language; nullopt for a number other than 0, 1, 2 (the texts stay as they were).
// Indexes 7, 8, 13 and 14 are never shown and stay empty.
std::optional<MessageTexts> MessageTextsOf(int language);

// The control texts set per language (group boxes, labels, check and radio buttons, the notice label
// 1166 excepted: see NoticeLineOf).
const std::vector<ControlText>& MainControlTexts();
// The tooltips of the rotate, switch and focus buttons.
const std::vector<ControlText>& MainTooltips();

// What to do when custom crop is chosen and no crop box is drawn yet.
std::string NoCropBoxText(int language);
// Why the thumbnail of a multi-page file that is still being collected cannot be deleted.
std::string CollectingThumbnailText(int language);

// The storage folder could not be opened: no program to open folders (no file manager) was found.
std::string NoFolderOpenerText(int language, const std::string& folder);

// The notice label's fixed line for languages 1 and 2 (language 0 shows the branding notice text).
std::string NoticeLineOf(int language);
// The notice of the window's own resource, shown until start-up sets another.
std::string ResourceNoticeText();

// The three bitmap resources of one image button: normal, pressed, hover.
struct ButtonBitmaps {
    int normal, pressed, hover;
};
struct LanguageBitmaps {
    int id;
    std::array<ButtonBitmaps, 3> byLanguage;  // 0, 1, 2
};
// The ten image buttons whose pictures follow the language.
const std::vector<LanguageBitmaps>& LanguageButtonBitmaps();
// The five whose pictures are the same in every language.
struct FixedBitmaps {
    int id;
    ButtonBitmaps bitmaps;
};
const std::vector<FixedBitmaps>& FixedButtonBitmaps();
// The button whose pictures are given with the fill flag (its disabled state shares the normal one).
inline constexpr int kFilledBitmapButton = 1041;

// The empty thumbnail slot and the recognised-text document.
inline constexpr int kEmptySlotBitmap = 165;
inline constexpr int kDocumentBitmap = 194;
