#include "page/MarkRules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string_view>

#include "page/Median.h"

namespace ocr {

namespace {

// GBK labels.
const std::string kLatinStop = "\xA3\xAE";    // ．
const std::string kMiddleDot = "\xA1\xA4";    // ·
const std::string kChineseStop = "\xA1\xA3";  // 。
const std::string kComma = "\xA3\xAC";        // ，
const std::string kEnumComma = "\xA1\xA2";    // 、
const std::string kHyphen = "\xA3\xAD";       // －
const std::string kEmDash = "\xA1\xAA";       // —
const std::string kOne = "\xD2\xBB";          // 一

// Printed at most about two fifths of a glyph high and wide: the full stops, commas, dots, quotation marks
// and the hyphen. Hanzi, digits and Latin letters are at least about half a glyph tall, and so are the
// question and exclamation marks and the brackets; a comma's head and tail, scaled to the classifier's
// size, look like them.
const std::string kSmallMarks[] = {kComma,     kChineseStop, kEnumComma, kMiddleDot,
                                   kLatinStop, "\xA1\xB0",   "\xA1\xB1", kHyphen};
// The colon and the semicolon: their two parts stand apart, a third of a glyph high or more.
const std::string kStackedMarks[] = {"\xA3\xBA", "\xA3\xBB"};

template <typename List>
bool In(const std::string& label, const List& list) {
    return std::find(std::begin(list), std::end(list), label) != std::end(list);
}

// The marks that are round blots at the size the classifier sees them: "．" and "·", which it calls every
// blot, and the Chinese stop, comma and enumeration comma, whose ring and tail blur away on small type.
bool IsRoundBlot(const std::string& label) {
    return label == kLatinStop || label == kMiddleDot;
}

bool IsFootMark(const std::string& label) {
    return label == kChineseStop || label == kComma || label == kEnumComma;
}

bool IsDash(const std::string& label) {
    return label == kEmDash || label == kHyphen;
}

bool CanBeSmall(const std::string& label, bool third) {
    return In(label, kSmallMarks) || (third && In(label, kStackedMarks));
}

int RightEdge(const cv::Rect& r) {
    return r.x + r.width - 1;
}

unsigned char Byte(const std::string& label, size_t i) {
    return label.size() > i ? static_cast<unsigned char>(label[i]) : 0;
}

// Full-width Latin letters: A3C1-A3DA capitals, A3E1-A3FA small letters.
bool IsCapital(const std::string& l) {
    return Byte(l, 0) == 0xA3 && Byte(l, 1) >= 0xC1 && Byte(l, 1) <= 0xDA;
}
bool IsSmallLetter(const std::string& l) {
    return Byte(l, 0) == 0xA3 && Byte(l, 1) >= 0xE1 && Byte(l, 1) <= 0xFA;
}
std::string Letter(char c) {
    if (c >= 'A' && c <= 'Z') return {'\xA3', static_cast<char>(0xC1 + (c - 'A'))};
    if (c >= 'a' && c <= 'z') return {'\xA3', static_cast<char>(0xE1 + (c - 'a'))};
    return {'\xA3', static_cast<char>(0xB0 + (c - '0'))};
}
char Ascii(const std::string& l) {
    if (IsCapital(l)) return static_cast<char>('A' + (Byte(l, 1) - 0xC1));
    if (IsSmallLetter(l)) return static_cast<char>('a' + (Byte(l, 1) - 0xE1));
    if (Byte(l, 0) == 0xA3 && Byte(l, 1) >= 0xB0 && Byte(l, 1) <= 0xB9)
        return static_cast<char>('0' + (Byte(l, 1) - 0xB0));
    return '\0';
}

// Glyphs that measure a line's capitals and small letters match their class at least this closely.
constexpr double kMeasureDistance = 0.08;

// What a neighbour of a mark is.
enum class Kind { None, Hanzi, Digit, Latin, Mark };

Kind KindOf(const std::string& label) {
    if (MarkRules::IsHanzi(label)) return Kind::Hanzi;
    if (MarkRules::IsDigit(label)) return Kind::Digit;
    if (MarkRules::IsLatin(label)) return Kind::Latin;
    return Kind::Mark;
}

bool Alphanumeric(Kind k) {
    return k == Kind::Digit || k == Kind::Latin;
}

class LineReader {
public:
    LineReader(std::vector<MarkReading>& line, const MarkLine& metrics) : line_(line), m_(metrics) {}

    void Read() {
        const int G = m_.glyphHeight;
        if (G <= 0) return;
        // Small marks by their shape alone; then, with every reading known, by their neighbours.
        std::vector<size_t> small;
        for (size_t i = 0; i < line_.size(); ++i) {
            const cv::Rect& b = line_[i].box;
            if (!MarkRules::Small(b, G)) continue;
            if (4 * b.height <= G && b.width >= 2 * b.height && ReadShortBar(i)) continue;
            ReadSmallShape(i);
            small.push_back(i);
        }
        std::vector<int> commaWidths, stopWidths;
        std::vector<size_t> chineseBlots;
        for (const size_t i : small) {
            MarkReading& r = line_[i];
            if (MidLine(r)) {
                ReadMidLine(i);
                continue;
            }
            if (Label(r) == kComma) commaWidths.push_back(r.box.width);
            if (!IsRoundBlot(Label(r)) && Label(r) != kChineseStop && Label(r) != kEnumComma) continue;
            // After a digit or Latin letter: the Latin full stop. The Chinese stop's ring is about a third
            // of a glyph wide; a blot that the classifier took for one is a Latin stop only when it is
            // clearly narrower.
            const bool blot = IsRoundBlot(Label(r));
            const int full = std::max(m_.fullHeight, G);
            if (Label(r) != kEnumComma && AfterAlphanumeric(r) && (blot ? 4 : 6) * r.box.width <= full) {
                Choose(i, kLatinStop);
                continue;
            }
            if (!IsRoundBlot(Label(r))) {
                if (Label(r) == kChineseStop) stopWidths.push_back(r.box.width);
                continue;
            }
            // After a hanzi: the Chinese stop or comma the classifier offers (a blurred "。" or "，" is a
            // plain blot, and on Chinese text either is far likelier than "．").
            chineseBlots.push_back(i);
            for (size_t k = 0; k < r.labels.size(); ++k)
                if (Allowed(i, k) && IsFootMark(r.labels[k])) {
                    r.chosen = static_cast<int>(k);
                    break;
                }
            if (Label(r) == kChineseStop) stopWidths.push_back(r.box.width);
        }
        ReadFootBlotsByWidth(chineseBlots, commaWidths, stopWidths);
        for (size_t i = 0; i < line_.size(); ++i)
            if (MarkRules::Flat(line_[i].box, G)) ReadFlat(i);
        ReadLetters();
    }

private:
    const std::string& Label(const MarkReading& r) const {
        static const std::string none;
        return r.chosen >= 0 && static_cast<size_t>(r.chosen) < r.labels.size() ? r.labels[r.chosen] : none;
    }
    double Distance(const MarkReading& r) const {
        return r.chosen >= 0 && static_cast<size_t>(r.chosen) < r.distances.size() ? r.distances[r.chosen]
                                                                                   : m_.acceptance;
    }
    bool Accepted(const MarkReading& r) const { return !r.labels.empty() && Distance(r) < m_.acceptance; }

    // Whether answer k of small candidate i may be read: a mark printed that small (all answers when it
    // has none).
    bool Allowed(size_t i, size_t k) const {
        const MarkReading& r = line_[i];
        return noSmallAnswer_.count(i) || CanBeSmall(r.labels[k], 3 * r.box.height >= m_.glyphHeight);
    }

    // A blot whose bottom stands more than a third of the glyph height above the foot is mid-line.
    bool MidLine(const MarkReading& r) const {
        return m_.foot >= 0 && 3 * (m_.foot - (r.box.y + r.box.height)) > m_.glyphHeight;
    }

    // Reads answer label for candidate i: the first answer with that label, else the best answer renamed
    // (the shape can only be that mark).
    void Choose(size_t i, const std::string& label) {
        MarkReading& r = line_[i];
        for (size_t k = 0; k < r.labels.size(); ++k)
            if (r.labels[k] == label) {
                r.chosen = static_cast<int>(k);
                return;
            }
        if (!r.labels.empty()) r.labels[static_cast<size_t>(r.chosen)] = label;
    }

    void ReadSmallShape(size_t i) {
        MarkReading& r = line_[i];
        if (r.labels.empty()) return;
        bool any = false;
        for (size_t k = 0; k < r.labels.size() && !any; ++k)
            if (CanBeSmall(r.labels[k], 3 * r.box.height >= m_.glyphHeight)) {
                r.chosen = static_cast<int>(k);
                any = true;
            }
        if (!any) {
            noSmallAnswer_.insert(i);
            r.chosen = 0;
        }
        // A small mark at the foot, taller than wide, that the classifier took for a blot or only for marks
        // or characters printed tall (１ Ｉ ！ ；: a comma's head and tail scaled to its size) is a comma.
        // Ink spans one column more than the box: the profile counts pairs of columns.
        bool footMark = false;
        for (size_t k = 0; k < r.labels.size(); ++k)
            footMark = footMark || (Allowed(i, k) && IsFootMark(r.labels[k]));
        if ((!any || (IsRoundBlot(Label(r)) && !footMark)) && !MidLine(r) && r.box.height > r.box.width + 2)
            r.labels[static_cast<size_t>(r.chosen)] = kComma;
    }

    void ReadMidLine(size_t i) {
        MarkReading& r = line_[i];
        // A blot standing above half the glyph height is no mark: the middle dot stands lower, and a blot
        // that high is the dot of an "i" or "j" or a piece of a glyph.
        if (IsRoundBlot(Label(r)) && 2 * (m_.foot - (r.box.y + r.box.height)) > m_.glyphHeight) {
            r.distances[static_cast<size_t>(r.chosen)] = m_.acceptance;
            return;
        }
        if (IsRoundBlot(Label(r)))
            for (size_t k = 0; k < r.labels.size(); ++k)
                if (Allowed(i, k) && r.labels[k] == kMiddleDot) {
                    r.chosen = static_cast<int>(k);
                    break;
                }
        // A comma stands at the foot; one read high in the line is half a quotation mark ("”" is two
        // comma-like strokes), which is read whole or not at all.
        if (Label(r) == kComma) r.distances[static_cast<size_t>(r.chosen)] = m_.acceptance;
    }

    // The reading that stands right beside candidate i on one side (within half a glyph height): of the
    // accepted candidates ending (starting) nearest to it, the best matched.
    const MarkReading* Beside(size_t i, bool left) const {
        const cv::Rect& box = line_[i].box;
        const MarkReading* best = nullptr;
        int edge = 0;
        for (size_t j = 0; j < line_.size(); ++j) {
            const MarkReading& o = line_[j];
            if (j == i || !Accepted(o)) continue;
            const int gap = left ? box.x - RightEdge(o.box) : o.box.x - RightEdge(box);
            if (gap < 1 || 2 * gap > m_.glyphHeight) continue;
            const int e = left ? RightEdge(o.box) : o.box.x;
            const bool nearer = !best || (left ? e > edge : e < edge);
            if (nearer || (e == edge && Distance(o) < Distance(*best))) {
                best = &o;
                edge = e;
            }
        }
        return best;
    }
    Kind KindBeside(size_t i, bool left) const {
        const MarkReading* r = Beside(i, left);
        return r ? KindOf(Label(*r)) : Kind::None;
    }

    // A full stop ends what stands before it; with nothing (or a mark) before it, what follows tells.
    bool AfterAlphanumeric(const MarkReading& r) const {
        const size_t i = static_cast<size_t>(&r - line_.data());
        const Kind before = KindBeside(i, true);
        if (before == Kind::None || before == Kind::Mark) return Alphanumeric(KindBeside(i, false));
        return Alphanumeric(before);
    }

    // Blots at the foot after hanzi read by their width beside the line's other marks: a comma's head is
    // narrower than a full stop's ring. A blot wider than the commas the classifier read by their tails is
    // "。"; one still read as a round blot, narrower than the line's full stops and taller than wide is
    // "，". A blot between two digits is the decimal point.
    void ReadFootBlotsByWidth(const std::vector<size_t>& blots, const std::vector<int>& commaWidths,
                              const std::vector<int>& stopWidths) {
        const int comma = commaWidths.empty() ? -1 : Median(commaWidths);
        const int stop = stopWidths.empty() ? -1 : Median(stopWidths);
        for (const size_t i : blots) {
            MarkReading& r = line_[i];
            if (!Accepted(r)) continue;
            std::string& label = r.labels[static_cast<size_t>(r.chosen)];
            if (KindBeside(i, true) == Kind::Digit && KindBeside(i, false) == Kind::Digit)
                label = kLatinStop;
            else if (comma >= 0 && r.box.width > comma)
                label = kChineseStop;
            else if (stop >= 0 && r.box.width < stop && r.box.height > r.box.width + 1 && IsRoundBlot(label))
                label = kComma;
        }
    }

    void ReadFlat(size_t i) {
        MarkReading& r = line_[i];
        if (r.labels.empty()) return;
        const std::string& first = Label(r);
        if (!IsDash(first) && first != kOne) return;
        const Kind left = KindBeside(i, true), right = KindBeside(i, false);
        if ((Alphanumeric(left) || Alphanumeric(right)) && left != Kind::Hanzi && right != Kind::Hanzi &&
            r.box.width < m_.glyphHeight) {
            Choose(i, kHyphen);
            return;
        }
        // A flat stroke alone is the hanzi "一" far more often than a dash: Chinese prints its dash two em
        // wide ("——"), as a pair of flat strokes side by side.
        if (r.besideFlat || !IsDash(first)) return;
        for (size_t k = 0; k < r.labels.size(); ++k)
            if (r.labels[k] == kOne) {
                r.chosen = static_cast<int>(k);
                return;
            }
    }

    // A flat bar shorter than two fifths of a glyph is the hyphen: the hanzi "一" and the dashes are
    // printed nearly a glyph wide or wider.
    bool ReadShortBar(size_t i) {
        const std::string& first = line_[i].labels.empty() ? std::string() : line_[i].labels.front();
        if (!IsDash(first) && first != kOne) return false;
        line_[i].chosen = 0;
        Choose(i, kHyphen);
        return true;
    }

    void ReadLetters();

    std::vector<MarkReading>& line_;
    const MarkLine& m_;
    std::set<size_t> noSmallAnswer_;
};

void LineReader::ReadLetters() {
    const int G = m_.glyphHeight;
    if (m_.foot < 0) return;
    // How high above the foot a glyph reaches: capitals and digits (and the small letters with a stem
    // above) to the cap height, the other small letters to the x-height.
    auto stature = [&](const cv::Rect& b) { return m_.foot - b.y; };
    std::vector<int> caps, smalls, hanzi;
    for (const MarkReading& r : line_) {
        // Only close matches measure the line: a pair of glyphs or a piece may pass for a letter.
        if (Distance(r) >= kMeasureDistance) continue;
        const std::string& l = Label(r);
        const char a = Ascii(l);
        if (a && std::string_view("2345678ABDEFGHLMNQRTbdfhk").find(a) != std::string_view::npos)
            caps.push_back(stature(r.box));
        else if (a && std::string_view("aemnr").find(a) != std::string_view::npos)
            smalls.push_back(stature(r.box));
        else if (MarkRules::IsHanzi(l) && 5 * r.box.width >= 3 * G)
            hanzi.push_back(stature(r.box));
    }
    const double cap = caps.empty() ? 0 : Median(caps), small = smalls.empty() ? 0 : Median(smalls);
    // Beside hanzi alone: a capital stands at about four fifths of a hanzi's height, a small letter at
    // about three fifths.
    const double hanziHeight = hanzi.empty() ? 0 : Median(hanzi);
    auto capital = [&](int h) -> int {  // 1 capital, 0 small, -1 unknown
        if (cap > 0 && small > 0) {
            const double toCap = std::abs(std::log(h / cap)), toSmall = std::abs(std::log(h / small));
            return toCap == toSmall ? -1 : toCap < toSmall ? 1 : 0;
        }
        if (cap > 0) return h >= 0.86 * cap ? 1 : 0;
        if (small > 0) return h >= 1.18 * small ? 1 : 0;
        if (hanziHeight > 0) return h >= 0.68 * hanziHeight ? 1 : 0;
        return -1;
    };
    // A tail below the foot by more than an eighth of the glyph height.
    auto tail = [&](const cv::Rect& b) { return 8 * (b.y + b.height - m_.foot) > G; };
    for (size_t i = 0; i < line_.size(); ++i) {
        MarkReading& r = line_[i];
        if (!Accepted(r)) continue;
        const char a = Ascii(Label(r));
        if (!a) continue;
        const char lower = static_cast<char>(a | 0x20);
        if (std::string_view("cosuvwxzpy").find(lower) != std::string_view::npos) {
            const int upper = capital(stature(r.box));
            if (upper >= 0) Choose(i, Letter(upper ? static_cast<char>(lower & ~0x20) : lower));
        } else if (lower == 'j') {
            Choose(i, Letter(tail(r.box) ? 'j' : 'J'));
        } else if (a == 'g' || a == '9') {
            const int upper = capital(stature(r.box));
            if (upper >= 0) Choose(i, Letter(upper ? '9' : 'g'));
        }
    }
    // Bars: "１", "Ｉ", "ｌ", "ｉ" and the brackets that a plain upright stroke is read as.
    static const std::string kBars[] = {Letter('1'), Letter('I'), Letter('l'),
                                        Letter('i'), "\xA1\xBE",  "\xA1\xBF"};
    // Bars beside bars take their reading from the others once those are read: read over and over until
    // none changes; a bar still unread then is the digit.
    enum : uint8_t { kNoBar, kUnread, kRead };
    std::vector<uint8_t> bar(line_.size(), kNoBar);
    for (size_t i = 0; i < line_.size(); ++i) {
        MarkReading& r = line_[i];
        if (!Accepted(r) || !In(Label(r), kBars) || 2 * r.box.width > G || 2 * r.box.height < G) continue;
        bar[i] = kUnread;
        // A dot above the stem, or a stem only as tall as the small letters (its dot blurred away): "i".
        if (r.dotAbove || capital(stature(r.box)) == 0) {
            Choose(i, Letter(tail(r.box) ? 'j' : 'i'));
            bar[i] = kRead;
        }
    }
    // Digits first: a bar between a letter and a digit is a digit (li1117).
    for (const bool digitsOnly : {true, false})
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i < line_.size(); ++i) {
                if (bar[i] != kUnread) continue;
                bool digit = false, smallLetter = false, capitalLetter = false;
                for (const bool left : {true, false}) {
                    const MarkReading* n = Beside(i, left);
                    if (!n || bar[static_cast<size_t>(n - line_.data())] == kUnread) continue;
                    const std::string& l = Label(*n);
                    digit = digit || MarkRules::IsDigit(l);
                    smallLetter = smallLetter || IsSmallLetter(l);
                    capitalLetter = capitalLetter || IsCapital(l);
                }
                if (!digit && (digitsOnly || (!smallLetter && !capitalLetter))) continue;
                Choose(i, Letter(digit ? '1' : smallLetter ? 'l' : 'I'));
                bar[i] = kRead;
                changed = true;
            }
        }
    // A bar beside no letter is the digit, also between hanzi (1号, 第1条); a bracket stays.
    for (size_t i = 0; i < line_.size(); ++i) {
        const std::string& l = Label(line_[i]);
        if (bar[i] == kUnread && (IsCapital(l) || IsSmallLetter(l) || MarkRules::IsDigit(l)))
            Choose(i, Letter('1'));
    }
}

}  // namespace

int MarkRules::AnswersWanted(const cv::Rect& box, int glyphHeight) {
    return Small(box, glyphHeight) || Flat(box, glyphHeight) ? 5 : 1;
}

bool MarkRules::Small(const cv::Rect& box, int glyphHeight) {
    return 5 * box.height <= 2 * glyphHeight && 5 * box.width <= 2 * glyphHeight;
}

bool MarkRules::Flat(const cv::Rect& box, int glyphHeight) {
    return !Small(box, glyphHeight) && 4 * box.height <= glyphHeight;
}

void MarkRules::Read(std::vector<MarkReading>& line, const MarkLine& metrics) {
    LineReader(line, metrics).Read();
}

bool MarkRules::IsHanzi(const std::string& label) {
    return Byte(label, 0) >= 0xB0;  // the hanzi rows of GB2312 begin at B0
}

bool MarkRules::IsDigit(const std::string& label) {
    return Byte(label, 0) == 0xA3 && Byte(label, 1) >= 0xB0 && Byte(label, 1) <= 0xB9;
}

bool MarkRules::IsLatin(const std::string& label) {
    return IsCapital(label) || IsSmallLetter(label);
}

}  // namespace ocr
