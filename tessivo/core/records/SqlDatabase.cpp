/*
 * Wraps one SQLCipher connection. Open picks the flags for the mode, applies the key, and proves
 * the key by reading sqlite_master before it sets journaling. Later calls report failure through
 * SetError or SetDbError into error_, errorKind_ and systemError_. Execute, Prepare, Rows and
 * Query share one path of prepare, BindAll and step, and ColumnValue turns each result column into
 * a SqlValue. Write connections install a WAL hook that runs a passive Checkpoint after each
 * commit and records in walPending_ whether frames stayed behind.
 */
#include "records/SqlDatabase.h"

// Must come before the header so that it declares sqlite3_key, which Open uses to apply the key.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

namespace {

// Lets unique_ptr finalize a prepared statement on every return path of Execute and
// IsSingleReadOnlyStatement.
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Maps a code by its low byte, the primary code, so extended codes such as SQLITE_CANTOPEN_ISDIR
// fall into their primary kind; BUSY and LOCKED both become Locked.
SqlDatabase::ErrorKind KindOf(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
            return SqlDatabase::ErrorKind::None;
        case SQLITE_NOTADB:
            return SqlDatabase::ErrorKind::NotADatabase;
        case SQLITE_CANTOPEN:
            return SqlDatabase::ErrorKind::CannotOpen;
        case SQLITE_READONLY:
            return SqlDatabase::ErrorKind::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return SqlDatabase::ErrorKind::Locked;
        default:
            return SqlDatabase::ErrorKind::Other;
    }
}

// A file path as the path of a "file:" URI: every byte but the unreserved ones and "/" percent-encoded.
std::string UriPath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Each byte is encoded on its own, so a space gives %20 and é (UTF-8 C3 A9) gives
            // %C3%A9; a ? or # in the path then cannot end the URI path early.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Only ASCII letters change; bytes of other characters pass through, so comparisons ignore case
// within ASCII only.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool BindAll(sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
    // A count mismatch in either direction is refused before any binding, so no statement runs
    // with a ? left unbound or with values left over.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) return false;
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int n = static_cast<int>(i) + 1;
        const SqlValue& v = params[i];
        int rc = SQLITE_OK;
        switch (v.type) {
            case SqlValue::Type::Null:
                rc = sqlite3_bind_null(stmt, n);
                break;
            case SqlValue::Type::Integer:
                rc = sqlite3_bind_int64(stmt, n, v.integer);
                break;
            case SqlValue::Type::Real:
                rc = sqlite3_bind_double(stmt, n, v.real);
                break;
            case SqlValue::Type::Text:
                // SQLITE_TRANSIENT makes SQLite keep its own copy, so params need not outlive the
                // statement.
                rc = sqlite3_bind_text(stmt, n, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
            case SqlValue::Type::Blob:
                rc = sqlite3_bind_blob(stmt, n, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

SqlValue ColumnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return SqlValue::Int(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: {
            SqlValue v;
            v.type = SqlValue::Type::Real;
            v.real = sqlite3_column_double(stmt, i);
            return v;
        }
        case SQLITE_TEXT: {
            // The text pointer is fetched before the byte count, so the length is that of the
            // UTF-8 form, and the byte count keeps any embedded NUL bytes.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return SqlValue::Text(std::string(p ? p : "", sqlite3_column_bytes(stmt, i)));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            const int n = sqlite3_column_bytes(stmt, i);
            // A zero-length blob comes back as a null pointer and gives an empty Blob, not NULL.
            return SqlValue::Blob(p ? std::string(p, n) : std::string());
        }
        default:
            return SqlValue::Null();
    }
}

}  // namespace

SqlDatabase::~SqlDatabase() {
    Close();
}

void SqlDatabase::Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    // Dropping the restriction and the pending flag means a reopened connection starts
    // unrestricted and with nothing pending.
    restriction_.reset();
    walPending_ = false;
}

bool SqlDatabase::Open(const std::string& path, const std::string& key, Mode mode) {
    Close();
    // Clears the last error, so a successful open leaves LastError empty.
    SetError({}, ErrorKind::None);
    int flags = SQLITE_OPEN_READWRITE;
    std::string name = path;
    if (mode == Mode::ReadWriteCreate) flags |= SQLITE_OPEN_CREATE;
    // ReadOnly replaces the flags rather than adding to them, which drops READWRITE.
    if (mode == Mode::ReadOnly) flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::Snapshot) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        // immutable=1 makes SQLite treat the file as unchanging: it takes no locks, ignores any
        // WAL and reads the file as it lies. For example, /a b.mdb gives
        // file:/a%20b.mdb?immutable=1.
        name = "file:" + UriPath(path) + "?immutable=1";
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even on failure, so its message and errno are
        // taken before it is closed. The errno is read only for CANTOPEN and IOERR, where SQLite
        // sets it.
        SetError(db ? sqlite3_errmsg(db) : "cannot open database", KindOf(rc));
        if (db && ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_IOERR))
            systemError_ = sqlite3_system_errno(db);
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    // With extended codes, sqlite3_errcode reports values such as SQLITE_IOERR_WRITE; KindOf and
    // SetDbError mask them back to the primary code.
    sqlite3_extended_result_codes(db_, 1);
    work_ = 0;
    // The handler runs once every 1000 virtual-machine instructions, so work_ counts thousands.
    sqlite3_progress_handler(db_, 1000, &SqlDatabase::CountWork, this);
    // Close() clears the error, so fail saves the text, kind and errno first and restores them
    // after closing.
    const auto fail = [this] {
        const std::string why = error_;
        const ErrorKind kind = errorKind_;
        const int systemError = systemError_;
        Close();
        SetError(why, kind);
        systemError_ = systemError;
        return false;
    };
    // The key must be applied before the first read of the file. An empty key skips sqlite3_key,
    // so the file is then read without one.
    if (!key.empty() && sqlite3_key(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        SetDbError();
        return fail();
    }
    // Set before the first read, so that the schema read itself already waits for another
    // program's lock.
    sqlite3_busy_timeout(db_, kLockWaitMs);
    // A wrong key or a file that is no database shows on the first read of the schema.
    if (!QueryValue("SELECT count(*) FROM sqlite_master")) return fail();
    const bool readOnly = mode == Mode::ReadOnly || mode == Mode::Snapshot;
    const bool ok = readOnly ? Execute("PRAGMA query_only = 1")
                             : QueryValue("PRAGMA journal_mode = WAL").has_value() &&
                                   Execute("PRAGMA synchronous = FULL");
    if (!ok) return fail();
    // A file the system opened only for reading gets no hook and no checkpoint.
    if (!readOnly && !IsReadOnly()) {
        sqlite3_wal_hook(db_, &SqlDatabase::AfterCommit, this);
        Checkpoint();  // changes a crash left in the WAL
    }
    return true;
}

bool SqlDatabase::Checkpoint() {
    // Cleared first, so a closed or read-only connection reports nothing pending.
    walPending_ = false;
    if (!db_ || IsReadOnly()) return true;
    int frames = 0;
    int copied = 0;
    // PASSIVE copies what it can without waiting: frames is the WAL's length and copied is how
    // many frames reached the file. For example, 12 and 8 when a reader still needs older pages
    // leaves walPending_ true.
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    walPending_ = rc != SQLITE_OK || copied < frames;
    return !walPending_;
}

int SqlDatabase::CountWork(void* self) {
    ++static_cast<SqlDatabase*>(self)->work_;
    return 0;  // never interrupts
}

int SqlDatabase::AfterCommit(void* self, sqlite3*, const char*, int) {
    // The commit itself has succeeded whatever the copy does: never report an error for it.
    static_cast<SqlDatabase*>(self)->Checkpoint();
    return SQLITE_OK;
}

void SqlDatabase::SetLockWait(int ms) {
    // Applies only to an open connection; Open sets kLockWaitMs again on every open.
    if (db_) sqlite3_busy_timeout(db_, ms);
}

bool SqlDatabase::IsReadOnly() const {
    // sqlite3_db_readonly gives 1 for read-only, 0 for writable and -1 for an unknown name, so
    // only 1 counts.
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

void SqlDatabase::SetError(std::string text, ErrorKind kind) {
    error_ = std::move(text);
    errorKind_ = kind;
    // Every new error clears the errno; SetDbError and fail set it again afterwards where it
    // applies.
    systemError_ = 0;
}

void SqlDatabase::SetDbError() {
    const int code = sqlite3_errcode(db_);
    SetError(sqlite3_errmsg(db_), KindOf(code));
    // SQLite reports a full disk by its own code and keeps no errno for it; its errno changes only on I/O
    // and open failures, so after any other failure it would still name an earlier cause.
    switch (code & 0xff) {
        case SQLITE_FULL:
            systemError_ = ENOSPC;
            break;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            systemError_ = sqlite3_system_errno(db_);
            break;
        default:
            break;
    }
}

bool SqlDatabase::Execute(const std::string& sql, const std::vector<SqlValue>& params) {
    if (!db_) {
        SetError("database not open");
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in sql is compiled, and any text after it is ignored.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        SetDbError();
        // sqlite3_finalize accepts a null pointer, so no check is needed.
        sqlite3_finalize(raw);
        return false;
    }
    Statement stmt(raw);
    // Preparation succeeds with no statement for text holding only blanks or comments, and that
    // counts as done.
    if (!stmt) return true;  // empty statement
    if (!BindAll(stmt.get(), params)) {
        SetError("parameter count or binding failed");
        return false;
    }
    int rc;
    // Steps to the end and discards rows, so a query also runs to completion; any code other than
    // DONE is a failure.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        SetDbError();
        return false;
    }
    return true;
}

bool SqlDatabase::ExecuteScript(const std::string& sql) {
    if (!db_) {
        SetError("database not open");
        return false;
    }
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        SetDbError();
        // sqlite3_exec's own message replaces the connection's text, while the kind and errno set
        // by SetDbError remain.
        if (msg) error_ = msg;
        sqlite3_free(msg);
        return false;
    }
    return true;
}

sqlite3_stmt* SqlDatabase::Prepare(const std::string& sql, const std::vector<SqlValue>& params) {
    if (!db_) {
        SetError("database not open");
        return nullptr;
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK ||
        !raw) {
        // A null statement with no error code means the text held no statement.
        if (!raw && sqlite3_errcode(db_) == SQLITE_OK)
            SetError("empty statement");
        else
            SetDbError();
        sqlite3_finalize(raw);
        return nullptr;
    }
    if (!BindAll(raw, params)) {
        SetError("parameter count or binding failed");
        // The statement is finalized here because the caller receives nothing to free.
        sqlite3_finalize(raw);
        return nullptr;
    }
    return raw;
}

std::optional<SqlTable> SqlDatabase::Query(const std::string& sql, const std::vector<SqlValue>& params) {
    auto rows = Rows(sql, params);
    if (!rows) return std::nullopt;
    // INT_MAX as the count collects every row in one call; the temporary Cursor finalizes the
    // statement on return.
    return rows->Next(INT_MAX);
}

std::optional<SqlDatabase::Cursor> SqlDatabase::Rows(const std::string& sql,
                                                     const std::vector<SqlValue>& params) {
    sqlite3_stmt* stmt = Prepare(sql, params);
    if (!stmt) return std::nullopt;
    // The cursor takes ownership of stmt and keeps a pointer to this connection for reporting
    // errors.
    return Cursor(*this, stmt);
}

// The moved-from cursor's stmt_ becomes null, so only one destructor finalizes the statement, and
// Next on it returns nullopt.
SqlDatabase::Cursor::Cursor(Cursor&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), done_(other.done_) {}

SqlDatabase::Cursor::~Cursor() {
    sqlite3_finalize(stmt_);
}

std::optional<SqlTable> SqlDatabase::Cursor::Next(int count) {
    if (!stmt_) return std::nullopt;
    SqlTable table;
    // The header is filled on every call, so a call after the end still returns the column names
    // with no rows.
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt_, i);
        const char* decl = sqlite3_column_decltype(stmt_, i);
        table.columns.emplace_back(name ? name : "");
        table.declTypes.emplace_back(decl ? decl : "");
    }
    // done_ keeps Next from stepping a statement that already returned DONE.
    while (!done_ && static_cast<int>(table.rows.size()) < count) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) {
            done_ = true;
        } else if (rc == SQLITE_ROW) {
            std::vector<SqlValue> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) row.push_back(ColumnValue(stmt_, i));
            table.rows.push_back(std::move(row));
        } else {
            // The error is recorded on the owning connection, and done_ stays false.
            db_->SetDbError();
            return std::nullopt;
        }
    }
    return table;
}

std::optional<SqlValue> SqlDatabase::QueryValue(const std::string& sql, const std::vector<SqlValue>& params) {
    auto table = Query(sql, params);
    if (!table) return std::nullopt;
    // No row, or a row without columns, gives NULL, so nullopt means only failure.
    if (table->rows.empty() || table->rows.front().empty()) return SqlValue::Null();
    return table->rows.front().front();
}

// SQLite calls this for each action while a statement is prepared, and a DENY makes the prepare
// fail. For READ, a is the table name; for FUNCTION, b is the function name.
int SqlDatabase::Authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
    const auto* me = static_cast<const SqlDatabase*>(self);
    if (!me->restriction_) return SQLITE_OK;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_TRANSACTION:
            return SQLITE_OK;
        case SQLITE_READ:
            // Both sides are lowered, so READHISTORY matches ReadHistory.
            return a && AsciiLower(a) == AsciiLower(me->restriction_->table) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_FUNCTION: {
            if (!b) return SQLITE_DENY;
            const auto& fns = me->restriction_->functions;
            return std::find(fns.begin(), fns.end(), AsciiLower(b)) != fns.end() ? SQLITE_OK : SQLITE_DENY;
        }
        default:
            return SQLITE_DENY;
    }
}

void SqlDatabase::RestrictToReading(const std::string& table, const std::vector<std::string>& functions) {
    if (!db_) return;
    Restriction r{table, {}};
    // Names are lowered once here, so Authorize only has to lower the name it is asked about.
    for (const auto& f : functions) r.functions.push_back(AsciiLower(f));
    restriction_ = std::move(r);
    sqlite3_set_authorizer(db_, &SqlDatabase::Authorize, this);
}

bool SqlDatabase::IsSingleReadOnlyStatement(const std::string& sql) {
    if (!db_) return false;
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Preparing also runs the authorizer, so a restricted connection already rejects forbidden
    // tables here.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK ||
        !raw) {
        SetDbError();
        sqlite3_finalize(raw);
        return false;
    }
    Statement stmt(raw);
    // tail points just past the first statement, and only blanks and semicolons may follow it:
    // "SELECT 1; " passes, but "SELECT 1; DELETE ..." and a trailing comment fail.
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            SetError("more than one statement");
            return false;
        }
    }
    // Rejects writing statements, any ? parameter, and statements that return no columns, such as
    // BEGIN.
    if (!sqlite3_stmt_readonly(stmt.get()) || sqlite3_bind_parameter_count(stmt.get()) != 0 ||
        sqlite3_column_count(stmt.get()) == 0) {
        SetError("not a plain query");
        return false;
    }
    return true;
}

int64_t SqlDatabase::LastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// sqlite3_changes counts only rows changed directly by the statement, not rows changed by
// triggers.
int SqlDatabase::Changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}
