#pragma once
// The result of one query: column names, their declared types (as written in CREATE TABLE, empty for
// computed columns) and the rows.
#include <string>
#include <vector>

#include "records/SqlValue.h"

struct SqlTable {
    std::vector<std::string> columns;
    std::vector<std::string> declTypes;
    std::vector<std::vector<SqlValue>> rows;

    // Index of a column by name, compared without regard to ASCII case; -1 when missing.
    int ColumnIndex(const std::string& name) const;
};
