#pragma once
// The machine's logical drives, built once at start-up so the main window can tell a single-drive
// machine. GUI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DriveList {
public:
    // Source of the drive bit mask (bit 0 = A); a mask of 0 means the query failed and errno holds why.
    using MaskSource = std::function<uint32_t()>;

    // Uses the platform's drive mask.
    DriveList();
    explicit DriveList(MaskSource source);

    // Refills the list from the mask and returns the number of drives. Each drive found is also written
    // to the debug output (platform::DebugPrint); a failed query writes its error code there, stores it
    // in lastError and leaves the list empty.
    int Build();

    std::vector<std::string> drives;  // "C:\n", "D:\n", ...
    int count = 0;
    int lastError = 0;

private:
    MaskSource source_;
};
