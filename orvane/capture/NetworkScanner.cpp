/*
 * Loads the scanner library by name, resolves its three entry points and polls it until a device
 * is reported, then copies the address text out of the returned record. ScannerConnectText reads
 * the connect text from Sys.ini with a built-in fallback.
 */
#include "NetworkScanner.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "CSystemInfo.h"
#include "DynamicLibrary.h"
#include "IniEngine.h"
#include "source/network/CHDStreamerData.h"
#include "source/network/ChdWmpApi.h"

namespace {

using chdwmp::ScanGetDeviceInfoFn;
using chdwmp::ScanInitFn;
using chdwmp::ScanUnInitFn;

constexpr size_t kAddressOffset = 24;
constexpr size_t kAddressBytes = 20;
// Ten attempts with a 300 ms pause after each failed one.
constexpr int kAttempts = 10;
constexpr auto kAttemptPause = std::chrono::milliseconds(300);

}  // namespace

bool ScanNetworkScanner(std::string* address) {
    platform::DynamicLibrary library;
    if (!library.Load("CHD_WMP")) return false;
    auto init = library.Function<ScanInitFn>("CHD_WMP_ScanDevice_Init");
    auto getInfo = library.Function<ScanGetDeviceInfoFn>("CHD_WMP_Scan_GetDeviceInfo");
    auto unInit = library.Function<ScanUnInitFn>("CHD_WMP_ScanDevice_UnInit");
    if (init == nullptr || getInfo == nullptr || unInit == nullptr) return false;

    std::vector<unsigned char> record(kScannerRecordBytes, 0);
    bool found = false;
    for (int attempt = 0; attempt < kAttempts && !found; ++attempt) {
        // A failed Init also pauses and retries; UnInit is not called between attempts.
        if (init(1) == 0) {
            int count = 0;
            if (getInfo(record.data(), &count) == 0 && count != 0) {
                // The record is the program's own buffer, so it is read after UnInit.
                unInit();
                found = true;
                break;
            }
        }
        std::this_thread::sleep_for(kAttemptPause);
    }
    if (!found) {
        unInit();
        return false;
    }
    // at most the 20 address bytes, up to the first NUL
    const char* text = reinterpret_cast<const char*>(record.data() + kAddressOffset);
    // The buffer is zeroed and 4096 bytes long, so reading bytes 24..43 stays inside it. A 20-byte
    // address with no NUL still yields 20 characters.
    const size_t length = ::strnlen(text, kAddressBytes);
    if (address) address->assign(text, length);
    return true;
}

std::string ScannerConnectText() {
    const std::optional<std::string> text = platform::IniRead(SysIniPath(), "Device", "ConnectText");
    // An empty value counts as missing.
    return text && !text->empty() ? *text : std::string(kDefaultConnectText);
}
