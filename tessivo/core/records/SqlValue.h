#pragma once
// One value of a database row: NULL, integer, real, text (UTF-8) or blob (bytes in `bytes`).
#include <cstdint>
#include <string>

struct SqlValue {
    enum class Type { Null, Integer, Real, Text, Blob };

    Type type = Type::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text or blob bytes

    static SqlValue Null() { return {}; }
    static SqlValue Int(int64_t v) {
        SqlValue s;
        s.type = Type::Integer;
        s.integer = v;
        return s;
    }
    static SqlValue Text(std::string v) {
        SqlValue s;
        s.type = Type::Text;
        s.bytes = std::move(v);
        return s;
    }
    static SqlValue Blob(std::string v) {
        SqlValue s;
        s.type = Type::Blob;
        s.bytes = std::move(v);
        return s;
    }

    bool IsNull() const { return type == Type::Null; }
    // The value as text: integers and reals in decimal, NULL as empty.
    std::string AsText() const;
    // The value as an integer: text is parsed (0 when it is not a number), NULL is 0.
    int64_t AsInt() const;
};
