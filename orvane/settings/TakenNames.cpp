/*
 * Reads a folder's entry names once into a sorted set; Taken scans only the run of names that
 * start with the stem.
 */
#include "TakenNames.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

TakenNames::TakenNames(const std::string& folder) {
    std::error_code ec;
    // The loop ends at the first error and keeps the names read so far.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec))
        names_.insert(it->path().filename().string());
}

bool TakenNames::Taken(const std::string& stem) const {
    for (auto it = names_.lower_bound(stem); it != names_.end(); ++it) {
        std::string_view rest(*it);
        if (rest.compare(0, stem.size(), stem) != 0) break;
        rest.remove_prefix(stem.size());
        if (!rest.empty() && rest[0] == '.') return true;
        if (rest.size() >= 4 && rest[0] == '_') {
            size_t d = 1;
            while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') ++d;
            // d counts the '_' plus the digits, so d >= 3 needs two digits: for "IMG",
            // "IMG_07.jpg" is taken and "IMG_7.jpg" is not.
            if (d >= 3 && d < rest.size() && rest[d] == '.') return true;
        }
    }
    return false;
}
