/*
 * Builds what the preview needs for one grid row: a card face record and a photo file on disk.
 * PreviewCardRecord reads each field by column name, turns dates into compact digits and the text
 * into GBK cut to its field width. PreparePreviewPhoto chooses a scratch file by the blob's length
 * class and returns the file the preview should load. ShowCardPhoto runs both for a row, using the
 * executable's folder as the scratch folder, and hands the results to the preview.
 */
#include "PreviewPhoto.h"

#include <filesystem>
#include <system_error>

#include "CardPhotos.h"
#include "CardPreview.h"
#include "records/DateText.h"
#include "FileWrites.h"
#include "Paths.h"
#include "TextCodec.h"
#include "reader/WltDecoder.h"

namespace {

// A column missing from the table gives empty text rather than an error, so that field of the face
// is left blank; the row must already be in range.
std::string Column(const SqlTable& table, std::size_t row, const char* name) {
    const int c = table.ColumnIndex(name);
    return c < 0 ? std::string() : table.rows[row][static_cast<std::size_t>(c)].AsText();
}

// "yyyy-MM-dd..." as "yyyymmdd"; empty when the text is no date.
std::string CompactDate(const std::string& text) {
    if (!IsDateTimeText(text)) return {};
    // Relies on IsDateTimeText having checked the dashes at positions 4 and 7, e.g. "1990-05-07
    // 00:00:00" gives "19900507".
    return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
}

template <std::size_t N>
void SetText(char (&field)[N], const std::string& utf8) {
    // Database text is UTF-8; the card fields take GBK, so the conversion comes before
    // SetCardFieldText cuts it to the field.
    SetCardFieldText(field, platform::Utf8ToGbk(utf8));
}

bool Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !ec;
}

}  // namespace

CardTextRecord PreviewCardRecord(const SqlTable& table, std::size_t row) {
    CardTextRecord r{};
    // The zero-initialised record is returned, so every field is empty.
    if (row >= table.rows.size()) return r;
    SetText(r.name, Column(table, row, "姓名"));
    SetText(r.sex, Column(table, row, "性别"));
    SetText(r.nation, Column(table, row, "民族"));
    SetText(r.birth, CompactDate(Column(table, row, "出生日期")));
    SetText(r.address, Column(table, row, "家庭住址"));
    SetText(r.idNumber, Column(table, row, "身份证号码"));
    SetText(r.authority, Column(table, row, "签发机关"));
    SetText(r.validFrom, CompactDate(Column(table, row, "开始有效期")));
    const std::string validTo = Column(table, row, "截止有效期");
    // Unlike birth and valid-from, a valid-to that is not a date keeps its own text instead of
    // becoming empty.
    SetText(r.validTo, IsDateTimeText(validTo) ? CompactDate(validTo) : validTo);
    return r;
}

std::string PreparePreviewPhoto(const std::string& photo, const std::string& folder, WltDecoder& decoder) {
    const std::string bmp = platform::JoinPath(folder, kPreviewBmpFile);
    switch (PreviewPhotoKind(photo.size())) {
        case PhotoKind::CardPhoto: {
            const std::string wlt = platform::JoinPath(folder, kPreviewWltFile);
            // The old bitmap goes first so the existence check below cannot pick up an earlier
            // row's photo; a bitmap that was not there counts as removed, since remove sets no
            // error then.
            if (!Remove(bmp) || !platform::AtomicReplaceFile(wlt, photo, platform::FileAccess::OwnerOnly))
                return {};
            // The decoder's return value is not used: only whether the bitmap now exists decides.
            decoder.GetBmp(wlt, 1);
            return std::filesystem::exists(bmp) ? bmp : std::string();
        }
        case PhotoKind::Jpeg: {
            const std::string jpg = platform::JoinPath(folder, kPreviewJpgFile);
            if (!platform::AtomicReplaceFile(jpg, photo, platform::FileAccess::OwnerOnly) ||
                !JpegFileToBmp(jpg))
                return {};
            // The converted bitmap is read from the JPEG's name with ".bmp" appended.
            return jpg + ".bmp";
        }
        case PhotoKind::Bitmap:
            return platform::AtomicReplaceFile(bmp, photo, platform::FileAccess::OwnerOnly) ? bmp
                                                                                            : std::string();
        // Any other kind, such as no photo, yields no file.
        default:
            return {};
    }
}

bool ShowCardPhoto(CardPreview& preview, WltDecoder& decoder, const SqlTable& table, std::size_t row) {
    if (row >= table.rows.size()) return false;
    const int photoCol = table.ColumnIndex("照片信息");
    if (photoCol < 0) return false;
    const std::string photoFile = PreparePreviewPhoto(
        table.rows[row][static_cast<std::size_t>(photoCol)].bytes, platform::ExecutableDir(), decoder);
    // Without a photo file the face is not composed at all.
    if (photoFile.empty()) return false;
    return preview.ShowCard(PreviewCardRecord(table, row), photoFile);
}
