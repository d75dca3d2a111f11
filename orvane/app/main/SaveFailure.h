#pragma once
// The message of a capture command or a recording whose file could not be written: the folder and the
// reason, in the UI language (0 simplified Chinese, 1 traditional Chinese, 2 English; any other number as
// 0). UTF-8.
#include <cstdint>
#include <string>

#include "files/PdfDocument.h"

enum class SaveFailureReason {
    ReadOnly,       // the folder is on a read-only file system
    DiskFull,       // no room left on the disk or in the user's quota
    NoPermission,   // the user may not write into the folder
    FolderMissing,  // the folder is not there and cannot be made
    NameTaken,      // a file or link of that name is already there
    NameTooLong,    // the file's name (or its whole path) is longer than the file system takes
    FileTooLarge,   // the file would grow past the file-size limit (RLIMIT_FSIZE, "ulimit -f")
    Other,
};

// The reason a file at path could not be written with errno value error. For a folder that is not there
// (ENOENT, ENOTDIR) the reason is read from the nearest folder above it that exists: a read-only file
// system, no room left, or no permission to write there; FolderMissing when none of these (or a file
// stands in the way). Nothing is created or changed on disk.
SaveFailureReason DiagnoseSaveFailure(const std::string& path, int error);

// The folder part of path (up to its last '/', without it; path itself when it has none).
std::string SaveFailureFolder(const std::string& path);

// "无法把图像保存到文件夹 <folder>：<reason>" and its traditional-Chinese and English forms.
std::string SaveFailureText(int language, const std::string& folder, SaveFailureReason reason);

// A recording whose file could not be written (it is stopped and its file removed): "无法把视频保存到文件夹
// <folder>：<reason>。录像已停止，视频没有保存。" and its traditional-Chinese and English forms.
std::string RecordingFailureText(int language, const std::string& folder, SaveFailureReason reason);

// A recording that could not start because its file could not be made: "视频录制无法开始：无法把视频保存到
// 文件夹 <folder>：<reason>。" and its traditional-Chinese and English forms.
std::string RecordingStartFailureText(int language, const std::string& folder, SaveFailureReason reason);

// A recording that stopped writing before Stop while its file could still be finished (it is kept): for
// DiskFull "磁盘空间即将用完，录像已停止。已录制的视频已保存在文件夹 <folder> 中。", for any other reason
// "录像已停止：<reason>。已录制的视频已保存在文件夹 <folder> 中。", and their traditional-Chinese and
// English forms.
std::string RecordingStoppedText(int language, const std::string& folder, SaveFailureReason reason);

// A recognition whose result could not be written: "无法把识别结果保存到文件夹 <folder>：<reason>" and its
// traditional-Chinese and English forms.
std::string OcrFailureText(int language, const std::string& folder, SaveFailureReason reason);

// A file that could not be written, named: "无法写入文件：<path>" and its traditional-Chinese and English
// forms.
std::string FileNotWrittenText(int language, const std::string& path);

// The name of a picture file in a message about pictures that could not be read: the path, and where its
// header declares a picture beyond what the program reads (imaging::DeclaredPicture::tooLarge) its size:
// "<path>（20000 × 20000 像素，太大）" and its traditional-Chinese and English forms.
std::string UnreadablePictureName(int language, const std::string& path);

// A merge whose page would be too large (width × height pixels, more than CImageSaver::kMaxMergePixels):
// "合并后的图像太大（<width> × <height> 像素，最多 <n> 百万像素），没有合并。" and its traditional-Chinese
// and English forms.
std::string MergeTooLargeText(int language, uint64_t width, uint64_t height, uint64_t mostPixels);

// Why the PDF at pdfPath was not written: for a failed write the folder and the reason (SaveFailureText);
// otherwise the cause, with the page's file where one was being added: a picture that does not read whole
// (or is not a picture), a picture the PDF library cannot take, a page size outside what PDF allows, not
// enough memory, or the library's error code ("PDF 库错误 0x1063（0）"; a code of 0, or no cause at all,
// is called an internal error of the PDF library, never left unsaid).
std::string PdfFailureText(int language, const std::string& pdfPath, const imaging::PdfFailure& failure);
