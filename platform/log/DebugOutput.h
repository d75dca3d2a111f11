#pragma once
// The capture program's diagnostic lines (the recording pin's frame times, the network streamer's "Tovi, "
// lines, the drive list, library error texts, ...). A windowed program shows no standard output, so they
// are not meant for the user's terminal: they go to "stdout.log" in the debug folder (ORVANE_DEBUG_DIR)
// and nowhere while that is unset or refused (see DebugLog::Folder). The first line a process writes to a
// folder replaces the file of an earlier run; later lines are appended. The file is opened without
// following links (see LogFile.h): a link or another user's file planted there gets nothing, which is
// said once in one line on the standard error (as is a debug folder that cannot be used).
//
// Thread-safe: the text of one call is written whole. Set ORVANE_DEBUG_DIR before threads print.
#include <string>

namespace platform {

// printf-style text, written as formatted (no line end is added). Nothing happens without a debug folder
// or for a null format; a file that cannot be opened drops the text.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file the lines go to, or empty while there is no debug folder.
std::string DebugOutputPath();

}  // namespace platform
