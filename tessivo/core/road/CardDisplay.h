#pragma once
// What the readcard page shows of a card, and the small rules around it.
#include <ctime>
#include <string>

#include "CardRecords.h"

// The label texts of a card (UTF-8; characters that are not GBK show as U+FFFD).
struct CardDisplay {
    std::string name, sex, nation, birth, address, idNumber, authority, from, between, to;
};

CardDisplay DisplayOf(const CardTextRecord& card);

// A GBK card field as UTF-8 text.
std::string FieldText(const std::string& gbk);
// The birth field trimmed; eight characters become year, five spaces, month, four spaces, day.
std::string BirthText(const std::string& field);
// A validity field trimmed; eight characters become year "." month "." day.
std::string ValidityText(const std::string& field);

// True when the valid-to field (eight digits) names a day before `today`. The card is still valid on
// its last day. A valid-to that is no date ("长期") never expires.
bool IsCardExpired(const std::string& validToField, std::time_t today);

// The file name (without extension) of a card-face picture named after the holder's name text: "/" and
// NUL are taken out; an empty result, "." and ".." are refused (empty).
std::string FaceFileBase(const std::string& nameText);

// The port status text: "USB口" + port for 1000 and above, else "串口" + port.
std::string PortText(int port);
