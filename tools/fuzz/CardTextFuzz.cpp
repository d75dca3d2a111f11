// Card text as the reader library hands it over: the input fills a card record (the 304 text bytes, then
// the 1024 photo bytes; a shorter input leaves the rest zero), whose fixed-width GBK fields need not be
// NUL-terminated or valid. It goes the card's roads: the fields read with CardFieldText, the readcard
// page's texts (DisplayOf), the card-face file name (FaceFileBase), the expiry check, the one-key texts
// and item dates, and the append to the read history of a records database in the scratch folder, whose
// stored row is read back.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "CardFieldTexts.h"
#include "CardRecords.h"
#include "FuzzSupport.h"
#include "OneKeySettings.h"
#include "TextCodec.h"
#include "records/DateText.h"
#include "records/RecordsDatabase.h"
#include "road/CardDisplay.h"

namespace {

template <std::size_t N>
void CheckField(const char (&field)[N]) {
    const std::string text = CardFieldText(field);
    FUZZ_CHECK(text.size() <= N && text.find('\0') == std::string::npos);
    FUZZ_CHECK(platform::IsValidUtf8(FieldText(text)));
}

// The face picture's name stays one file directly inside the folder.
void CheckFaceName(const std::string& nameText) {
    const std::string base = FaceFileBase(nameText);
    if (base.empty()) return;
    FUZZ_CHECK(base.find('/') == std::string::npos && base.find('\0') == std::string::npos);
    FUZZ_CHECK(base != "." && base != "..");
    const std::string path = fuzz::Scratch().File(base + ".jpg");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    FUZZ_CHECK(::unlink(path.c_str()) == 0);
}

// The records database of the scratch folder, opened once. It has no password: the append is the same
// with one, and the cipher would only slow every run.
RecordsDatabase& Records() {
    static RecordsDatabase* const db = [] {
        auto* records = new RecordsDatabase;
        FUZZ_CHECK(records->Open(fuzz::Scratch().File(RecordsDatabase::kFileName), ""));
        FUZZ_CHECK(records->IsWritable());
        return records;
    }();
    return *db;
}

void CheckAppend(const CardDataRecord& card, const CardDisplay& display) {
    RecordsDatabase& records = Records();
    const AppendResult result = records.AppendReadHistory(card);
    FUZZ_CHECK(result.stored && result.error.empty());  // the table takes any card
    SqlDatabase& db = records.Connection();
    const auto row = db.Query(
        "SELECT 姓名, 身份证号码, 出生日期, 开始有效期, 截止有效期, 照片信息 FROM ReadHistory "
        "WHERE ID = ?",
        {SqlValue::Int(db.LastInsertId())});
    FUZZ_CHECK(row && row->rows.size() == 1);
    const auto& v = row->rows[0];
    FUZZ_CHECK(v[0].AsText() == display.name && v[1].AsText() == display.idNumber);
    for (int date : {2, 3}) FUZZ_CHECK(v[date].IsNull() || IsDateTimeText(v[date].AsText()));
    FUZZ_CHECK(platform::IsValidUtf8(v[4].AsText()));
    FUZZ_CHECK(v[5].bytes.size() == sizeof card.photo &&
               std::memcmp(v[5].bytes.data(), card.photo, sizeof card.photo) == 0);
    // the file is kept small: every thousandth read starts an empty table
    static int appended = 0;
    if (++appended % 1000 == 0) FUZZ_CHECK(db.Execute("DELETE FROM ReadHistory"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > sizeof(CardDataRecord)) return 0;
    CardDataRecord card;
    std::memset(&card, 0, sizeof card);
    std::memcpy(&card, data, size);
    const CardTextRecord& t = card.text;

    CheckField(t.name);
    CheckField(t.sex);
    CheckField(t.nation);
    CheckField(t.birth);
    CheckField(t.address);
    CheckField(t.idNumber);
    CheckField(t.authority);
    CheckField(t.validFrom);
    CheckField(t.validTo);
    CheckField(t.reserve);
    CheckField(t.extraAddress);

    const CardDisplay display = DisplayOf(t);
    for (const std::string* text :
         {&display.name, &display.sex, &display.nation, &display.birth, &display.address, &display.idNumber,
          &display.authority, &display.from, &display.to})
        FUZZ_CHECK(platform::IsValidUtf8(*text));
    CheckFaceName(display.name);
    (void)IsCardExpired(CardFieldText(t.validTo), std::time_t{1714521600});  // 2024-05-01

    for (int id = kNameHotKey; id <= kNationHotKey; ++id)
        FUZZ_CHECK(platform::IsValidUtf8(FieldHotKeyText(t, id)));
    const std::string birth = CardFieldText(t.birth), from = CardFieldText(t.validFrom),
                      to = CardFieldText(t.validTo);
    for (int dateType = 0; dateType <= 5; ++dateType) {
        // a date keeps its bytes, with at most three separators of up to two GBK bytes each
        FUZZ_CHECK(FormatItemDate(birth, dateType).size() <= birth.size() + 6);
        for (int limit = 0; limit <= 3; ++limit)
            FUZZ_CHECK(FormatItemValidity(from, to, dateType, limit).size() <= from.size() + to.size() + 14);
    }

    CheckAppend(card, display);
    return 0;
}
