#include "settings/SettingsFileFault.h"

#include <cerrno>
#include <cstring>

std::optional<SettingsFileFault> SettingsFileFault::Find(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const platform::WholeFile file = platform::ReadWholeFile(path, platform::kSettingsFileMaxBytes);
        if (file.Ok() || file.fault == platform::ReadFault::Missing) continue;
        return SettingsFileFault{path, file.fault, file.error};
    }
    return std::nullopt;
}

std::string SettingsFileFault::Text() const {
    std::string why;
    switch (fault) {
        case platform::ReadFault::NotRegular:
            why = error == EISDIR ? "它是文件夹,不是普通文件" : "它是管道、设备或指向它们的链接";
            break;
        case platform::ReadFault::NotOwned:
            why = "它属于另一个用户";
            break;
        case platform::ReadFault::TooLarge:
            why = "它超过 " + std::to_string(platform::kSettingsFileMaxBytes >> 20) + " MB,不是设置文件";
            break;
        default:
            why = std::string("无法读取:") + std::strerror(error);
            break;
    }
    return "设置文件无法使用(" + why + "):\n" + path + "\n请删除或更正该文件后再试。";
}
