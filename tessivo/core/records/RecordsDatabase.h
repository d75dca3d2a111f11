#pragma once
// The records database "idcardinfocard.mdb" beside Tessivo: an SQLCipher file keyed with the database
// password. Tables:
//   ReadHistory  one row per stored card read: ID (counter), 读卡时间, 身份证号码, 姓名, 性别, 民族,
//   出生日期,
//                家庭住址, 签发机关, 开始有效期, 截止有效期, 附加信息, 照片信息 (the 1024 photo bytes),
//                追加地址1..4. Date columns hold "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" text, or NULL.
//   ReadSAMID    SAMID, the reader's SAM number.
//   BlackData    the wanted-persons list.
// Text is stored as UTF-8; the card's GBK fields are converted on the way in.
// Main thread only. Every failure is reported by the result; nothing throws.
#include <ctime>
#include <string>
#include <vector>

#include "files/FileHelpers.h"
#include "records/SqlDatabase.h"

struct CardDataRecord;

// The outcome of storing one card read.
struct AppendResult {
    bool stored = false;                // the row is in the table
    std::vector<std::string> replaced;  // columns stored as NULL or with unreadable characters replaced
    std::string error;                  // why the row could not be stored
    int systemError = 0;  // its errno value when the file system caused it (ENOSPC, ...); EBUSY when
                          // another program held the records locked past the busy time-out
};

class RecordsDatabase {
public:
    static constexpr const char* kFileName = "idcardinfocard.mdb";
    static constexpr const char* kDefaultPassword = "583926";

    // The columns of ReadHistory in table order.
    static const std::vector<std::string>& ReadHistoryColumns();

    // Full path of the database file beside the executable.
    static std::string DefaultPath();

    // How the file was found at start-up.
    enum class State {
        ReadWrite,    // records are shown and stored
        ReadOnly,     // the file or its folder cannot be written: records are shown, none is stored
        NotReadable,  // a wrong password, or not a records database: nothing is shown or stored
        NotCreated,   // missing, and it could not be created (its folder cannot be written)
        Refused,      // the records file or a side file is no regular file of the user (FaultFile())
        Failed,       // any other reason (Connection().LastError())
    };

    // Start-up: creates a missing file with its tables, or brings an existing one up to date (missing
    // tables created, 截止有效期 widened), then opens the main connection, for reading only when the
    // file cannot be written. A file that cannot be opened with the password is not written at all (a
    // read-write connection would fold a journal left by a crash into it). False when nothing could be
    // opened: the caller then runs without records. OpenState() tells which. The records are readable
    // by their owner only: a new file is made so, an existing one of the user's is tightened. Nothing is
    // opened while UnsafeFile(path) names a file (State::Refused).
    bool Open(const std::string& path, const std::string& password);
    bool IsOpen() const { return db_.IsOpen(); }
    State OpenState() const { return state_; }
    // The errno value of what kept a missing file from being created (State::NotCreated: ENOSPC for a
    // full disk, EACCES, EROFS, ...), or an existing one from being written when not its permissions
    // (State::ReadOnly: EFBIG when a side file may not grow past the file-size limit, ENOSPC, EDQUOT);
    // 0 when unknown, for a read-only file or folder, and in any other state.
    int OpenError() const { return openError_; }
    // The file the last Open's state concerns: the side file for Refused, else the records file.
    const std::string& FaultFile() const { return faultFile_; }

    // The first of the records file path and its side files (path + "-wal", "-shm", "-journal") that
    // stands at its name but is not a regular file of this user: a link (also one that leads nowhere), a
    // FIFO, a folder, another user's file. SQLite opens the side files by name and would write the
    // records' journal or index through a link planted there. Empty when there is none.
    static std::string UnsafeFile(const std::string& path);
    // True when reads can be stored.
    bool IsWritable() const { return db_.IsOpen() && state_ == State::ReadWrite; }
    SqlDatabase& Connection() { return db_; }

    // Creates the file (mode 0600) keyed with the password and its three tables; true only when it
    // created the file. A file that already exists is left alone; a half-created file is removed again.
    // When error is given, a failure leaves there the errno value of its cause (0 when unknown).
    static bool CreateDatabaseFile(const std::string& path, const std::string& password,
                                   int* error = nullptr);
    // Create ReadSAMID then ReadHistory (截止有效期 as VARCHAR(15)), resp. BlackData, when missing.
    static bool CreateReadTables(SqlDatabase& db);
    static bool CreateBlackDataTable(SqlDatabase& db);
    // Widens 截止有效期 to VARCHAR(20) by changing the table's declared type in place: no row is read or
    // copied, whatever the table holds, and the file does not grow. Nothing to do (true) when it is already
    // that wide; false when the table or the column is missing, the table's schema text declares the
    // column in a form of its own or not as text (it is left as it is), or the change cannot be written.
    // Every other connection to the file sees the new type at once; db itself only once reopened (Open
    // makes the change on a connection of its own).
    static bool AlterReadHistory(SqlDatabase& db);

    // Why the last statement or open on db failed, for the user in Chinese (never SQLite's own English
    // text): the file system's cause (ErrnoText, its permission words for use), "被另一程序锁定" for a lock
    // another program held past the busy time-out, "密码错误，或不是读卡记录数据库", "无法打开",
    // "文件只读", else "数据库出错".
    static std::string FailureText(const SqlDatabase& db, FileUse use = FileUse::Write);

    // How long a store waits for another program's lock: long enough for its ordinary writes to end,
    // short enough never to hold the window up. A read kept out longer fails with EBUSY, stores nothing,
    // and may be stored again later.
    static constexpr int kStoreLockWaitMs = 50;

    // Appends one read with the time it was read (readTime; 读卡时间); nothing is tried unless
    // IsWritable(). The row is always stored when the database can take it: a birth or validity date that
    // is no date goes in as NULL, a valid-to that is no date is kept as its text, and unreadable GBK
    // characters become U+FFFD; result.replaced names what was changed. Waits kStoreLockWaitMs at most
    // for a lock; the row is then either stored whole or not at all.
    AppendResult AppendReadHistory(const CardDataRecord& record, std::time_t readTime = std::time(nullptr));
    // Replaces the row holding text in ReadSAMID (nothing for an empty text); false on error or unless
    // IsWritable().
    bool SaveSAMID(const std::string& text);

private:
    SqlDatabase db_;
    State state_ = State::Failed;
    int openError_ = 0;
    std::string faultFile_;
};
