#pragma once
// Database values read off a fuzz input, for the targets that write records out (XML and Excel export):
// each value is one type byte (its value modulo 5: NULL, integer, real, text, blob), then for integers
// and reals 8 bytes, for text and blobs a 16-bit length and that many bytes (little endian). A value cut
// short by the end of the input takes what is there. Values fill rows of `columns` values in order.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "records/SqlValue.h"

namespace fuzz {

class ValueReader {
public:
    explicit ValueReader(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }

    SqlValue Next() {
        switch (Byte() % 5) {
            case 1:
                return SqlValue::Int(static_cast<int64_t>(Word()));
            case 2: {
                const uint64_t bits = Word();
                SqlValue v;
                v.type = SqlValue::Type::Real;
                std::memcpy(&v.real, &bits, sizeof v.real);
                return v;
            }
            case 3:
                return SqlValue::Text(std::string(Piece(Half())));
            case 4:
                return SqlValue::Blob(std::string(Piece(Half())));
            default:
                return SqlValue::Null();
        }
    }

    // Rows of `columns` values until the input ends (the last row filled up with NULL), at most maxRows.
    std::vector<std::vector<SqlValue>> Rows(size_t columns, size_t maxRows) {
        std::vector<std::vector<SqlValue>> rows;
        while (!AtEnd() && rows.size() < maxRows) {
            std::vector<SqlValue> row;
            for (size_t c = 0; c < columns; ++c) row.push_back(AtEnd() ? SqlValue::Null() : Next());
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    uint8_t Byte() { return AtEnd() ? 0 : static_cast<uint8_t>(bytes_[pos_++]); }
    size_t Half() {
        const size_t low = Byte();
        return low | (static_cast<size_t>(Byte()) << 8);
    }
    uint64_t Word() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }
    std::string_view Piece(size_t length) {
        const std::string_view piece = bytes_.substr(pos_, length);
        pos_ += piece.size();
        return piece;
    }

    std::string_view bytes_;
    size_t pos_ = 0;
};

}  // namespace fuzz
