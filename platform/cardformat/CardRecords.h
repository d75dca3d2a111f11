#pragma once
// The two identity-card records shared by the card reader, the records database, the card preview and
// the card-face library. Both are plain byte layouts with no gaps: they are copied whole with a byte copy
// and passed across the library boundary as they stand.
//
// Every text field holds GBK bytes, NUL-terminated or filled to its full width: read a field with
// CardFieldText, which stops at the first NUL or at the field's width, whichever comes first.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "TextCodec.h"

// The card's text, 304 bytes.
struct CardTextRecord {
    char name[31];          // person's name
    char sex[6];            // sex text
    char nation[11];        // ethnic group text
    char birth[9];          // birth date, eight digits "yyyymmdd"
    char address[71];       // home address
    char idNumber[19];      // identity number
    char authority[31];     // issuing authority
    char validFrom[9];      // start of validity, eight digits
    char validTo[9];        // end of validity, eight digits (any other text is passed on unchanged)
    char reserve[37];       // additional information from the card
    char extraAddress[71];  // appended address, filled by the extra-address read (at most 70 bytes written)
};

// The card's text followed by the 1024 bytes of the reader's compressed photo file ("XP.wlt"), 1328 bytes.
struct CardDataRecord {
    CardTextRecord text;
    unsigned char photo[1024];
};

static_assert(offsetof(CardTextRecord, name) == 0 && sizeof(CardTextRecord::name) == 31);
static_assert(offsetof(CardTextRecord, sex) == 31 && sizeof(CardTextRecord::sex) == 6);
static_assert(offsetof(CardTextRecord, nation) == 37 && sizeof(CardTextRecord::nation) == 11);
static_assert(offsetof(CardTextRecord, birth) == 48 && sizeof(CardTextRecord::birth) == 9);
static_assert(offsetof(CardTextRecord, address) == 57 && sizeof(CardTextRecord::address) == 71);
static_assert(offsetof(CardTextRecord, idNumber) == 128 && sizeof(CardTextRecord::idNumber) == 19);
static_assert(offsetof(CardTextRecord, authority) == 147 && sizeof(CardTextRecord::authority) == 31);
static_assert(offsetof(CardTextRecord, validFrom) == 178 && sizeof(CardTextRecord::validFrom) == 9);
static_assert(offsetof(CardTextRecord, validTo) == 187 && sizeof(CardTextRecord::validTo) == 9);
static_assert(offsetof(CardTextRecord, reserve) == 196 && sizeof(CardTextRecord::reserve) == 37);
static_assert(offsetof(CardTextRecord, extraAddress) == 233 && sizeof(CardTextRecord::extraAddress) == 71);
static_assert(sizeof(CardTextRecord) == 304 && alignof(CardTextRecord) == 1);

static_assert(offsetof(CardDataRecord, text) == 0);
static_assert(offsetof(CardDataRecord, photo) == 304 && sizeof(CardDataRecord::photo) == 1024);
static_assert(sizeof(CardDataRecord) == 1328 && alignof(CardDataRecord) == 1);

// The bytes of a fixed-width field up to its first NUL, or all of them when it has none.
template <std::size_t N>
inline std::string CardFieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : N);
}

// Stores text into a fixed-width field: cut to at most N - 1 bytes without splitting a GBK character
// (platform::GbkPrefix), the rest of the field zeroed.
template <std::size_t N>
inline void SetCardFieldText(char (&field)[N], std::string_view text) {
    const std::string_view kept = platform::GbkPrefix(text, N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, kept.data(), kept.size());
}
