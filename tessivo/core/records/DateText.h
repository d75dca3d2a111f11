#pragma once
// Date-time texts of the records database. Dates are "yyyy-MM-dd" and times "HH:mm:ss"; a date-time
// whose time is midnight shows as the date alone. These texts sort in time order as plain strings,
// which the record search relies on.
#include <ctime>
#include <string>

// Rebuilds a compact digit date or time into date-time text. Layouts by kind:
//   1 yyyymmddhhnnss, 2 hhnnss (its date is the zero date 1899-12-30), 3 yyyymmddhhnnsszzz
//   (milliseconds read and dropped), 4 yyyymmdd.
// Characters past the layout are ignored. A field that is not all digits, or a date or time that does
// not exist, returns the input unchanged; any other kind returns an empty text.
std::string CompactDateToText(const std::string& text, int kind);

// True when text is "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" and names an existing moment.
bool IsDateTimeText(const std::string& text);

// Local time t as "yyyy-MM-dd HH:mm:ss".
std::string DateTimeText(std::time_t t);
