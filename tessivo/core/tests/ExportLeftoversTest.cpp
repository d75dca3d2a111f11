// A killed export leaves its temporary file in the user's export folder; the next export there removes
// it, and nothing else: not the user's own files, whatever they are named, nor another program's
// temporary files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "FileWrites.h"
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

TEST(ExportLeftovers, TheNextExportToAFolderRemovesWhatKilledExportsLeftThereAndNothingElse) {
    TempFolder dir;
    std::vector<std::string> killed;
    for (const char* name : {"记录.xml", "OLD.XML"}) {
        killed.push_back(testsupport::PlantLeftover(dir.path.string(), name));
        ASSERT_FALSE(killed.back().empty()) << name;
    }
    platform::ReplacingFile busy(dir.File("busy.xml"));  // another export still writes it
    ASSERT_TRUE(busy.Valid());
    std::vector<std::string> kept = {fs::path(busy.TempPath()).filename().string(), "notes.xml", "out.xml",
                                     // the user's own files
                                     ".mine.xml.bak123", ".notes.xml.backup", ".REPORT.XML.q1w2e3",
                                     ".notes.xml.bak",
                                     // another program's temporary file, being written without a lock
                                     ".copy.xml.Xy12Ab"};
    for (const auto& name : kept)
        if (!fs::exists(dir.File(name))) Write(dir.File(name), "x");
    const int copier = ::open(dir.File(".copy.xml.Xy12Ab").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(copier, 0);
    // a killed export's temporary file of the photos' kind is no export's
    const std::string photo = testsupport::PlantLeftover(dir.path.string(), "photo.jpg");
    kept.push_back(fs::path(photo).filename().string());
    if (::geteuid() == 0) {
        const std::string theirs = testsupport::PlantLeftover(dir.path.string(), "theirs.xml");
        ASSERT_EQ(::chown(theirs.c_str(), testsupport::kOtherUid, testsupport::kOtherUid), 0);
        kept.push_back(fs::path(theirs).filename().string());
    }

    SqlTable shape;
    shape.columns = {"ID"};
    shape.declTypes = {"INTEGER"};
    RecordsetXmlWriter writer;
    ASSERT_TRUE(writer.Begin(dir.File("out.xml"), shape, "ReadHistory"));
    ASSERT_TRUE(writer.Finish());
    // the copier finishes its file
    EXPECT_EQ(::write(copier, "y", 1), 1);
    ::close(copier);
    EXPECT_EQ(::rename(dir.File(".copy.xml.Xy12Ab").c_str(), dir.File("copy.xml").c_str()), 0);
    std::replace(kept.begin(), kept.end(), std::string(".copy.xml.Xy12Ab"), std::string("copy.xml"));

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(dir.path), kept);
    for (const auto& path : killed) EXPECT_FALSE(fs::exists(path)) << path;
}
