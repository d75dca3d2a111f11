/*
 * Default bodies of every source operation, each reporting "unsupported" or "nothing": E_FAIL for
 * device calls, 0 for counts and state, false for flags, -1 for format sizes, and an empty string
 * or image. A source overrides only what it supports.
 */
#include "source/VideoBaseClass.h"

CVideoBaseClass::~CVideoBaseClass() = default;

int CVideoBaseClass::EnumDevices(std::vector<std::string>*) {
    return 0;
}
void CVideoBaseClass::ShowFormatPage(OwnerWindow) {}
void CVideoBaseClass::ShowFilterPage(OwnerWindow) {}

HRESULT CVideoBaseClass::SetProcAmp(int32_t, int32_t*) {
    return E_FAIL;
}
HRESULT CVideoBaseClass::GetProcAmp(int32_t, int32_t*, int32_t*) {
    return E_FAIL;
}
HRESULT CVideoBaseClass::GetProcAmpRange(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {
    return E_FAIL;
}
HRESULT CVideoBaseClass::SetCameraControl(int32_t, int32_t) {
    return E_FAIL;
}
HRESULT CVideoBaseClass::GetCameraControl(int32_t, int32_t*, int32_t*) {
    return E_FAIL;
}
HRESULT CVideoBaseClass::GetCameraControlRange(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {
    return E_FAIL;
}

int CVideoBaseClass::Open(const std::string&, const std::string&, const std::string&, INotifyWindow*, bool,
                          int) {
    return E_FAIL;
}
void CVideoBaseClass::SetFrameSink(FrameSlot*) {}
bool CVideoBaseClass::Start() {
    return false;
}
bool CVideoBaseClass::Stop() {
    return false;
}
void CVideoBaseClass::CloseDevice() {
    // Uses whatever Stop the source overrides, so a source that overrides nothing but Stop still
    // lets go of its device here.
    Stop();
}

int CVideoBaseClass::GetFormatCount() {
    return 0;
}
int CVideoBaseClass::GetFormatCountOf(const std::string&, const std::string&, int) {
    return 0;
}
bool CVideoBaseClass::GetSubtypes(std::vector<int>*) {
    return false;
}
bool CVideoBaseClass::GetSubtypesOf(const std::string&, const std::string&, int, std::vector<int>*) {
    return false;
}
int CVideoBaseClass::GetFormatSize(int, int*, int*) {
    return -1;
}
int CVideoBaseClass::GetFormatSizeOf(const std::string&, const std::string&, int, int, int*, int*) {
    return -1;
}

int CVideoBaseClass::GetDeviceCountByInstance(const std::string&, const std::string&, const std::string&) {
    return 0;
}
int CVideoBaseClass::GetDeviceCount(const std::string&, const std::string&) {
    return 0;
}
int CVideoBaseClass::GetDeviceCountByName(const std::string&) {
    return 0;
}
std::string CVideoBaseClass::GetDeviceName(const std::string&, const std::string&, int) {
    return {};
}

cv::Mat CVideoBaseClass::GetStillImage() {
    return {};
}
HRESULT CVideoBaseClass::SetResolution(int, int) {
    return E_FAIL;
}
void CVideoBaseClass::GetResolution(int* width, int* height) {
    // Each non-null output is zeroed, so callers never read uninitialised sizes from a source
    // without a resolution.
    if (width) *width = 0;
    if (height) *height = 0;
}
HRESULT CVideoBaseClass::SetFormatIndex(int) {
    return E_FAIL;
}
void CVideoBaseClass::SetStreamParam(int) {}
bool CVideoBaseClass::PollDeviceEvent(int*, int*) {
    return false;
}
void CVideoBaseClass::SetMjpgMode(int) {}
void CVideoBaseClass::SetGrabLevel(double) {}
int CVideoBaseClass::GetState() {
    return 0;
}
void CVideoBaseClass::SetStillRotation(int) {}
bool CVideoBaseClass::HasStillPin(const std::string&, const std::string&, int) {
    return false;
}
