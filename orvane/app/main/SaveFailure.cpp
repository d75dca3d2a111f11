/*
 * Turns a failed write into a reason and then into a sentence in the UI language. The errno value
 * is mapped to a SaveFailureReason. A missing folder is then examined on disk: the code walks up
 * to the nearest existing folder and checks its file system and access. The text builders join a
 * per-language frame, the folder and the reason text, and each falls back to simplified Chinese
 * for an unknown language. PdfFailureText routes a PDF writer failure through the same pieces, so
 * a PDF write error reads like any other save failure.
 */
#include "main/SaveFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/DeclaredSize.h"

namespace {

// Each errno value without a case, including 0, becomes Other.
SaveFailureReason ReasonOf(int error) {
    switch (error) {
        case EROFS:
            return SaveFailureReason::ReadOnly;
        case ENOSPC:
        case EDQUOT:
            return SaveFailureReason::DiskFull;
        case EFBIG:
            return SaveFailureReason::FileTooLarge;
        case EACCES:
        case EPERM:
            return SaveFailureReason::NoPermission;
        case ENOENT:
        case ENOTDIR:
            return SaveFailureReason::FolderMissing;
        case EEXIST:
            return SaveFailureReason::NameTaken;
        case ENAMETOOLONG:
            return SaveFailureReason::NameTooLong;
        default:
            return SaveFailureReason::Other;
    }
}

}  // namespace

std::string SaveFailureFolder(const std::string& path) {
    // "/a/b.jpg" gives "/a", "/b.jpg" gives "/", and a name with no slash is returned whole.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

SaveFailureReason DiagnoseSaveFailure(const std::string& path, int error) {
    const SaveFailureReason reason = ReasonOf(error);
    // Only a missing folder is looked into further; every other errno reason stands as mapped.
    if (reason != SaveFailureReason::FolderMissing) return reason;
    // The folder is not there: what stops it being made shows at the nearest folder above it that is.
    std::string folder = SaveFailureFolder(path);
    struct stat st {};
    // Walks up while stat fails with ENOENT: for "/home/u/new/sub/x.jpg" it tries
    // "/home/u/new/sub", then "/home/u/new", and stops at "/home/u" once that exists.
    while (::stat(folder.c_str(), &st) != 0) {
        // Any other stat error (a file in the path gives ENOTDIR) ends the search. So does
        // reaching "/" or a relative name with no slash left.
        if (errno != ENOENT || folder == "/" || folder.find('/') == std::string::npos)
            return SaveFailureReason::FolderMissing;
        folder = SaveFailureFolder(folder);
    }
    if (!S_ISDIR(st.st_mode)) return SaveFailureReason::FolderMissing;  // a file stands in the way
    struct statvfs fs {};
    // When statvfs fails, the space checks are skipped and only the access check below runs.
    if (::statvfs(folder.c_str(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY) return SaveFailureReason::ReadOnly;
        // root may use the blocks kept back for it
        const auto freeBlocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        // Inodes are checked only when the file system reports a count, since f_files of 0 means
        // it keeps none.
        if (freeBlocks == 0 || (fs.f_files != 0 && fs.f_ffree == 0)) return SaveFailureReason::DiskFull;
    }
    // Creating a folder needs write and search access to its parent, checked with the effective
    // ids. Only a read-only or permission error changes the answer; any other failure leaves
    // FolderMissing.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const SaveFailureReason why = ReasonOf(errno);
        if (why == SaveFailureReason::ReadOnly || why == SaveFailureReason::NoPermission) return why;
    }
    // The nearest existing folder is writable and has room, so no deeper cause shows and the
    // folder counts as missing.
    return SaveFailureReason::FolderMissing;
}

namespace {

// The reasons by SaveFailureReason, per language.
// The file-size limit in the words Tessivo and Dranmoor use too.
const char* const kReasonTexts[3][8] = {
    {"文件系统是只读的", "磁盘已满", "没有写入权限", "无法创建该文件夹", "已有同名的文件", "文件名太长",
     "文件大于允许的大小（文件大小限制）", "写入失败"},
    {"檔案系統是唯讀的", "磁碟已滿", "沒有寫入權限", "無法建立該資料夾", "已有同名的檔案", "檔案名太長",
     "檔案大於允許的大小（檔案大小限制）", "寫入失敗"},
    {"the file system is read-only", "the disk is full", "no permission to write there",
     "the folder cannot be created", "a file of that name is already there", "the file name is too long",
     "the file is larger than allowed (the file-size limit)", "the file could not be written"},
};
// Reasons index the eight columns of kReasonTexts, so Other must be 7.
static_assert(static_cast<int>(SaveFailureReason::Other) == 7, "one text per reason");

// The sentence around the folder and the reason.
struct FailureSentence {
    const char* before;   // the text before the folder
    const char* between;  // between the folder and the reason
    const char* after;    // after the reason
};

// The row of a three-language table: simplified Chinese for a number that is no language.
int LanguageRow(int language) {
    // For example, -1 or 3 give row 0.
    return language == 1 || language == 2 ? language : 0;
}

std::string FailureText(const FailureSentence (&sentences)[3], int language, const std::string& folder,
                        SaveFailureReason reason) {
    const int l = LanguageRow(language);
    const FailureSentence& t = sentences[l];
    // The frame surrounds the folder and then the reason: language 2 with "/media/usb" and
    // DiskFull gives "Cannot save the image in the folder /media/usb: the disk is full".
    return t.before + folder + t.between + kReasonTexts[l][static_cast<int>(reason)] + t.after;
}

}  // namespace

std::string SaveFailureText(int language, const std::string& folder, SaveFailureReason reason) {
    static const FailureSentence kTexts[] = {
        {"无法把图像保存到文件夹 ", "：", ""},
        {"無法把圖像儲存到資料夾 ", "：", ""},
        {"Cannot save the image in the folder ", ": ", ""},
    };
    return FailureText(kTexts, language, folder, reason);
}

// Its closing part adds that the recording stopped and that nothing was kept.
std::string RecordingFailureText(int language, const std::string& folder, SaveFailureReason reason) {
    static const FailureSentence kTexts[] = {
        {"无法把视频保存到文件夹 ", "：", "。录像已停止，视频没有保存。"},
        {"無法把視訊儲存到資料夾 ", "：", "。錄影已停止，視訊沒有儲存。"},
        {"Cannot save the video in the folder ", ": ", ". The recording stopped; the video is not saved."},
    };
    return FailureText(kTexts, language, folder, reason);
}

// Its lead-in says the recording never began, before the usual folder and reason.
std::string RecordingStartFailureText(int language, const std::string& folder, SaveFailureReason reason) {
    static const FailureSentence kTexts[] = {
        {"视频录制无法开始：无法把视频保存到文件夹 ", "：", "。"},
        {"錄影無法開始：無法把視訊儲存到資料夾 ", "：", "。"},
        {"The video recording could not start: cannot save the video in the folder ", ": ", "."},
    };
    return FailureText(kTexts, language, folder, reason);
}

std::string OcrFailureText(int language, const std::string& folder, SaveFailureReason reason) {
    static const FailureSentence kTexts[] = {
        {"无法把识别结果保存到文件夹 ", "：", ""},
        {"無法把識別結果儲存到資料夾 ", "：", ""},
        {"Cannot save the recognised text in the folder ", ": ", ""},
    };
    return FailureText(kTexts, language, folder, reason);
}

std::string RecordingStoppedText(int language, const std::string& folder, SaveFailureReason reason) {
    const int l = LanguageRow(language);
    static const char* const kNearlyFull[3][2] = {
        {"磁盘空间即将用完，录像已停止。已录制的视频已保存在文件夹 ", " 中。"},
        {"磁碟空間即將用完，錄影已停止。已錄製的視訊已儲存在資料夾 ", " 中。"},
        {"The disk is nearly full: the recording stopped. The video recorded until then is saved in the "
         "folder ",
         "."},
    };
    static const char* const kStopped[3][3] = {
        {"录像已停止：", "。已录制的视频已保存在文件夹 ", " 中。"},
        {"錄影已停止：", "。已錄製的視訊已儲存在資料夾 ", " 中。"},
        {"The recording stopped: ", ". The video recorded until then is saved in the folder ", "."},
    };
    // A full disk gets its own sentence without the reason text; any other reason is named before
    // the folder.
    if (reason == SaveFailureReason::DiskFull) return kNearlyFull[l][0] + folder + kNearlyFull[l][1];
    return kStopped[l][0] + std::string(kReasonTexts[l][static_cast<int>(reason)]) + kStopped[l][1] + folder +
           kStopped[l][2];
}

std::string FileNotWrittenText(int language, const std::string& path) {
    static const char* const kTexts[] = {"无法写入文件：", "無法寫入檔案：", "Cannot write the file: "};
    return kTexts[LanguageRow(language)] + path;
}

std::string UnreadablePictureName(int language, const std::string& path) {
    imaging::DeclaredPicture declared;
    // The path is returned unchanged when the header cannot be read or the declared size is within
    // limits.
    if (!imaging::ReadDeclaredPicture(path, &declared) || !declared.tooLarge) return path;
    static const char* const kTexts[] = {"%s（%llu × %llu 像素，太大）", "%s（%llu × %llu 像素，太大）",
                                         "%s (%llu × %llu pixels, too large)"};
    // The first call only measures: size excludes the terminator, which the +1 makes room for and
    // resize then drops.
    const int size = std::snprintf(nullptr, 0, kTexts[LanguageRow(language)], path.c_str(),
                                   static_cast<unsigned long long>(declared.width),
                                   static_cast<unsigned long long>(declared.height));
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), kTexts[LanguageRow(language)], path.c_str(),
                  static_cast<unsigned long long>(declared.width),
                  static_cast<unsigned long long>(declared.height));
    text.resize(static_cast<size_t>(size));
    return text;
}

std::string MergeTooLargeText(int language, uint64_t width, uint64_t height, uint64_t mostPixels) {
    static const char* const kTexts[] = {
        "合并后的图像太大（%llu × %llu 像素，最多 %llu 百万像素），没有合并。",
        "合併後的圖像太大（%llu × %llu 像素，最多 %llu 百萬像素），沒有合併。",
        "The combined picture would be too large (%llu × %llu pixels, at most %llu megapixels): nothing was "
        "combined."};
    char text[256];
    std::snprintf(text, sizeof text, kTexts[LanguageRow(language)], static_cast<unsigned long long>(width),
                  static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(mostPixels / 1000000));
    return text;
}

std::string PdfFailureText(int language, const std::string& pdfPath, const imaging::PdfFailure& failure) {
    using Cause = imaging::PdfFailureCause;
    const int l = LanguageRow(language);
    struct Texts {
        const char* picture;  // before the file's name, and after it
        const char* pictureAfter;
        const char* unsupported;  // likewise
        const char* unsupportedAfter;
        const char* pageSize;
        const char* memory;
        const char* noName;
        const char* library;  // with the error code and its detail
        const char* internal;
    };
    static const Texts kTexts[] = {
        {"图像 ", " 无法完整读取（文件缺失、不完整、已损坏或不是图像）", "PDF 无法收入图像 ", " 的格式",
         "页面尺寸超出 PDF 允许的范围（3 到 14400 点）", "内存不足", "没有输出文件名",
         "PDF 库错误 0x%04lX（%lu）", "PDF 库内部错误"},
        {"圖像 ", " 無法完整讀取（檔案遺失、不完整、已損壞或不是圖像）", "PDF 無法收入圖像 ", " 的格式",
         "頁面尺寸超出 PDF 允許的範圍（3 到 14400 點）", "記憶體不足", "沒有輸出檔名",
         "PDF 函式庫錯誤 0x%04lX（%lu）", "PDF 函式庫內部錯誤"},
        {"the picture ", " cannot be read whole (missing, cut short, damaged or not a picture)",
         "the format of the picture ", " cannot go into a PDF",
         "a page size is outside what PDF allows (3 to 14,400 points)", "not enough memory",
         "no output file name", "PDF library error 0x%04lX (%lu)", "an internal error of the PDF library"},
    };
    const Texts& t = kTexts[l];
    switch (failure.cause) {
        case Cause::Write:
            // A write error is diagnosed like a picture save, against the folder of the PDF path.
            return SaveFailureText(language, SaveFailureFolder(pdfPath),
                                   DiagnoseSaveFailure(pdfPath, failure.writeError));
        case Cause::Picture:
            // UnreadablePictureName adds the declared size when the picture is too large to read.
            return t.picture + UnreadablePictureName(language, failure.picture) + t.pictureAfter;
        case Cause::UnsupportedPicture:
            return t.unsupported + failure.picture + t.unsupportedAfter;
        case Cause::PageSize:
            return t.pageSize;
        case Cause::Memory:
            return t.memory;
        case Cause::NoName:
            return t.noName;
        case Cause::Library:
        case Cause::None:
            break;
    }
    // Library and None both end here. A zero error code gets the generic internal text; otherwise,
    // for example, error 0x1017 with detail 2 reads "PDF library error 0x1017 (2)".
    if (failure.libraryError == 0) return t.internal;
    char text[160];
    std::snprintf(text, sizeof text, t.library, failure.libraryError, failure.libraryDetail);
    return text;
}
