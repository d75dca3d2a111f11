#include "ExcelExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include <libxml/parser.h>

#include "CardsTestSupport.h"
#include "FileSizeLimit.h"
#include "records/RecordQuery.h"

using namespace cardtest;

namespace {

// One member of a zip archive, as `unzip -p` prints it.
std::string Unzip(const fs::path& archive, const std::string& member) {
    const std::string cmd = "unzip -p '" + archive.string() + "' '" + member + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The cell element of a sheet's XML at ref ("B2"), empty when missing.
std::string Cell(const std::string& sheet, const std::string& ref) {
    std::smatch m;
    const std::regex re("<c r=\"" + ref + "\"[^>]*?(/>|>.*?</c>)");
    return std::regex_search(sheet, m, re) ? m.str(0) : std::string();
}

// The shared strings in order.
std::vector<std::string> Strings(const std::string& xml) {
    std::vector<std::string> out;
    const std::regex re("<t[^>]*>([^<]*)</t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The text of a shared-string cell.
std::string Text(const std::string& cell, const std::vector<std::string>& strings) {
    std::smatch m;
    if (cell.find("t=\"s\"") == std::string::npos || !std::regex_search(cell, m, std::regex("<v>(\\d+)</v>")))
        return "<not text>";
    const size_t i = std::stoul(m[1]);
    return i < strings.size() ? strings[i] : "<bad index>";
}

class ExcelExportTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        OpenDatabase();
        file_ = root_ / "cards.xlsx";
    }
    fs::path file_;
};

}  // namespace

TEST_F(ExcelExportTest, SheetCardDataWithIdNumbersAsText) {
    AddRecord("010101199001021234", "", "张三");
    AddRecord("11010119900102333X", "", "李四");
    ExcelExport excel(Db());
    const std::vector<std::string> all(std::begin(ExcelExport::kColumns), std::end(ExcelExport::kColumns));
    ASSERT_EQ(excel.Export(kAllRecordsQuery, file_.string(), all), ExcelExport::Result::Done)
        << excel.Error();
    EXPECT_EQ(excel.Rows(), 2);
    EXPECT_TRUE(excel.Error().empty());

    const std::string workbook = Unzip(file_, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheet name=\"CardData\""), std::string::npos) << workbook;
    EXPECT_EQ(workbook.find("<sheet name=", workbook.find("<sheet name=") + 1),
              std::string::npos);  // one sheet
    const std::string sheet = Unzip(file_, "xl/worksheets/sheet1.xml");
    const auto strings = Strings(Unzip(file_, "xl/sharedStrings.xml"));
    ASSERT_FALSE(sheet.empty());

    // header row: the column names in list order
    const char* columns = "ABCDEFGHIJK";
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(Text(Cell(sheet, std::string(1, columns[c]) + "1"), strings), ExcelExport::kColumns[c]);
    // ID numbers are text cells (leading zero and X kept), in a text-formatted column
    EXPECT_EQ(Text(Cell(sheet, "B2"), strings), "010101199001021234");
    EXPECT_EQ(Text(Cell(sheet, "B3"), strings), "11010119900102333X");
    EXPECT_NE(Cell(sheet, "B2").find(" s=\""), std::string::npos);  // carries the text format
    EXPECT_EQ(Text(Cell(sheet, "C3"), strings), "李四");
    EXPECT_EQ(Text(Cell(sheet, "J2"), strings), "2030-01-01");  // valid-to is text
    EXPECT_EQ(Text(Cell(sheet, "K2"), strings), "新址");
    // the read time and birth date are date cells (serial numbers with a date format)
    EXPECT_NE(Cell(sheet, "A2").find("<v>45356.3"), std::string::npos)
        << Cell(sheet, "A2");  // 2024-03-05 08:09:10
    EXPECT_NE(Cell(sheet, "F2").find("<v>32875</v>"), std::string::npos) << Cell(sheet, "F2");  // 1990-01-02
    EXPECT_TRUE(Cell(sheet, "A4").empty());
    // nothing left behind in the temporary folder or beside the file
    EXPECT_TRUE(fs::is_empty(temp_));
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"cards.xlsx", "exe", "tmp"}));
}

TEST_F(ExcelExportTest, ChosenColumnsInTheirOrderForTheRowsOfTheQuery) {
    AddRecord("110101199001021111", "", "甲");
    AddRecord("110101199001022222", "", "乙");
    RecordSearch search;
    search.name = "乙";
    ExcelExport excel(Db());
    ASSERT_EQ(excel.Export(BuildSearchQuery(search), file_.string(), {"姓名", "身份证号码"}),
              ExcelExport::Result::Done);
    EXPECT_EQ(excel.Rows(), 1);
    const std::string sheet = Unzip(file_, "xl/worksheets/sheet1.xml");
    const auto strings = Strings(Unzip(file_, "xl/sharedStrings.xml"));
    EXPECT_EQ(Text(Cell(sheet, "A1"), strings), "姓名");
    EXPECT_EQ(Text(Cell(sheet, "B1"), strings), "身份证号码");
    EXPECT_EQ(Text(Cell(sheet, "A2"), strings), "乙");
    EXPECT_EQ(Text(Cell(sheet, "B2"), strings), "110101199001022222");
    EXPECT_TRUE(Cell(sheet, "A3").empty());
    EXPECT_TRUE(Cell(sheet, "C1").empty());
}

TEST_F(ExcelExportTest, FailuresAreReportedAndLeaveTheOldFile) {
    AddRecord("110101199001021111", "");
    WriteAll(file_, "the user's old workbook");
    ExcelExport excel(Db());
    struct Case {
        const char* what;
        std::string s;
        std::string file;
        std::vector<std::string> columns;
        ExcelExport::Result result;
    } cases[] = {
        {"no column", kAllRecordsQuery, file_.string(), {}, ExcelExport::Result::Nothing},
        {"unknown column",
         kAllRecordsQuery,
         file_.string(),
         {"姓名", "照片信息"},
         ExcelExport::Result::Failed},
        {"query fails", "select * from Nowhere", file_.string(), {"姓名"}, ExcelExport::Result::Failed},
        {"folder missing",
         kAllRecordsQuery,
         (root_ / "gone" / "a.xlsx").string(),
         {"姓名"},
         ExcelExport::Result::Failed},
        {"no file name", kAllRecordsQuery, "", {"姓名"}, ExcelExport::Result::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(excel.Export(c.s, c.file, c.columns), c.result);
        EXPECT_EQ(excel.Error().empty(), c.result != ExcelExport::Result::Failed) << excel.Error();
        if (c.result == ExcelExport::Result::Failed) {
            EXPECT_EQ(excel.Error().rfind("导出EXCEL失败：", 0), 0u);
        }
        EXPECT_EQ(ReadAll(file_), "the user's old workbook");
        EXPECT_TRUE(fs::is_empty(temp_));
    }
    // when it works, the old file is replaced
    ASSERT_EQ(excel.Export(kAllRecordsQuery, file_.string(), {"姓名"}), ExcelExport::Result::Done);
    EXPECT_EQ(ReadAll(file_).substr(0, 2), "PK");
}

TEST_F(ExcelExportTest, AWorkbookThatCannotBeWrittenSaysWhyInChinese) {
    for (int i = 0; i < 200; ++i) AddRecord("1101011990010" + std::to_string(20000 + i), "", "张三");
    WriteAll(file_, "the user's old workbook");
    ExcelExport excel(Db());
    // the folder of the workbook does not exist
    EXPECT_EQ(excel.Export(kAllRecordsQuery, (root_ / "gone" / "a.xlsx").string(), {"姓名"}),
              ExcelExport::Result::Failed);
    EXPECT_EQ(excel.Error(),
              "导出EXCEL失败：无法写入文件 " + (root_ / "gone" / "a.xlsx").string() + "(不存在)");
    // the workbook cannot grow (as on a full disk): the library's own failure is told in the user's words
    {
        testsupport::FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(excel.Export(kAllRecordsQuery, file_.string(), {"姓名", "身份证号码", "家庭住址"}),
                  ExcelExport::Result::Failed);
    }
    EXPECT_EQ(excel.Error().rfind("导出EXCEL失败：无法写入工作簿(文件大于允许的大小)", 0), 0u)
        << excel.Error();
    EXPECT_EQ(ReadAll(file_), "the user's old workbook");
    EXPECT_TRUE(fs::is_empty(temp_));
}

// A records file another program wrote may hold text that is no UTF-8, or characters XML cannot carry:
// the workbook's parts must still be XML a spreadsheet program reads, with the rest of the text kept.
TEST_F(ExcelExportTest, TextXmlCannotCarryStillGivesAReadableWorkbook) {
    const long long id = AddRecord("110101199001021111", "", "张三");
    ASSERT_TRUE(Db().Execute("UPDATE ReadHistory SET 姓名 = ?, 家庭住址 = ?, 签发机关 = ? WHERE ID = ?",
                             {SqlValue::Text("王\xFF五"), SqlValue::Text("北京\xEF\xBF\xBE市\x01"),
                              SqlValue::Text("\xD5\xC5分局"), SqlValue::Int(id)}));
    ExcelExport excel(Db());
    ASSERT_EQ(excel.Export(kAllRecordsQuery, file_.string(), {"姓名", "家庭住址", "签发机关"}),
              ExcelExport::Result::Done)
        << excel.Error();
    for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        const std::string xml = Unzip(file_, part);
        ASSERT_FALSE(xml.empty()) << part;
        xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), part, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
        EXPECT_NE(doc, nullptr) << part << ": " << xml;
        xmlFreeDoc(doc);
    }
    const std::string sheet = Unzip(file_, "xl/worksheets/sheet1.xml");
    const auto strings = Strings(Unzip(file_, "xl/sharedStrings.xml"));
    EXPECT_EQ(Text(Cell(sheet, "A2"), strings), "王\xEF\xBF\xBD五");
    EXPECT_EQ(Text(Cell(sheet, "B2"), strings), "北京市");
    EXPECT_EQ(Text(Cell(sheet, "C2"), strings), "\xEF\xBF\xBD\xEF\xBF\xBD分局");
}

TEST_F(ExcelExportTest, TheWorkbookIsReadableByItsOwnerOnlyUnderAnOpenMask) {
    // the workbook holds the records' personal data, as private as the records
    AddRecord("110101199001021234", "", "张三");
    ExcelExport excel(Db());
    const mode_t old = ::umask(022);
    const auto result = excel.Export(kAllRecordsQuery, file_.string(), {"姓名", "身份证号码"});
    ::umask(old);
    ASSERT_EQ(result, ExcelExport::Result::Done) << excel.Error();
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0600));
}
