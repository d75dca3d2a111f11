#include "records/RecordsDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "CardRecords.h"
#include "FileWrites.h"
#include "records/DateText.h"
#include "Paths.h"
#include "TextCodec.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadSamIdTable = "CREATE TABLE IF NOT EXISTS ReadSAMID (SAMID CHAR(50))";

std::string ReadHistorySchema(const std::string& table, int validToWidth) {
    return "CREATE TABLE IF NOT EXISTS " + table +
           " ("
           "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
           "读卡时间 DATETIME, "
           "身份证号码 VARCHAR(20), "
           "姓名 VARCHAR(15), "
           "性别 VARCHAR(8), "
           "民族 VARCHAR(8), "
           "出生日期 DATETIME, "
           "家庭住址 VARCHAR(35), "
           "签发机关 VARCHAR(30), "
           "开始有效期 DATETIME, "
           "截止有效期 VARCHAR(" +
           std::to_string(validToWidth) +
           "), "
           "附加信息 VARCHAR(36), "
           "照片信息 BLOB, "
           "追加地址1 VARCHAR(70), "
           "追加地址2 VARCHAR(70), "
           "追加地址3 VARCHAR(70), "
           "追加地址4 VARCHAR(70))";
}

constexpr const char* kValidToColumn = "截止有效期";
constexpr const char* kWideValidTo = "VARCHAR(20)";

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The CREATE TABLE text sql with the declared type of column, `type` (as PRAGMA table_info gives it),
// replaced by newType; nullopt when the text does not hold that column with that type exactly once. The
// column's name may stand bare or quoted ("", [], ``), after the opening parenthesis or a comma.
std::optional<std::string> WithColumnType(const std::string& sql, const std::string& column,
                                          const std::string& type, const std::string& newType) {
    std::optional<std::string> result;
    for (const auto& [open, close] : {std::pair{"", ""}, {"\"", "\""}, {"[", "]"}, {"`", "`"}}) {
        const std::string name = std::string(open) + column + close;
        for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + 1)) {
            size_t before = at;
            while (before > 0 && IsBlank(sql[before - 1])) --before;
            if (before == 0 || (sql[before - 1] != '(' && sql[before - 1] != ',')) continue;
            size_t from = at + name.size();
            if (from >= sql.size() || !IsBlank(sql[from])) continue;
            while (from < sql.size() && IsBlank(sql[from])) ++from;
            if (AsciiUpper(sql.substr(from, type.size())) != AsciiUpper(type)) continue;
            const size_t end = from + type.size();
            if (end < sql.size() && !IsBlank(sql[end]) && sql[end] != ',' && sql[end] != ')') continue;
            if (result) return std::nullopt;  // twice: not ours to guess which
            result = sql.substr(0, from) + newType + sql.substr(end);
        }
    }
    return result;
}

constexpr const char* kBlackDataTable =
    "CREATE TABLE IF NOT EXISTS BlackData ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "在逃人员编号 VARCHAR(25), 姓名 VARCHAR(20), 别名绰号 VARCHAR(20), 性别 VARCHAR(10), "
    "起始出生日期 VARCHAR(10), 截止出生日期 VARCHAR(10), 身份证号 VARCHAR(20), 户籍地区划 VARCHAR(50), "
    "户籍地址 VARCHAR(70), 现住址区划 VARCHAR(50), 现住址 VARCHAR(70), 证件类别1 VARCHAR(20), "
    "证件号码1 VARCHAR(20), 证件类别2 VARCHAR(20), 证件号码2 VARCHAR(20), 身高 VARCHAR(6), "
    "案件编号 VARCHAR(30), 案件类别 VARCHAR(30), 逃跑日期 VARCHAR(20), 待定1 VARCHAR(70), "
    "通缉令 VARCHAR(30), 奖金 VARCHAR(10), 待定2 VARCHAR(70), 主办单位主办人 VARCHAR(70), "
    "主办人 VARCHAR(30), 联系方式 VARCHAR(30))";

bool InTransaction(SqlDatabase& db, const std::vector<std::string>& statements) {
    if (!db.Execute("BEGIN IMMEDIATE")) return false;
    for (const auto& s : statements) {
        if (!db.Execute(s)) {
            db.Execute("ROLLBACK");
            return false;
        }
    }
    if (db.Execute("COMMIT")) return true;
    db.Execute("ROLLBACK");
    return false;
}

// GBK field bytes as UTF-8; characters that do not convert become U+FFFD and set `replaced`.
std::string FieldToUtf8(const std::string& gbk, bool& replaced) {
    bool any = false;
    std::string out = platform::GbkToUtf8Lossy(gbk, &any);
    replaced = replaced || any;
    return out;
}

constexpr const char* kDatabaseFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

void RemoveDatabaseFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : kDatabaseFileSuffixes) fs::remove(path + suffix, ec);
}

// The records and the journal files beside them (which take the records file's permission bits when
// they are made) become readable by their owner only.
void KeepDatabaseFilesPrivate(const std::string& path) {
    for (const char* suffix : kDatabaseFileSuffixes) platform::TightenToOwnerOnly(path + suffix);
}

}  // namespace

const std::vector<std::string>& RecordsDatabase::ReadHistoryColumns() {
    static const std::vector<std::string> columns = {
        "ID",       "读卡时间",  "身份证号码", "姓名",       "性别",       "民族",
        "出生日期", "家庭住址",  "签发机关",   "开始有效期", "截止有效期", "附加信息",
        "照片信息", "追加地址1", "追加地址2",  "追加地址3",  "追加地址4"};
    return columns;
}

std::string RecordsDatabase::DefaultPath() {
    return platform::JoinPath(platform::ExecutableDir(), kFileName);
}

bool RecordsDatabase::CreateReadTables(SqlDatabase& db) {
    return InTransaction(db, {kReadSamIdTable, ReadHistorySchema("ReadHistory", 15)});
}

bool RecordsDatabase::CreateBlackDataTable(SqlDatabase& db) {
    return InTransaction(db, {kBlackDataTable});
}

bool RecordsDatabase::AlterReadHistory(SqlDatabase& db) {
    auto info = db.Query("PRAGMA table_info(ReadHistory)");
    if (!info) return false;
    std::optional<std::string> declared;
    for (const auto& row : info->rows)
        if (row.size() > 2 && row[1].AsText() == kValidToColumn) declared = row[2].AsText();
    if (!declared) return false;
    if (AsciiUpper(*declared) == kWideValidTo) return true;
    // only a text column: its values keep their meaning under the new type
    const std::string upper = AsciiUpper(*declared);
    if (upper.find("CHAR") == std::string::npos && upper.find("TEXT") == std::string::npos) return false;
    const auto schema =
        db.QueryValue("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'ReadHistory'");
    if (!schema) return false;
    const auto widened = WithColumnType(schema->AsText(), kValidToColumn, *declared, kWideValidTo);
    // a table of a shape of its own keeps its column as it is
    if (!widened) return false;
    // SQLite keeps the declared width in the table's schema text only (every value keeps its own length),
    // so the text is changed in place: the rows, however many, are neither read nor copied. The schema's
    // version goes up with it, so every connection to the file reads the new text.
    if (!db.Execute("BEGIN IMMEDIATE")) return false;
    const auto version = db.QueryValue("PRAGMA schema_version");
    bool ok = version && db.Execute("PRAGMA writable_schema = ON");
    ok = ok && db.Execute("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = 'ReadHistory'",
                          {SqlValue::Text(*widened)});
    ok = ok && db.Execute("PRAGMA schema_version = " + std::to_string(version->AsInt() + 1));
    db.Execute("PRAGMA writable_schema = OFF");
    if (ok && db.Execute("COMMIT")) return true;
    db.Execute("ROLLBACK");
    return false;
}

bool RecordsDatabase::CreateDatabaseFile(const std::string& path, const std::string& password, int* error) {
    int cause = 0;
    const auto fail = [&] {
        if (error) *error = cause;
        return false;
    };
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec)) return fail();
    // An empty file is a new database to SQLite: made first, it gives the records owner-only bits.
    if (platform::WriteNewFile(path, {}, platform::FileAccess::OwnerOnly) !=
        platform::NewFileResult::Written) {
        cause = errno;
        return fail();
    }
    {
        SqlDatabase db;
        if (db.Open(path, password, SqlDatabase::Mode::ReadWriteCreate) && CreateReadTables(db) &&
            CreateBlackDataTable(db))
            return true;
        cause = db.LastSystemError();
    }
    RemoveDatabaseFiles(path);
    return fail();
}

namespace {

// Whether the file opens with the password, proved by connections that never write it: false only when
// the password is wrong or the file is no database.
bool PasswordFits(const std::string& path, const std::string& password) {
    SqlDatabase probe;
    if (probe.Open(path, password, SqlDatabase::Mode::ReadOnly)) return true;
    if (probe.LastErrorKind() == SqlDatabase::ErrorKind::NotADatabase) return false;
    // A folder that cannot be written has no room for the WAL index: read the file as it lies.
    if (probe.Open(path, password, SqlDatabase::Mode::Snapshot)) return true;
    return probe.LastErrorKind() != SqlDatabase::ErrorKind::NotADatabase;
}

}  // namespace

std::string RecordsDatabase::UnsafeFile(const std::string& path) {
    for (const char* suffix : kDatabaseFileSuffixes) {
        const std::string file = path + suffix;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) continue;  // missing: SQLite makes it when it needs it
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return file;
    }
    return {};
}

bool RecordsDatabase::Open(const std::string& path, const std::string& password) {
    db_.Close();
    state_ = State::Failed;
    openError_ = 0;
    faultFile_ = path;
    if (std::string unsafe = UnsafeFile(path); !unsafe.empty()) {
        faultFile_ = std::move(unsafe);
        state_ = State::Refused;
        return false;
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (!CreateDatabaseFile(path, password, &openError_)) {
            state_ = State::NotCreated;
            return false;
        }
    } else {
        if (!PasswordFits(path, password)) {
            state_ = State::NotReadable;
            return false;
        }
        KeepDatabaseFilesPrivate(path);  // only a records file that opens with the password
        SqlDatabase upgrade;
        if (upgrade.Open(path, password, SqlDatabase::Mode::ReadWrite) && !upgrade.IsReadOnly()) {
            CreateReadTables(upgrade);
            CreateBlackDataTable(upgrade);
            AlterReadHistory(upgrade);
        }
    }
    if (db_.Open(path, password, SqlDatabase::Mode::ReadWrite) && !db_.IsReadOnly()) {
        state_ = State::ReadWrite;
        return true;
    }
    // Why writing is not possible when it is not the file's or its folder's permissions: a side file the
    // file system would not let grow (a file-size limit, a full disk or quota). Other errnos of a failed
    // open say little (a read-only folder leaves ENOENT of a side file that could not be made).
    const int writeError = db_.IsOpen() ? 0 : db_.LastSystemError();
    const bool cannotGrow = writeError == EFBIG || writeError == ENOSPC || writeError == EDQUOT;
    // The file or its folder cannot be written: the records can still be read.
    if (db_.Open(path, password, SqlDatabase::Mode::ReadOnly) ||
        db_.Open(path, password, SqlDatabase::Mode::Snapshot)) {
        state_ = State::ReadOnly;
        if (cannotGrow) openError_ = writeError;
        return true;
    }
    if (db_.LastErrorKind() == SqlDatabase::ErrorKind::NotADatabase) state_ = State::NotReadable;
    return false;
}

std::string RecordsDatabase::FailureText(const SqlDatabase& db, FileUse use) {
    if (db.LastSystemError() != 0) return ErrnoText(db.LastSystemError(), use);
    switch (db.LastErrorKind()) {
        case SqlDatabase::ErrorKind::Locked:
            return ErrnoText(EBUSY, use);
        case SqlDatabase::ErrorKind::NotADatabase:
            return "密码错误，或不是读卡记录数据库";
        case SqlDatabase::ErrorKind::CannotOpen:
            return "无法打开";
        case SqlDatabase::ErrorKind::ReadOnly:
            return "文件只读";
        default:
            return "数据库出错";
    }
}

AppendResult RecordsDatabase::AppendReadHistory(const CardDataRecord& record, std::time_t readTime) {
    AppendResult result;
    if (!IsWritable()) {
        result.error = "the records file cannot be written";
        return result;
    }
    const CardDataRecord card = record;  // work on a copy of the whole record
    const CardTextRecord& t = card.text;

    auto text = [&](const std::string& column, const std::string& gbk) {
        bool replaced = false;
        std::string utf8 = FieldToUtf8(gbk, replaced);
        if (replaced) result.replaced.push_back(column);
        return SqlValue::Text(std::move(utf8));
    };
    auto date = [&](const std::string& column, const std::string& gbk) {
        const std::string value = CompactDateToText(gbk, 4);
        if (IsDateTimeText(value)) return SqlValue::Text(value);
        result.replaced.push_back(column);
        return SqlValue::Null();
    };
    // A valid-to that is no date (a long-term validity) is kept as its text.
    bool validToReplaced = false;
    const std::string validTo = FieldToUtf8(CompactDateToText(CardFieldText(t.validTo), 4), validToReplaced);
    if (validToReplaced) result.replaced.push_back("截止有效期");

    const std::vector<SqlValue> values = {
        SqlValue::Text(DateTimeText(readTime)),
        text("身份证号码", CardFieldText(t.idNumber)),
        text("姓名", CardFieldText(t.name)),
        text("性别", CardFieldText(t.sex)),
        text("民族", CardFieldText(t.nation)),
        date("出生日期", CardFieldText(t.birth)),
        text("家庭住址", CardFieldText(t.address)),
        text("签发机关", CardFieldText(t.authority)),
        date("开始有效期", CardFieldText(t.validFrom)),
        SqlValue::Text(validTo),
        text("附加信息", CardFieldText(t.reserve)),
        SqlValue::Blob(std::string(reinterpret_cast<const char*>(card.photo), sizeof card.photo)),
        text("追加地址1", CardFieldText(t.extraAddress)),
    };
    // One statement outside a transaction: a lock keeps it out before it writes anything.
    db_.SetLockWait(kStoreLockWaitMs);
    const bool ok = db_.Execute(
        "INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别, 民族, 出生日期, 家庭住址, 签发机关, "
        "开始有效期, 截止有效期, 附加信息, 照片信息, 追加地址1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)",
        values);
    db_.SetLockWait(SqlDatabase::kLockWaitMs);
    result.stored = ok;
    if (!ok) {
        result.error = db_.LastError();
        result.systemError =
            db_.LastErrorKind() == SqlDatabase::ErrorKind::Locked ? EBUSY : db_.LastSystemError();
    }
    return result;
}

bool RecordsDatabase::SaveSAMID(const std::string& text) {
    if (!IsWritable()) return false;
    if (text.empty()) return true;
    if (!db_.Execute("BEGIN IMMEDIATE")) return false;
    if (db_.Execute("DELETE FROM ReadSAMID WHERE SAMID = ?", {SqlValue::Text(text)}) &&
        db_.Execute("INSERT INTO ReadSAMID (SAMID) VALUES (?)", {SqlValue::Text(text)}) &&
        db_.Execute("COMMIT"))
        return true;
    db_.Execute("ROLLBACK");
    return false;
}
