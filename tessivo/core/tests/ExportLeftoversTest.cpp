// A killed export leaves its temporary file in the user's export folder; the next export there removes
// it, and nothing else.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SpecialNameCases.h"
#include "export/RecordsetXmlWriter.h"
#include "RecordsTestSupport.h"

using namespace records_test;

namespace {

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ExportLeftovers, TheNextExportToAFolderRemovesWhatKilledExportsLeftThere) {
    TempFolder dir;
    const std::vector<std::string> killed = {".记录.xml.a1B2c3", ".OLD.XML.Zz9yY8"};
    for (const auto& name : killed) Write(dir.File(name), "<xml half");
    std::vector<std::string> kept = {".busy.xml.Q1w2E3",   // another export still writes it
                                     ".photo.jpg.a1B2c3",  // not an export's
                                     "notes.xml", ".notes.xml.bak", "out.xml"};
    Write(dir.File(".busy.xml.Q1w2E3"), "<xml being written");
    const int busy = ::open(dir.File(".busy.xml.Q1w2E3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
    for (const char* name : {".photo.jpg.a1B2c3", "notes.xml", ".notes.xml.bak"}) Write(dir.File(name), "x");
    if (::geteuid() == 0) {
        Write(dir.File(".theirs.xml.Th31rs"), "another user's");
        ASSERT_EQ(::chown(dir.File(".theirs.xml.Th31rs").c_str(), testsupport::kOtherUid, testsupport::kOtherUid),
                  0);
        kept.push_back(".theirs.xml.Th31rs");
    }

    SqlTable shape;
    shape.columns = {"ID"};
    shape.declTypes = {"INTEGER"};
    RecordsetXmlWriter writer;
    ASSERT_TRUE(writer.Begin(dir.File("out.xml"), shape, "ReadHistory"));
    ASSERT_TRUE(writer.Finish());
    ::close(busy);

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(dir.path), kept);
}
