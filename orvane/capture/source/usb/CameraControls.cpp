/*
 * Translates the camera-control and proc-amp property numbers into V4L2 controls and reads or
 * writes them through the ops seam. MapCameraControl and MapProcAmp pick the value control, its
 * optional automatic switch and whether the exposure scale applies. GetMappedRange, GetMappedValue
 * and SetMappedValue then query the value control first and return E_FAIL when the device lacks
 * it. Exposure passes through ExposureLogRange, ExposureToUnits and ExposureFromUnits to move
 * between log2 seconds and 100 us units. Nothing is kept between calls.
 */
#include "source/usb/CameraControls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "source/usb/DeviceLookup.h"
#include "V4l2Helpers.h"

namespace v4l2 = platform::v4l2;

namespace {

// Value 0 on the log2 scale is 10000 units, that is one second.
constexpr double kUnitsPerSecond = 10000.0;

HRESULT DeviceFailure() {
    // EINVAL and ENOTTY become E_FAIL, the property-absent result, and any other errno keeps its
    // own code. Because errno is read here, this is called straight after the failing call.
    return errno == EINVAL || errno == ENOTTY ? E_FAIL : HresultFromErrno(errno);
}

int32_t ClampToInt(double v) {
    // Saturates instead of converting an out-of-range double, which is undefined behaviour; for
    // example, 10000 * 2^64 gives the int32 maximum.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(v));
}

// Whether the automatic switch is on. Exposure: anything but manual and shutter priority (exposure time
// fixed by the user) is automatic.
bool AutoIsOn(const MappedControl& control, int32_t autoValue) {
    if (control.exposure)
        return autoValue != V4L2_EXPOSURE_MANUAL && autoValue != V4L2_EXPOSURE_SHUTTER_PRIORITY;
    return autoValue != 0;
}

}  // namespace

std::optional<MappedControl> MapCameraControl(int32_t property) {
    switch (property) {
        case CameraControl_Pan:
            return MappedControl{V4L2_CID_PAN_ABSOLUTE, 0, false};
        case CameraControl_Tilt:
            return MappedControl{V4L2_CID_TILT_ABSOLUTE, 0, false};
        case CameraControl_Zoom:
            return MappedControl{V4L2_CID_ZOOM_ABSOLUTE, 0, false};
        case CameraControl_Exposure:
            return MappedControl{V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, true};
        case CameraControl_Iris:
            return MappedControl{V4L2_CID_IRIS_ABSOLUTE, 0, false};
        case CameraControl_Focus:
            return MappedControl{V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, false};
        default:
            return std::nullopt;  // roll and unknown numbers
    }
}

std::optional<MappedControl> MapProcAmp(int32_t property) {
    switch (property) {
        case VideoProcAmp_Brightness:
            return MappedControl{V4L2_CID_BRIGHTNESS, 0, false};
        case VideoProcAmp_Contrast:
            return MappedControl{V4L2_CID_CONTRAST, 0, false};
        case VideoProcAmp_Hue:
            return MappedControl{V4L2_CID_HUE, V4L2_CID_HUE_AUTO, false};
        case VideoProcAmp_Saturation:
            return MappedControl{V4L2_CID_SATURATION, 0, false};
        case VideoProcAmp_Sharpness:
            return MappedControl{V4L2_CID_SHARPNESS, 0, false};
        case VideoProcAmp_Gamma:
            return MappedControl{V4L2_CID_GAMMA, 0, false};
        case VideoProcAmp_WhiteBalance:
            return MappedControl{V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, false};
        case VideoProcAmp_BacklightCompensation:
            return MappedControl{V4L2_CID_BACKLIGHT_COMPENSATION, 0, false};
        case VideoProcAmp_Gain:
            return MappedControl{V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, false};
        default:
            return std::nullopt;  // colour enable and unknown numbers
    }
}

int32_t SnapToStep(int32_t value, int32_t minimum, int32_t step) {
    if (step <= 0) step = 1;
    const int64_t offset = static_cast<int64_t>(value) - minimum;
    // Rounds toward negative infinity, unlike C++ division. With minimum 1 and step 3, value -1
    // gives offset -2 and k = -((2 + 2) / 3) = -1, so the result is -2; value 7 gives k = 2 and
    // stays 7.
    const int64_t k = offset >= 0 ? offset / step : -((-offset + step - 1) / step);
    return static_cast<int32_t>(minimum + k * step);
}

bool ExposureLogRange(int32_t unitsMin, int32_t unitsMax, int32_t* logMin, int32_t* logMax) {
    if (unitsMax <= 0) return false;
    // Example: 1 to 5000 units gives lo = log2(0.0001) ≈ -13.3 and hi = log2(0.5) = -1, so the
    // range is -13..-1.
    const double lo = std::log2(static_cast<double>(unitsMin <= 0 ? 1 : unitsMin) / kUnitsPerSecond);
    const double hi = std::log2(static_cast<double>(unitsMax) / kUnitsPerSecond);
    // a small tolerance keeps exact powers of two on their own value
    int32_t a = static_cast<int32_t>(std::ceil(lo - 1e-9));
    int32_t b = static_cast<int32_t>(std::floor(hi + 1e-9));
    // When no whole power of two lies inside the range, both ends become a; for example, 3..4
    // units gives a = -11 and b = -12.
    if (b < a) b = a;
    if (logMin) *logMin = a;
    if (logMax) *logMax = b;
    return true;
}

int32_t ExposureToUnits(int32_t value, int32_t unitsMin, int32_t unitsMax, int32_t unitsStep) {
    // Clamping to -64..64 keeps exp2 finite. Value -3 gives 1250 units, which is then clamped to
    // the device range and snapped down to its step grid.
    const double exact = kUnitsPerSecond * std::exp2(static_cast<double>(std::clamp(value, -64, 64)));
    int32_t units = ClampToInt(exact);
    if (units > unitsMax) units = unitsMax;
    if (units < unitsMin) units = unitsMin;
    return SnapToStep(units, unitsMin, unitsStep);
}

int32_t ExposureFromUnits(int32_t units, int32_t logMin, int32_t logMax) {
    // log2 of zero or of a negative number has no value, so these give the lowest value instead.
    if (units <= 0) return logMin;
    const int32_t v = ClampToInt(std::log2(static_cast<double>(units) / kUnitsPerSecond));
    return std::clamp(v, logMin, logMax);
}

HRESULT GetMappedRange(v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t* min, int32_t* max,
                       int32_t* step, int32_t* defaultValue, int32_t* flags) {
    auto info = v4l2::QueryControl(ops, fd, control.valueId);
    if (!info) return E_FAIL;
    // An automatic switch counts only when the device also has that control, so the flags follow
    // the camera and not the mapping alone.
    const bool hasAuto = control.autoId != 0 && v4l2::QueryControl(ops, fd, control.autoId).has_value();
    int32_t lo = info->minimum, hi = info->maximum, st = info->step, def = info->defaultValue;
    if (control.exposure) {
        if (!ExposureLogRange(info->minimum, info->maximum, &lo, &hi)) return E_FAIL;
        // Converted values are whole log2 steps, so the step is 1 whatever the V4L2 step is.
        st = 1;
        def = ExposureFromUnits(info->defaultValue, lo, hi);
    }
    if (min) *min = lo;
    if (max) *max = hi;
    if (step) *step = st;
    if (defaultValue) *defaultValue = def;
    // Manual is always reported; Auto is reported only where the switch exists.
    if (flags) *flags = CameraControl_Flags_Manual | (hasAuto ? CameraControl_Flags_Auto : 0);
    return S_OK;
}

HRESULT GetMappedValue(v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t* value,
                       int32_t* flags) {
    auto info = v4l2::QueryControl(ops, fd, control.valueId);
    if (!info) return E_FAIL;
    int32_t raw = 0;
    if (!v4l2::GetControl(ops, fd, control.valueId, raw)) return DeviceFailure();
    int32_t mode = CameraControl_Flags_Manual;
    int32_t autoValue = 0;
    // A failed read of the switch is not an error; the mode is then reported as manual.
    if (control.autoId != 0 && v4l2::GetControl(ops, fd, control.autoId, autoValue) &&
        AutoIsOn(control, autoValue))
        mode = CameraControl_Flags_Auto;
    if (control.exposure) {
        int32_t lo = 0, hi = 0;
        if (!ExposureLogRange(info->minimum, info->maximum, &lo, &hi)) return E_FAIL;
        raw = ExposureFromUnits(raw, lo, hi);
    }
    if (value) *value = raw;
    if (flags) *flags = mode;
    return S_OK;
}

HRESULT SetMappedValue(v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t value,
                       bool automatic) {
    auto info = v4l2::QueryControl(ops, fd, control.valueId);
    if (!info) return E_FAIL;
    const bool hasAuto = control.autoId != 0 && v4l2::QueryControl(ops, fd, control.autoId).has_value();
    if (automatic) {
        if (!hasAuto) return E_FAIL;
        if (control.exposure) {
            if (v4l2::SetControl(ops, fd, control.autoId, V4L2_EXPOSURE_APERTURE_PRIORITY)) return S_OK;
            if (v4l2::SetControl(ops, fd, control.autoId, V4L2_EXPOSURE_AUTO)) return S_OK;
            return DeviceFailure();
        }
        return v4l2::SetControl(ops, fd, control.autoId, 1) ? S_OK : DeviceFailure();
    }
    // Manual mode is set first, and its failure ends the call, so the value is never written while
    // the switch may still be automatic.
    if (hasAuto && !v4l2::SetControl(ops, fd, control.autoId, control.exposure ? V4L2_EXPOSURE_MANUAL : 0))
        return DeviceFailure();
    int32_t raw = control.exposure ? ExposureToUnits(value, info->minimum, info->maximum, info->step)
                                   : std::clamp(value, info->minimum, info->maximum);
    return v4l2::SetControl(ops, fd, control.valueId, raw) ? S_OK : DeviceFailure();
}
