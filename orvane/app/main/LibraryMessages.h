#pragma once
// The messages of the libraries the program uses, which would otherwise go to the terminal: FFmpeg's log
// (the video encoder's warnings, through its log callback, at the levels its log level lets through) and
// what OpenCV and others write to the C++ standard streams (OpenCV's log: "can't open/read file") go to
// the debug output (platform::DebugPrint), and nowhere without a debug folder. The barcode library's own
// prints are caught around each decoding pass (see BarcodeReader.h). Install once at start-up, before
// other threads run, next to SendQtMessagesToDebugOutput.
void SendLibraryMessagesToDebugOutput();
