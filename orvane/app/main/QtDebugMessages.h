#pragma once
// Qt's own messages (warnings of the window system, sound and media back ends, ...): a windowed program has
// no terminal to show them, so they go to the debug output (platform::DebugPrint) with the program's other
// diagnostic lines, and nowhere without a debug folder. A fatal message, with which the process ends, is
// also written to the standard error. Install before the QApplication is made; any thread may then log.
void SendQtMessagesToDebugOutput();
