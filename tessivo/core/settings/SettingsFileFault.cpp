/*
 * Checks settings and job files before use and words the reason for the user. Find reads each path
 * whole under the settings size limit and stops at the first one that is neither readable nor
 * missing. Text builds the message from the fault kind and its errno, and KindOf picks the wording
 * from the file name alone.
 */
#include "settings/SettingsFileFault.h"

#include <cerrno>
#include <filesystem>

#include "files/FileHelpers.h"

std::optional<SettingsFileFault> SettingsFileFault::Find(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const platform::WholeFile file = platform::ReadWholeFile(path, platform::kSettingsFileMaxBytes);
        // Only a fault other than a missing file stops the scan.
        if (file.Ok() || file.fault == platform::ReadFault::Missing) continue;
        return SettingsFileFault{path, file.fault, file.error};
    }
    return std::nullopt;
}

std::string SettingsFileFault::Text() const {
    std::string why;
    switch (fault) {
        case platform::ReadFault::NotRegular:
            // EISDIR separates a folder from the other non-regular files.
            why = error == EISDIR ? "它是文件夹,不是普通文件" : "它是管道、设备或指向它们的链接";
            break;
        case platform::ReadFault::NotOwned:
            why = "它属于另一个用户";
            break;
        case platform::ReadFault::TooLarge:
            why =
                "它超过 " + std::to_string(platform::kSettingsFileMaxBytes >> 20) + " MB,不是" + KindOf(path);
            break;
        default:
            why = "无法读取:" + ErrnoText(error, FileUse::Read);
            break;
    }
    return KindOf(path) + "无法使用(" + why + "):\n" + path + "\n请删除或更正该文件后再试。";
}

std::string SettingsFileFault::KindOf(const std::string& path) {
    // Only the last path part is compared, case-sensitively, so a file named InOut.ini in any
    // folder counts as the job file.
    return std::filesystem::path(path).filename() == kJobFileName ? "导出任务文件" : "设置文件";
}
