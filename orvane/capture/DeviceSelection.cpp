/*
 * Picks the document camera from the attached video devices, falling back to a network scanner
 * search, and records the portrait and additional cameras that a probe controller finds. It then
 * asks that controller whether the document camera has a still pin and offers MJPG. Results go
 * into CSystemInfo and the branding record. SelectCaptureDevice runs before the model is
 * identified; ProbeCameraCapabilities reads the still code that identification stored.
 */
#include "DeviceSelection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CBrandingData.h"
#include "CameraModels.h"
#include "source/usb/DeviceLookup.h"
#include "NetworkScanner.h"
#include "TextCodec.h"
#include "VideoController.h"

namespace {

struct DeviceIds {
    std::string vendorId, productId;
};

// The ids of every video input device whose path carries both, in enumeration order.
std::vector<DeviceIds> AttachedDeviceIds() {
    std::vector<DeviceIds> ids;
    for (const auto& device : DefaultUsbDeviceEnvironment().Devices()) {
        // The ids are upper-cased so that they compare equal to the table's case-sensitive
        // upper-case texts. A device lacking either id is skipped.
        DeviceIds pair{platform::AsciiUpper(DevicePathId(device.devicePath, "vid")),
                       platform::AsciiUpper(DevicePathId(device.devicePath, "pid"))};
        if (!pair.vendorId.empty() && !pair.productId.empty()) ids.push_back(std::move(pair));
    }
    return ids;
}

}  // namespace

bool SelectCaptureDevice(CSystemInfo& settings) {
    // Source type 0, so every count and probe goes through a USB source (CreateSource's default).
    CVideoController probe;
    probe.Init(0, 0);

    const std::vector<DeviceIds> devices = AttachedDeviceIds();
    if (devices.empty()) {
        std::string address;
        // The probe's destructor closes it on this early return, and the settings are left
        // untouched.
        if (!ScanNetworkScanner(&address)) return false;
        settings.docVid = address;
        // Product id "0" is the product id of the table's vendor-less last row, so
        // IdentifyCameraModel gives the scanner model 18 whatever its address is.
        settings.docPid = "0";
        settings.portraitVid.clear();
        settings.portraitPid.clear();
        settings.extraVid.clear();
        settings.extraPid.clear();
        BrandingRecord().m_matchedDeviceIds.clear();
        return true;
    }

    // For example, with devices [unknown, known], the second one is chosen. With no known device,
    // the first one is used.
    auto chosen = std::find_if(devices.begin(), devices.end(), [](const DeviceIds& d) {
        return FindCameraModel(d.vendorId, d.productId).model != -1;
    });
    if (chosen == devices.end()) chosen = devices.begin();
    settings.docVid = chosen->vendorId;
    settings.docPid = chosen->productId;
    BrandingRecord().m_matchedDeviceIds = {std::string(), std::string(), chosen->productId, chosen->vendorId};

    // Each GetDeviceCount makes its own temporary source. The fallback product id is asked about
    // only when the first portrait id counts zero.
    if (probe.GetDeviceCount(kPortraitVendorId, kPortraitProductId) > 0) {
        settings.portraitVid = kPortraitVendorId;
        settings.portraitPid = kPortraitProductId;
    } else if (probe.GetDeviceCount(kPortraitVendorId, kPortraitFallbackProductId) > 0) {
        settings.portraitVid = kPortraitVendorId;
        settings.portraitPid = kPortraitFallbackProductId;
    } else {
        settings.portraitVid.clear();
        settings.portraitPid.clear();
    }
    if (probe.GetDeviceCount(kExtraVendorId, kExtraProductId) > 0) {
        settings.extraVid = kExtraVendorId;
        settings.extraPid = kExtraProductId;
    } else {
        settings.extraVid.clear();
        settings.extraPid.clear();
    }
    probe.Close();
    return true;
}

void ProbeCameraCapabilities(CSystemInfo& settings) {
    CVideoController probe;
    probe.Init(0, 0);
    settings.docHasStillPin = probe.HasStillPin(settings.docVid, settings.docPid, 0);
    const int code = settings.stillCapability;
    // With the table's codes, 2 keeps stillCapture only when a still pin exists, and 0 or -1
    // always turn it off.
    if (code == 1 || code == 2)
        settings.stillCapture = settings.stillCapture && settings.docHasStillPin;
    else
        settings.stillCapture = false;

    std::vector<int> subtypes;
    const bool listed = probe.GetSubtypes(settings.docVid, settings.docPid, 0, &subtypes);
    // A failed subtype listing counts as no MJPG. docHasMjpg holds 1 or 0.
    settings.docHasMjpg = listed && std::find(subtypes.begin(), subtypes.end(),
                                              static_cast<int>(kSubtypeMjpg)) != subtypes.end()
                              ? 1
                              : 0;
    // For example, code 2 with mjpgMode 1 on a camera without MJPG gives 0. Code -1 leaves
    // mjpgMode as stored.
    if (code == 0 || code == 2)
        settings.mjpgMode = settings.mjpgMode == 1 && settings.docHasMjpg == 1 ? 1 : 0;
    probe.Close();
}
