#pragma once
// Every window message number of Tessivo (WM_USER = 1024 and up).
#include <cstdint>

// Reader thread -> main window (wParam 0).
inline constexpr uint32_t WM_READER_RESULT = 1124;   // sent; lParam 0 no reader, 1 card read, 2 no card
inline constexpr uint32_t WM_READER_STOPPED = 1125;  // posted when the reader thread ends
inline constexpr uint32_t WM_READER_TEST = 1126;     // sent in test mode
inline constexpr uint32_t WM_CARD_COMPLETE = 1127;   // sent after a good read and the extra-address read

// From outside (the import program) over the message bus: reload the record list.
inline constexpr uint32_t WM_RELOAD_RECORDS = 1529;

// Results of WM_READER_RESULT.
inline constexpr int64_t kReaderNotFound = 0;
inline constexpr int64_t kCardRead = 1;
inline constexpr int64_t kNoCard = 2;
