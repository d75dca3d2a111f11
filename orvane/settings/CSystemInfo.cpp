#include "CSystemInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "FileReads.h"
#include "FileWrites.h"
#include "IniEngine.h"
#include "OutputNames.h"
#include "Paths.h"
#include "PathUtils.h"
#include "TakenNames.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultPrefixList[] = "IMG|TXT|JPG";

// The pieces of a "|"-separated prefix list that CheckNamePrefix accepts, empty ones left out, in order.
std::string UsablePrefixes(const std::string& list) {
    std::string kept;
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        const std::string piece = list.substr(start, bar - start);
        if (!piece.empty() && CheckNamePrefix(piece) == FreeNameCheck::Ok)
            kept += (kept.empty() ? "" : "|") + piece;
        start = bar + 1;
    }
    return kept;
}

// The decimal integer at the start of text, read like the C library's atoi: leading white space, an
// optional sign, digits; saturated at the int range. Nothing when the text does not start with a number.
std::optional<int> LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The number of a rectangle's part: 0 when the text does not start with a number.
int Number(std::string_view text) {
    return LeadingNumber(text).value_or(0);
}

// A numeric key's value: text that does not start with a number (an empty text included) reads as the
// key missing.
int NumberOr(const std::string& text, int missing) {
    return LeadingNumber(text).value_or(missing);
}
int InRangeOr(int v, int lo, int hi, int fallback) {
    return v < lo || v > hi ? fallback : v;
}
int InRangeOr0(int v, int lo, int hi) {
    return InRangeOr(v, lo, hi, 0);
}
int TrueOnly(const std::string& text) {
    return text == "TRUE" ? 1 : 0;
}

// Position of ch in text at or after start, or -1; a negative start searches from 0.
int Find(const std::string& text, char ch, int start) {
    if (start < 0) start = 0;
    auto pos = text.find(ch, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// count characters from start; out-of-range arguments are clamped to the text.
std::string Mid(const std::string& text, int start, int count) {
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    if (static_cast<size_t>(start) >= text.size()) return {};
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// "left,top,right,bottom"; a missing comma counts as position -1 (so "abc" reads 0,0,0,0).
IntRect ParseRect(const std::string& text) {
    const int i1 = Find(text, ',', 0);
    const int i2 = Find(text, ',', i1 + 1);
    const int i3 = Find(text, ',', i2 + 1);
    IntRect r;
    r.left = Number(Mid(text, 0, i1));
    r.top = Number(Mid(text, i1 + 1, i2 - i1));
    r.right = Number(Mid(text, i2 + 1, i3 - i2));
    r.bottom = Number(Mid(text, i3 + 1, INT_MAX));
    return r;
}

std::string Format(const char* format, int a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string RectText(const IntRect& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string DateText(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string TimeText(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
}

bool IsDir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

void SplitFolder(const std::string& path, std::string& folder, std::string& stem) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        stem = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        stem = path.substr(slash + 1);
    }
}

// path, or path + "-2", "-3", ... when its name is taken in its folder.
std::string WithFreeSuffix(const std::string& path) {
    std::string folder, stem;
    SplitFolder(path, folder, stem);
    TakenNames taken(folder);
    if (!taken.Taken(stem)) return path;
    for (int n = 2; n < INT_MAX; ++n) {
        std::string candidate = stem + "-" + std::to_string(n);
        if (!taken.Taken(candidate)) return path.substr(0, path.size() - stem.size()) + candidate;
    }
    return path;
}

// Makes folder with its parents (those already there taken as they are, those made checked as
// platform::MakeFolderChain checks them); true when it is a folder afterwards. A folder refused is named
// in *refused (when given).
bool MakeFolder(const std::string& folder, std::string* refused = nullptr) {
    return platform::MakeFolderChain(folder, platform::FileAccess::Default, refused) ==
           platform::OwnFolder::Ready;
}

// A folder of the program's own at path (made when missing); false when it cannot be made, or when what
// stands there is a link or another user's folder (then *refused names it).
bool MakeProgramFolder(const std::string& path, std::string* refused) {
    const platform::OwnFolder made = platform::MakeOwnFolder(path, platform::FileAccess::Default);
    if (made == platform::OwnFolder::Foreign && refused) *refused = path;
    return made == platform::OwnFolder::Ready;
}

}  // namespace

std::string EffectiveFolderOf(const std::string& folderPath, int dateFolder, const std::tm& day) {
    return dateFolder != 0 ? folderPath + "/" + DateText(day) : folderPath;
}

std::string SysIniPath() {
    return platform::JoinPath(platform::UserAppDataDir(), "Sys.ini");
}

std::string GetDefaultImageFolder(std::string* refused) {
    std::string ignored;
    std::string& foreign = refused ? *refused : ignored;
    foreign.clear();
    // Drive D's folder: only when the drive itself is there, as a missing drive cannot be created. A
    // "Pellory" folder found that is a link or another user's is passed over, and the first one named.
    const std::string drive = platform::DriveFolder('D');
    const std::string onDrive = platform::MapWindowsPath("D:\\Pellory");
    if (!drive.empty() && IsDir(drive) && MakeProgramFolder(onDrive, foreign.empty() ? &foreign : nullptr))
        return onDrive;
    const std::string common = platform::CommonAppDataDir();
    if (!common.empty() && MakeFolder(common, foreign.empty() ? &foreign : nullptr)) {
        const std::string folder = platform::JoinPath(common, "Pellory");
        return MakeProgramFolder(folder, foreign.empty() ? &foreign : nullptr) ? folder : common;
    }
    const std::string beside = platform::JoinPath(platform::ExecutableDir(), "Pellory");
    return MakeFolder(platform::ExecutableDir(), foreign.empty() ? &foreign : nullptr) &&
                   MakeProgramFolder(beside, foreign.empty() ? &foreign : nullptr)
               ? beside
               : std::string();
}

bool CSystemInfo::CreatePath(const std::string& path) {
    size_t chars = 0;
    for (char c : path)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    if (chars > 259) return false;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    if (IsDir(folder)) return true;
    return MakeFolder(folder);
}

bool CSystemInfo::PrepareEffectiveFolder() const {
    refusedFolder.clear();
    std::string folder = effectiveFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return true;
    const size_t slash = folder.rfind('/');
    if (dateFolder == 0 || slash == std::string::npos || slash == 0) {
        // the storage folder itself: the user's choice, made only where it is missing
        MakeFolder(folder, &refusedFolder);
        return refusedFolder.empty();
    }
    // The date folder is the program's own whether it is made now or found: in a storage folder that
    // others may write in, another account may have made today's folder first.
    MakeFolder(folder.substr(0, slash), &refusedFolder);
    if (!refusedFolder.empty()) return false;
    MakeProgramFolder(folder, &refusedFolder);
    return refusedFolder.empty();
}

bool CSystemInfo::EnsureFile(const std::string& path) {
    if (path.empty()) return false;
    if (iniFile.Attach(path)) return true;
    std::string folder, name;
    SplitFolder(path, folder, name);
    if (!folder.empty() && !IsDir(folder) && !MakeFolder(folder)) return false;
    // never through a link: one that leads nowhere stays, and the first save replaces it
    if (platform::WriteNewFile(path, {}) == platform::NewFileResult::Failed) return false;
    return iniFile.Attach(path);
}

bool CSystemInfo::Load() {
    // One snapshot of the file serves every key. A file that is there but may not be read (no regular
    // file of this user, or larger than any settings file) reads as empty, and is then not saved over.
    const std::string& path = iniFile.Path();
    std::optional<platform::IniDocument> doc;
    bool unreadable = false;
    if (!path.empty()) {
        const platform::WholeFile file = platform::ReadWholeFile(path, platform::kSettingsFileMaxBytes);
        if (file.Ok()) doc = platform::IniDocument(file.bytes);
        unreadable = !file.Ok() && file.fault != platform::ReadFault::Missing;
    }
    auto read = [&doc](const char* section, const char* key) -> std::string {
        if (!doc) return {};
        auto v = doc->Get(section, key);
        return v ? CIniFile::CutValue(*v) : std::string();
    };
    std::string s;

    s = read("FILE", "FOLDPATH");
    refusedFolder.clear();
    folderPath = s.empty() ? GetDefaultImageFolder(&refusedFolder) : platform::MapWindowsPath(s);
    // A prefix that would make a hidden file, a path or a name too long (the settings dialog refuses them;
    // a hand-written file may hold one) reads as missing; so does a list with no usable prefix, and the
    // unusable pieces of a list are left out.
    s = read("FILE", "PREFIX");
    prefix = s.empty() || CheckNamePrefix(s) != FreeNameCheck::Ok ? "IMG" : s;
    prefixList = UsablePrefixes(read("FILE", "PRECHOOSE"));
    if (prefixList.empty()) prefixList = kDefaultPrefixList;
    counter = NumberOr(read("IMAGE", "INDEX"), 0);
    s = read("FILE", "TypeofImageName");
    namingMode = s.empty() ? 1 : s == "0" ? 0 : s == "1" ? 1 : 2;
    // Values that size, scale or index something are kept to the ranges the settings dialog allows;
    // outside them they read as missing. An unset DPI (-1) gets the camera model's (ApplyModelDefaults).
    xDpi = InRangeOr(NumberOr(read("IMAGE", "XDPI"), -1), kMinDpi, kMaxDpi, -1);
    yDpi = InRangeOr(NumberOr(read("IMAGE", "YDPI"), -1), kMinDpi, kMaxDpi, -1);
    jpegQuality = InRangeOr(NumberOr(read("IMAGE", "JPGQuality"), 70), 0, 100, 70);
    s = read("SOUND", "Play");
    playSound = (s.empty() || s == "true") ? 1 : 0;
    s = read("Camera", "AutoExposure");
    autoExposure = s.empty() || s == "true";
    exposure = NumberOr(read("Camera", "Exposure"), -3);
    noiseSize = InRangeOr(NumberOr(read("IMAGE", "NoiseSize"), 5), kMinNoiseSize, kMaxNoiseSize, 5);
    docWidth = NumberOr(read("IMAGE", "DocCamWidth"), -1);
    docHeight = NumberOr(read("IMAGE", "DocCamHeight"), -1);
    portraitWidth = NumberOr(read("IMAGE", "PorCamWidth"), -1);
    portraitHeight = NumberOr(read("IMAGE", "PorCamHeight"), -1);
    extraWidth = NumberOr(read("IMAGE", "AdvCamWidth"), -1);
    extraHeight = NumberOr(read("IMAGE", "AdvCamHeight"), -1);
    printType = InRangeOr0(NumberOr(read("PRINT", "TYPE"), 0), 0, 1);
    cutLeft = InRangeOr(NumberOr(read("IMAGE", "CutLeft"), 0), 0, kMaxCropMargin, 0);
    cutTop = InRangeOr(NumberOr(read("IMAGE", "CutTop"), 0), 0, kMaxCropMargin, 0);
    cutRight = InRangeOr(NumberOr(read("IMAGE", "CutRight"), 0), 0, kMaxCropMargin, 0);
    cutBottom = InRangeOr(NumberOr(read("IMAGE", "CutBottom"), 0), 0, kMaxCropMargin, 0);
    cropMode = InRangeOr0(NumberOr(read("IMAGE", "CUTPAGETYPE"), 0), 0, 2);
    multiDocument = TrueOnly(read("IMAGE", "ISMUTICUTPAGE")) != 0;
    dateMark = TrueOnly(read("WaterMark", "DateMark"));
    customMark = TrueOnly(read("WaterMark", "Custom"));
    markText = read("WaterMark", "Name");
    markColor = NumberOr(read("WaterMark", "Color"), 255);
    markPosition = InRangeOr(NumberOr(read("WaterMark", "Position"), 4), 0, 4, 4);
    markSize = InRangeOr(NumberOr(read("WaterMark", "Size"), 256), kMinMarkSize, kMaxMarkSize, 256);
    markTransparency = InRangeOr(NumberOr(read("WaterMark", "Transparency"), 50), 0, 100, 50);
    imageFormat = InRangeOr0(NumberOr(read("IMAGE", "IMG_FORMAT"), 0), 0, 7);
    videoFormat = InRangeOr0(NumberOr(read("IMAGE", "VDO_FORMAT"), 0), 0, 2);
    pdfOrTiff = InRangeOr0(NumberOr(read("IMAGE", "PDFORTIF"), 0), 0, 2);
    removeShadow = TrueOnly(read("IMAGE", "SHADOW"));
    pipPreview = TrueOnly(read("IMAGE", "2IMAGEIN1"));
    englishOcr = TrueOnly(read("OTHER", "ENGOCR"));
    orientationCheck = TrueOnly(read("IMAGE", "DOCCHECK"));
    repairDeformation = TrueOnly(read("IMAGE", "DEFORMATION"));
    barcodeFolders = TrueOnly(read("IMAGE", "MULTIDOC"));
    barcodeToFile = TrueOnly(read("IMAGE", "BARCODETOFILE"));
    const int r = NumberOr(read("OTHER", "ROTATION"), 0);
    rotation = (r == 0 || r == 90 || r == 180 || r == 270) ? r : 0;
    mergeMode = TrueOnly(read("OTHER", "Merge"));
    readBarcodes = TrueOnly(read("OTHER", "RECOGNIZE"));
    colorMode = InRangeOr0(NumberOr(read("IMAGE", "COLOR"), 0), 0, 3);
    s = read("POSITION", "Document");
    if (!s.empty()) documentBox = ParseRect(s);
    s = read("POSITION", "Portrait");
    if (!s.empty()) portraitBox = ParseRect(s);
    keepOriginals = read("OTHER", "SRC") == "FALSE" ? 0 : 1;
    s = read("Language", "Current");
    language = s == "CNT" ? 1 : s == "EN" ? 2 : 0;
    dateFolder = read("IMAGE", "DATEFOLDER") == "0" ? 0 : 1;
    stillChannel = read("IMAGE", "CHANNELS") == "true";
    stillCapture = read("Camera", "StillCapture") == "true";
    mjpgMode = TrueOnly(read("OTHER", "MJPGMODE"));
    companionCaption = read("BrisdelQt", "Caption");
    middleKeyFunction = NumberOr(read("OTHER", "KEYFUNC"), 0);
    cameraModel = NumberOr(read("Device", "Type"), -1);

    if (unreadable) return false;
    Save();
    return true;
}

void CSystemInfo::DropMarginsBeyond(int width, int height) {
    if (width > 0 && int64_t{cutLeft} + cutRight >= width) cutLeft = cutRight = 0;
    if (height > 0 && int64_t{cutTop} + cutBottom >= height) cutTop = cutBottom = 0;
}

bool CSystemInfo::Save() {
    // Kept in 0..359 so that a turn of -90 reads back as 270 rather than as an unknown angle.
    rotation %= 360;
    if (rotation < 0) rotation += 360;
    if (iniFile.Path().empty()) return false;

    auto tf = [](int v) { return std::string(v != 0 ? "TRUE" : "FALSE"); };
    auto lowTf = [](bool v) { return std::string(v ? "true" : "false"); };
    auto d = [](int v) { return Format("%d", v); };
    std::vector<platform::IniEntry> e;
    auto add = [&e](const char* section, const char* key, std::string value) {
        e.push_back({section, key, std::move(value)});
    };

    add("FILE", "FOLDPATH", folderPath);
    add("IMAGE", "XDPI", d(xDpi));
    add("IMAGE", "YDPI", d(yDpi));
    add("IMAGE", "JPGQuality", d(jpegQuality));
    add("SOUND", "Play", lowTf(playSound != 0));
    add("FILE", "TypeofImageName", namingMode == 0 ? "0" : namingMode == 1 ? "1" : "2");
    add("IMAGE", "INDEX", d(counter));
    add("FILE", "PREFIX", prefix);
    add("FILE", "PRECHOOSE", prefixList);
    add("Camera", "Exposure", d(exposure));
    add("Camera", "StillCapture", lowTf(stillCapture));
    add("Camera", "AutoExposure", lowTf(autoExposure));
    add("IMAGE", "NoiseSize", d(noiseSize));
    add("IMAGE", "DocCamWidth", d(docWidth));
    add("IMAGE", "DocCamHeight", d(docHeight));
    add("IMAGE", "PorCamWidth", d(portraitWidth));
    add("IMAGE", "PorCamHeight", d(portraitHeight));
    add("IMAGE", "AdvCamWidth", d(extraWidth));
    add("IMAGE", "AdvCamHeight", d(extraHeight));
    add("IMAGE", "CutLeft", d(cutLeft));
    add("IMAGE", "CutTop", d(cutTop));
    add("IMAGE", "CutRight", d(cutRight));
    add("IMAGE", "CutBottom", d(cutBottom));
    add("WaterMark", "DateMark", tf(dateMark));
    add("WaterMark", "Custom", tf(customMark));
    add("WaterMark", "Name", markText);
    add("WaterMark", "Color", d(markColor));
    add("WaterMark", "Position", d(markPosition));
    add("WaterMark", "Size", d(markSize));
    add("WaterMark", "Transparency", d(markTransparency));
    add("IMAGE", "IMG_FORMAT", d(imageFormat));
    add("IMAGE", "VDO_FORMAT", d(videoFormat));
    add("PRINT", "TYPE", d(printType));
    add("IMAGE", "PDFORTIF", d(pdfOrTiff));
    add("IMAGE", "CUTPAGETYPE", d(cropMode));
    add("IMAGE", "SHADOW", tf(removeShadow));
    add("IMAGE", "2IMAGEIN1", tf(pipPreview));
    add("OTHER", "ENGOCR", tf(englishOcr));
    add("IMAGE", "ISMUTICUTPAGE", tf(multiDocument));
    add("IMAGE", "DOCCHECK", tf(orientationCheck));
    add("IMAGE", "BARCODETOFILE", tf(barcodeToFile));
    add("IMAGE", "DEFORMATION", tf(repairDeformation));
    add("IMAGE", "MULTIDOC", tf(barcodeFolders));
    add("OTHER", "ROTATION", d(rotation));
    add("Device", "Type", d(cameraModel));
    add("OTHER", "MERGE", tf(mergeMode));
    add("OTHER", "RECOGNIZE", tf(readBarcodes));
    // a colour mode outside 0..3 leaves the stored key as it is
    if (colorMode >= 0 && colorMode <= 3) add("IMAGE", "COLOR", d(colorMode));
    add("POSITION", "Document", RectText(documentBox));
    add("POSITION", "Portrait", RectText(portraitBox));
    add("OTHER", "SRC", tf(keepOriginals));
    add("Language", "Current", language == 1 ? "CNT" : language == 2 ? "EN" : "CN");
    add("OTHER", "KEYFUNC", d(middleKeyFunction));
    // the second write of ENGOCR wins: TRUE only for exactly 1
    add("OTHER", "ENGOCR", englishOcr == 1 ? "TRUE" : "FALSE");
    add("OTHER", "MJPGMODE", mjpgMode == 1 ? "TRUE" : "FALSE");
    add("IMAGE", "DATEFOLDER", d(dateFolder));
    add("IMAGE", "CHANNELS", lowTf(stillChannel));
    return platform::IniWriteAll(iniFile.Path(), e);
}

std::string CSystemInfo::GetOutputName(const FileNameAsker& asker) {
    return GetOutputName(LocalNow(), asker);
}

std::string CSystemInfo::GetOutputName(const std::tm& now, const FileNameAsker& asker) {
    if (!PrepareEffectiveFolder()) return {};
    const std::string base = effectiveFolder + "/";
    std::string result;
    switch (namingMode) {
        case 0:
            result = base + prefix + Format("%05d", counter);
            break;
        case 1:
            result = base + DateText(now) + TimeText(now);
            break;
        case 2: {
            std::string name;
            if (!asker || !asker(language, name) || name.empty()) return {};
            result = base + name;
            break;
        }
        default:
            return {};
    }
    if (namingMode != 0) return WithFreeSuffix(result);

    std::string folder, stem;
    SplitFolder(result, folder, stem);
    const std::string stemPrefix = stem.substr(0, stem.size() - Format("%05d", counter).size());
    TakenNames taken(folder);
    // A folder holds finitely many names, so the search ends at a free one.
    int value = counter;
    while (taken.Taken(stemPrefix + Format("%05d", value))) value = NextCounter(value);
    counter = value;
    return result.substr(0, result.size() - stem.size()) + stemPrefix + Format("%05d", value);
}

int CSystemInfo::NextCounter(int value) {
    return value == INT_MAX ? 0 : value + 1;
}

std::string CSystemInfo::GetTempName() const {
    return GetTempName(LocalNow());
}

std::string CSystemInfo::GetTempName(const std::tm& now) const {
    if (!PrepareEffectiveFolder()) return {};
    const std::string result = effectiveFolder + "/Tmp" + DateText(now) + TimeText(now);
    return WithFreeSuffix(result);
}

std::string CSystemInfo::GetWatermarkText() const {
    return GetWatermarkText(LocalNow());
}

std::string CSystemInfo::GetWatermarkText(const std::tm& now) const {
    char date[64];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d-%02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    if (dateMark && !customMark) return date;
    if (customMark && !dateMark) return markText;
    if (dateMark && customMark) return std::string(date) + " " + markText;
    return {};
}
