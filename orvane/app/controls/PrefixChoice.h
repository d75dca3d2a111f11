#pragma once
// The prefix combobox's rule without a widget. The list holds the prefixes and "..." last; choosing
// "..." runs the prefix editor and otherwise keeps the remembered choice; choosing a prefix other than
// the current one makes it current and resets the counter. GUI thread only.
#include <functional>
#include <string>
#include <vector>

// The index of the last prefix chosen: one value for the whole program, shared by the combobox and the
// main window's start-up.
int& RememberedPrefixSelection();

class PrefixChoice {
public:
    // Runs the prefix editor; true on OK with prefixes holding the new list (its last entry "...").
    using Editor = std::function<bool(std::vector<std::string>& prefixes)>;

    struct Outcome {
        int select = -1;             // the entry to select (-1: none)
        bool itemsReplaced = false;  // items hold the editor's new list
        bool resetCounter = false;   // send WM_RESET_COUNTER to the main window
    };

    std::vector<std::string> items;
    std::string currentPrefix;

    // The user ended a selection on entry sel. remembered is the remembered selection.
    Outcome SelectionEnded(int sel, int& remembered, const Editor& editor);
};
