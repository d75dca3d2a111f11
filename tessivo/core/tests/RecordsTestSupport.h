#pragma once
// Fixtures shared by the records tests: a fresh folder per test and a records database filled with rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "CardRecords.h"
#include "DacCapabilities.h"
#include "FileSizeLimit.h"
#include "records/RecordsDatabase.h"
#include "TextCodec.h"

namespace records_test {

namespace fs = std::filesystem;

// An empty folder named after the running test, removed by the destructor.
struct TempFolder {
    fs::path path;
    TempFolder() {
        const char* root = std::getenv("SUITE_TEST_TMP");
        const fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = base /
               ("records_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

// Gives a folder a mode that keeps the calling thread out of part of it while the object lives, and when
// the test runs as root, the capabilities that let root past the mode anyway (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) leave the calling thread's effective set until the destructor puts them back and
// the folder gets 0755 again. Whatever must meet the mode runs on the thread that made the object.
class FolderWithMode {
public:
    FolderWithMode(fs::path dir, mode_t mode) : dir_(std::move(dir)) {
        ::chmod(dir_.c_str(), mode);
        testsupport::SetDacCapabilities(false);
    }
    ~FolderWithMode() {
        testsupport::SetDacCapabilities(true);
        ::chmod(dir_.c_str(), 0755);
    }
    FolderWithMode(const FolderWithMode&) = delete;
    FolderWithMode& operator=(const FolderWithMode&) = delete;

private:
    fs::path dir_;
};

// A folder read-only for the calling thread (mode 0555) while the object lives.
class ReadOnlyFolder : public FolderWithMode {
public:
    explicit ReadOnlyFolder(fs::path dir) : FolderWithMode(std::move(dir), 0555) {}
};

// A drop box for the calling thread while the object lives: a folder the user may write in and enter but
// not list (mode 0300).
class DropBoxFolder : public FolderWithMode {
public:
    explicit DropBoxFolder(fs::path dir) : FolderWithMode(std::move(dir), 0300) {}
};

// A folder that cannot take a file while the object lives, for one of two causes: a file-size limit (no
// file of this process may grow beyond a few bytes: writes fail with EFBIG, as they fail part-way on a
// full disk) or the folder is read-only to the calling thread (ReadOnlyFolder).
class UnwritableFolder {
public:
    enum class Cause { SizeLimit, NoPermission };
    UnwritableFolder(Cause cause, const fs::path& dir) {
        if (cause == Cause::SizeLimit)
            full_.emplace(8);
        else
            readOnly_.emplace(dir);
    }
    // What the user is told the cause is.
    static const char* Words(Cause cause) {
        return cause == Cause::SizeLimit ? "文件大于允许的大小" : "没有写入权限";
    }

private:
    std::optional<testsupport::FileSizeLimit> full_;
    std::optional<ReadOnlyFolder> readOnly_;
};

// A card record with UTF-8 texts stored as GBK.
inline CardDataRecord MakeCard(const std::string& name, const std::string& id,
                               const std::string& birth = "19900102",
                               const std::string& validTo = "20300101") {
    CardDataRecord r{};
    SetCardFieldText(r.text.name, platform::Utf8ToGbk(name));
    SetCardFieldText(r.text.sex, platform::Utf8ToGbk("男"));
    SetCardFieldText(r.text.nation, platform::Utf8ToGbk("汉"));
    SetCardFieldText(r.text.birth, birth);
    SetCardFieldText(r.text.address, platform::Utf8ToGbk("北京市东城区1号"));
    SetCardFieldText(r.text.idNumber, id);
    SetCardFieldText(r.text.authority, platform::Utf8ToGbk("东城分局"));
    SetCardFieldText(r.text.validFrom, "20100101");
    SetCardFieldText(r.text.validTo, platform::Utf8ToGbk(validTo));
    for (size_t i = 0; i < sizeof r.photo; ++i) r.photo[i] = static_cast<unsigned char>(i * 7);
    return r;
}

// Inserts `count` rows named "<prefix>i" (i from 1) in one transaction; the read time of row i is
// 2024-01-01 plus i minutes.
inline void AddRows(SqlDatabase& db, int count, const std::string& prefix = "人") {
    ASSERT_TRUE(db.Execute("BEGIN"));
    for (int i = 1; i <= count; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "2024-01-%02d %02d:%02d:00", 1 + i / 1440, (i / 60) % 24, i % 60);
        ASSERT_TRUE(db.Execute(
            "INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 出生日期, 照片信息) VALUES (?, ?, ?, ?, ?)",
            {SqlValue::Text(when), SqlValue::Text("1101011990010" + std::to_string(1000 + i)),
             SqlValue::Text(prefix + std::to_string(i)), SqlValue::Text("1990-01-02"),
             SqlValue::Blob(std::string("\x00\x01\xfe\xff", 4))}));
    }
    ASSERT_TRUE(db.Execute("COMMIT"));
}

// True when the folder of an export's output holds a temporary file of it: a hidden "." + name + "..."
// (the form the export uses) or "Temp" + name.
inline bool ExportTempLeft(const std::string& xmlName) {
    const fs::path out(xmlName);
    const std::string name = out.filename().string();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out.parent_path(), ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("." + name + ".", 0) == 0 || n == "Temp" + name) return true;
    }
    return false;
}

}  // namespace records_test
