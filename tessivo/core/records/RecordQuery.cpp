/*
 * Builds the statements around the record query S and decides which query texts are accepted as S.
 * Tokenize splits a text into words, quoted names, literals, numbers and a few symbols.
 * RecordQueryReader then walks those tokens against the one SELECT * FROM ReadHistory form.
 * IsAcceptedRecordQuery also has the database check S and the count and all-rows statements made
 * from it. Every builder wraps S with Sub, so paging, counting, printing and deleting reuse S as a
 * sub-query.
 */
#include "records/RecordQuery.h"

#include <optional>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "records/DateText.h"
#include "records/RecordsDatabase.h"
#include "records/SqlDatabase.h"

namespace {

// The bracketed column is matched with like against the text between % wildcards, so
// Contains("姓名", "a'b") gives ([姓名] like '%a''b%').
std::string Contains(const char* column, const std::string& text) {
    return std::string("([") + column + "] like " + SqlQuote("%" + text + "%") + ")";
}

// One token of a record query. Words keep their text; quoted identifiers ([..], "..", `..`) their name;
// string literals their quoted text.
struct Token {
    // Word for bare words, Identifier for quoted names, String for quoted literals, Number for
    // digit runs and Symbol for the listed operators.
    enum Kind { Word, Identifier, String, Number, Symbol } kind;
    std::string text;
};

// Only ASCII letters change; bytes from 0x80 up stay as they are, so UTF-8 column names compare
// byte for byte.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 column name such as 姓名 becomes one Word
// token.
bool IsWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           b >= 0x80;
}

// The tokens of s; nullopt for anything a record query does not hold (comments, other punctuation,
// unterminated quotes, words that start with a digit).
std::optional<std::vector<Token>> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    // The quoted text from s[i] (the opening quote) to its closing quote, a doubled quote standing for
    // one; false when it does not close.
    auto quoted = [&](char close, std::string& text) {
        for (++i; i < s.size(); ++i) {
            if (s[i] != close) {
                text += s[i];
            } else if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                text += s[i++];
            } else {
                ++i;
                return true;
            }
        }
        return false;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '\'') {
            std::string text;
            if (!quoted('\'', text)) return std::nullopt;
            out.push_back({Token::String, text});
        } else if (c == '[' || c == '"' || c == '`') {
            std::string text;
            if (!quoted(c == '[' ? ']' : c, text)) return std::nullopt;
            out.push_back({Token::Identifier, text});
        } else if (IsWordByte(c)) {
            const size_t start = i;
            while (i < s.size() && IsWordByte(s[i])) ++i;
            std::string text = s.substr(start, i - start);
            // A word that starts with a digit must be all digits, so "12abc" is refused; "1.5"
            // fails later because '.' is neither a word byte nor a symbol.
            if (c >= '0' && c <= '9') {
                if (text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
                out.push_back({Token::Number, text});
            } else {
                out.push_back({Token::Word, text});
            }
        } else {
            // The two-character symbols come before their one-character prefixes, so "<=" is read
            // as one symbol and not as "<" followed by "=".
            static const char* const kSymbols[] = {"<=", ">=", "<>", "!=", "==", "(",
                                                   ")",  ",",  "*",  "=",  "<",  ">"};
            bool found = false;
            for (const char* sym : kSymbols) {
                const size_t n = std::char_traits<char>::length(sym);
                if (s.compare(i, n, sym) == 0) {
                    out.push_back({Token::Symbol, sym});
                    i += n;
                    found = true;
                    break;
                }
            }
            if (!found) return std::nullopt;
        }
    }
    return out;
}

// Reads the forms of record query that Tessivo writes:
//   SELECT * FROM ReadHistory [WHERE condition] [ORDER BY column [ASC|DESC] {, column [ASC|DESC]}]
// where the condition is made of ReadHistory's columns, string and number literals, parentheses, the
// comparisons = == <> != < <= > >= and the words AND, OR, NOT, LIKE, IS and NULL.
class RecordQueryReader {
public:
    explicit RecordQueryReader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    bool Read() {
        // The parts must come in this order; any of the four failing refuses the whole text.
        if (!Keyword("select") || !Symbol("*") || !Keyword("from") || !Table()) return false;
        if (Keyword("where") && !Condition()) return false;
        // "order" without "by" after it refuses the query.
        if (Keyword("order") && !(Keyword("by") && OrderList())) return false;
        // Every token must be used up, so trailing text such as "limit 5" makes Read false.
        return at_ == tokens_.size();
    }

private:
    const Token* Peek() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }
    static bool IsKeyword(const Token& t, const char* word) {
        return t.kind == Token::Word && AsciiLower(t.text) == word;
    }
    bool Keyword(const char* word) {
        if (!Peek() || !IsKeyword(*Peek(), word)) return false;
        ++at_;
        return true;
    }
    bool Symbol(const char* sym) {
        if (!Peek() || Peek()->kind != Token::Symbol || Peek()->text != sym) return false;
        ++at_;
        return true;
    }
    bool Table() {
        const Token* t = Peek();
        // The table name may be bare or quoted, and its ASCII letters match in either case.
        if (!t || (t->kind != Token::Word && t->kind != Token::Identifier) ||
            AsciiLower(t->text) != "readhistory")
            return false;
        ++at_;
        return true;
    }
    // A column of ReadHistory, bare or quoted; ASCII letters match in either case.
    bool Column() {
        const Token* t = Peek();
        if (!t || (t->kind != Token::Word && t->kind != Token::Identifier)) return false;
        for (const auto& column : RecordsDatabase::ReadHistoryColumns()) {
            if (AsciiLower(column) == AsciiLower(t->text)) {
                ++at_;
                return true;
            }
        }
        return false;
    }
    bool Condition() {
        static const char* const kWords[] = {"and", "or", "not", "like", "is", "null"};
        static const char* const kComparisons[] = {"=", "==", "<>", "!=", "<", "<=", ">", ">="};
        int depth = 0;
        const size_t start = at_;
        // This checks only which tokens occur and that parentheses balance, not the order of
        // operands and operators; the database check in IsAcceptedRecordQuery covers that.
        while (const Token* t = Peek()) {
            // A top-level "order" ends the condition and is left for Read to consume.
            if (depth == 0 && IsKeyword(*t, "order")) break;
            bool ok = false;
            if (t->kind == Token::String || t->kind == Token::Number) {
                ok = true;
            } else if (t->kind == Token::Symbol) {
                if (t->text == "(") {
                    ++depth;
                    ok = true;
                } else if (t->text == ")") {
                    // A ")" with no open "(" refuses the condition, because the post-decrement
                    // compares the old depth.
                    ok = depth-- > 0;
                } else {
                    for (const char* c : kComparisons) ok = ok || t->text == c;
                }
            } else {
                for (const char* w : kWords) ok = ok || IsKeyword(*t, w);
                if (!ok) {
                    // Column advances past the token itself, so the loop continues without the
                    // ++at_ below.
                    if (!Column()) return false;
                    continue;
                }
            }
            if (!ok) return false;
            ++at_;
        }
        // A "where" followed by nothing, or with an unclosed "(", is refused.
        return depth == 0 && at_ > start;
    }
    bool OrderList() {
        do {
            if (!Column()) return false;
            // At most one of asc or desc follows each column; both are optional.
            if (!Keyword("asc")) Keyword("desc");
        } while (Symbol(","));
        return true;
    }

    std::vector<Token> tokens_;
    size_t at_ = 0;
};

// S wrapped as a sub-query; the line break keeps a trailing "--" comment of S from eating the ")".
std::string Sub(const std::string& s) {
    return "(" + s + "\n)";
}

}  // namespace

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
    // The joiner goes only between conditions, never before the first one.
    auto add = [&](const std::string& condition, const char* joiner = " and ") {
        if (!conditions.empty()) conditions += joiner;
        conditions += condition;
    };
    // The size check keeps only a bare date; a text that carries a time of day drops the
    // condition.
    if (search.startDate && IsDateTimeText(*search.startDate) && search.startDate->size() == 10)
        add("([读卡时间]>=" + SqlQuote(*search.startDate) + ")");
    // The end day counts whole: reads are stored with their time of day.
    if (search.endDate && IsDateTimeText(*search.endDate) && search.endDate->size() == 10)
        add("([读卡时间]<=" + SqlQuote(*search.endDate + " 23:59:59") + ")", " and  ");
    if (search.idNumber && !search.idNumber->empty()) add(Contains("身份证号码", *search.idNumber));
    if (search.name && !search.name->empty()) add(Contains("姓名", *search.name));
    if (search.address && !search.address->empty()) add(Contains("家庭住址", *search.address));
    // An empty sex still adds a condition: like '%%' matches every non-null value of the column.
    if (search.sex) add(Contains("性别", *search.sex));
    if (search.city) add(Contains("追加地址4", std::string(platform::Trim(*search.city, " \t\r\n"))));
    // When no condition is added, S lists every row in id order, with no where clause.
    if (conditions.empty()) return "select * from ReadHistory order by id";
    return "select * from ReadHistory where  " + conditions + " order by id";
}

std::string CountQuery(const std::string& s) {
    return "select count(*) from " + Sub(s) + " as a";
}

// Out-of-range arguments are clamped to 1. The offset is computed in long long so a large page
// times perPage does not overflow int; page 3 at 20 a page gives "limit 20 offset 40".
std::string PageQuery(const std::string& s, int page, int perPage) {
    if (page < 1) page = 1;
    if (perPage < 1) perPage = 1;
    return "select * from " + Sub(s) + " order by ID limit " + std::to_string(perPage) + " offset " +
           std::to_string(static_cast<long long>(page - 1) * perPage);
}

std::string AllRowsQuery(const std::string& s) {
    return "select * from " + Sub(s) + " order by ID";
}

std::string DeleteAllQuery(const std::string& s) {
    return "DELETE FROM ReadHistory WHERE ID IN (SELECT ID FROM " + Sub(s) + ")";
}

// This is a ceiling division: 41 rows at 20 a page gives 2 + 1 = 3 pages, and 0 or fewer rows give
// 0 pages.
int PageCount(long long rows, int perPage) {
    if (perPage < 1) perPage = 1;
    if (rows <= 0) return 0;
    return static_cast<int>(rows / perPage + (rows % perPage ? 1 : 0));
}

void RestrictRecordReading(SqlDatabase& db) {
    // The function list includes like, which Contains uses, and count, which CountQuery uses.
    db.RestrictToReading("ReadHistory", {"like", "count", "max"});
}

bool IsAcceptedRecordQuery(SqlDatabase& db, const std::string& s) {
    auto tokens = Tokenize(s);
    // The token check comes first and is cheap. Then S, its count statement and its all-rows
    // statement must each pass IsSingleReadOnlyStatement, so a token sequence the reader allows
    // but the database cannot prepare is refused.
    if (!tokens || !RecordQueryReader(std::move(*tokens)).Read()) return false;
    return db.IsSingleReadOnlyStatement(s) && db.IsSingleReadOnlyStatement(CountQuery(s)) &&
           db.IsSingleReadOnlyStatement(AllRowsQuery(s));
}
