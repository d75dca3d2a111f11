#pragma once
// The document camera's model: the model table keyed by USB vendor and product id, and the capture size
// and DPI each model starts with.
//
// Models are 0..18 (18 is the network document scanner, whose product id is "0"), -1 when the camera is
// not in the table. Ids are compared as exact, case-sensitive texts, in table order; the first row that
// matches wins. Alongside the model the table gives the still-capability code (0, 2 or -1) that decides
// how the still pin may be used (ProbeCameraCapabilities). Pure functions of their arguments; any thread.
#include <string>

class CSystemInfo;

struct CameraModelMatch {
    int model = -1;
    int stillCapability = -1;
};

// The table row for the ids, or {-1, -1}.
CameraModelMatch FindCameraModel(const std::string& vendorId, const std::string& productId);

// Sets cameraModel and stillCapability from docVid / docPid. When the model changes, every stored capture
// size (document, portrait, additional camera) becomes unset (-1), stillCapture off and mjpgMode 0, so
// the next ApplyModelDefaults gives the new camera its model's defaults.
void IdentifyCameraModel(CSystemInfo& settings);

// Fills unset (negative) sizes: the document camera's from cameraModel (width, height, xDpi = yDpi, and
// for models 15..17 mjpgMode 1 with stillCapture on); portrait and additional camera 640 x 480. A DPI
// below 1 left over with a stored size also takes the model's DPI. False, with nothing changed, when the
// document size is unset and cameraModel is not 0..18.
bool ApplyModelDefaults(CSystemInfo& settings);

struct CameraSize {
    int width = 0;
    int height = 0;
};

// The capture size a model starts with (document camera); {0, 0} for a model outside 0..18.
CameraSize ModelCaptureSize(int model);

// Keeps a stored capture size (width x height) only when both sides are at least 1 and neither is larger
// than the larger of the size the camera runs at (running) and the largest default size of the model
// table (4904 x 3678): frames are scaled to the capture size, so a hand-edited Sys.ini could otherwise ask
// for pictures of any size. Any other size is replaced by the running size, or by fallback when the
// camera reports no size, and false is returned.
bool FitCaptureSize(int& width, int& height, CameraSize running, CameraSize fallback);
