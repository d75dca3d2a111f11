/*
 * Start-up steps of the two programs: ignore the file-size signal, then remove killed writes'
 * temporaries of the named files beside the executable, and for Tessivo also those of lowercase
 * .jpg and .bmp pictures in its own JPG folder.
 */
#include "files/ProgramStart.h"

#include <string>
#include <string_view>
#include <vector>

#include "FileWrites.h"
#include "Paths.h"

void PrepareTessivoStart() {
    platform::IgnoreFileSizeSignal();
    const std::string folder = platform::ExecutableDir();
    platform::RemoveLeftoverTemporaries(
        folder, std::vector<std::string>{"Quillet.ini", "OneKeyInput.ini", "InOut.ini", "XP.wlt", "zp.bmp",
                                         "photo.bmp", "temp.bmp", "tt.wlt", "tt.bmp", "tt.Jpg", "tt.Jpg.bmp",
                                         "data.txt"});
    const std::string faces = platform::JoinPath(folder, "JPG");
    if (!platform::IsOwnFolder(faces)) return;  // a link there is not followed
    platform::RemoveLeftoverTemporaries(
        faces, [](std::string_view name) { return name.ends_with(".jpg") || name.ends_with(".bmp"); });
}

void PrepareDranmoorStart() {
    platform::IgnoreFileSizeSignal();
    platform::RemoveLeftoverTemporaries(platform::ExecutableDir(), std::vector<std::string>{"InOut.ini"});
}
