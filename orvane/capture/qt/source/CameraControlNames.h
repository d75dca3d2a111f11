#pragma once
// The program's own names of the camera controls on the camera page, and of the entries of its two menus
// (exposure mode, power line frequency), by V4L2 control id. Drivers name their controls themselves, in
// English and each in its own way ("Exposure Time, Absolute", "Auto Exposure"); the page shows these names
// instead, and the driver's name only for a control not listed here.
//
// The names are written in English; their Chinese forms come through Qt's translation (context
// "CameraControls"), so the page speaks whichever language the program has put in force: the program
// installs CameraNamesTranslator for its UI language next to Qt's own translations. Any thread.
#include <QTranslator>
#include <cstdint>
#include <memory>

inline constexpr char kCameraNamesContext[] = "CameraControls";

// The English name of control id; null for a control that keeps the driver's name.
const char* CameraControlName(uint32_t id);
// The English name of entry value of menu control id; null for an entry that keeps the driver's name.
const char* CameraMenuEntryName(uint32_t id, int64_t value);

// The names above in a UI language (0 simplified Chinese, 1 traditional Chinese, 2 English; any other
// number as 0); null for English, whose names are the ones written here.
std::unique_ptr<QTranslator> MakeCameraNamesTranslator(int language);
