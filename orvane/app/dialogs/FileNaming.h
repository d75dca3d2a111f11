#pragma once
// The rules of the file-naming dialogs without widgets: splitting the prefix list, the checks of the
// prefix editor and of the free file-name dialog, and their message texts (UTF-8). Any thread.
#include <string>
#include <vector>

#include "OutputNames.h"

// Cuts text at every '|' and appends each piece in order; the first empty piece (an empty text, a leading
// or trailing bar, two bars in a row) ends the split with false, keeping the pieces found before it.
bool SplitPrefixList(const std::string& text, std::vector<std::string>& pieces);

// The prefix editor's check: the whole text splits without an empty piece, and no piece holds a control
// character (Sys.ini cannot store line breaks) or '/' (it would make the prefix a folder path), starts
// with '.' (the files would be hidden) or is too long for a file name together with the counter (as the
// free names are checked). On true, prefixes holds the pieces; on false it is left empty, and why (when
// given) tells FreeNameCheck::LeadingDot or TooLong for a piece refused for that, else Ok.
bool AcceptPrefixList(const std::string& text, std::vector<std::string>& prefixes,
                      FreeNameCheck* why = nullptr);

// The prefix editor's message for a refused list, by UI language (any other number: simplified Chinese).
std::string PrefixListErrorText(int language);

struct FreeNameMessages {
    std::string forbidden;
    std::string empty;
    std::string leadingDot;
    std::string tooLong;
};
FreeNameMessages FreeNameMessagesFor(int language);

// The free file-name dialog's texts by UI language (any other number: simplified Chinese): the label
// 1162 and the OK and Cancel buttons.
struct FreeNameDialogTexts {
    const char* label;
    const char* ok;
    const char* cancel;
};
FreeNameDialogTexts FreeNameDialogTextsFor(int language);
