#pragma once
// The rules of the settings pages without widgets: the resolution list of the camera concerned, the size
// texts, the image defaults by camera model, the watermark colour mapping, the device page's enable and
// hide rules, the storage-folder check and the pages' validation messages. GUI thread only (the camera
// probe opens device nodes).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CSystemInfo.h"

// Lists a camera's YUY2 capture sizes: the calls of CCameraFormatProbe the image page makes.
class ICameraSizeProbe {
public:
    virtual ~ICameraSizeProbe() = default;
    // The number of YUY2 formats of the index-th camera with the ids; negative when it cannot be asked.
    virtual int GetYuy2FormatCount(const std::string& vendorId, const std::string& productId, int index) = 0;
    // The i-th YUY2 size of the camera asked last; 0 on success.
    virtual int GetYuy2FormatSize(int i, int* width, int* height) = 0;
};
using CameraSizeProbeFactory = std::function<std::unique_ptr<ICameraSizeProbe>()>;
// The machine's cameras through CCameraFormatProbe.
std::unique_ptr<ICameraSizeProbe> MakeCameraSizeProbe();

// One entry of the resolution box: the format index (100..102 for the fixed extra sizes) and the size.
struct ResolutionEntry {
    int formatIndex = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ResolutionEntry&) const = default;
};

// The YUY2 sizes of the camera, each size once, in the probe's order; empty when it lists none. A
// non-empty list then gets, without a duplicate check, 3742 x 2806 for 3C4D with A3E8, 53E8 or A4B0,
// 05DA/F052, 3C4F/A3E8 and 0C4D/A3E8; 4000 x 3000 for 3C4D/A4B0; 3264 x 2448 for 3C4D/53E8. Ids are
// compared exactly.
std::vector<ResolutionEntry> BuildResolutionList(ICameraSizeProbe& probe, const std::string& vendorId,
                                                 const std::string& productId);

// The camera a view mode concerns: 0, 3, 4, 6 (and any other) the document camera, 1 and 5 the portrait
// camera, 2 the additional camera. Its ids and its size fields in a settings record.
struct ViewCamera {
    std::string vendorId;
    std::string productId;
    int width = 0;
    int height = 0;
};
ViewCamera CameraOfView(const CSystemInfo& s);
void SetCameraSizeOfView(CSystemInfo& s, int width, int height);

// "%d*%d".
std::string SizeText(int width, int height);
// width = the leading number, height = the number after the first '*'; false when the text has no
// leading number or no number after a '*'.
bool ParseSizeText(const std::string& text, int* width, int* height);

// The image page's defaults of a camera model 0..12: DPI (both) and the resolution text; none otherwise.
struct ImageModelDefaults {
    int dpi = 0;
    std::string resolution;
};
std::optional<ImageModelDefaults> ImageDefaultsForModel(int model);

// Watermark colour items 0 red, 1 green, 2 blue, 3 white, 4 black and the colour references they stand
// for. A colour that is none of these loads as red; no item (-1) stores red.
int MarkColourItem(int markColor);
int MarkColourOf(int item);

// The device page's rules: the high-speed check works only for a document camera that offers MJPG or a
// still pin and only in views other than 1, 2 and 5; the picture-in-picture check is hidden for still
// capability codes 1 and 2.
struct DevicePageRules {
    bool highSpeedEnabled = false;
    bool pipHidden = false;
};
DevicePageRules DevicePageRulesOf(const CSystemInfo& s);

// The language combobox item of a language number: 1 and 2 themselves, anything else 0.
int LanguageItem(int language);

// Whether a folder can be the storage path: at most 259 characters (Sys.ini values are read back with at
// most 259) and no control character (Sys.ini cannot hold line breaks).
bool IsStorableFolder(const std::string& folder);

// Message texts by UI language (any other number: simplified Chinese).
std::string IntegerMessage(int language);
std::string RangeMessage(int language, int min, int max);
std::string FolderRefusedMessage(int language);
