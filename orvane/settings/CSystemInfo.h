#pragma once
// Orvane's settings record and its file Sys.ini.
//
// A plain value: copies are member-wise (the INI accessor by its path) and share nothing, so the
// imaging, capture and OCR services each take their own copy. Only the main window's instance is saved.
// Text fields are UTF-8; Sys.ini is a UTF-8 INI file whose section and key names match regardless of
// case, while the values are compared exactly ("TRUE" is not "True"). Storage paths use '/'.
// GUI thread only: the functions that build names and folders touch the file system.
#include <ctime>
#include <functional>
#include <string>

#include "CIniFile.h"
#include "IntRect.h"

// The ranges the settings dialog allows for the DPI, the speck size of black-and-white pages, the crop
// margins (camera pixels; four digits are more than any camera's frame is wide) and the watermark's
// height in pixels.
inline constexpr int kMinDpi = 1;
inline constexpr int kMaxDpi = 400;
inline constexpr int kMinNoiseSize = 1;
inline constexpr int kMaxNoiseSize = 20;
inline constexpr int kMaxCropMargin = 9999;
inline constexpr int kMinMarkSize = 1;
inline constexpr int kMaxMarkSize = 1000;

class CSystemInfo {
public:
    // Asks the user for a file name (naming mode 2) in the given UI language. Returns false on Cancel;
    // on OK name holds the entered name (a plain name without folder separators).
    using FileNameAsker = std::function<bool(int language, std::string& name)>;

    std::string docVid;
    std::string docPid;
    int docWidth = 0;
    int docHeight = 0;
    int docHasMjpg = 0;
    bool docHasStillPin = false;
    std::string portraitVid;
    std::string portraitPid;
    int portraitWidth = 0;
    int portraitHeight = 0;
    std::string extraVid;
    std::string extraPid;
    int extraWidth = 0;
    int extraHeight = 0;
    int viewMode = 0;
    int cameraModel = -1;
    int exposure = -3;
    bool autoExposure = true;
    int rotation = 0;
    int colorMode = 0;
    std::string prefix = "IMG";
    std::string prefixList;
    int counter = 0;
    int namingMode = 1;
    int cropMode = 0;
    IntRect documentBox{0, 0, 100, 100};
    IntRect portraitBox{0, 0, 100, 100};
    IntRect cropRect;
    int mergeMode = 0;
    int readBarcodes = 0;
    int pdfOrTiff = 0;
    int xDpi = 96;
    int yDpi = 96;
    int jpegQuality = 80;
    int cutLeft = 0;
    int cutTop = 0;
    int cutRight = 0;
    int cutBottom = 0;
    int imageFormat = 0;
    int videoFormat = 0;
    int dateMark = 0;
    int customMark = 0;
    std::string markText;
    int markPosition = 0;
    int markSize = 0;
    int markTransparency = 0;
    int markColor = 0;
    int dateFolder = 1;
    std::string folderPath;
    int removeShadow = 0;
    int repairDeformation = 0;
    int barcodeFolders = 0;
    bool multiDocument = false;
    int barcodeToFile = 0;
    int orientationCheck = 0;
    int keepOriginals = 1;
    int noiseSize = 1;
    int englishOcr = 0;
    std::string effectiveFolder;
    bool stillChannel = false;
    int printType = 0;
    int mjpgMode = 0;
    int playSound = 1;
    int pipPreview = 1;
    int middleKeyFunction = 0;
    bool stillCapture = false;
    int stillCapability = -1;
    std::string companionCaption;
    int language = 0;
    int lastSettingsTab = 0;
    CIniFile iniFile;
    // A folder the program would have made in order to write into it, found to be a link or another user's
    // folder (another account made that name first), so nothing is written there: set by Load (the
    // default storage folder), GetOutputName and GetTempName, each of which clears it first. Empty when
    // none was refused.
    mutable std::string refusedFolder;

    // Binds iniFile to path, creating the file empty (and its folder) when nothing stands at that name
    // (never through a link: a link that leads nowhere is bound, and the first save replaces it). False
    // when the file can neither be found nor created; the record then stays unbound.
    bool EnsureFile(const std::string& path);

    // Reads every key of Sys.ini into the record (a missing key or file gives the key's default), then
    // saves, so the file afterwards holds every key. A numeric key whose text does not start with a number
    // reads as missing. A value outside the range the settings dialog allows reads as missing too: DPI
    // outside kMinDpi..kMaxDpi, JPEG quality outside 0..100, speck size outside
    // kMinNoiseSize..kMaxNoiseSize, crop margins outside 0..kMaxCropMargin, crop mode outside 0..2, print
    // type outside 0..1, watermark position outside 0..4, size outside kMinMarkSize..kMaxMarkSize and
    // transparency outside 0..100 (as do the formats, colour mode and rotation). Capture
    // sizes are checked against the camera once it is open (the main window's start-up). Returns false,
    // without saving, when the bound file exists but cannot be read: saving then would put defaults over the
    // user's settings. Only a regular file of this user of at most platform::kSettingsFileMaxBytes is read
    // (platform::ReadWholeFile): a FIFO, a link to a device, a folder, a larger file or another user's file
    // counts as unreadable.
    bool Load();

    // Writes every key in one atomic read-modify-write. True only when the whole write succeeded; on
    // failure the file keeps its previous contents. Normalises rotation to 0..359 first.
    bool Save();

    // Crop margins that would leave no picture of the camera's width x height frame read as missing,
    // like the values out of range that Load drops: cutLeft and cutRight become 0 when together they are
    // width or more, cutTop and cutBottom when together they are height or more. Nothing for a size
    // that is not known (0 or less).
    void DropMarginsBeyond(int width, int height);

    // The next output path without extension, in effectiveFolder (created when missing; see
    // PrepareEffectiveFolder: empty, with refusedFolder set, when it is refused):
    //   namingMode 0: prefix + counter in five or more digits; 1: date and time; 2: the name asked from
    //   asker (empty result on Cancel, or without an asker); any other mode: empty.
    // A name never reuses one already taken in its folder (a file "name.*" or "name_NN.*"): in mode 0 the
    // first free counter value from counter upward (in the order of NextCounter) is used and left in
    // counter, which the caller copies back into its own counter before advancing it; in modes 1 and 2
    // "-2", "-3", ... is appended.
    std::string GetOutputName(const FileNameAsker& asker = {});
    std::string GetOutputName(const std::tm& now, const FileNameAsker& asker = {});

    // Makes effectiveFolder when it is missing. With dateFolder set its last level is the date folder,
    // the program's own: found or made, it must be a folder of this user's and no link
    // (platform::MakeOwnFolder), while the storage folder above it is the user's choice and taken as it
    // is (only its levels made here are checked). Without dateFolder, effectiveFolder is the storage
    // folder itself. False, with refusedFolder naming the folder, when a folder is refused; true
    // otherwise, also when a folder could not be made (the write that follows says why).
    bool PrepareEffectiveFolder() const;

    // effectiveFolder + "/Tmp" + date and time (created like GetOutputName; "-2", ... when taken).
    std::string GetTempName() const;
    std::string GetTempName(const std::tm& now) const;

    // The text watermark: the date and time "yyyy/mm/dd-hh:mm:ss" when dateMark is set, markText when
    // customMark is set, both joined by a blank when both are; empty when neither.
    std::string GetWatermarkText() const;
    std::string GetWatermarkText(const std::tm& now) const;

    // Creates the folder part of path (the text up to its last '/'), with all missing levels; true when
    // the path has no folder part or the folder exists afterwards. False for a path longer than 259
    // characters. Relative paths are taken from the current directory, which is never changed.
    static bool CreatePath(const std::string& path);

    // The counter value after value: one more, and 0 after the largest int, so the running number never
    // leaves the int range; the free-name search of GetOutputName then moves past the names already
    // there, as after a prefix change.
    static int NextCounter(int value);
};

// The folder every output name is built in: folderPath + "/" + day as yyyymmdd when dateFolder is set,
// else folderPath.
std::string EffectiveFolderOf(const std::string& folderPath, int dateFolder, const std::tm& day);

// Path of Sys.ini: the user's application-data folder + "/Sys.ini".
std::string SysIniPath();

// The storage folder used when the stored one is empty, the first that works of: drive D's "Pellory"
// folder (created when drive D is there); "Pellory" under the common application-data folder; that
// folder itself; "Pellory" beside the executable; empty. A "Pellory" folder that is a link or another
// user's folder is passed over (platform::MakeOwnFolder), and the first one passed over is named in
// *refused (cleared otherwise) when refused is given.
std::string GetDefaultImageFolder(std::string* refused = nullptr);
