#pragma once
// The photo export of the find page: the photo of every row of the record query S is written into one
// folder as <ID number>.jpg or <ID number>.bmp. Files that exist are never overwritten; their rows are
// skipped, so exporting twice into one folder writes nothing the second time; a row whose ID number's file
// an earlier row of the same export wrote (or found there) is skipped and counted as a repeat (the first
// row's photo stands), while a row whose photo could not be written leaves its ID number to the next row
// of the same person. The files hold the records' personal data: they are readable by their owner only
// (0600), whatever the mask.
//   - a JPEG or bitmap blob (ExportPhotoKind) is written as it stands, as .jpg resp. .bmp;
//   - the card's compressed photo is decoded by libWltRS.so in a private scratch folder, then written as
//     .bmp, or converted and written as .jpg when the JPEG type is chosen;
//   - rows whose ID number is not made of digits and X alone are refused (the number becomes a file name).
// Main thread only; the progress callback is where the window processes its events.
#include <functional>
#include <string>

class SqlDatabase;
class WltDecoder;

// The photo type chosen for decoded card photos (other photos keep their own type).
enum class PhotoType { Bmp = 1, Jpg = -1 };

struct PhotoExportResult {
    long long rows = 0;       // rows of S looked at
    long long written = 0;    // files written
    long long existing = 0;   // skipped: an output file for that ID number was already there
    long long repeated = 0;   // skipped: an earlier row of this export gave this ID number its file
    long long noPhoto = 0;    // skipped: no photo
    long long refused = 0;    // skipped: an ID number with characters other than 0-9, X and x
    long long unknown = 0;    // skipped: a photo length no rule covers (1-1023 bytes)
    long long failed = 0;     // the photo could not be decoded, converted or written
    bool readFailed = false;  // S could not be read to the end
};

class PhotoExporter {
public:
    // Called after each row with the rows done and the row count of S.
    using Progress = std::function<void(long long done, long long total)>;

    static constexpr int kRowsPerRead = 100;

    // Neither is owned; both must outlive the exporter.
    PhotoExporter(SqlDatabase& db, WltDecoder& decoder) : db_(db), decoder_(decoder) {}

    // Exports the photos of every row of s (not one page) into folder.
    PhotoExportResult ExportPhotos(const std::string& s, const std::string& folder, PhotoType type,
                                   const Progress& progress = {});

    // The closing note for a result: what was written and what was skipped or failed, each row counted
    // once.
    static std::string Summary(const PhotoExportResult& r);

private:
    SqlDatabase& db_;
    WltDecoder& decoder_;
};
