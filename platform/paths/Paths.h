#pragma once
// Folders the programs use in place of the Windows special folders and drive letters.
// Every folder can be overridden by an environment variable, so tests run in a temporary folder:
//   ORVANE_EXE_DIR            the executable's folder          (default: folder of /proc/self/exe)
//   ORVANE_USER_APPDATA       user application-data folder     (default: $XDG_CONFIG_HOME or ~/.config)
//   ORVANE_COMMON_APPDATA     common application-data folder   (default: $XDG_DATA_HOME or ~/.local/share)
//   ORVANE_DRIVE_C            folder behind drive C:           (default: $HOME)
//   ORVANE_DRIVE_D            folder behind drive D:           (default: $HOME)
//   ORVANE_TEMP_DIR           temporary folder                 (default: $TMPDIR or /tmp)
// Returned folders have no trailing '/'. Thread-safe (they read the environment on every call).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string ExecutableDir();
std::string UserAppDataDir();
std::string CommonAppDataDir();
std::string TempDir();
std::string HomeDir();

// Folder behind a drive letter ('C', 'D', case-insensitive); empty for letters that have no mapping.
std::string DriveFolder(char letter);
// Bit mask of present logical drives (bit 0 = A): C is always there; D when its folder exists.
uint32_t LogicalDriveMask();

// Turns a Windows-style path into a Linux one: a leading "X:" becomes the drive's folder and every
// '\\' becomes '/'. Paths without a drive letter only have their separators changed.
std::string MapWindowsPath(std::string_view path);

// Joins two path pieces with exactly one '/' between them.
std::string JoinPath(std::string_view a, std::string_view b);

}  // namespace platform
