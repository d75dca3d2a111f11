#pragma once
// The names already used in one folder, read once, for testing base names against them. Nothing here
// throws; an unreadable folder counts as empty. Any thread (each object on its own).
#include <set>
#include <string>

class TakenNames {
public:
    // An empty folder means the current directory.
    explicit TakenNames(const std::string& folder);

    // A stem is taken when a name "stem.*" or "stem_NN.*" (two or more digits) exists.
    bool Taken(const std::string& stem) const;

private:
    std::set<std::string> names_;
};
