#pragma once
// The network document scanner search: asks the scanner vendor's streamer library ("CHD_WMP", loaded as
// libCHD_WMP.so from the executable's folder) whether a scanner answers on the network.
//
// Library calls (C calling convention):
//   int CHD_WMP_ScanDevice_Init(int mode)                       0 = the scan is running (mode 1)
//   int CHD_WMP_Scan_GetDeviceInfo(void* record, int* count)    0 = record and count filled
//   int CHD_WMP_ScanDevice_UnInit()                             ends the scan (result not used)
// The device record has at least 44 bytes; bytes 24..43 hold the scanner's address as 8-bit text of at
// most 20 characters, NUL-terminated when shorter. We hand the library a zeroed block of
// kScannerRecordBytes and read only those 20 bytes.
#include <cstddef>
#include <string>

// Size of the block handed to CHD_WMP_Scan_GetDeviceInfo.
inline constexpr size_t kScannerRecordBytes = 4096;

// Up to 10 attempts, each Init(1) then GetDeviceInfo; an attempt that finds nothing sleeps 300 ms (so
// the search gives up after about 3 s). UnInit is called once: after the find, or after the last
// attempt. True with *address set (UTF-8) when a scanner answered; false, address untouched, when none
// did or the library (or one of the three entry points) is missing. GUI thread; blocks while it scans.
bool ScanNetworkScanner(std::string* address);

// The text the streamer library is given with every connect to the scanner: Sys.ini (SysIniPath) section
// "Device", key "ConnectText"; "vomel" when the file, the key or its value is missing. Read-only: the
// settings record does not write the key.
std::string ScannerConnectText();
