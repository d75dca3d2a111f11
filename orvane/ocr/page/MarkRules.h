#pragma once
// Reads the glyphs of a line that the classifier cannot tell apart. The classifier sees every glyph scaled
// to one size and without its place in the line: to it a full stop, a middle dot and a blurred Chinese stop
// are one round blot, a hyphen, a dash and the hanzi "一" one flat bar, "c" and "C" or "x" and "X" one
// shape, a comma's head and tail a "１". Print tells them apart by their size beside the line's glyphs, by
// where they stand between the line's foot and top, and by what stands beside them; these rules choose
// among the classifier's answers (or name the mark the shape can only be) by that.
//
// Labels are two GBK bytes. Stateless; any thread; nothing here throws beyond std::bad_alloc.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ocr {

// One glyph candidate of a line as the classifier read it.
struct MarkReading {
    cv::Rect box;                     // its ink in the block
    std::vector<std::string> labels;  // the classifier's answers, best first
    std::vector<double> distances;    // theirs
    int chosen = 0;                   // the answer the rules read it as
    bool besideFlat = false;          // a flat column segment stands right beside it
    bool dotAbove = false;            // its top ink stands apart from the rest by a blank row
};

// What the rules measure a line by.
struct MarkLine {
    int glyphHeight = 0;  // the line's glyph height (the tall glyphs')
    int fullHeight = 0;   // the height of the line's full-size glyphs: the glyph height, or more where the
                          // line holds only small Latin letters (0: the glyph height)
    int foot = -1;        // the row the line's glyphs stand on (the median bottom of those at least half a
                          // glyph high); -1 when unknown
    double acceptance = 0.32;  // answers at this distance or farther are no reading
};

class MarkRules {
public:
    // How many answers the classifier is asked for a candidate of this box: five for one that may be a
    // mark (see Small and Flat), one otherwise.
    static int AnswersWanted(const cv::Rect& box, int glyphHeight);
    // At most two fifths of the glyph height high and wide: a full stop, comma, dot, quotation mark or
    // hyphen, or part of a glyph.
    static bool Small(const cv::Rect& box, int glyphHeight);
    // Not small and at most a quarter of the glyph height high: a dash, a hyphen or the hanzi "一".
    static bool Flat(const cv::Rect& box, int glyphHeight);

    // Chooses every reading's answer (MarkReading::chosen), in place. A reading whose chosen answer stands
    // at the acceptance distance or farther is no glyph.
    //
    // Small candidates are read as the best of their answers that is a mark printed that small
    // ("，。、·．“”－", and "：；" for one at least a third of the glyph height high); with none, the best.
    // At the line's foot a small candidate taller than wide by two rows or more (a comma's head and tail)
    // is "，" when it has no such answer or only round blots and no Chinese stop or comma. A round blot
    // ("．" or "·") is read by its place: standing more than half the glyph height above the foot it is no
    // mark (the dot of an "i", a piece); more than a third, the middle dot "·", and a "，" there is half of
    // a "”" and no reading. At the foot a full stop follows what it ends: after a digit or Latin letter (or,
    // after nothing or a mark, before one) a blot narrower than a quarter of the full glyph height, or a
    // "。" narrower than a sixth, is the Latin full stop "．" (3.14, No.5, example.com; the Chinese stop's
    // ring is about a third of a full glyph wide). After a hanzi a round blot is the first of "。，、" among
    // its answers, and then, beside the line's other marks, one wider than the commas read by their tails is
    // "。", one still a blot, narrower than the line's full stops and taller than wide "，", and one
    // between two digits "．".
    //
    // A flat stroke beside a digit or Latin letter with no hanzi beside it, shorter than the glyph height,
    // is the hyphen "－" (1999-07-12, XK-200), and so is any flat bar at most two fifths of a glyph wide
    // read as a dash or "一" ("一" and the dashes are printed about a glyph wide or wider). Otherwise one
    // read as a dash with no flat stroke beside it is "一" when that is among its answers (Chinese prints
    // its dash as a pair, "——").
    //
    // Latin letters whose small and capital forms differ only in size (c o s u v w x z p y, and g and 9)
    // are told by how high they reach above the foot beside the line's closely matched capitals and digits
    // (or tall small letters) and its small letters (a e m n r), or its hanzi when it has neither; j from J
    // by its tail below the foot. A bar (read as "１", "Ｉ", "ｌ", "ｉ" or a square bracket) with a dot
    // above it, or reaching only as high as the small letters, is "ｉ" ("ｊ" with a tail); otherwise "１"
    // beside a digit, else "ｌ" beside small letters and "Ｉ" beside capitals (a bar beside bars reads as
    // they are read); a bar with no digit or letter beside it is "１" (1号, 第1条), a bracket stays one.
    static void Read(std::vector<MarkReading>& line, const MarkLine& metrics);

    static bool IsHanzi(const std::string& label);
    static bool IsDigit(const std::string& label);
    static bool IsLatin(const std::string& label);
};

}  // namespace ocr
