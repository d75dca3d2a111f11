/*
 * Builds the SQL text of the record list. It makes a search over ReadHistory from optional fields,
 * and count, page, after-ID, all-rows and delete queries that wrap any record query as a
 * sub-query. IsAcceptedRecordQuery decides whether an outside query may be wrapped. The query must
 * start with "select * from ReadHistory" and name no other table outside its literals. It and its
 * count and all-rows wrappers must each be one read-only statement to the connection, which
 * RestrictRecordReading limits to ReadHistory.
 */
#include "RecordQuery.h"

#include <vector>

#include "DateText.h"
#include "SqlDatabase.h"
#include "TextCodec.h"

namespace {

// For example, Contains("姓名", "张") gives ([姓名] like '%张%').
std::string Contains(const char* column, const std::string& text) {
    return std::string("([") + column + "] like " + SqlQuote("%" + text + "%") + ")";
}

// True when s names, outside its string literals, one of the database's other tables. The connection's
// restriction sees only the columns a statement reads, and count(*) reads none.
bool NamesAnotherTable(const std::string& s) {
    std::string word;
    // Lowercases the word gathered so far, clears it, and matches a sqlite_ prefix or one of the
    // two table names.
    auto check = [&word]() {
        std::string w;
        for (char c : word) w += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        word.clear();
        return w.rfind("sqlite_", 0) == 0 || w == "readsamid" || w == "blackdata";
    };
    bool inLiteral = false;
    for (char c : s) {
        if (inLiteral) {
            if (c == '\'') inLiteral = false;  // a doubled quote reopens at once
            continue;
        }
        // A quote also ends the word before it, so a word right before a literal is still checked.
        if (c == '\'') {
            if (check()) return true;
            inLiteral = true;
            continue;
        }
        // Bytes from 0x80 up count as word characters, so a UTF-8 name stays one word.
        const bool wordChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (wordChar) {
            word += c;
        } else if (check()) {
            return true;
        }
    }
    // The text may end inside a word, which is checked here.
    return check();
}

// S wrapped as a sub-query; the line break keeps a trailing "--" comment of S from eating the ")".
std::string Sub(const std::string& s) {
    return "(" + s + "\n)";
}

}  // namespace

// Each quote is doubled, so it's becomes 'it''s'.
std::string SqlQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string BuildSearchQuery(const RecordSearch& search) {
    std::string conditions;
    // Joins with " and " unless told otherwise; the first condition gets no joiner.
    auto add = [&](const std::string& condition, const char* joiner = " and ") {
        if (!conditions.empty()) conditions += joiner;
        conditions += condition;
    };
    // A date is used only when IsDateTimeText accepts it and it is exactly 10 characters long, a
    // date without a time.
    if (search.startDate && IsDateTimeText(*search.startDate) && search.startDate->size() == 10)
        add("([读卡时间]>=" + SqlQuote(*search.startDate) + ")");
    // The end day counts whole: reads are stored with their time of day.
    if (search.endDate && IsDateTimeText(*search.endDate) && search.endDate->size() == 10)
        add("([读卡时间]<=" + SqlQuote(*search.endDate + " 23:59:59") + ")", " and  ");
    // The ID number, name and address are left out when empty. Sex and city are added whenever
    // they are present, even empty, and then give like '%%'.
    if (search.idNumber && !search.idNumber->empty()) add(Contains("身份证号码", *search.idNumber));
    if (search.name && !search.name->empty()) add(Contains("姓名", *search.name));
    if (search.address && !search.address->empty()) add(Contains("家庭住址", *search.address));
    if (search.sex) add(Contains("性别", *search.sex));
    if (search.city) add(Contains("追加地址4", std::string(platform::Trim(*search.city, " \t\r\n"))));
    // Without conditions every record is listed.
    if (conditions.empty()) return "select * from ReadHistory order by id";
    return "select * from ReadHistory where  " + conditions + " order by id";
}

std::string CountQuery(const std::string& s) {
    return "select count(*) from " + Sub(s) + " as a";
}

std::string PageQuery(const std::string& s, int page, int perPage) {
    // Page and page size are raised to at least 1; the offset is worked out in long long, so page
    // 3 of 30 gives limit 30 offset 60.
    if (page < 1) page = 1;
    if (perPage < 1) perPage = 1;
    return "select * from " + Sub(s) + " order by ID limit " + std::to_string(perPage) + " offset " +
           std::to_string(static_cast<long long>(page - 1) * perPage);
}

std::string RowsAfterIdQuery(const std::string& s, int limit) {
    // The caller binds the last ID seen to the "?"; the limit is at least 1.
    return "select * from " + Sub(s) + " where ID > ? order by ID limit " +
           std::to_string(limit < 1 ? 1 : limit);
}

std::string AllRowsQuery(const std::string& s) {
    return "select * from " + Sub(s) + " order by ID";
}

std::string DeleteAllQuery(const std::string& s) {
    return "DELETE FROM ReadHistory WHERE ID IN (SELECT ID FROM " + Sub(s) + ")";
}

int PageCount(long long rows, int perPage) {
    if (perPage < 1) perPage = 1;
    if (rows <= 0) return 0;
    // Partial pages round up: 61 rows at 30 a page give 2 + 1 = 3 pages; no rows or fewer give 0.
    return static_cast<int>(rows / perPage + (rows % perPage ? 1 : 0));
}

void RestrictRecordReading(SqlDatabase& db) {
    // Statements may read only ReadHistory and call only like, count and max.
    db.RestrictToReading("ReadHistory", {"like", "count", "max"});
}

bool IsAcceptedRecordQuery(SqlDatabase& db, const std::string& s) {
    // Must open with "select * from ReadHistory" (any case, any blanks) and go on with a blank or end.
    std::string norm;
    // Blanks collapse into single spaces with none at the start, and ASCII letters are lowercased.
    // The loop stops past 32 characters, enough for the 25-character head and the character after
    // it.
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            if (!norm.empty() && norm.back() != ' ') norm += ' ';
        } else {
            norm += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (norm.size() > 32) break;
    }
    static const std::string head = "select * from readhistory";
    if (norm.compare(0, head.size(), head) != 0) return false;
    // For example, "select * from ReadHistoryX" is refused because an 'x' follows the table name.
    if (norm.size() > head.size() && norm[head.size()] != ' ') return false;
    if (NamesAnotherTable(s)) return false;
    // The wrappers are checked too, since the text Sub puts around the query changes what the
    // statement does.
    return db.IsSingleReadOnlyStatement(s) && db.IsSingleReadOnlyStatement(CountQuery(s)) &&
           db.IsSingleReadOnlyStatement(AllRowsQuery(s));
}
