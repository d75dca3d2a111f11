#pragma once
// The check the ID-card programs make of their settings and job files (Quillet.ini, OneKeyInput.ini,
// InOut.ini) before they use them. The INI engine reads only a regular file of this user of at most
// platform::kSettingsFileMaxBytes and never writes over anything else; a file at the name that it refuses
// (a FIFO, a link to a device such as /dev/zero, a folder, a larger file, another user's file) would
// otherwise pass for an empty one. The programs name such a file and say why instead of running on
// defaults. A missing file, or a link that leads nowhere, is no fault: it is made when first written.
#include <optional>
#include <string>
#include <vector>

#include "FileReads.h"

struct SettingsFileFault {
    std::string path;
    platform::ReadFault fault = platform::ReadFault::None;
    int error = 0;  // platform::WholeFile::error

    // The first of paths with a fault; nullopt when each is missing or a readable settings file.
    static std::optional<SettingsFileFault> Find(const std::vector<std::string>& paths);

    // The message for the user (UTF-8): what the file is, its path, why it cannot be used (in Chinese) and
    // what to do.
    std::string Text() const;

    // What the file at path is to the user: "导出任务文件" for the job file InOut.ini, else "设置文件".
    static std::string KindOf(const std::string& path);
    static constexpr const char* kJobFileName = "InOut.ini";
};
