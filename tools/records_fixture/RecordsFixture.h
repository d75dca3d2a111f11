#pragma once
// Makes a records file of Tessivo holding many card reads: created as Tessivo's first start creates it
// (its valid-to column still narrow, so the next start widens it), then filled with `rows` reads with
// varying names, ID numbers, read times and a 1024-byte photo each, in transactions of 10,000 rows.
#include <string>

// False, with why filled, when the file exists already or cannot be made or filled.
bool MakeRecordsFile(const std::string& path, const std::string& password, long long rows, std::string& why);
