/*
 * Converts a stored value to text or an integer without failing; a blob comes back as its bytes.
 */
#include "records/SqlValue.h"

#include <charconv>
#include <cstdio>

std::string SqlValue::AsText() const {
    switch (type) {
        case Type::Null:
            return {};
        case Type::Integer:
            return std::to_string(integer);
        case Type::Real: {
            char buf[64];
            // Up to 15 significant digits, so 0.1 prints as 0.1.
            std::snprintf(buf, sizeof buf, "%.15g", real);
            return buf;
        }
        default:
            return bytes;
    }
}

int64_t SqlValue::AsInt() const {
    switch (type) {
        case Type::Integer:
            return integer;
        case Type::Real:
            return static_cast<int64_t>(real);
        case Type::Text: {
            int64_t v = 0;
            auto r = std::from_chars(bytes.data(), bytes.data() + bytes.size(), v);
            // "42abc" gives 42, while " 42" gives 0.
            return r.ec == std::errc() ? v : 0;
        }
        default:
            return 0;
    }
}
