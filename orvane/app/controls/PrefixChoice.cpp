/*
 * Keeps one program-wide remembered prefix index, and turns the end of a combobox selection into
 * what to select, whether the editor's list replaced the items and whether the counter resets.
 */
#include "controls/PrefixChoice.h"

int& RememberedPrefixSelection() {
    static int remembered = 0;
    return remembered;
}

PrefixChoice::Outcome PrefixChoice::SelectionEnded(int sel, int& remembered, const Editor& editor) {
    Outcome out;
    const int count = static_cast<int>(items.size());
    if (count > 0 && sel == count - 1) {
        out.select = remembered;
        std::vector<std::string> prefixes;
        if (editor && editor(prefixes)) {
            items = std::move(prefixes);
            out.itemsReplaced = true;
            // E.g. remembered 2 with a new list of three entries: 2 is not below 3 - 1 = 2, so it
            // falls back to 0.
            if (!(remembered < static_cast<int>(items.size()) - 1)) remembered = 0;
            out.select = remembered;
        }
    } else {
        remembered = sel;
        out.select = sel;
    }
    if (out.select >= 0 && out.select < static_cast<int>(items.size()) &&
        items[out.select] != currentPrefix) {
        currentPrefix = items[out.select];
        out.resetCounter = true;
    }
    return out;
}
