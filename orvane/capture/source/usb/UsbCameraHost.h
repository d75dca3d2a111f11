#pragma once
// What a USB camera source needs from the program around it: message boxes ("Time Out"), a message pump
// for the still-picture wait, the settings pages and the still-picture time-out. A source copies the
// process-wide host when it is created; the program installs its host once at start-up, before creating
// sources (tests may set one per source).
#include <functional>
#include <string>

#include "source/usb/CameraPropertyPages.h"

struct UsbCameraHost {
    // Shows text in a message box with an empty caption; empty: the text goes to the standard error.
    std::function<void(const std::string& text)> messageBox;
    // Processes the calling thread's pending window messages; empty: a 5 ms sleep.
    std::function<void()> pumpMessages;
    // The settings pages; null: ShowFormatPage / ShowFilterPage show nothing.
    ICameraPropertyPages* propertyPages = nullptr;
    // How long GetStillImage waits for a still picture.
    int stillTimeoutMs = 8000;
};

// Thread-safe.
void SetDefaultUsbCameraHost(UsbCameraHost host);
UsbCameraHost DefaultUsbCameraHost();
