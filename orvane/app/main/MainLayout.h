#pragma once
// The main window's geometry without widgets: the controls of the window in dialog units and their
// conversion to pixels, the order of the layout table, how a control follows a change of the window
// size, the thumbnail strip's slots and their order. Any thread.
#include <array>
#include <string>
#include <vector>

#include "IntRect.h"

// What kind of widget a control is.
enum class ControlKind {
    ImageButton,
    Frame,
    GroupBox,
    Label,
    CentredLabel,
    Slider,
    Edit,
    CheckBox,
    Radio,
    Combo
};

struct ControlSpec {
    int id;
    ControlKind kind;
    const char* text;         // the window resource's text (simplified Chinese), UTF-8
    int x, y, width, height;  // dialog units
    bool groupStart = false;  // first radio button of a group
};

// The window in dialog units, its caption and every control in creation (tab) order.
inline constexpr int kDialogWidthDu = 599;
inline constexpr int kDialogHeightDu = 398;
inline constexpr const char* kDialogCaption = "Lorimet V1.1";
const std::vector<ControlSpec>& MainControls();

// Dialog base units: the average width of the 52 Latin letters (rounded) and the height of the font the
// dialog units are measured in.
struct DialogBaseUnits {
    int x = 6;
    int y = 12;
};
// A rectangle in dialog units as pixels (each edge converted with rounding, as MapDialogRect does).
IntRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits base);

// The layout table: 128 entries, -1 for an empty one. Entries 0..39 are the controls that follow the right
// edge, 43 the preview area, 44 the notice label, 45 the last button.
inline constexpr int kLayoutTableSize = 128;
std::array<int, kLayoutTableSize> LayoutTable();

// Where control id goes when the client area grows by dx, dy: the preview area grows to the right and
// downward, the notice label grows to the right and moves down, every other control moves right.
IntRect FollowSizeChange(int id, const IntRect& rect, int dx, int dy);

// Whether a size message moves the controls: only the first maximise after a restore, or the first restore
// after a maximise. Starts as restored.
class SizeTracker {
public:
    enum Kind { Restored = 0, Minimised = 1, Maximised = 2 };
    // True when this message moves the controls; keeps the state for the next one.
    bool ShouldMove(int kind);
    // The same answer without keeping anything.
    bool WouldMove(int kind) const;

private:
    bool maximised_ = false;
    bool restored_ = true;
};

// Slot i (0..3) of the thumbnail strip for a client area of that height, and the logo's rectangle.
IntRect ThumbnailSlot(int index, int clientHeight);
inline constexpr int kThumbnailStripRight = 135;
inline constexpr IntRect kLogoRect{5, 10, kThumbnailStripRight, 65};

// The control's rectangle kept clear of the thumbnail strip: the preview area (1007) and the notice
// label (1166) start 5 pixels right of it, where the font's dialog units would put them over it.
IntRect ClearOfThumbnailStrip(int id, IntRect rect);
inline constexpr int kThumbnailSlots = 4;

// Which slot (0..3) stands at which place of the thumbnail strip, top to bottom, and how many places from
// the top show a thumbnail: the strip fills from the top, then the oldest thumbnail's slot is reused and
// moves to the bottom, so the newest is always last.
class ThumbnailOrder {
public:
    // Slot i at place i; no thumbnail.
    ThumbnailOrder();

    struct Place {
        int slot;
        bool moved;  // the places changed (the oldest slot was reused and went to the bottom)
    };
    // The slot the next thumbnail goes to: the first place without one, else the oldest.
    Place Add();
    // Takes slot's thumbnail off the strip: the thumbnails below it move up one place and the slot, empty,
    // follows them, where the next thumbnail goes. False (nothing changed) when slot shows none.
    bool Remove(int slot);

    int SlotAt(int place) const { return slots_[place]; }
    int Shown() const { return shown_; }

private:
    std::array<int, kThumbnailSlots> slots_;
    int shown_ = 0;
};
