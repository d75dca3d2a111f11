/*
 * Finds a column by name, ignoring the case of ASCII letters only; the first match wins, and no
 * match gives -1.
 */
#include "SqlTable.h"

namespace {
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Bytes outside A-Z, such as UTF-8 names, must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

int SqlTable::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (EqualsIgnoringAsciiCase(columns[i], name)) return static_cast<int>(i);
    return -1;
}
