/*
 * Finds a column by a linear scan ignoring ASCII case; the first match wins.
 */
#include "records/SqlTable.h"

#include "TextCodec.h"

int SqlTable::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (platform::EqualsIgnoringAsciiCase(columns[i], name)) return static_cast<int>(i);
    return -1;
}
