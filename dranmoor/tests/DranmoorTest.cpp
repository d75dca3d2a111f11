#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "../../tessivo/core/tests/RecordsTestSupport.h"
#include "../../platform/winmsg/tests/PrivateBusFolder.h"
#include "../../tessivo/widgets/tests/QtAppEnvironment.h"
#include "MessageBus.h"
#include "settings/InOutJob.h"
#include "settings/SettingsFileFault.h"
#include "TestWait.h"
#include "TmpfsMount.h"
#include "records/RecordQuery.h"
#include "TFrm_MessageT.h"
#include "TFrm_outdata.h"
#include "TImageBtn.h"

using namespace records_test;

namespace {

// The text a tool tip shows: QToolTip takes a text that looks like markup as markup.
QString ShownTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Windows shown by these tests register on a bus of this test program alone.
const winmsg_test::PrivateBusFolder kBus;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t Rows(const std::string& xml) {
    size_t n = 0;
    for (size_t p = xml.find("<z:row"); p != std::string::npos; p = xml.find("<z:row", p + 1)) ++n;
    return n;
}

// Dranmoor's executable folder is a fresh temporary folder holding the database and (when written) the job.
struct DranmoorFixture : ::testing::Test {
    TempFolder dir;
    InOutJob job;
    std::vector<QString> questions;

    void SetUp() override {
        ::setenv("ORVANE_EXE_DIR", dir.path.c_str(), 1);
        job = {kAllRecordsQuery, dir.File("out.xml"), dir.File(RecordsDatabase::kFileName), "583926"};
    }
    void TearDown() override { ::unsetenv("ORVANE_EXE_DIR"); }

    void MakeDatabase(int rows) {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(job.dbName, job.dbPass));
        AddRows(rdb.Connection(), rows);
    }
    long long StoredRows() {
        SqlDatabase db;
        if (!db.Open(job.dbName, job.dbPass, SqlDatabase::Mode::ReadOnly)) return -1;
        return db.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt();
    }
    // Starts the window the way the program does, answering questions with `answer`.
    void Run(TFrm_outdata& form, bool answer) {
        form.setConfirm([this, answer](const QString& q) {
            questions.push_back(q);
            return answer;
        });
        form.show();
        form.prcouttabdata();
    }
    bool TempLeft() const { return ExportTempLeft(job.xmlName); }
};

// The note's two lines: the outcome and, after a failure, its reason.
QString Note(const char* outcome, const std::string& reason) {
    return QString::fromUtf8(outcome) + "\n" + QString::fromStdString(reason);
}

}  // namespace

TEST_F(DranmoorFixture, MissingJobFileIsCreatedEmptyAndInitFails) {
    TFrm_outdata form;
    Run(form, true);
    EXPECT_EQ(form.windowTitle(), QString("XML数据导出"));
    const auto ini = dir.File("InOut.ini");
    ASSERT_TRUE(fs::exists(ini));
    EXPECT_EQ(fs::file_size(ini), 0u);
    EXPECT_TRUE(form.InitFailed());
    EXPECT_EQ(form.Lab_Note->text(), Note("数据初始化失败...", TFrm_outdata::kNoFreshJob));
    EXPECT_EQ(form.But_cancel->text(), QString("完成"));
    // Finished: the window closes without a question.
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(questions.empty());
}

TEST_F(DranmoorFixture, ExportsThirtyOneRowsWithProgress) {
    MakeDatabase(31);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    Run(form, true);
    EXPECT_FALSE(form.InitFailed());
    EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
    EXPECT_EQ(form.But_cancel->text(), QString("完成"));
    EXPECT_EQ(form.Gauge->maximum(), 2);
    EXPECT_EQ(form.Gauge->value(), 2);
    const std::string xml = ReadAll(job.xmlName);
    EXPECT_EQ(Rows(xml), 31u);
    EXPECT_EQ(std::system(("xmllint --noout '" + job.xmlName + "' 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(TempLeft());
    EXPECT_TRUE(form.isVisible());  // the result stays on screen until the user closes the window
    QTest::mouseClick(form.But_cancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(questions.empty());
}

TEST_F(DranmoorFixture, LeavingOnPageThreeOfFiveLeavesNoFile) {
    MakeDatabase(150);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    int lastPage = 0;
    QObject::connect(form.Gauge, &QProgressBar::valueChanged, [&](int page) {
        lastPage = page;
        if (page == 3) form.IMG_ExitClick();  // the user leaves while page 3 is done
    });
    Run(form, true);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QString("  是否确定退出?"));
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(lastPage, 3);
    EXPECT_EQ(form.Gauge->maximum(), 5);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(fs::exists(job.xmlName));
    EXPECT_FALSE(TempLeft());
}

TEST_F(DranmoorFixture, LeavingPartWayKeepsTheFileTheUserHadByteForByte) {
    // The user picked an existing file and agreed to replace it; leaving the export part-way, by the
    // cancel button or the close box, must leave that file as it was.
    const std::string earlier = "<xml>earlier export\r\n\x01\xff kept as it was</xml>";
    MakeDatabase(150);  // five pages
    struct Case {
        const char* name;
        int page;  // the export leaves after this page (0: before the first one)
        bool closeBox;
    } cases[] = {
        {"cancel before the first page", 0, false},
        {"close box on page 1", 1, true},
        {"cancel on page 3", 3, false},
        {"close box on the last page", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(job.xmlName, std::ios::binary) << earlier; }
        ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
        questions.clear();
        TFrm_outdata form;
        const auto leave = [&form, &c] {
            if (c.closeBox)
                form.IMG_ExitClick();
            else
                QTest::mouseClick(form.But_cancel, Qt::LeftButton);
        };
        int lastPage = 0;
        QObject::connect(form.Gauge, &QProgressBar::valueChanged, [&](int page) {
            lastPage = page;
            if (page == c.page) leave();
        });
        // Before the first page: the click waits in the queue until the export first looks at it.
        if (c.page == 0) QMetaObject::invokeMethod(&form, leave, Qt::QueuedConnection);
        Run(form, true);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(form.Cancelled());
        EXPECT_EQ(lastPage, c.page);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ReadAll(job.xmlName), earlier);
        EXPECT_FALSE(TempLeft());
    }
}

TEST_F(DranmoorFixture, StayingKeepsTheExportGoing) {
    MakeDatabase(70);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    QObject::connect(form.Gauge, &QProgressBar::valueChanged, [&](int page) {
        if (page == 1) form.close();
    });
    Run(form, false);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(form.Cancelled());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
    EXPECT_EQ(Rows(ReadAll(job.xmlName)), 70u);
}

TEST_F(DranmoorFixture, NoMatchingRowsWritesNoFile) {
    MakeDatabase(5);
    RecordSearch s;
    s.name = "nobody";
    job.strSql = BuildSearchQuery(s);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    Run(form, true);
    EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
    EXPECT_FALSE(fs::exists(job.xmlName));
}

TEST_F(DranmoorFixture, AJobThatIsNoRecordQueryIsRefused) {
    MakeDatabase(5);
    // The last three were once exported (one as malformed XML, one with every pair of rows) and reported
    // as done.
    for (const char* sql :
         {"DELETE FROM ReadHistory", "select * from ReadHistory; DELETE FROM ReadHistory",
          "select * from ReadHistory where ID in (select ID from ReadHistory) or 1=1;"
          " DROP TABLE ReadHistory",
          "select * from ReadHistory, (select 1 as [x y])", "select * from ReadHistory a, ReadHistory b",
          "select * from ReadHistory where ID in (select ID from ReadHistory)"}) {
        job.strSql = sql;
        ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
        TFrm_outdata form;
        Run(form, true);
        EXPECT_TRUE(form.InitFailed()) << sql;
        EXPECT_EQ(form.Lab_Note->text(),
                  Note("数据初始化失败...", std::string("导出的查询不是读卡记录的查询：") + sql));
        EXPECT_EQ(StoredRows(), 5) << sql;
        EXPECT_FALSE(fs::exists(job.xmlName));
    }
}

// An empty records file (0 bytes) opens as a database without tables: the job names the file as holding
// no records, not its query as no query of records.
TEST_F(DranmoorFixture, AnEmptyRecordsFileIsNamedAsHoldingNoRecords) {
    { std::ofstream(job.dbName); }
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    Run(form, true);
    EXPECT_TRUE(form.InitFailed());
    EXPECT_EQ(form.Lab_Note->text(),
              Note("数据初始化失败...", "数据库文件 " + job.dbName + " 是空的，其中没有读卡记录。"));
    EXPECT_EQ(fs::file_size(job.dbName), 0u);
    EXPECT_FALSE(fs::exists(job.xmlName));
}

TEST_F(DranmoorFixture, FailuresAreReportedWithTheirReasonAndLeaveNothing) {
    MakeDatabase(5);
    // The folder chosen for the output does not exist; its name looks like markup.
    job.xmlName = dir.File("no/<b>folder</b>/out.xml");
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    {
        TFrm_outdata form;
        std::vector<std::string> log;
        form.setLog([&log](const std::string& line) { log.push_back(line); });
        Run(form, true);
        const std::string reason = "文件夹 " + dir.File("no/<b>folder</b>") + " 不存在。";
        EXPECT_EQ(form.Lab_Note->text(), Note("导出数据失败", reason));
        EXPECT_EQ(form.Lab_Note->textFormat(), Qt::PlainText);
        // a long path may not fit the window: the tip shows the whole text as it is
        EXPECT_EQ(ShownTip(form.Lab_Note->toolTip()), form.Lab_Note->text());
        EXPECT_EQ(log, std::vector<std::string>{"导出数据失败 " + reason});
        EXPECT_EQ(form.But_cancel->text(), QString("完成"));
        EXPECT_FALSE(fs::exists(job.xmlName));
    }
    // The database cannot be opened.
    job.xmlName = dir.File("out.xml");
    job.dbPass = "wrong";
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    {
        TFrm_outdata form;
        Run(form, true);
        EXPECT_EQ(form.Lab_Note->text(), Note("数据初始化失败...", "无法打开数据库 " + job.dbName +
                                                                       "：密码错误，或不是读卡记录数据库。"));
        EXPECT_FALSE(fs::exists(job.xmlName));
    }
}

TEST_F(DranmoorFixture, OnlyAFreshExportJobIsRunAndOnlyOnce) {
    MakeDatabase(5);
    const std::string ini = dir.File("InOut.ini");
    ASSERT_TRUE(WriteExportJob(ini, job));
    {
        TFrm_outdata form;
        Run(form, true);
        EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
        EXPECT_EQ(Rows(ReadAll(job.xmlName)), 5u);
    }
    // Started again on its own (a shortcut): the job was taken, nothing is written.
    fs::remove(job.xmlName);
    {
        TFrm_outdata form;
        Run(form, true);
        EXPECT_TRUE(form.InitFailed());
        EXPECT_EQ(form.Lab_Note->text(), Note("数据初始化失败...", TFrm_outdata::kNoFreshJob));
        EXPECT_FALSE(fs::exists(job.xmlName));
    }
    // After an import command InOut.ini names the file picked for import, beside the export's query:
    // that file is left untouched, and so are the keys the import program reads.
    const std::string picked = dir.File("picked for import.xml");
    { std::ofstream(picked) << "<xml>records to import</xml>"; }
    ASSERT_TRUE(WriteImportJob(ini, {{}, picked, job.dbName, job.dbPass}, "rozuvavadoza"));
    ASSERT_EQ(ReadExportJob(ini).strSql, job.strSql);
    const std::string before = ReadAll(ini);
    {
        TFrm_outdata form;
        Run(form, true);
        EXPECT_EQ(form.Lab_Note->text(), Note("数据初始化失败...", TFrm_outdata::kNoFreshJob));
    }
    EXPECT_EQ(ReadAll(picked), "<xml>records to import</xml>");
    EXPECT_EQ(ReadAll(ini), before);
    EXPECT_TRUE(questions.empty());
}

TEST_F(DranmoorFixture, AJobBehindALinkRunsOnceAndTheLinkBecomesThePrivateJobFile) {
    // InOut.ini is a link to a job file elsewhere: the job is read through it, and clearing its mark
    // replaces the link with a job file of its own (0600), never writing through the link; the file
    // elsewhere keeps its mark, but the job runs once only.
    MakeDatabase(5);
    const std::string elsewhere = dir.File("elsewhere.ini");
    ASSERT_TRUE(WriteExportJob(elsewhere, job));
    fs::create_symlink(elsewhere, dir.File("InOut.ini"));
    const std::string before = ReadAll(elsewhere);
    {
        TFrm_outdata form;
        Run(form, true);
        EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
        EXPECT_EQ(Rows(ReadAll(job.xmlName)), 5u);
    }
    EXPECT_EQ(ReadAll(elsewhere), before);
    EXPECT_EQ(fs::symlink_status(dir.File("InOut.ini")).type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(dir.File("InOut.ini")).permissions(), fs::perms(0600));
    fs::remove(job.xmlName);
    TFrm_outdata again;
    Run(again, true);
    EXPECT_EQ(again.Lab_Note->text(), Note("数据初始化失败...", TFrm_outdata::kNoFreshJob));
    EXPECT_FALSE(fs::exists(job.xmlName));
}

TEST_F(DranmoorFixture, AJobWhoseMarkCannotBeClearedIsNotRunAndTheCauseIsNamed) {
    // The job file cannot be written, so the mark stays and the job could run again: it does not run, and
    // the note names the job file and why.
    MakeDatabase(5);
    enum class Cause { ReadOnlyFolder, SizeLimit, FullDisk };
    const std::pair<Cause, const char*> cases[] = {{Cause::ReadOnlyFolder, "没有写入权限"},
                                                   {Cause::SizeLimit, "文件大于允许的大小"},
                                                   {Cause::FullDisk, "磁盘已满"}};
    for (const auto& [cause, words] : cases) {
        SCOPED_TRACE(words);
        fs::path folder = dir.path / "job";
        fs::create_directories(folder);
        std::optional<testsupport::TmpfsMount> disk;
        if (cause == Cause::FullDisk) {
            disk.emplace(folder.string(), "size=64k");
            if (!disk->ok()) {
                std::printf("no file system of its own here (%s): no full disk\n", disk->why().c_str());
                continue;
            }
        }
        ::setenv("ORVANE_EXE_DIR", folder.c_str(), 1);
        const std::string file = (folder / "InOut.ini").string();
        ASSERT_TRUE(WriteExportJob(file, job));
        const std::string before = ReadAll(file);
        if (cause == Cause::FullDisk) {
            std::ofstream filler(folder / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
        }
        {
            std::optional<ReadOnlyFolder> readOnly;
            std::optional<testsupport::FileSizeLimit> limit;
            if (cause == Cause::ReadOnlyFolder) readOnly.emplace(folder);
            if (cause == Cause::SizeLimit) limit.emplace(8);
            TFrm_outdata form;
            Run(form, true);
            EXPECT_EQ(form.Lab_Note->text(),
                      Note("数据初始化失败...", "无法在导出任务文件中取走导出任务(" + std::string(words) +
                                                    "):\n" + file + "\n为免重复导出，未导出。"));
            EXPECT_EQ(form.ExitStatus(), TFrm_outdata::kExitFailed);
        }
        EXPECT_FALSE(fs::exists(job.xmlName));
        EXPECT_EQ(ReadAll(file), before);
        disk.reset();
        fs::remove_all(folder);
    }
}

TEST_F(DranmoorFixture, AJobFileThatMayNotBeReadIsNamedAndNothingIsWritten) {
    // a folder at the job file's name: before, it passed for a missing job file
    MakeDatabase(5);
    fs::create_directory(dir.File("InOut.ini"));
    TFrm_outdata form;
    Run(form, true);
    const auto fault = SettingsFileFault::Find({dir.File("InOut.ini")});
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(form.Lab_Note->text(), Note("数据初始化失败...", fault->Text()));
    EXPECT_NE(fault->Text().find(dir.File("InOut.ini")), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir.File("InOut.ini")));
    EXPECT_FALSE(fs::exists(job.xmlName));
}

TEST_F(DranmoorFixture, AnExportIntoAFolderThatMayBeWrittenButNotListedSucceeds) {
    // A drop box (mode 0300): the file can be made and renamed there, the folder cannot be opened to
    // flush it; the export is whole all the same.
    MakeDatabase(50);
    fs::create_directory(dir.File("drop"));
    job.xmlName = dir.File("drop/out.xml");
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    {
        DropBoxFolder dropBox(dir.File("drop"));
        const int probe = ::open(dir.File("drop").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (probe >= 0) ::close(probe);
        ASSERT_LT(probe, 0) << "the folder can be listed: no drop box";
        Run(form, true);
    }
    EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
    EXPECT_EQ(form.ExitStatus(), 0);
    EXPECT_EQ(Rows(ReadAll(job.xmlName)), 50u);
    EXPECT_FALSE(TempLeft());
}

TEST_F(DranmoorFixture, PastTheFileSizeLimitTheProgramSaysTheExportFailedInsteadOfDying) {
    // the program itself, as Tessivo starts it, under a file-size limit below the export's size (about
    // 150 kB)
    MakeDatabase(1000);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{60000, 60000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::dup2(err[1], STDERR_FILENO);
        const char* argv[] = {DRANMOOR_PATH, nullptr};
        ::execv(DRANMOOR_PATH, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(err[1]);
    // its log line says the export failed; then it waits for the user
    std::string log;
    const bool said = testsupport::WaitUntil([&] {
        pollfd p{err[0], POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            char buf[4096];
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n > 0) log.append(buf, static_cast<size_t>(n));
            if (n == 0) return true;  // ended
        }
        return log.find(TFrm_outdata::kExportFailed) != std::string::npos;
    });
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(err[0]);
    EXPECT_TRUE(said);
    EXPECT_TRUE(running) << "ended with status " << status << ": " << log;
    EXPECT_NE(log.find(TFrm_outdata::kExportFailed), std::string::npos) << log;
    // the XML library's own complaint stays out of the log: the failure is said once, in our words
    EXPECT_EQ(log.find("I/O error"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(job.xmlName));
    EXPECT_FALSE(TempLeft());
}

TEST(DranmoorMessageBox, OkAcceptsCancelAndCloseReject) {
    dranmoor::TFrm_MessageT box;
    EXPECT_EQ(box.windowTitle(), QString("提示信息"));
    EXPECT_EQ(box.SB_OK->text(), QString("确定"));
    EXPECT_EQ(box.SB_Cancel->text(), QString("取消"));

    box.Lab_Caption->setText("q");
    box.open();
    QTest::mouseClick(box.SB_OK, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);

    box.open();
    QTest::mouseClick(box.SB_Cancel, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Rejected);

    box.open();
    box.setResult(QDialog::Accepted);
    QTest::mouseClick(box.IMG_Exit, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(DranmoorFixture, AnEmptyPasswordIsSaidInTheLog) {
    // A records file made without a password is not encrypted; it still opens and exports, and the log
    // says so. With a password nothing is said.
    for (const std::string password : {"", "583926"}) {
        SCOPED_TRACE(password);
        fs::remove(job.dbName);
        job.dbPass = password;
        MakeDatabase(3);
        ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
        std::vector<std::string> log;
        TFrm_outdata form;
        form.setLog([&log](const std::string& line) { log.push_back(line); });
        Run(form, true);
        EXPECT_EQ(form.Lab_Note->text(), QString("导出数据成功"));
        EXPECT_EQ(Rows(ReadAll(job.xmlName)), 3u);
        if (password.empty()) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], "The database password is empty: " + job.dbName + " is not encrypted.");
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

// Tessivo finds a running export by the window's caption on the message bus and brings it forward.
TEST_F(DranmoorFixture, TheShownWindowIsOnTheBusUnderItsCaption) {
    EXPECT_FALSE(platform::winmsg::FindWindow("XML数据导出").has_value());
    {
        TFrm_outdata form;
        form.show();
        const auto window = platform::winmsg::FindWindow("XML数据导出");
        ASSERT_TRUE(window.has_value());
        form.showMinimized();
        ASSERT_TRUE(form.isMinimized());
        ASSERT_TRUE(platform::winmsg::BringToFront(*window));
        QTRY_VERIFY_WITH_TIMEOUT(!form.isMinimized(), 60000);
    }
    EXPECT_FALSE(platform::winmsg::FindWindow("XML数据导出").has_value());
}

TEST_F(DranmoorFixture, TheExitStatusTellsAnExportFromARefusalAFailureAndALeave) {
    MakeDatabase(150);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool leaveOnPageThree;
        int status;
    };
    const Case cases[] = {
        {"exported", [&] { WriteExportJob(dir.File("InOut.ini"), job); }, false, 0},
        {"no job", [&] { fs::remove(dir.File("InOut.ini")); }, false, TFrm_outdata::kExitFailed},
        {"refused query",
         [&] {
             InOutJob bad = job;
             bad.strSql = "select * from sqlite_master";
             WriteExportJob(dir.File("InOut.ini"), bad);
         },
         false, TFrm_outdata::kExitFailed},
        {"output folder missing",
         [&] {
             InOutJob bad = job;
             bad.xmlName = dir.File("missing/out.xml");
             WriteExportJob(dir.File("InOut.ini"), bad);
         },
         false, TFrm_outdata::kExitFailed},
        {"left part-way", [&] { WriteExportJob(dir.File("InOut.ini"), job); }, true,
         TFrm_outdata::kExitCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        TFrm_outdata form;
        if (c.leaveOnPageThree)
            QObject::connect(form.Gauge, &QProgressBar::valueChanged, [&](int page) {
                if (page == 3) form.IMG_ExitClick();
            });
        Run(form, true);
        EXPECT_EQ(form.ExitStatus(), c.status) << form.Lab_Note->text().toStdString();
    }
}

TEST_F(DranmoorFixture, EnterClosesTheWindowOnceTheButtonSaysFinished) {
    MakeDatabase(31);
    ASSERT_TRUE(WriteExportJob(dir.File("InOut.ini"), job));
    TFrm_outdata form;
    Run(form, true);
    ASSERT_EQ(form.But_cancel->text(), QString("完成"));
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        form.show();
        ASSERT_TRUE(form.isVisible());
        QTest::keyClick(&form, key);
        EXPECT_FALSE(form.isVisible()) << key;
    }
    EXPECT_TRUE(questions.empty());
}
