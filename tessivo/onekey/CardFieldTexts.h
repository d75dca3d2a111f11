#pragma once
// The texts one-key input types for a card. The card's fields are GBK; the pieces are cut and joined
// byte by byte as stored, and the results come back as UTF-8 for typing (a character that does not
// decode, such as a lead byte without its trail byte at the end of a field, becomes U+FFFD).
// Pure functions, safe from any thread.
#include <string>
#include <string_view>

#include "CardRecords.h"

// The text a card-field hot key types (UTF-8): name, ID number, sex, address, authority and nation as
// stored; the birth date as year "-" month "-" day; the validity as valid-from year "." month "." day,
// "-", then valid-to rewritten the same way when it is exactly 8 bytes long, else as stored.
// Empty for the print key and for ids that are no card-field hot key.
std::string FieldHotKeyText(const CardTextRecord& card, int id);

// A stored date "yyyymmdd" in an item's date format (GBK in, GBK out): 0 no separators; 1 "-" after the
// year and the month; 2 "." likewise; 3 "/" likewise; 4 "年", "月" and "日" after year, month and day;
// other values no separators. A date that is "长期" stays as it is.
std::string FormatItemDate(std::string_view date, int dateType);

// A validity for an item (GBK): valid-from and valid-to each in the date format, joined by a blank
// (limitChar 0), "-" (1), "." (2), or for other values the date format's first separator.
std::string FormatItemValidity(std::string_view validFrom, std::string_view validTo, int dateType,
                               int limitChar);
