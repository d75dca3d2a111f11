#pragma once
// orvane-camtool checks the camera path of a machine from the command line:
//   orvane-camtool list
//   orvane-camtool formats DEVICE
//   orvane-camtool grab DEVICE WIDTHxHEIGHT [yuyv|mjpg] OUT.png
//   orvane-camtool get DEVICE CONTROL-ID
//   orvane-camtool set DEVICE CONTROL-ID VALUE
// DEVICE is a node ("/dev/video0") or the position in the list ("0"). The virtual camera of
// ORVANE_VIRTUAL_CAMERA is listed too; when that variable is malformed, every command first says why
// it is ignored. Each function returns the exit status: 0 done, 1 failed, 2 wrong arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "V4l2Ops.h"

namespace camtool {

// The command line without the program's name, against the machine's devices.
int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// One frame of the device node at size ("WIDTHxHEIGHT") in kind ("yuyv" or "mjpg"; any other name is
// an error), written to the picture file outPath. A device that answers with another pixel format than
// the one asked for is refused with a message.
int Grab(platform::v4l2::V4l2Ops& ops, const std::string& node, const std::string& size,
         const std::string& kind, const std::string& outPath, std::FILE* out, std::FILE* err);

}  // namespace camtool
