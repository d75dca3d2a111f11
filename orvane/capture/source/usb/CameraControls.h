#pragma once
// The camera-control and video proc-amp properties (CaptureResult.h) on V4L2 controls. Stateless: an ops
// seam and an opened descriptor in, an HRESULT out; failures of the device come back as E_FAIL (a property
// the camera does not have) or as the errno's HRESULT.
//
// Mapping: pan, tilt, zoom, iris and focus are the V4L2 absolute controls, focus with its automatic switch;
// roll has no V4L2 control (E_FAIL). Brightness, contrast, hue (automatic switch), saturation, sharpness,
// gamma, white balance (colour temperature, automatic switch), backlight compensation and gain (automatic
// switch) are the V4L2 user controls; colour enable has none (E_FAIL).
//
// Exposure keeps the scale the settings hold, log2 of seconds (-3 is 1/8 s): the V4L2 absolute exposure in
// 100 us units is 10000 * 2^v, so the range is ceil(log2(min / 10000)) .. floor(log2(max / 10000)) with
// step 1 (a minimum <= 0 counts as 1 unit). Automatic exposure is the V4L2 aperture-priority mode (the
// plain automatic mode on cameras without it); manual mode is set before the exposure value.
//
// Flags: CameraControl_Flags_Auto / _Manual (equal to the proc-amp ones). A range reports the flags the
// property supports; a get reports the mode in force.
#include <cstdint>
#include <optional>

#include "common/CaptureResult.h"
#include "V4l2Ops.h"

struct MappedControl {
    uint32_t valueId = 0;   // V4L2 control holding the value
    uint32_t autoId = 0;    // V4L2 control switching automatic mode, 0 for none
    bool exposure = false;  // value on the log2-seconds scale
};

std::optional<MappedControl> MapCameraControl(int32_t property);
std::optional<MappedControl> MapProcAmp(int32_t property);

// value snapped down to the grid minimum + step * k; a step <= 0 is taken as 1.
int32_t SnapToStep(int32_t value, int32_t minimum, int32_t step);

// The log2-seconds range of an absolute exposure range in 100 us units; false when the maximum is <= 0.
// A range narrower than one unit on the log scale gives minimum == maximum.
bool ExposureLogRange(int32_t unitsMin, int32_t unitsMax, int32_t* logMin, int32_t* logMax);
// 10000 * 2^value rounded, clamped to unitsMin..unitsMax and snapped down to the V4L2 step grid.
int32_t ExposureToUnits(int32_t value, int32_t unitsMin, int32_t unitsMax, int32_t unitsStep);
// round(log2(units / 10000)) clamped to the log range; units <= 0 give logMin.
int32_t ExposureFromUnits(int32_t units, int32_t logMin, int32_t logMax);

// Range of a mapped property in the property's own scale; flags: the modes it supports.
HRESULT GetMappedRange(platform::v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t* min,
                       int32_t* max, int32_t* step, int32_t* defaultValue, int32_t* flags);
// Current value (own scale) and mode.
HRESULT GetMappedValue(platform::v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t* value,
                       int32_t* flags);
// Sets the mode, then (manual) the value in the property's own scale. Automatic on a property without an
// automatic switch: E_FAIL.
HRESULT SetMappedValue(platform::v4l2::V4l2Ops& ops, int fd, const MappedControl& control, int32_t value,
                       bool automatic);
