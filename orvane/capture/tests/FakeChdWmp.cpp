// A stand-in for the network scanner's streamer library, answering the scan calls only. Driven by the
// environment, read at each ScanDevice_Init:
//   FAKE_CHD_WMP_FOUND_ON   the attempt (1-based) from which GetDeviceInfo reports one scanner; 0 never
//   FAKE_CHD_WMP_ADDRESS    the bytes written from offset 24 of the device record (may run past 20 bytes)
// Call counters are exported for the tests, which keep the library loaded to read them.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::atomic<int> initCalls{0};
std::atomic<int> unInitCalls{0};
std::atomic<int> infoCalls{0};
int foundOn = 0;
std::string address;
}  // namespace

extern "C" {

int CHD_WMP_ScanDevice_Init(int mode) {
    initCalls.fetch_add(1);
    const char* on = std::getenv("FAKE_CHD_WMP_FOUND_ON");
    foundOn = on ? std::atoi(on) : 0;
    const char* text = std::getenv("FAKE_CHD_WMP_ADDRESS");
    address = text ? text : "";
    return mode == 1 ? 0 : -1;
}

int CHD_WMP_Scan_GetDeviceInfo(void* record, int* count) {
    const int attempt = infoCalls.fetch_add(1) + 1;
    if (record == nullptr || count == nullptr) return -1;
    *count = 0;
    if (foundOn <= 0 || attempt < foundOn) return 0;
    std::memcpy(static_cast<char*>(record) + 24, address.data(), address.size());
    *count = 1;
    return 0;
}

#ifndef FAKE_CHD_WMP_NO_UNINIT
int CHD_WMP_ScanDevice_UnInit() {
    unInitCalls.fetch_add(1);
    return 0;
}
#endif

int FakeChdWmp_InitCalls() {
    return initCalls.load();
}
int FakeChdWmp_UnInitCalls() {
    return unInitCalls.load();
}
void FakeChdWmp_Reset() {
    initCalls = 0;
    unInitCalls = 0;
    infoCalls = 0;
}
}
