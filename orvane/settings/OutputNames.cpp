/*
 * Validates user-typed file names and naming prefixes against one set of rules; a prefix is judged
 * by the longest name it can make.
 */
#include "OutputNames.h"

#include <string>

FreeNameCheck CheckFreeFileName(std::string_view name) {
    if (name.find_first_of("\\/:*?<>|") != std::string_view::npos) return FreeNameCheck::ForbiddenCharacter;
    if (name.empty()) return FreeNameCheck::Empty;
    if (name.front() == '.') return FreeNameCheck::LeadingDot;
    if (name.size() > kMaxOutputStemBytes) return FreeNameCheck::TooLong;
    return FreeNameCheck::Ok;
}

FreeNameCheck CheckNamePrefix(std::string_view prefix) {
    for (unsigned char c : prefix)
        if (c < 0x20 || c == 0x7F || c == '/') return FreeNameCheck::ForbiddenCharacter;
    // the name the prefix makes with the longest counter
    std::string name(prefix);
    // INT_MAX, the widest counter, adds 10 bytes, so a prefix longer than kMaxOutputStemBytes - 10
    // bytes is TooLong.
    name += "2147483647";
    const FreeNameCheck check = CheckFreeFileName(name);
    return check == FreeNameCheck::LeadingDot || check == FreeNameCheck::TooLong ? check : FreeNameCheck::Ok;
}
