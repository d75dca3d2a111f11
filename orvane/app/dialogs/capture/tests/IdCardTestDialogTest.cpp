/*
 * Tests the ID card dialog with fake reader factories in place of the card library.
 * Library(result) returns a factory whose reader records the photo path it is given and, on result
 * 0, fills a PersonRecord through Put and saves a BMP photo at that path. The tests run inside the
 * test folder, and message boxes go to a recorder.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <filesystem>

#include "TestFolder.h"
#include "dialogs/capture/CIDCardTestDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"

namespace {

namespace fs = std::filesystem;

// Stores each UTF-16 unit low byte first from the field's offset. It stops at the end of the text,
// or when a unit's second byte would fall outside field.size, and adds no terminator.
void Put(PersonRecord& record, PersonRecord::Field field, const std::u16string& text) {
    for (size_t i = 0; i < text.size() && 2 * i + 1 < field.size; ++i) {
        record.bytes[field.offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xff);
        record.bytes[field.offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

class IdCardTestDialogTest : public testsupport::TestFolder {
protected:
    IdCardTestDialogTest() : TestFolder("idcard_dialog_") {}
    void SetUp() override {
        TestFolder::SetUp();
        oldDir_ = fs::current_path();
        // The dialog passes the relative photo path ./zp.bmp, so this puts the photo in the test
        // folder; TearDown restores the old directory.
        fs::current_path(dir_);
        services.boxes = &boxes;
    }
    void TearDown() override {
        fs::current_path(oldDir_);
        TestFolder::TearDown();
    }
    // A library that reads the card (result 0) or fails.
    std::function<PersonReader()> Library(int result) {
        return [this, result]() -> PersonReader {
            ++loads;
            return [this, result](PersonRecord& record, const std::u16string& photoPath) {
                paths.push_back(photoPath);
                // A failing reader returns before any Put, leaving the record untouched and
                // writing no photo.
                if (result != 0) return result;
                Put(record, PersonRecord::kName, u"张三");
                Put(record, PersonRecord::kSex, u"男");
                Put(record, PersonRecord::kNation, u"汉");
                Put(record, PersonRecord::kBirth, u"19800101");
                Put(record, PersonRecord::kAddress, u"北京市东城区某某路1号");
                Put(record, PersonRecord::kIdNumber, u"11010119800101001X");
                Put(record, PersonRecord::kAuthority, u"北京市公安局");
                Put(record, PersonRecord::kValidFrom, u"20200101");
                // a field filling its whole width has no terminator
                Put(record, PersonRecord::kValidTo, u"长期长期长期长期长期长期");
                QImage photo(102, 126, QImage::Format_RGB888);
                photo.fill(QColor(10, 200, 30));
                photo.save(QString::fromStdU16String(photoPath), "BMP");
                return 0;
            };
        };
    }

    fs::path oldDir_;
    CaptureDialogServices services;
    apptest::RecordingBoxes boxes;
    // Counts calls to the factory.
    int loads = 0;
    std::vector<std::u16string> paths;
};

TEST_F(IdCardTestDialogTest, AReadCardShowsItsTextAndPhoto) {
    CIDCardTestDlg dlg(nullptr, services, Library(0));
    dlg.OnRead();
    EXPECT_EQ(paths, std::vector<std::u16string>{u"./zp.bmp"});
    // The validity line keeps ten of the twelve units given to kValidTo, as many as Put fits into
    // that field.
    EXPECT_EQ(dlg.Text(),
              QStringLiteral("姓名:张三     性别:男     民族:汉\n生日:19800101\n号码:11010119800101001X\n"
                             "地址:北京市东城区某某路1号\n签发机关:北京市公安局\n"
                             "有效期:20200101至长期长期长期长期长期\n"));
    EXPECT_EQ(dlg.Picture().size(), QSize(102, 126));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(IdCardTestDialogTest, AFailedReadClearsTextAndPhoto) {
    CIDCardTestDlg dlg(nullptr, services, Library(0));
    dlg.OnRead();
    // The first dialog's read leaves zp.bmp in the folder, so the empty picture shows that a
    // failed read does not load a photo left behind.
    CIDCardTestDlg failing(nullptr, services, Library(-3));
    failing.OnRead();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "读取身份证信息失败");
    EXPECT_EQ(boxes.shown[0].caption, "提示");
    EXPECT_EQ(boxes.shown[0].icon, imaging::MessageIcon::Information);
    EXPECT_TRUE(failing.Text().isEmpty());
    EXPECT_TRUE(failing.Picture().isNull());
}

TEST_F(IdCardTestDialogTest, WithoutTheLibraryNothingHappens) {
    // A factory that gives an empty reader makes OnRead do nothing: no box and no text.
    CIDCardTestDlg dlg(nullptr, services, [] { return PersonReader(); });
    dlg.OnRead();
    CIDCardTestDlg real(nullptr, services);  // no library beside the test program
    real.OnRead();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(real.Text().isEmpty());
    EXPECT_FALSE(CIDCardTestDlg::LoadLibraryReader());
}

}  // namespace
