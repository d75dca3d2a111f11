/*
 * Ignores the file-size signal, then removes leftover temporaries beside Sys.ini; a path with no
 * '/' skips that cleanup.
 */
#include "ProgramStart.h"

#include <string>
#include <vector>

#include "CSystemInfo.h"
#include "FileWrites.h"

void PrepareOrvaneStart() {
    platform::IgnoreFileSizeSignal();
    const std::string ini = SysIniPath();
    const auto slash = ini.rfind('/');
    if (slash == std::string::npos) return;
    platform::RemoveLeftoverTemporaries(ini.substr(0, slash),
                                        std::vector<std::string>{ini.substr(slash + 1)});
}
