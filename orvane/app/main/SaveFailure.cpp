#include "main/SaveFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

SaveFailureReason ReasonOf(int error) {
    switch (error) {
        case EROFS:
            return SaveFailureReason::ReadOnly;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return SaveFailureReason::DiskFull;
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
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

SaveFailureReason DiagnoseSaveFailure(const std::string& path, int error) {
    const SaveFailureReason reason = ReasonOf(error);
    if (reason != SaveFailureReason::FolderMissing) return reason;
    // The folder is not there: what stops it being made shows at the nearest folder above it that is.
    std::string folder = SaveFailureFolder(path);
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || folder == "/" || folder.find('/') == std::string::npos)
            return SaveFailureReason::FolderMissing;
        folder = SaveFailureFolder(folder);
    }
    if (!S_ISDIR(st.st_mode)) return SaveFailureReason::FolderMissing;  // a file stands in the way
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY) return SaveFailureReason::ReadOnly;
        // root may use the blocks kept back for it
        const auto freeBlocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        if (freeBlocks == 0 || (fs.f_files != 0 && fs.f_ffree == 0)) return SaveFailureReason::DiskFull;
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const SaveFailureReason why = ReasonOf(errno);
        if (why == SaveFailureReason::ReadOnly || why == SaveFailureReason::NoPermission) return why;
    }
    return SaveFailureReason::FolderMissing;
}

namespace {

// The reasons by SaveFailureReason, per language.
const char* const kReasonTexts[3][7] = {
    {"文件系统是只读的", "磁盘已满", "没有写入权限", "无法创建该文件夹", "已有同名的文件", "文件名太长", "写入失败"},
    {"檔案系統是唯讀的", "磁碟已滿", "沒有寫入權限", "無法建立該資料夾", "已有同名的檔案", "檔案名太長", "寫入失敗"},
    {"the file system is read-only", "the disk is full", "no permission to write there",
     "the folder cannot be created", "a file of that name is already there", "the file name is too long",
     "the file could not be written"},
};

// The sentence around the folder and the reason.
struct FailureSentence {
    const char* before;   // the text before the folder
    const char* between;  // between the folder and the reason
    const char* after;    // after the reason
};

// The row of a three-language table: simplified Chinese for a number that is no language.
int LanguageRow(int language) {
    return language == 1 || language == 2 ? language : 0;
}

std::string FailureText(const FailureSentence (&sentences)[3], int language, const std::string& folder,
                        SaveFailureReason reason) {
    const int l = LanguageRow(language);
    const FailureSentence& t = sentences[l];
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

std::string RecordingFailureText(int language, const std::string& folder, SaveFailureReason reason) {
    static const FailureSentence kTexts[] = {
        {"无法把视频保存到文件夹 ", "：", "。录像已停止，视频没有保存。"},
        {"無法把視訊儲存到資料夾 ", "：", "。錄影已停止，視訊沒有儲存。"},
        {"Cannot save the video in the folder ", ": ", ". The recording stopped; the video is not saved."},
    };
    return FailureText(kTexts, language, folder, reason);
}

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
    if (reason == SaveFailureReason::DiskFull) return kNearlyFull[l][0] + folder + kNearlyFull[l][1];
    return kStopped[l][0] + std::string(kReasonTexts[l][static_cast<int>(reason)]) + kStopped[l][1] + folder +
           kStopped[l][2];
}
