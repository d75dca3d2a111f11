/*
 * Reads and writes the database's date-time texts using fixed-position digit fields. Digits reads
 * one field, and ValidDate and ValidTime check it. ReadDate and ReadTime fill a Moment, whose
 * defaults are the zero date at midnight. Format prints a Moment and drops a midnight time.
 */
#include "records/DateText.h"

#include <cstdio>
#include <optional>

namespace {

struct Moment {
    // These defaults give kind 2 its zero date and give kind 4 its midnight time.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

std::optional<int> Digits(const std::string& text, size_t pos, size_t len) {
    // A field that runs past the end gives nullopt, so a short input is returned unchanged.
    if (pos + len > text.size()) return std::nullopt;
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

bool ValidDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // Years divisible by 100 are leap years only when also divisible by 400, so February 29 is
    // rejected in 1900 and accepted in 2000.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool ValidTime(int h, int n, int s) {
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60;
}

std::string Format(const Moment& m) {
    char buf[64];
    // Any input whose time is 000000 prints as the date alone, the same as a kind 4 input.
    if (m.hour == 0 && m.minute == 0 && m.second == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", m.year, m.month, m.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                      m.minute, m.second);
    return buf;
}

// Reads yyyymmdd at pos into m; false when a field is missing, not digits or no real date.
bool ReadDate(const std::string& text, size_t pos, Moment& m) {
    auto y = Digits(text, pos, 4), mo = Digits(text, pos + 4, 2), d = Digits(text, pos + 6, 2);
    if (!y || !mo || !d || !ValidDate(*y, *mo, *d)) return false;
    m.year = *y;
    m.month = *mo;
    m.day = *d;
    return true;
}

bool ReadTime(const std::string& text, size_t pos, Moment& m) {
    auto h = Digits(text, pos, 2), n = Digits(text, pos + 2, 2), s = Digits(text, pos + 4, 2);
    if (!h || !n || !s || !ValidTime(*h, *n, *s)) return false;
    m.hour = *h;
    m.minute = *n;
    m.second = *s;
    return true;
}

}  // namespace

std::string CompactDateToText(const std::string& text, int kind) {
    Moment m;
    bool ok = false;
    switch (kind) {
        case 1:
            ok = ReadDate(text, 0, m) && ReadTime(text, 8, m);
            break;
        case 2:
            ok = ReadTime(text, 0, m);
            break;
        case 3: {
            // The millisecond digits must be present and all digits, but their value is dropped.
            auto ms = Digits(text, 14, 3);
            ok = ReadDate(text, 0, m) && ReadTime(text, 8, m) && ms.has_value();
            break;
        }
        case 4:
            ok = ReadDate(text, 0, m);
            break;
        default:
            return {};
    }
    // A failed parse returns the input itself, so callers can show it as it came.
    return ok ? Format(m) : text;
}

bool IsDateTimeText(const std::string& text) {
    // Only lengths 10 and 19 are accepted, so the fixed positions below are always inside the
    // text.
    if (text.size() != 10 && text.size() != 19) return false;
    if (text[4] != '-' || text[7] != '-') return false;
    auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    if (!y || !mo || !d || !ValidDate(*y, *mo, *d)) return false;
    if (text.size() == 10) return true;
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
    auto h = Digits(text, 11, 2), n = Digits(text, 14, 2), s = Digits(text, 17, 2);
    return h && n && s && ValidTime(*h, *n, *s);
}

std::string DateTimeText(std::time_t t) {
    std::tm tm{};
    // localtime_r writes into the local tm rather than a shared buffer.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
