#pragma once
// One connection to an encrypted SQLite (SQLCipher) database file. The password is the cipher key.
// Statements with values from outside always bind them as parameters (`?` placeholders).
// Write connections use WAL journaling and every connection waits up to 5 s (SetLockWait) for a lock held
// by another program (Tessivo and Dranmoor share the file). Errors are never thrown: each call reports
// failure by its result and leaves the text in LastError(). One connection belongs to one thread at a time.
//
// The database file alone holds every committed change: a write connection syncs each commit to the WAL
// (a crash loses nothing committed) and at once copies it into the file itself (a passive checkpoint,
// which never waits), so a copy of the file taken between two writes, without its WAL, is complete. A
// reader in another program that still reads an older state holds that copying back for the pages it may
// need; CheckpointPending() then stays true until Checkpoint() finds the reader gone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/SqlTable.h"
#include "records/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;

class SqlDatabase {
public:
    enum class Mode {
        ReadWrite,        // the file must exist
        ReadWriteCreate,  // creates the file when missing
        ReadOnly,         // no statement may change the file (a WAL index may be made beside it)
        Snapshot,         // reads the file as it lies on disk, ignoring a WAL; writes nothing, not even
                          // beside the file (for a file in a folder that cannot be written)
    };

    // What the last failure was about.
    enum class ErrorKind {
        None,
        NotADatabase,  // a wrong key, or a file that is not a database
        CannotOpen,    // missing, unreadable, or its WAL index cannot be made (folder not writable)
        ReadOnly,      // a write to a file or connection that cannot be written
        Locked,        // another connection held the file locked past the busy time-out
        Other,
    };

    SqlDatabase() = default;
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens the file with the key and proves the key by reading the schema; false (and closed) when the
    // file is missing (except in ReadWriteCreate), is not a database, or the key is wrong.
    bool Open(const std::string& path, const std::string& key, Mode mode);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // True when the open connection cannot write: a read-only mode, or a file the system opened only for
    // reading (its mode or its folder's forbids writing).
    bool IsReadOnly() const;
    // How long a statement waits for a lock another connection holds before it fails (ErrorKind::Locked):
    // kLockWaitMs from Open on.
    static constexpr int kLockWaitMs = 5000;
    void SetLockWait(int ms);

    // Runs one statement with bound parameters; rows it returns are dropped.
    bool Execute(const std::string& sql, const std::vector<SqlValue>& params = {});
    // Runs statements separated by ';' without parameters (schema scripts of our own only).
    bool ExecuteScript(const std::string& sql);
    // Runs one statement and collects every row.
    std::optional<SqlTable> Query(const std::string& sql, const std::vector<SqlValue>& params = {});
    // The first column of the first row: nullopt on error, a NULL value when there is no row.
    std::optional<SqlValue> QueryValue(const std::string& sql, const std::vector<SqlValue>& params = {});

    // One statement run once and read a few rows at a time, so that a result of any length is gone
    // through in one pass with only those rows in memory. It belongs to the connection that made it and
    // must be dropped before that connection closes; errors go to the connection's LastError().
    class Cursor {
    public:
        Cursor(Cursor&& other) noexcept;
        Cursor& operator=(Cursor&&) = delete;
        ~Cursor();
        // The next rows, at most count of them, with the result's columns; no rows once the result is
        // exhausted; nullopt when reading failed.
        std::optional<SqlTable> Next(int count);

    private:
        friend class SqlDatabase;
        Cursor(SqlDatabase& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
        SqlDatabase* db_;
        sqlite3_stmt* stmt_;
        bool done_ = false;
    };
    // Prepares sql with its parameters for reading with a cursor; nullopt on error.
    std::optional<Cursor> Rows(const std::string& sql, const std::vector<SqlValue>& params = {});

    // The virtual-machine instructions this connection has run since it was opened, in thousands: how much
    // work its statements took, whatever the machine's speed.
    uint64_t WorkDone() const { return work_; }

    // From now on every statement prepared on this connection may only read `table` (any case), select,
    // open or close a transaction and call the named SQL functions (lower case); anything else fails to
    // prepare. Meant for connections that run statement text taken from outside.
    void RestrictToReading(const std::string& table, const std::vector<std::string>& functions);
    // True when sql is exactly one statement (trailing blanks and ';' allowed) that reads only, has no
    // parameters and passes the restriction above.
    bool IsSingleReadOnlyStatement(const std::string& sql);

    int64_t LastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;
    const std::string& LastError() const { return error_; }
    ErrorKind LastErrorKind() const { return errorKind_; }
    // The errno value behind the last failure when the file system caused it, an I/O or open failure
    // (ENOSPC for a full disk, EACCES, EROFS, EFBIG, ...); 0 otherwise (also for a lock: LastErrorKind).
    int LastSystemError() const { return systemError_; }

    // Copies what the WAL holds into the database file, without waiting for anyone; true when the file
    // now holds every committed change (also for a connection that cannot write: nothing to copy).
    bool Checkpoint();
    // True when the last copy left committed changes in the WAL only.
    bool CheckpointPending() const { return walPending_; }

private:
    struct Restriction {
        std::string table;
        std::vector<std::string> functions;
    };
    void SetError(std::string text, ErrorKind kind = ErrorKind::Other);
    void SetDbError();  // the connection's own error text and kind
    static int Authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
    // Prepares one statement and binds its parameters; null (with the error set) on failure.
    sqlite3_stmt* Prepare(const std::string& sql, const std::vector<SqlValue>& params);
    static int CountWork(void* self);
    // WAL hook of write connections: the checkpoint after every commit.
    static int AfterCommit(void* self, sqlite3* db, const char* name, int frames);

    sqlite3* db_ = nullptr;
    std::string error_;
    ErrorKind errorKind_ = ErrorKind::None;
    int systemError_ = 0;
    bool walPending_ = false;
    uint64_t work_ = 0;
    std::optional<Restriction> restriction_;
};
