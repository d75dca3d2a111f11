// The table of what may stand at the names of the ID-card programs' files (platform/testsupport's case
// list) against each program's file: Tessivo's Quillet.ini, OneKeyInput.ini and InOut.ini (its start-up,
// then the writes of its config page, its one-key settings and its export command), Dranmoor's InOut.ini
// (its start-up taking the job) and the records file with its side files (opening the records). Each
// case runs in a child process under the mask 022, ended when it hangs or swells.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RecordsTestSupport.h"
#include "SpecialNameCases.h"
#include "FileWrites.h"
#include "export/RecordExporter.h"
#include "files/ProgramStart.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"
#include "settings/InOutJob.h"
#include "settings/IniHelpers.h"
#include "settings/IniStruct.h"
#include "settings/SettingsFileFault.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Joins ORVANE_EXE_DIR, which CaseFolder sets to the case's own folder, with the name, so every
// file a column's run touches lands in that case's folder.
std::string Exe(const std::string& name) {
    return std::string(std::getenv("ORVANE_EXE_DIR")) + "/" + name;
}

// The start of Tessivo as far as its files go: the start-up clean-up and the check of its three settings
// files; the report names a refused file.
std::optional<std::string> TessivoStart() {
    // The clean-up runs before the check because the test expects a killed run's leftover gone
    // even when the check then refuses a file and the run ends early.
    PrepareTessivoStart();
    // An empty result means all three files may be used. A fault is reported as "fault <path>
    // <ReadFault as int>", the exact form the test builds from FaultOf.
    const auto fault =
        SettingsFileFault::Find({Exe("Quillet.ini"), Exe("OneKeyInput.ini"), Exe("InOut.ini")});
    if (!fault) return std::nullopt;
    return "fault " + fault->path + " " + std::to_string(static_cast<int>(fault->fault));
}

// One program's file: a row of expectations that every planted name case is run against.
struct Column {
    const char* program;
    const char* name;          // the file beside the executable
    std::string text;          // what a regular file there holds
    std::string valueInText;   // what the program reads from it
    std::string valueMissing;  // what it reads when there is none
    bool ownerOnly;            // the file is left 0600 (else a replaced file's mode less 07000, or 0644)
    // Only the Dranmoor column leaves this false, since its run only takes the job, so a dangling
    // link there is expected to stay a link.
    bool writesWhenMissing;    // a missing file (or a link that leads nowhere) is written, not only made
    std::function<std::string()> run;  // in the child: "fault <path> <ReadFault>" or "value <v>"
};

std::vector<Column> Columns() {
    return {
        {"Tessivo", "Quillet.ini", "[Sys]\nDbPass=secret\n", "secret", RecordsDatabase::kDefaultPassword,
         true, true,
         [] {
             // A refused file ends the run before any read or write, so the test can check that
             // nothing was written over it.
             if (auto fault = TessivoStart()) return *fault;
             IniStruct settings;
             settings.Open(true, false, "60", true);
             settings.ReadSys();
             settings.ReadPortNum();
             // Read before the save below, so the report shows what the planted file held
             // ("secret"), or the default password when there was none.
             const std::string pass = settings.ReadDbPass();
             // The save is what makes the file end as the program's own regular file with the mode
             // checked by the test.
             settings.WriteSys(true, false, "30", true);  // the config page's OK
             return "value " + pass;
         }},
        {"Tessivo", "OneKeyInput.ini", "[1]\nKey=Ctrl+F1\n", "Ctrl+F1", "", true, true,
         [] {
             if (auto fault = TessivoStart()) return *fault;
             // The key is read before "Enable" is written, so "Ctrl+F1" comes only from the
             // planted text.
             const std::string key = ReadIniValue("1", "Key", Exe("OneKeyInput.ini"));
             // the one-key settings' OK, as WriteOneKeyItemValue writes it
             WriteIniValue("1", "Enable", "1", Exe("OneKeyInput.ini"), platform::FileAccess::OwnerOnly);
             return "value " + key;
         }},
        {"Tessivo", "InOut.ini", "[sys]\nTableName=Before\n", "Before", "", true, true,
         [] {
             if (auto fault = TessivoStart()) return *fault;
             const InOutJob job{"select * from ReadHistory", Exe("out.xml"), Exe("idcardinfocard.mdb"), "1"};
             WriteExportJob(Exe("InOut.ini"), job);  // the export command
             // Read after the job is written. A regular file is expected to still give "Before",
             // so the job write keeps other keys and "Sys" finds the planted "[sys]" section.
             return "value " + ReadIniValue("Sys", "TableName", Exe("InOut.ini"));
         }},
        {"Dranmoor", "InOut.ini",
         "[sys]\nStrSql=select * from ReadHistory\nXmlName=/x/out.xml\nDbName=/x/records\nDbPass=1\n"
         "ExportJob=2024-03-05 09:07:02\n",
         "/x/records", "", true, false,
         [] {
             // Dranmoor's start checks only InOut.ini, after its own start-up clean-up.
             PrepareDranmoorStart();
             if (const auto fault = SettingsFileFault::Find({Exe("InOut.ini")}))
                 return "fault " + fault->path + " " + std::to_string(static_cast<int>(fault->fault));
             InOutJob job;
             // The job's database name is read from the planted text ("/x/records"). With no file
             // it stays empty.
             TakeExportJob(Exe("InOut.ini"), job);
             return "value " + job.dbName;
         }},
    };
}

// A fresh executable folder per case, named after the column and the case.
struct CaseFolder {
    fs::path path;
    CaseFolder(const std::string& column, const std::string& label) {
        const char* root = std::getenv("SUITE_TEST_TMP");
        const fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
        std::string name = "names_" + std::to_string(::getpid()) + "_" + column + "_" + label;
        // Spaces and slashes in labels become underscores, so the name stays a single path
        // component.
        for (char& c : name)
            if (c == ' ' || c == '/') c = '_';
        path = base / name;
        fs::remove_all(path);
        // "elsewhere" holds the files that planted links lead to, kept apart from the names under
        // test.
        fs::create_directories(path / "elsewhere");
        ::setenv("ORVANE_EXE_DIR", path.c_str(), 1);
    }
    // The variable is cleared before the folder goes, so no later Exe call resolves into a removed
    // folder.
    ~CaseFolder() {
        ::unsetenv("ORVANE_EXE_DIR");
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

// The ReadFault each refused case stands for.
platform::ReadFault FaultOf(AtName what) {
    switch (what) {
        case AtName::Fifo:
        case AtName::LinkToDevZero:
        case AtName::Folder:
            return platform::ReadFault::NotRegular;
        case AtName::Oversized:
            return platform::ReadFault::TooLarge;
        case AtName::OtherOwner:
            return platform::ReadFault::NotOwned;
        default:
            return platform::ReadFault::None;
    }
}

}  // namespace

TEST(SettingsNames, EachProgramTakesOnlyARegularFileOfTheUserAndNeverWritesThroughALink) {
    for (const Column& column : Columns()) {
        for (const NameCase& c : NameCases()) {
            // Cases the running environment cannot set up are skipped rather than failed.
            if (!CanPlant(c.what)) continue;
            SCOPED_TRACE(std::string(column.program) + " " + column.name + ": " + c.label);
            CaseFolder dir(std::string(column.program) + "_" + column.name, c.label);
            const std::string path = dir.File(column.name);
            const std::string elsewhere = dir.File("elsewhere/" + std::string(column.name));
            ASSERT_TRUE(Plant(c.what, path, column.text, elsewhere));
            // A temporary file such as a killed run would leave; it must be gone afterwards in
            // every case, refused or not.
            const std::string leftover = PlantLeftover(dir.path.string(), column.name);
            ASSERT_FALSE(leftover.empty());
            // A user's own backup beside the file, which the clean-up must not take for a
            // leftover.
            const std::string backup = PlantUsersBackup(dir.path.string(), column.name);
            const auto typeBefore = TypeAt(path);
            // Bytes are kept only for a regular file, the one kind whose content can be compared
            // afterwards.
            const std::string bytesBefore = typeBefore == fs::file_type::regular ? ReadBytes(path) : "";

            const ChildOutcome out = RunInChild(column.run);
            // A run that hung or swelled fails this case only; the remaining cases still run.
            if (!out.Finished()) {
                ADD_FAILURE() << out.Describe();
                continue;
            }
            EXPECT_FALSE(fs::exists(leftover)) << "a killed run's temporary file stays";
            EXPECT_TRUE(fs::exists(backup)) << "the user's backup was removed as a leftover";

            const platform::ReadFault fault = FaultOf(c.what);
            if (fault != platform::ReadFault::None) {
                // named with its reason; nothing is written over it
                EXPECT_EQ(out.report, "fault " + path + " " + std::to_string(static_cast<int>(fault)));
                EXPECT_EQ(TypeAt(path), typeBefore);
                if (typeBefore == fs::file_type::regular) {
                    EXPECT_TRUE(ReadBytes(path) == bytesBefore);
                }
                continue;
            }
            // Only these two cases give the program the column's text. A missing name or a
            // dangling link reads as no file.
            const bool hasText = c.what == AtName::RegularFile || c.what == AtName::LinkToOwnFile;
            EXPECT_EQ(out.report, "value " + (hasText ? column.valueInText : column.valueMissing));
            if (c.what == AtName::DanglingLink) {
                EXPECT_FALSE(fs::exists(elsewhere)) << "a file was made through the link";
                if (!column.writesWhenMissing) {
                    // Without a write, nothing replaces the dangling link, so the remaining checks
                    // do not apply.
                    EXPECT_EQ(TypeAt(path), fs::file_type::symlink);
                    continue;
                }
            }
            // the program's own regular file, replacing any link, with the mode its writes give
            EXPECT_EQ(TypeAt(path), fs::file_type::regular);
            // Every column sets ownerOnly, so each one expects 0600, e.g. Quillet.ini after the
            // config page's save.
            const int mode = column.ownerOnly ? 0600 : c.what == AtName::RegularFile ? 0755 : 0644;
            EXPECT_EQ(ModeAt(path), mode) << std::oct << ModeAt(path);
            // The program replaced the link with its own file, so the file the link led to keeps
            // the planted text and mode.
            if (c.what == AtName::LinkToOwnFile) {
                EXPECT_EQ(ReadBytes(elsewhere), column.text) << "written through the link";
                EXPECT_EQ(ModeAt(elsewhere), 0644);
            }
        }
    }
}

TEST(SettingsNames, TheRecordsOpenOnlyWhenTheirFilesAreRegularFilesOfTheUser) {
    // The records file itself and the side files SQLite opens by name beside it.
    for (const std::string suffix : {"", "-wal", "-shm", "-journal"}) {
        for (const NameCase& c : NameCases()) {
            if (!CanPlant(c.what) || c.what == AtName::Oversized) continue;  // no size rule for the records
            SCOPED_TRACE(std::string(RecordsDatabase::kFileName) + suffix + ": " + c.label);
            CaseFolder dir("records" + suffix, c.label);
            const std::string db = dir.File(RecordsDatabase::kFileName);
            // For a side file a real database with three rows is made first, so only the side
            // file's name carries the case.
            if (!suffix.empty()) {
                RecordsDatabase made;
                ASSERT_TRUE(made.Open(db, "1"));
                records_test::AddRows(made.Connection(), 3);
            }
            const std::string path = db + suffix;
            const std::string elsewhere = dir.File("elsewhere/victim");
            // The link target gets known content, checked at the end to show nothing was written
            // through the link.
            ASSERT_TRUE(Plant(c.what, path, c.what == AtName::LinkToOwnFile ? "victim!!!" : "", elsewhere));
            const auto typeBefore = TypeAt(path);

            const ChildOutcome out = RunInChild([&db] {
                RecordsDatabase records;
                if (records.Open(db, "1")) return std::string("opened");
                if (records.OpenState() == RecordsDatabase::State::Refused)
                    return "refused " + records.FaultFile();
                return "state " + std::to_string(static_cast<int>(records.OpenState()));
            });
            if (!out.Finished()) {
                ADD_FAILURE() << out.Describe();
                continue;
            }
            if (c.what == AtName::Missing || c.what == AtName::RegularFile) {
                EXPECT_EQ(out.report, "opened");
                // tightened, when SQLite has not removed it on closing
                if (c.what == AtName::RegularFile && ModeAt(path) >= 0) {
                    EXPECT_EQ(ModeAt(path) & 07077, 0) << std::oct << ModeAt(path);
                }
                continue;
            }
            // Every other case is refused, naming the exact file with its suffix, and the name
            // keeps its kind.
            EXPECT_EQ(out.report, "refused " + path);
            EXPECT_EQ(TypeAt(path), typeBefore);
            if (c.what == AtName::LinkToOwnFile) {
                EXPECT_EQ(ReadBytes(elsewhere), "victim!!!");
            }
            if (c.what == AtName::DanglingLink) {
                EXPECT_FALSE(fs::exists(elsewhere));
            }
        }
    }
}

TEST(SettingsNames, PastTheFileSizeLimitTheProgramsWritesFailInsteadOfEndingThem) {
    CaseFolder dir("limit", "tessivo");
    // Each appended line is 48 bytes, so the file stops just past 99000 bytes, under the
    // 100000-byte limit set in the child. Adding a 2000-byte value pushes the rewrite past the
    // limit.
    std::string grown = "[Sys]\n";
    while (grown.size() < 99000) grown += "; a settings file that has grown over the years\n";
    ASSERT_TRUE(WriteBytes(dir.File("Quillet.ini"), grown, 0600));
    // 150000 bytes is beyond the limit, so copying it must fail part-way.
    ASSERT_TRUE(WriteBytes(dir.File("zp.bmp"), std::string(150000, 'p'), 0600));
    const InOutJob job{kAllRecordsQuery, dir.File("out.xml"), dir.File(RecordsDatabase::kFileName), "1"};
    {
        RecordsDatabase records;
        ASSERT_TRUE(records.Open(job.dbName, job.dbPass));
        records_test::AddRows(records.Connection(), 1000);
    }
    for (const auto& [program, prepare] :
         {std::pair{"Tessivo", &PrepareTessivoStart}, std::pair{"Dranmoor", &PrepareDranmoorStart}}) {
        SCOPED_TRACE(program);
        const ChildOutcome out = RunInChild([&job, prepare = prepare] {
            prepare();
            // Set only inside the child; the parent's writes are unaffected.
            const rlimit limit{100000, 100000};
            // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. The
            // expected report needs the run to survive with EFBIG instead.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            std::string report;
            // Cleared first, so EFBIG can only come from this write; the same is done before the
            // copy.
            errno = 0;
            const bool saved = WriteIniValue("Sys", "Title", std::string(2000, 't'), Exe("Quillet.ini"));
            report += saved ? "settings saved;" : errno == EFBIG ? "settings EFBIG;" : "settings failed;";
            errno = 0;
            const bool copied = platform::CopyFileReplacing(Exe("zp.bmp"), Exe("photo.bmp"));
            report += copied ? "photo copied;" : errno == EFBIG ? "photo EFBIG;" : "photo failed;";
            RecordExporter exporter;
            // A failed Init returns its reason, which cannot match the expected report.
            if (!exporter.Init(job)) return report + exporter.FailureReason();
            const auto result = exporter.ExportPages([](int, int) { return true; });
            report += result == RecordExporter::Result::Failed ? "export failed" : "export done";
            return report;
        });
        ASSERT_TRUE(out.Finished()) << out.Describe();
        // All three writes must fail, and each must leave the old state: the settings file
        // unchanged, no photo, no export file, and no hidden temporary file in the folder.
        EXPECT_EQ(out.report, "settings EFBIG;photo EFBIG;export failed");
        EXPECT_EQ(ReadBytes(dir.File("Quillet.ini")), grown);
        EXPECT_FALSE(fs::exists(dir.File("photo.bmp")));
        EXPECT_FALSE(fs::exists(job.xmlName));
        for (const auto& e : fs::directory_iterator(dir.path))
            EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file stays: " << e.path();
    }
}

TEST(SettingsNames, AFileThatMayNotBeUsedIsNamedAsWhatItIsWithItsCauseInChinese) {
    using platform::ReadFault;
    // Every message ends with this line, telling the user to delete or correct the file and try
    // again.
    const std::string tail = "\n请删除或更正该文件后再试。";
    const struct {
        const char* path;
        ReadFault fault;
        int error;
        std::string text;
    } cases[] = {
        {"/x/Quillet.ini", ReadFault::Failed, EACCES,
         "设置文件无法使用(无法读取:没有读取权限):\n/x/Quillet.ini"},
        {"/x/OneKeyInput.ini", ReadFault::Failed, EIO,
         "设置文件无法使用(无法读取:磁盘或网络读写出错):\n/x/OneKeyInput.ini"},
        {"/x/InOut.ini", ReadFault::Failed, EACCES,
         "导出任务文件无法使用(无法读取:没有读取权限):\n/x/InOut.ini"},
        {"/x/InOut.ini", ReadFault::NotRegular, EISDIR,
         "导出任务文件无法使用(它是文件夹,不是普通文件):\n/x/InOut.ini"},
        {"/x/InOut.ini", ReadFault::TooLarge, EFBIG,
         "导出任务文件无法使用(它超过 1 MB,不是导出任务文件):\n/x/InOut.ini"},
        {"/x/Quillet.ini", ReadFault::NotOwned, EPERM, "设置文件无法使用(它属于另一个用户):\n/x/Quillet.ini"},
    };
    // For Failed, the error code picks the reason, e.g. EACCES gives no read permission and EIO a
    // disk or network error. InOut.ini is headed as the export job file; the other two are headed
    // as settings files.
    for (const auto& c : cases)
        EXPECT_EQ((SettingsFileFault{c.path, c.fault, c.error}.Text()), c.text + tail);
}
