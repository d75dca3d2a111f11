// The XML export's writer over any record values: the rows (the ReadHistory columns of a records database,
// each value of any type a database file may hold there, as RecordValues.h reads them) are written as the
// export writes them, in two pages, into the scratch folder. The file must be whole, well-formed XML
// holding one row element per row, each with an attribute per value that is not NULL; a text that XML
// can carry as it is must read back unchanged, a blob as its hex digits.
#include <cstdint>
#include <cstdio>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "FuzzSupport.h"
#include "RecordValues.h"
#include "TextCodec.h"
#include "export/RecordsetXmlWriter.h"
#include "records/RecordsDatabase.h"
#include "records/SqlDatabase.h"

namespace {

// The result shape of the export's query over a records database: ReadHistory's columns and their
// declared types.
const SqlTable& Shape() {
    static const SqlTable shape = [] {
        const std::string file = fuzz::Scratch().File(RecordsDatabase::kFileName);
        FUZZ_CHECK(RecordsDatabase::CreateDatabaseFile(file, ""));
        SqlDatabase db;
        FUZZ_CHECK(db.Open(file, "", SqlDatabase::Mode::ReadOnly));
        auto table = db.Query("SELECT * FROM ReadHistory");
        FUZZ_CHECK(table && table->columns.size() == RecordsDatabase::ReadHistoryColumns().size());
        return *table;
    }();
    return shape;
}

// Text XML 1.0 carries unchanged: valid UTF-8 without control characters other than tab, line feed
// and carriage return, and without U+FFFE and U+FFFF.
bool Plain(const std::string& text) {
    if (!platform::IsValidUtf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xEF && text.compare(i, 3, "\xEF\xBF\xBE") == 0) return false;
        if (c == 0xEF && text.compare(i, 3, "\xEF\xBF\xBF") == 0) return false;
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The declared type of a column, upper-case.
std::string Declared(size_t column) {
    return platform::AsciiUpper(Shape().declTypes[column]);
}

void CheckRow(xmlNode* element, const std::vector<SqlValue>& row) {
    const SqlTable& shape = Shape();
    for (size_t c = 0; c < row.size(); ++c) {
        const auto name = reinterpret_cast<const xmlChar*>(shape.columns[c].c_str());
        xmlChar* attr = xmlGetProp(element, name);
        FUZZ_CHECK((attr != nullptr) == !row[c].IsNull());
        if (!attr) continue;
        const std::string value(reinterpret_cast<const char*>(attr));
        xmlFree(attr);
        FUZZ_CHECK(platform::IsValidUtf8(value));
        const std::string declared = Declared(c);
        if (declared == "BLOB") {
            FUZZ_CHECK(value == Hex(row[c].type == SqlValue::Type::Blob ? row[c].bytes : row[c].AsText()));
        } else if (declared.rfind("VARCHAR", 0) == 0 && row[c].type == SqlValue::Type::Text &&
                   Plain(row[c].bytes)) {
            FUZZ_CHECK(value == row[c].bytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const SqlTable& shape = Shape();
    fuzz::ValueReader reader(fuzz::Bytes(data, size));
    SqlTable first, second;
    first.columns = second.columns = shape.columns;
    first.declTypes = second.declTypes = shape.declTypes;
    const auto rows = reader.Rows(shape.columns.size(), 200);
    const size_t half = rows.size() / 2;
    first.rows.assign(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(half));
    second.rows.assign(rows.begin() + static_cast<ptrdiff_t>(half), rows.end());

    const std::string path = fuzz::Scratch().File("TempExport.xml");
    RecordsetXmlWriter writer;
    FUZZ_CHECK(writer.Begin(path, shape, "ReadHistory"));
    FUZZ_CHECK(writer.WriteRows(first));
    FUZZ_CHECK(writer.WriteRows(second));
    FUZZ_CHECK(writer.Finish());

    xmlDoc* doc =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    FUZZ_CHECK(doc != nullptr);
    xmlNode* root = xmlDocGetRootElement(doc);
    FUZZ_CHECK(root != nullptr);
    xmlNode* dataElement = nullptr;
    for (xmlNode* n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>("data")) == 0)
            dataElement = n;
    FUZZ_CHECK(dataElement != nullptr);
    size_t count = 0;
    for (xmlNode* n = dataElement->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        FUZZ_CHECK(count < rows.size());
        CheckRow(n, rows[count++]);
    }
    FUZZ_CHECK(count == rows.size());
    xmlFreeDoc(doc);
    std::remove(path.c_str());
    return 0;
}
