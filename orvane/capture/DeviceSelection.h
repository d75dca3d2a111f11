#pragma once
// Device selection at start-up: which attached camera is the document camera, whether the portrait and
// additional cameras are present, and, without any USB camera, whether a network document scanner
// answers; then what the document camera can do. The main window calls SelectCaptureDevice,
// IdentifyCameraModel and ApplyModelDefaults (CameraModels.h) in that order, and ProbeCameraCapabilities
// for an attached USB document camera. GUI thread.
//
// Ids written into the settings are upper case. The branding record's m_matchedDeviceIds
// (BrandingRecord()) holds, for a USB document camera, four entries: [3] vendor id, [2] product id,
// [1] and [0] empty; it is emptied when the network scanner is chosen.
#include "CSystemInfo.h"

// Portrait camera: vendor "1E4E" with product "0109", or else "A0C8". Additional camera: "1E4E"/"010A".
inline constexpr const char* kPortraitVendorId = "1E4E";
inline constexpr const char* kPortraitProductId = "0109";
inline constexpr const char* kPortraitFallbackProductId = "A0C8";
inline constexpr const char* kExtraVendorId = "1E4E";
inline constexpr const char* kExtraProductId = "010A";

// Document camera: among the video input devices in enumeration order, the first whose ids form a row
// of the camera-model table, else the first whose device path carries both ids; it sets docVid / docPid
// and the branding ids. Then portraitVid / portraitPid and extraVid / extraPid (empty when absent).
// Without any such device the network scanner search runs (NetworkScanner.h): found, docVid = its
// address, docPid = "0", the other cameras' ids empty; not found, false with the settings unchanged.
bool SelectCaptureDevice(CSystemInfo& settings);

// docHasStillPin and docHasMjpg from the attached document camera (docVid, docPid, first device).
// stillCapture stays on only for still code 1 or 2 with a still pin; mjpgMode stays 1 only for still
// code 0 or 2 with MJPG offered (other codes leave mjpgMode alone).
void ProbeCameraCapabilities(CSystemInfo& settings);
