/*
 * Maps a camera's USB vendor and product ids to a model number by scanning a fixed table, and
 * gives each model its starting capture size, DPI and MJPG/still setting through DefaultsOf.
 * IdentifyCameraModel writes the model into the shared CSystemInfo and, on a model change, marks
 * the stored sizes unset with -1. ApplyModelDefaults, called after it, fills every unset size,
 * which is how a new camera gets its model's defaults. FitCaptureSize bounds a stored size by the
 * largest default of models 0..18, or by the running size when that is larger.
 */
#include "CameraModels.h"

#include <algorithm>
#include <array>

#include "CSystemInfo.h"

namespace {

// One table row. otherVendorId is a second vendor accepted for the same product id, and
// stillCapability is copied into the match unchanged.
struct ModelRow {
    const char* vendorId;  // null: any vendor
    const char* otherVendorId;
    const char* productId;
    int model;
    int stillCapability;
};

// Rows are tried in order and the first match wins. For example, vendor "1C4D" with product "1A2B"
// fails row 0, which needs vendor "3C4D", and matches the row that gives model 3. The last row has
// no vendor, so product "0" gives model 18 for any vendor text.
constexpr std::array<ModelRow, 19> kModelTable{{
    {"3C4D", nullptr, "1A2B", 0, 0},  {"3C4D", nullptr, "2B1A", 1, 0},  {"3C4D", nullptr, "1B2C", 2, 0},
    {"3C4D", nullptr, "192A", 4, 0},  {"1C4D", nullptr, "1A2B", 3, 0},  {"2B16", nullptr, "6689", 5, 0},
    {"3C4D", nullptr, "A1F4", 8, 0},  {"3C4D", nullptr, "A320", 9, 0},  {"3C4D", "0C4D", "A3E8", 10, 0},
    {"3C4D", nullptr, "53E8", 14, 0}, {"3C4D", nullptr, "A4B0", 11, 0}, {"1772", nullptr, "1012", 13, -1},
    {"05DA", nullptr, "F052", 12, 0}, {"3C4D", nullptr, "B514", 15, 2}, {"3C4D", nullptr, "B640", 16, 2},
    {"3C4D", nullptr, "B708", 17, 2}, {"3C4D", nullptr, "B1F4", 6, -1}, {"3C4D", nullptr, "A0C8", 7, -1},
    {nullptr, nullptr, "0", 18, -1},
}};

struct ModelDefaults {
    int width;
    int height;
    int dpi;
    bool mjpgAndStill;
};

// Any model without a case, including 0..6, 8 and 18 and any number outside the table, gets 2592 x
// 1944 at 215 DPI. Callers check 0..18 themselves.
ModelDefaults DefaultsOf(int model) {
    switch (model) {
        case 7:
            return {1600, 1200, 133, false};
        case 9:
            return {3264, 2448, 270, false};
        case 10:
        case 12:
        case 14:
            return {3742, 2806, 310, false};
        case 11:
            return {4000, 3000, 330, false};
        case 13:
            return {3840, 2748, 310, false};
        case 15:
            return {4160, 3120, 340, true};
        case 16:
            return {4608, 3456, 370, true};
        case 17:
            return {4904, 3678, 390, true};
        default:
            return {2592, 1944, 215, false};
    }
}

}  // namespace

// A row with a vendor matches only when vendorId equals that vendor or the row's other vendor. For
// example, "0C4D"/"A3E8" reaches model 10 through otherVendorId.
CameraModelMatch FindCameraModel(const std::string& vendorId, const std::string& productId) {
    for (const ModelRow& row : kModelTable) {
        if (productId != row.productId) continue;
        if (row.vendorId != nullptr && vendorId != row.vendorId &&
            (row.otherVendorId == nullptr || vendorId != row.otherVendorId))
            continue;
        return {row.model, row.stillCapability};
    }
    // No row matched: the defaults of CameraModelMatch, model -1 and still code -1.
    return {};
}

void IdentifyCameraModel(CSystemInfo& settings) {
    const int oldModel = settings.cameraModel;
    const CameraModelMatch match = FindCameraModel(settings.docVid, settings.docPid);
    settings.cameraModel = match.model;
    settings.stillCapability = match.stillCapability;
    // The stored sizes survive only when the model is the same, which includes -1 staying -1. The
    // still code has already been overwritten either way.
    if (match.model == oldModel) return;
    settings.docWidth = settings.docHeight = -1;
    settings.portraitWidth = settings.portraitHeight = -1;
    settings.extraWidth = settings.extraHeight = -1;
    settings.stillCapture = false;
    settings.mjpgMode = 0;
}

// Only the document-size branch can fail. The DPI, portrait and additional-camera steps run
// whenever that branch succeeds or is skipped.
bool ApplyModelDefaults(CSystemInfo& settings) {
    if (settings.docWidth < 0 || settings.docHeight < 0) {
        // Returns before any write, so the portrait and additional sizes also stay unset.
        if (settings.cameraModel < 0 || settings.cameraModel > 18) return false;
        const ModelDefaults d = DefaultsOf(settings.cameraModel);
        settings.docWidth = d.width;
        settings.docHeight = d.height;
        // Refilling the document size always overwrites both DPIs, even ones that were stored.
        settings.xDpi = settings.yDpi = d.dpi;
        if (d.mjpgAndStill) {
            settings.mjpgMode = 1;
            settings.stillCapture = true;
        }
    }
    // a DPI that is still unset (missing or out of range in Sys.ini) takes the model's as well
    if (settings.cameraModel >= 0 && settings.cameraModel <= 18) {
        // For example, model 9 with a stored 3264 x 2448, xDpi 0 and yDpi 300 ends with xDpi 270
        // and yDpi 300.
        const int dpi = DefaultsOf(settings.cameraModel).dpi;
        if (settings.xDpi < 1) settings.xDpi = dpi;
        if (settings.yDpi < 1) settings.yDpi = dpi;
    }
    // A negative value on either side resets both sides.
    if (settings.portraitWidth < 0 || settings.portraitHeight < 0) {
        settings.portraitWidth = 640;
        settings.portraitHeight = 480;
    }
    if (settings.extraWidth < 0 || settings.extraHeight < 0) {
        settings.extraWidth = 640;
        settings.extraHeight = 480;
    }
    return true;
}

CameraSize ModelCaptureSize(int model) {
    if (model < 0 || model > 18) return {};
    const ModelDefaults d = DefaultsOf(model);
    return {d.width, d.height};
}

// For example, with a stored 6000 x 4000 and a running 1920 x 1080, the bound stays 4904 x 3678.
// Since 6000 > 4904, the size becomes 1920 x 1080 and false is returned.
bool FitCaptureSize(int& width, int& height, CameraSize running, CameraSize fallback) {
    int maxWidth = 0, maxHeight = 0;
    for (int model = 0; model <= 18; ++model) {
        const ModelDefaults d = DefaultsOf(model);
        maxWidth = std::max(maxWidth, d.width);
        maxHeight = std::max(maxHeight, d.height);
    }
    // Both sides must be positive to count as running. A running 5000 x 4000 raises the bound, so
    // a stored 5000 x 3700 is kept.
    const bool runs = running.width > 0 && running.height > 0;
    if (runs) {
        maxWidth = std::max(maxWidth, running.width);
        maxHeight = std::max(maxHeight, running.height);
    }
    if (width >= 1 && height >= 1 && width <= maxWidth && height <= maxHeight) return true;
    const CameraSize replacement = runs ? running : fallback;
    width = replacement.width;
    height = replacement.height;
    return false;
}
