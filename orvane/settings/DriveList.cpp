/*
 * Build turns the bit mask from the injected source into "X:\n" entries for bits 0 to 25 (A to Z)
 * and keeps their count; a zero mask keeps the errno the source left instead.
 */
#include "DriveList.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "DebugOutput.h"
#include "Paths.h"

DriveList::DriveList() : source_(platform::LogicalDriveMask) {}

DriveList::DriveList(MaskSource source) : source_(std::move(source)) {}

int DriveList::Build() {
    std::vector<std::string>().swap(drives);
    // Cleared first so that lastError holds only what the source set; a missing source also yields
    // mask 0.
    errno = 0;
    const uint32_t mask = source_ ? source_() : 0;
    if (mask == 0) {
        lastError = errno;
        platform::DebugPrint("_getdrives() failed with failure code: %d\n", lastError);
        count = 0;
        return count;
    }
    for (int bit = 0; bit < 26; ++bit) {
        if (!(mask & (1u << bit))) continue;
        std::string drive{static_cast<char>('A' + bit), ':', '\n'};
        platform::DebugPrint("%s", drive.c_str());
        drives.push_back(std::move(drive));
    }
    count = static_cast<int>(drives.size());
    return count;
}
