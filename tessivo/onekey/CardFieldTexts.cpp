/*
 * Turns a card's GBK text and date fields into the strings that one-key input types. Piece cuts
 * byte ranges clipped to what a field holds, JoinDate assembles year, month and day around three
 * separators, and SeparatorsOf maps an item's date-format number to those separators.
 * FormatItemDate and FormatItemValidity return GBK for item input, and FieldHotKeyText converts
 * its result to UTF-8 for field hot keys. The only state shared between calls is the cached GBK
 * text of "长期".
 */
#include "CardFieldTexts.h"

#include "OneKeySettings.h"
#include "TextCodec.h"

namespace {

// Built once on the first call; initialising a function-local static is thread-safe, so callers on
// any thread get the same string.
const std::string& LongTerm() {
    static const std::string gbk = platform::Utf8ToGbk("长期");
    return gbk;
}

// Bytes [start, start + count) of text, cut to what is there.
std::string_view Piece(std::string_view text, size_t start, size_t count) {
    // A start past the end gives an empty piece, and substr clips count, so a short field never
    // throws.
    if (start >= text.size()) return {};
    return text.substr(start, count);
}

// year + a + month + b + day + c, the pieces taken from fixed positions of "yyyymmdd".
std::string JoinDate(std::string_view date, std::string_view a, std::string_view b, std::string_view c) {
    // A short date yields empty pieces. For example, JoinDate("1980", "-", "-", "") gives "1980" +
    // "-" + "" + "-" + "" = "1980--".
    std::string out(Piece(date, 0, 4));
    out += a;
    out += Piece(date, 4, 2);
    out += b;
    out += Piece(date, 6, 2);
    out += c;
    return out;
}

struct DateSeparators {
    std::string first, second, third;
};

DateSeparators SeparatorsOf(int dateType) {
    switch (dateType) {
        case 1:
            return {"-", "-", ""};
        case 2:
            return {".", ".", ""};
        case 3:
            return {"/", "/", ""};
        case 4:
            return {platform::Utf8ToGbk("年"), platform::Utf8ToGbk("月"), platform::Utf8ToGbk("日")};
        default:
            return {};
    }
}

}  // namespace

std::string FormatItemDate(std::string_view date, int dateType) {
    // This check runs before any cutting. Otherwise the 4 GBK bytes of "长期" would be split into
    // year and month pieces, giving "长期--" for type 1.
    if (date == LongTerm()) return std::string(date);
    const DateSeparators s = SeparatorsOf(dateType);
    return JoinDate(date, s.first, s.second, s.third);
}

std::string FormatItemValidity(std::string_view validFrom, std::string_view validTo, int dateType,
                               int limitChar) {
    std::string joiner;
    switch (limitChar) {
        case 0:
            joiner = " ";
            break;
        case 1:
            joiner = "-";
            break;
        case 2:
            joiner = ".";
            break;
        default:
            // Type 4 joins with "年", and types 0 or unknown join with an empty string, so the two
            // dates run together.
            joiner = SeparatorsOf(dateType).first;
            break;
    }
    return FormatItemDate(validFrom, dateType) + joiner + FormatItemDate(validTo, dateType);
}

std::string FieldHotKeyText(const CardTextRecord& card, int id) {
    std::string gbk;
    switch (id) {
        case kNameHotKey:
            gbk = CardFieldText(card.name);
            break;
        case kIdHotKey:
            gbk = CardFieldText(card.idNumber);
            break;
        case kSexHotKey:
            gbk = CardFieldText(card.sex);
            break;
        case kBirthHotKey:
            gbk = JoinDate(CardFieldText(card.birth), "-", "-", "");
            break;
        case kAddressHotKey:
            gbk = CardFieldText(card.address);
            break;
        case kDepartmentHotKey:
            gbk = CardFieldText(card.authority);
            break;
        case kValidityHotKey: {
            const std::string to = CardFieldText(card.validTo);
            gbk = JoinDate(CardFieldText(card.validFrom), ".", ".", "") + "-" +
                  (to.size() == 8 ? JoinDate(to, ".", ".", "") : to);
            break;
        }
        case kNationHotKey:
            gbk = CardFieldText(card.nation);
            break;
        // The print key and unknown ids return here, before any conversion, so they give an empty
        // result.
        default:
            return {};
    }
    return platform::GbkToUtf8Lossy(gbk);
}
