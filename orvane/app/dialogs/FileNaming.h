#pragma once
// The rules of the file-naming dialogs without widgets: splitting the prefix list, the checks of the
// prefix editor and of the free file-name dialog, and their message texts (UTF-8). Any thread.
#include <string>
#include <vector>

// Cuts text at every '|' and appends each piece in order; the first empty piece (an empty text, a leading
// or trailing bar, two bars in a row) ends the split with false, keeping the pieces found before it.
bool SplitPrefixList(const std::string& text, std::vector<std::string>& pieces);

// The prefix editor's check: the whole text splits without an empty piece, and no piece holds a control
// character (Sys.ini cannot store line breaks) or '/' (it would make the prefix a folder path). On true,
// prefixes holds the pieces; on false it is left empty.
bool AcceptPrefixList(const std::string& text, std::vector<std::string>& prefixes);

// The prefix editor's message for a refused list, by UI language (any other number: simplified Chinese).
std::string PrefixListErrorText(int language);

// The free file-name dialog's check of a name.
enum class FreeNameCheck { Ok, ForbiddenCharacter, Empty, LeadingDot };
// ForbiddenCharacter for any of \ / : * ? < > |, else Empty for an empty name, else LeadingDot for a name
// that starts with '.' (a hidden file: ".." would be saved as "...jpg"), else Ok.
FreeNameCheck CheckFreeFileName(const std::string& name);

struct FreeNameMessages {
    std::string forbidden;
    std::string empty;
    std::string leadingDot;
};
FreeNameMessages FreeNameMessagesFor(int language);
