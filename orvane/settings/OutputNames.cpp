#include "OutputNames.h"

FreeNameCheck CheckFreeFileName(std::string_view name) {
    if (name.find_first_of("\\/:*?<>|") != std::string_view::npos) return FreeNameCheck::ForbiddenCharacter;
    if (name.empty()) return FreeNameCheck::Empty;
    if (name.front() == '.') return FreeNameCheck::LeadingDot;
    if (name.size() > kMaxOutputStemBytes) return FreeNameCheck::TooLong;
    return FreeNameCheck::Ok;
}
