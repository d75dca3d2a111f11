/*
 * Shares Prepare between the existence check and folder creation. Prepare measures a path in UTF-8
 * characters, not bytes, against a limit and drops one trailing separator. ForeignFolderText
 * builds a three-language message.
 */
#include "PathUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "FileWrites.h"

namespace {

size_t CharCount(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The path without one trailing separator, or nullopt-like empty when it is empty or too long.
bool Prepare(const std::string& path, size_t maxChars, std::string& out) {
    if (path.empty() || CharCount(path) > maxChars) return false;
    out = path;
    // The size > 1 test keeps a lone "/" as the root.
    if (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return true;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

bool PathExists(const std::string& path) {
    std::string p;
    if (!Prepare(path, 259, p)) return false;
    return Exists(p);
}

bool CreateFolderChain(const std::string& path, std::string* refused) {
    // An existing path only has to pass PathExists's 259-character limit, so a path of 256 to 259
    // characters that is already there still returns true.
    if (PathExists(path)) return true;
    std::string p;
    if (!Prepare(path, 255, p)) return false;
    return platform::MakeFolderChain(p, platform::FileAccess::Default, refused) == platform::OwnFolder::Ready;
}

std::string ForeignFolderText(int language, const std::string& folder) {
    static const char* const kTexts[3][2] = {
        {"无法使用文件夹 ", "：它是链接或属于其他用户，没有文件保存到那里。"},
        {"無法使用資料夾 ", "：它是連結或屬於其他使用者，沒有檔案儲存到那裡。"},
        {"Cannot use the folder ", ": it is a link or belongs to another user; nothing is saved there."},
    };
    const int l = language == 1 || language == 2 ? language : 0;
    return kTexts[l][0] + folder + kTexts[l][1];
}
