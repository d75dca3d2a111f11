/*
 * Tests that PhotoExporter writes the photo of each row a query returns into a folder, naming each
 * file by the row's ID number. In these tests a card photo is decoded and saved as the chosen
 * type, while raw blobs of 2000, 5000 and 10240 bytes are copied unchanged as .jpg and 30000 bytes
 * as .bmp. Every test gets its own records database and an empty "photos" folder from
 * PhotoExportTest::SetUp. Every export goes through the fixture's Export, which records the
 * progress callbacks. The result's counters and Summary text are then checked against the rows
 * that were added.
 */
#include "PhotoExport.h"

#include <gtest/gtest.h>

#include "CardsTestSupport.h"
#include "records/RecordQuery.h"
#include "reader/WltDecoder.h"

using namespace cardtest;

namespace {

// Builds on CardsFixture, so every test gets a fresh executable folder, temporary folder, database
// and output folder.
class PhotoExportTest : public CardsFixture {
protected:
    void SetUp() override {
        // The base SetUp must run first, because it sets root_ and exe_, which OpenDatabase and
        // out_ are built from.
        CardsFixture::SetUp();
        OpenDatabase();
        out_ = root_ / "photos";
        fs::create_directories(out_);
    }
    // A new exporter is made on every call, so the files already in out_ are the only state one
    // export leaves for the next. out_ is read at call time, so reassigning it sends the next
    // export to another folder.
    PhotoExportResult Export(PhotoType type, const std::string& s = kAllRecordsQuery) {
        PhotoExporter exporter(Db(), decoder_);
        // Cleared here so that progress_ holds the callbacks of this export only.
        progress_.clear();
        return exporter.ExportPhotos(s, out_.string(), type, [this](long long done, long long total) {
            progress_.push_back({done, total});
        });
    }
    std::string Out(const std::string& name) { return ReadAll(out_ / name); }
    // The bitmap the decoder makes of a card photo.
    static std::string Decoded(const std::string& wlt) {
        // Decodes with cardsim directly and re-encodes as 24-bit BMP, which gives the exact bytes
        // a Bmp export of that card photo should write. The EXPECT fails the test if the photo
        // does not decode.
        cardsim::RgbImage image;
        EXPECT_EQ(cardsim::DecodeWlt(std::vector<uint8_t>(wlt.begin(), wlt.end()), image), cardsim::kWltOk);
        const auto bmp = cardsim::EncodeBmp24(image);
        return std::string(bmp.begin(), bmp.end());
    }

    WltDecoder decoder_;
    fs::path out_;
    // One (done, total) pair per progress callback, in call order.
    std::vector<std::pair<long long, long long>> progress_;
};

}  // namespace

// Six rows give 4 written, 1 with no photo and 1 of unknown length (500 bytes), so rows is 6. The
// 10240-byte edge case still counts as a JPEG.
TEST_F(PhotoExportTest, EachKindGoesToItsFileAndASecondExportWritesNothing) {
    const std::string card = CardPhoto(3), jpeg = Blob(5000, 'j'), edge = Blob(10240, 'e'),
                      bitmap = Blob(30000, 'b');
    AddRecord("110101199001021111", card);
    AddRecord("110101199001022222", jpeg);
    AddRecord("11010119900102333X", edge);
    AddRecord("110101199001024444", bitmap);
    AddRecord("110101199001025555", "");         // no photo
    AddRecord("110101199001026666", Blob(500));  // a length no rule covers
    // user files that happen to carry the scratch names stay untouched
    WriteAll(out_ / "zp.bmp", "user's zp.bmp");
    WriteAll(out_ / "zp.wlt", "user's zp.wlt");

    const PhotoExportResult first = Export(PhotoType::Bmp);
    EXPECT_EQ(first.rows, 6);
    EXPECT_EQ(first.written, 4);
    EXPECT_EQ(first.noPhoto, 1);
    EXPECT_EQ(first.unknown, 1);
    EXPECT_EQ(first.failed + first.refused + first.existing, 0);
    EXPECT_FALSE(first.readFailed);
    EXPECT_EQ(Names(out_), (std::vector<std::string>{"110101199001021111.bmp", "110101199001022222.jpg",
                                                     "11010119900102333X.jpg", "110101199001024444.bmp",
                                                     "zp.bmp", "zp.wlt"}));
    EXPECT_EQ(Out("110101199001021111.bmp"), Decoded(card));
    EXPECT_EQ(Out("110101199001022222.jpg"), jpeg);
    EXPECT_EQ(Out("11010119900102333X.jpg"), edge);
    EXPECT_EQ(Out("110101199001024444.bmp"), bitmap);
    EXPECT_EQ(Out("zp.bmp"), "user's zp.bmp");
    EXPECT_EQ(Out("zp.wlt"), "user's zp.wlt");
    EXPECT_TRUE(fs::is_empty(temp_));  // the decoder's scratch folder is gone
    // One callback per row, and the last one reports all 6 of 6 rows done.
    ASSERT_EQ(progress_.size(), 6u);
    EXPECT_EQ(progress_.back(), std::make_pair(6LL, 6LL));

    // the same export again, even with the other type: every file is there, nothing is written
    WriteAll(out_ / "110101199001022222.jpg", "changed by the user");
    // With Jpg chosen, the card photo's .bmp from the first export still counts as existing. All
    // four photo rows count as existing, and the user's changed .jpg is not overwritten.
    const PhotoExportResult second = Export(PhotoType::Jpg);
    EXPECT_EQ(second.written, 0);
    EXPECT_EQ(second.existing, 4);
    EXPECT_EQ(Names(out_).size(), 6u);
    EXPECT_EQ(Out("110101199001022222.jpg"), "changed by the user");
    EXPECT_EQ(Out("110101199001021111.bmp"), Decoded(card));
}

// Only the decoded card photo takes the chosen extension; the raw JPEG blob keeps .jpg whatever
// type is asked for.
TEST_F(PhotoExportTest, ChosenTypeAppliesToCardPhotosOnly) {
    const std::string card = CardPhoto(5);
    AddRecord("110101199001021111", card);
    AddRecord("110101199001022222", Blob(5000, 'j'));
    const PhotoExportResult r = Export(PhotoType::Jpg);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(Names(out_), (std::vector<std::string>{"110101199001021111.jpg", "110101199001022222.jpg"}));
    QImage jpg;
    const std::string bytes = Out("110101199001021111.jpg");
    ASSERT_TRUE(jpg.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()),
                                 "JPEG"));
    // The converted JPEG keeps the card photo's pixel size, so choosing Jpg does not resize the
    // photo.
    EXPECT_EQ(jpg.size(), QSize(cardsim::kPhotoWidth, cardsim::kPhotoHeight));
}

TEST_F(PhotoExportTest, IdNumbersThatAreNoFileNamesAreRefusedAndCounted) {
    fs::create_directories(out_ / "sub");
    // Five of these IDs are refused: the two with a slash, "..", the empty one and the one with a
    // space. Only the last is a plain number.
    for (const char* id : {"../escaped", "sub/inside", "..", "", "11010119900102 1", "110101199001021111"})
        AddRecord(id, Blob(5000, 'j'));
    const PhotoExportResult r = Export(PhotoType::Bmp);
    EXPECT_EQ(r.refused, 5);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(Names(out_), (std::vector<std::string>{"110101199001021111.jpg", "sub"}));
    // Neither the subfolder nor the folder above out_ receives a file, so no ID can steer a write
    // outside out_.
    EXPECT_TRUE(fs::is_empty(out_ / "sub"));
    EXPECT_FALSE(fs::exists(root_ / "escaped.jpg"));
    const std::string summary = PhotoExporter::Summary(r);
    EXPECT_NE(summary.find("共写入1个文件"), std::string::npos) << summary;
    EXPECT_NE(summary.find("5条记录的身份证号码含非法字符，已跳过"), std::string::npos) << summary;
}

TEST_F(PhotoExportTest, RepeatedIdNumbersAreCountedAsRepeatsNotAsFilesThatExisted) {
    const std::string firstPhoto = Blob(5000, 'a');
    // Three rows share this ID. The first row is written and the next two count as repeats,
    // including the 30000-byte one that would otherwise become a .bmp.
    AddRecord("110101199001021111", firstPhoto);
    AddRecord("110101199001021111", Blob(5000, 'b'));  // the same person read again
    AddRecord("110101199001021111", Blob(30000, 'c'));
    AddRecord("110101199001022222", Blob(5000, 'd'));
    // A file placed in advance counts as existing, not as a repeat, because no earlier row claimed
    // this ID.
    WriteAll(out_ / "110101199001023333.jpg", "there already");
    AddRecord("110101199001023333", Blob(5000, 'e'));
    const PhotoExportResult r = Export(PhotoType::Bmp);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.repeated, 2);
    EXPECT_EQ(r.existing, 1);
    EXPECT_EQ(Out("110101199001021111.jpg"), firstPhoto);
    const std::string summary = PhotoExporter::Summary(r);
    EXPECT_NE(summary.find("，1个文件已存在，未覆盖"), std::string::npos) << summary;
    EXPECT_NE(summary.find("，2条记录的身份证号码与前面的记录重复，未再导出"), std::string::npos) << summary;
}

TEST_F(PhotoExportTest, ARepeatStandsInForAnEarlierRowWhosePhotoWasNotWritten) {
    // the first row of a person whose photo cannot be decoded, or has a length no rule covers, takes no
    // ID number away: the person's next row with a good photo is written
    std::string damaged = CardPhoto(2);
    damaged[0] = 'Q';
    const std::string good = Blob(5000, 'g'), other = Blob(5000, 'o');
    // Trace: damaged gives failed 1, good is written, 'x' is a repeat, 500 bytes is unknown, other
    // is written, and the two empty rows give noPhoto 2. That makes 7 rows in all.
    AddRecord("110101199001021111", damaged);
    AddRecord("110101199001021111", good);
    AddRecord("110101199001021111", Blob(5000, 'x'));  // a repeat of a photo written
    AddRecord("110101199001022222", Blob(500));
    AddRecord("110101199001022222", other);
    AddRecord("110101199001023333", "");  // no photo at all: counted as such
    AddRecord("110101199001023333", "");
    const PhotoExportResult r = Export(PhotoType::Bmp);
    EXPECT_EQ(r.rows, 7);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.unknown, 1);
    EXPECT_EQ(r.repeated, 1);
    EXPECT_EQ(r.noPhoto, 2);
    EXPECT_TRUE(Out("110101199001021111.jpg") == good);
    EXPECT_TRUE(Out("110101199001022222.jpg") == other);
}

TEST_F(PhotoExportTest, TheSummaryAccountsForEveryRow) {
    // 301 rows: 290 written, 7 without a photo, 4 repeats
    PhotoExportResult r;
    // 290 + 7 + 4 = 301, so every row is accounted for in the summary.
    r.rows = 301;
    r.written = 290;
    r.noPhoto = 7;
    r.repeated = 4;
    EXPECT_EQ(PhotoExporter::Summary(r),
              "导出完成，共写入290个文件，7条记录没有照片，4条记录的身份证号码与前面的记录重复，未再导出");
    // With noPhoto at 0, its clause drops out of the summary, while the other clauses keep their
    // order.
    r.noPhoto = 0;
    r.written = 297;
    EXPECT_EQ(PhotoExporter::Summary(r),
              "导出完成，共写入297个文件，4条记录的身份证号码与前面的记录重复，未再导出");
}

TEST_F(PhotoExportTest, FailuresAreCountedNotHidden) {
    AddRecord("110101199001021111", CardPhoto(1));
    std::string damaged = CardPhoto(2);
    damaged[0] = 'Q';  // not a compressed photo: the decoder refuses it
    AddRecord("110101199001022222", damaged);
    WriteAll(out_ / "110101199001023333.bmp", "there already");
    AddRecord("110101199001023333", Blob(5000));

    PhotoExportResult r = Export(PhotoType::Bmp);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.existing, 1);  // a .bmp blocks the .jpg of the same number
    EXPECT_FALSE(fs::exists(out_ / "110101199001022222.bmp"));
    EXPECT_NE(PhotoExporter::Summary(r).find("1张照片导出失败"), std::string::npos);

    // without the decoder library (an executable folder without it) every card photo fails
    fs::create_directories(root_ / "bare");
    ::setenv("ORVANE_EXE_DIR", (root_ / "bare").c_str(), 1);
    // Removing this file lets the good card photo be tried again. Without the library both card
    // rows fail, and the blob row still finds its .bmp in place.
    fs::remove(out_ / "110101199001021111.bmp");
    WltDecoder missing;
    PhotoExporter exporter(Db(), missing);
    r = exporter.ExportPhotos(kAllRecordsQuery, out_.string(), PhotoType::Bmp);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.written, 0);
    ::setenv("ORVANE_EXE_DIR", exe_.c_str(), 1);

    // a folder that does not exist: every write fails
    r = PhotoExporter(Db(), decoder_)
            .ExportPhotos(kAllRecordsQuery, (root_ / "gone").string(), PhotoType::Bmp);
    // All three rows with photos count as failed when the folder is missing: the two card photos
    // and the blob.
    EXPECT_EQ(r.failed, 3);

    // a query that cannot run
    r = PhotoExporter(Db(), decoder_).ExportPhotos("select * from Nowhere", out_.string(), PhotoType::Bmp);
    // When the query cannot run, readFailed is set and no row is counted.
    EXPECT_TRUE(r.readFailed);
    EXPECT_EQ(r.rows, 0);
}

TEST_F(PhotoExportTest, OnlyTheRowsOfTheQueryAndAllOfThem) {
    // The rows span more than two reads. Odd i gives 甲, so kRowsPerRead + 2 of the 2 *
    // kRowsPerRead + 5 rows match, and matching rows from every batch must be found.
    for (int i = 0; i < 2 * PhotoExporter::kRowsPerRead + 5; ++i)
        AddRecord("1101011990" + std::to_string(10000000 + i), Blob(2000), i % 2 ? "甲" : "乙");
    RecordSearch search;
    search.name = "甲";
    const PhotoExportResult r = Export(PhotoType::Bmp, BuildSearchQuery(search));
    EXPECT_EQ(r.rows, PhotoExporter::kRowsPerRead + 2);
    EXPECT_EQ(r.written, PhotoExporter::kRowsPerRead + 2);
    EXPECT_EQ(Names(out_).size(), static_cast<size_t>(PhotoExporter::kRowsPerRead + 2));
    // ID 10000001 comes from i = 1 (甲), and 10000000 from i = 0 (乙).
    EXPECT_TRUE(fs::exists(out_ / "110101199010000001.jpg"));
    EXPECT_FALSE(fs::exists(out_ / "110101199010000000.jpg"));
}

TEST_F(PhotoExportTest, ExportedPhotosAreReadableByTheirOwnerOnlyUnderAnOpenMask) {
    // the photos are the records' personal data, as private as the records
    AddRecord("110101199001021111", CardPhoto(3));
    AddRecord("110101199001022222", Blob(5000, 'j'));
    AddRecord("110101199001024444", Blob(30000, 'b'));
    // Under umask 022 a new file would normally get 0644. The exports must still give 0600 to both
    // decoded photos and copied blobs.
    const mode_t old = ::umask(022);
    EXPECT_EQ(Export(PhotoType::Bmp).written, 3);
    // A fresh folder, so the Jpg export writes all three files instead of counting them as
    // existing.
    out_ = root_ / "as_jpeg";
    fs::create_directories(out_);
    EXPECT_EQ(Export(PhotoType::Jpg).written, 3);
    ::umask(old);
    for (const fs::path& folder : {root_ / "photos", root_ / "as_jpeg"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.status().permissions(), fs::perms(0600)) << entry.path();
        }
    }
}
