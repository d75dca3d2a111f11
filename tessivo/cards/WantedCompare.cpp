/*
 * Runs the wanted-list check for one ID number and keeps any match. Compare searches the list
 * beside the executable, reads back the details file the search wrote, keeps its values in split_
 * for the result dialog and appends them to BlackData through InsertBlackDB.
 */
#include "WantedCompare.h"

#include <algorithm>

#include "BlackPage.h"
#include "Paths.h"
#include "files/ReadTextFile.h"
#include "records/SqlDatabase.h"
#include "TextCodec.h"
#include "WantedList.h"

WantedCompare::Outcome WantedCompare::Compare(const std::string& idNumber) {
    Outcome out;
    std::vector<char> buffer(kWantedResultBytes, 0);
    if (idNumber.empty()) return out;
    out.searched = true;
    const std::string folder = platform::ExecutableDir();
    const std::string details = platform::JoinPath(folder, kWantedDetailsFile);
    // The search's own answer decides: a matched line may start with a NUL byte (a damaged list).
    if (!FindDataFromFile(platform::JoinPath(folder, kWantedListFile), idNumber, buffer.data(), buffer.size(),
                          details)) {
        out.status = kNotFound;
        return out;
    }
    out.matched = true;
    // split_ is replaced only on a match, so a miss leaves the previous match's values in place;
    // every value in the details file ends with ",", so StrSplit keeps them all.
    split_ = StrSplit(ReadTextFile(details));
    out.stored = InsertBlackDB(split_);
    out.status = kFound;
    return out;
}

bool WantedCompare::InsertBlackDB(const std::vector<std::string>& values) {
    if (values.empty()) return false;
    // Values beyond the page's column count are dropped; fewer values fill only the leading
    // columns.
    const size_t n = std::min<size_t>(values.size(), BlackPage::kColumnCount);
    std::string columns, marks;
    std::vector<SqlValue> params;
    for (size_t k = 0; k < n; ++k) {
        columns += (k ? ", " : "") + std::string(BlackPage::kColumns[k]);
        marks += k ? ", ?" : "?";
        // Values are bound as parameters, each converted from GBK with lossy decoding.
        params.push_back(SqlValue::Text(platform::GbkToUtf8Lossy(values[k])));
    }
    return db_.Execute("INSERT INTO BlackData (" + columns + ") VALUES (" + marks + ")", params);
}
