/*
 * Creates the records file through RecordsDatabase, reopens it read-write with the same password,
 * and inserts the generated rows into ReadHistory in batches. Every varying value is derived from
 * the row index i, so the same arguments always produce the same content.
 */
#include "RecordsFixture.h"

#include <cstdio>

#include "records/RecordsDatabase.h"

namespace {

// BEGIN runs before rows 1, 10001, …, and COMMIT runs after rows 10000, 20000, … and after the
// last row.
constexpr long long kRowsPerTransaction = 10000;

}  // namespace

bool MakeRecordsFile(const std::string& path, const std::string& password, long long rows, std::string& why) {
    int error = 0;
    if (!RecordsDatabase::CreateDatabaseFile(path, password, &error)) {
        // A failed create that reports error 0 is described as a possibly existing file.
        why = "cannot create " + path + (error != 0 ? ": errno " + std::to_string(error) : " (it may exist)");
        return false;
    }
    SqlDatabase db;
    if (!db.Open(path, password, SqlDatabase::Mode::ReadWrite)) {
        why = db.LastError();
        return false;
    }
    const auto fail = [&] {
        why = db.LastError();
        return false;
    };
    std::string photo(1024, '\0');
    // With rows 0 the loop never runs; the created file stays empty and the function returns true.
    for (long long i = 1; i <= rows; ++i) {
        if ((i - 1) % kRowsPerTransaction == 0 && !db.Execute("BEGIN")) return fail();
        // Byte b of row i is (131·i + 7·b) mod 256; for example, row 1 starts 131, 138, 145.
        for (size_t b = 0; b < photo.size(); ++b) photo[b] = static_cast<char>((i * 131 + b * 7) & 0xff);
        char when[32];
        // For example, i = 3661 gives month 1, day 2, time 13:01:07.
        std::snprintf(when, sizeof when, "2024-%02lld-%02lld %02lld:%02lld:%02lld", 1 + (i / 86400) % 12,
                      1 + (i / 3600) % 28, (i / 60) % 24, i % 60, (i * 7) % 60);
        char id[32];
        // Only the last eight digits vary, so ID numbers repeat after 100,000,000 rows.
        std::snprintf(id, sizeof id, "1101011990%08lld", i % 100000000);
        const bool ok = db.Execute(
            "INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别, 民族, 出生日期, 家庭住址, 签发机关, "
            "开始有效期, 截止有效期, 照片信息) VALUES (?, ?, ?, ?, '汉', '1990-01-02', "
            "'北京市东城区某某路100号', "
            "'北京市公安局东城分局', '2020-01-01', ?, ?)",
            {SqlValue::Text(when), SqlValue::Text(id), SqlValue::Text("姓名" + std::to_string(i)),
             SqlValue::Text(i % 2 ? "男" : "女"), SqlValue::Text(i % 10 ? "2040-01-01" : "长期"),
             SqlValue::Blob(photo)});
        // Any failed insert or COMMIT stops the loop immediately, with why taken from the
        // database's last error.
        if (!ok || ((i % kRowsPerTransaction == 0 || i == rows) && !db.Execute("COMMIT"))) return fail();
    }
    return true;
}
