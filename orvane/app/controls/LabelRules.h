#pragma once
// The rules of the painted label (CLabel) and the group box (CXPGroupBox) without widgets: gradient
// bands, text layout from the static style, what a click does, and the group box's caption geometry.
// Plain values; any thread.
#include <QString>
#include <string>
#include <vector>

#include "IntRect.h"
#include "controls/ColourRef.h"

// The notification code a label sends its parent on a click when it notifies instead of opening links.
inline constexpr int kLabelNotifyClicked = 33280;

// One vertical band of a gradient: [left, right) in one colour.
struct GradientBand {
    int left = 0;
    int right = 0;
    ColourRef colour = 0;
    bool operator==(const GradientBand&) const = default;
};
// A left-to-right gradient over [left, right) from start to end: at most 100 bands and no more than the
// width has pixels; per band each channel steps by (end - start) * 256 / bands in fixed point; each band
// is one pixel wider than its share, and the last one ends at the right edge.
std::vector<GradientBand> GradientBands(int left, int right, ColourRef start, ColourRef end);

// The label's static style, as the dialog gives it.
enum class LabelStaticStyle { Left, Centre, Right, LeftNoWrap, CentreImage };
// Qt text flags (alignment, word wrap, tab expansion, single line) for a text in a style: centred and
// right styles wrap words in their alignment, left-no-wrap does not wrap, any other style is left with
// word wrap; a tab expands tabs; the centre-image style centres, and a text without "\r\n" also
// vertically on one line.
int LabelTextFlags(LabelStaticStyle style, const QString& text);

// What a click on a label does.
struct LabelClick {
    enum Kind { Nothing, NotifyParent, Open };
    Kind kind = Nothing;
    std::string address;  // for Open
    bool operator==(const LabelClick&) const = default;
};
// link 0 none, 1 open linkAddress (or the text when the address is empty), 2 mail to the text. With
// notifyParent the parent is told and nothing is opened. Only http, https and mailto addresses open;
// anything else does nothing.
LabelClick LabelClickOf(bool notifyParent, int link, const std::string& linkAddress, const std::string& text);

// The group box's parts for a box of width x height and a caption (with its blanks) of textWidth x
// textHeight. Band style (any style but 0): a band as high as the caption plus 4 at the top and the
// client area below it. Frame style (0): the frame from half the caption height down, with a gap on its
// top line where the caption sits. align: 0 left, 1 centre, 2 right.
struct GroupBoxGeometry {
    IntRect frame;    // the rounded frame (frame style) or the band (band style)
    IntRect client;   // band style: the area below the band; frame style: inside the frame
    IntRect caption;  // where the caption text goes; its left and right are the gap in frame style
};
GroupBoxGeometry GroupBoxGeometryOf(int width, int height, int textWidth, int textHeight, int captionStyle,
                                    int align);
