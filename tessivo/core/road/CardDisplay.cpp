/*
 * Turns a card's GBK text record into the UTF-8 label texts of the read-card page, and holds the
 * small rules beside it: expiry by date text, a face-picture file base from the holder's name, and
 * the port label. Date fields are laid out only when they are eight ASCII bytes. Any other date
 * field goes through the same lossy GBK conversion as the other fields.
 */
#include "road/CardDisplay.h"

#include <algorithm>

#include "TextCodec.h"
#include "records/DateText.h"

std::string FieldText(const std::string& gbk) {
    return platform::GbkToUtf8Lossy(gbk);
}

namespace {

// Eight single-byte characters: a date the labels lay out; anything else (a GBK text such as "长期长期"
// is eight bytes too) is shown as text, never cut inside a character.
bool IsEightCharacterDate(const std::string& t) {
    return t.size() == 8 &&
           std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string BirthText(const std::string& field) {
    const std::string t(platform::Trim(field, " \t\r\n"));
    if (!IsEightCharacterDate(t)) return FieldText(t);
    // The eight-byte check fixes the positions: "20010203" gives "2001     02    03".
    return t.substr(0, 4) + "     " + t.substr(4, 2) + "    " + t.substr(6, 2);
}

std::string ValidityText(const std::string& field) {
    const std::string t(platform::Trim(field, " \t\r\n"));
    if (!IsEightCharacterDate(t)) return FieldText(t);
    // For example "20300115" becomes "2030.01.15".
    return t.substr(0, 4) + "." + t.substr(4, 2) + "." + t.substr(6, 2);
}

CardDisplay DisplayOf(const CardTextRecord& card) {
    CardDisplay d;
    d.name = FieldText(CardFieldText(card.name));
    d.sex = FieldText(CardFieldText(card.sex));
    d.nation = FieldText(CardFieldText(card.nation));
    d.birth = BirthText(CardFieldText(card.birth));
    d.address = FieldText(CardFieldText(card.address));
    d.idNumber = FieldText(CardFieldText(card.idNumber));
    d.authority = FieldText(CardFieldText(card.authority));
    d.from = ValidityText(CardFieldText(card.validFrom));
    // A fixed separator between the two validity dates, not taken from the card.
    d.between = "____";
    d.to = ValidityText(CardFieldText(card.validTo));
    return d;
}

bool IsCardExpired(const std::string& validToField, std::time_t today) {
    const std::string date = CompactDateToText(validToField, 4);
    // A valid-to that does not become a ten-character date, such as a long-term text, returns
    // false, so such a card is never reported expired.
    if (date.size() != 10 || !IsDateTimeText(date)) return false;
    // "yyyy-MM-dd" texts compare in date order.
    return date < DateTimeText(today).substr(0, 10);
}

std::string FaceFileBase(const std::string& nameText) {
    std::string base;
    for (char c : nameText)
        if (c != '/' && c != '\0') base.push_back(c);
    // Dropping '/' and NUL keeps the name inside one folder. "." and ".." would name the folder or
    // its parent, so they give empty, which the caller reads as no picture.
    if (base == "." || base == "..") return {};
    return base;
}

std::string PortText(int port) {
    // For example port 1001 gives "USB口1001" and port 3 gives "串口3".
    return (port >= 1000 ? "USB口" : "串口") + std::to_string(port);
}
