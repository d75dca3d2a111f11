#include "PhotoExport.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "CardPhotos.h"
#include "FileWrites.h"
#include "Paths.h"
#include "files/ReadTextFile.h"
#include "records/RecordQuery.h"
#include "records/SqlDatabase.h"
#include "reader/WltDecoder.h"

namespace fs = std::filesystem;

namespace {

// True when anything (a file, a folder, even a dangling link) has this name.
bool Taken(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Counts the outcome of writing a row's file; true when the file is there (written, or there already).
bool Count(platform::NewFileResult written, PhotoExportResult& r) {
    switch (written) {
        case platform::NewFileResult::Written:
            ++r.written;
            return true;
        case platform::NewFileResult::Exists:
            ++r.existing;
            return true;
        case platform::NewFileResult::Failed:
            ++r.failed;
            break;
    }
    return false;
}

// The photos are the records' personal data: readable by their owner only, as the records are.
constexpr platform::FileAccess kPrivate = platform::FileAccess::OwnerOnly;

// Writes the photo of one row as folder + ID number + its type's ending, the card's compressed photo
// through the decoder in the scratch folder, and counts the outcome. True when the file is there.
bool ExportOne(WltDecoder& decoder, PhotoKind kind, const std::string& photo, const std::string& jpg,
               const std::string& bitmap, PhotoType type, const platform::ScratchFolder& scratch,
               PhotoExportResult& r) {
    switch (kind) {
        case PhotoKind::Jpeg:
            return Count(platform::WriteNewFile(jpg, photo, kPrivate), r);
        case PhotoKind::Bitmap:
            return Count(platform::WriteNewFile(bitmap, photo, kPrivate), r);
        case PhotoKind::CardPhoto:
            break;
        default:
            ++r.unknown;
            return false;
    }
    const std::string wlt = scratch.File("zp.wlt");
    const std::string bmp = scratch.File("zp.bmp");
    std::error_code ec;
    fs::remove(bmp, ec);  // no bitmap of an earlier row may pass for this one
    std::string decoded, jpeg;
    if (scratch.Valid() && platform::AtomicReplaceFile(wlt, photo) && decoder.GetBmp(wlt, 1) == 1)
        decoded = ReadTextFile(bmp);
    bool written = false;
    if (decoded.empty())
        ++r.failed;
    else if (type == PhotoType::Bmp)
        written = Count(platform::WriteNewFile(bitmap, decoded, kPrivate), r);
    else if (BmpFileToJpeg(bmp, jpeg))
        written = Count(platform::WriteNewFile(jpg, jpeg, kPrivate), r);
    else
        ++r.failed;
    fs::remove(bmp, ec);
    fs::remove(wlt, ec);
    return written;
}

}  // namespace

PhotoExportResult PhotoExporter::ExportPhotos(const std::string& s, const std::string& folder, PhotoType type,
                                              const Progress& progress) {
    PhotoExportResult r;
    const auto count = db_.QueryValue(CountQuery(s));
    if (!count) {
        r.readFailed = true;
        return r;
    }
    const long long total = count->AsInt();
    // The decoder writes its bitmap beside its input: give it a folder of our own, never the user's.
    platform::ScratchFolder scratch("tessivo_photos_");
    std::unordered_set<std::string> numbers;  // the ID numbers of this export so far
    // the query runs once and is read in pieces: time in step with the rows, memory that of a piece
    auto cursor = db_.Rows(AllRowsQuery(s));
    for (;;) {
        const auto rows = cursor ? cursor->Next(kRowsPerRead) : std::nullopt;
        const int numberCol = rows ? rows->ColumnIndex("身份证号码") : -1;
        const int photoCol = rows ? rows->ColumnIndex("照片信息") : -1;
        if (numberCol < 0 || photoCol < 0) {
            r.readFailed = true;
            break;
        }
        if (rows->rows.empty()) break;
        for (const auto& row : rows->rows) {
            ++r.rows;
            const std::string number = row[numberCol].AsText();
            const std::string& photo = row[photoCol].bytes;
            const PhotoKind kind = ExportPhotoKind(photo.size());
            const std::string jpg = platform::JoinPath(folder, number + ".jpg");
            const std::string bitmap = platform::JoinPath(folder, number + ".bmp");
            if (kind == PhotoKind::None) {
                ++r.noPhoto;
            } else if (!IsSafeIdNumber(number)) {
                ++r.refused;
            } else if (numbers.count(number) != 0) {
                ++r.repeated;
            } else if (Taken(jpg) || Taken(bitmap)) {
                ++r.existing;
                numbers.insert(number);
            } else if (ExportOne(decoder_, kind, photo, jpg, bitmap, type, scratch, r)) {
                // An ID number is taken only once its file is there: a later row of the same person stands
                // in for one whose photo could not be decoded or written.
                numbers.insert(number);
            }
            if (progress) progress(r.rows, total);
        }
    }
    return r;
}

std::string PhotoExporter::Summary(const PhotoExportResult& r) {
    std::string text = "导出完成，共写入" + std::to_string(r.written) + "个文件";
    if (r.noPhoto > 0) text += "，" + std::to_string(r.noPhoto) + "条记录没有照片";
    if (r.existing > 0) text += "，" + std::to_string(r.existing) + "个文件已存在，未覆盖";
    if (r.repeated > 0)
        text += "，" + std::to_string(r.repeated) + "条记录的身份证号码与前面的记录重复，未再导出";
    if (r.refused > 0) text += "，" + std::to_string(r.refused) + "条记录的身份证号码含非法字符，已跳过";
    if (r.unknown > 0) text += "，" + std::to_string(r.unknown) + "张照片无法识别";
    if (r.failed > 0) text += "，" + std::to_string(r.failed) + "张照片导出失败";
    if (r.readFailed) text += "，读取记录时出错";
    return text;
}
