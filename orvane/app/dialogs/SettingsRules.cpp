/*
 * Holds the settings pages' rules that need no widgets. These are the image page's resolution list
 * from a camera probe, which camera the view mode edits, the size text format and the per-model
 * image defaults. Also here are the watermark colour table, the device page's enabled states, the
 * storage folder check and the integer and range messages.
 */
#include "dialogs/SettingsRules.h"

#include <cstdio>
#include <cstdlib>

#include "source/usb/CameraFormatProbe.h"
#include "TextCodec.h"

namespace {

// Forwards both calls to one CCameraFormatProbe, so the size lookups go to the same object that
// was asked for the count.
class MachineCameraSizeProbe : public ICameraSizeProbe {
public:
    int GetYuy2FormatCount(const std::string& vendorId, const std::string& productId, int index) override {
        return probe_.GetYuy2FormatCount(vendorId, productId, index);
    }
    int GetYuy2FormatSize(int i, int* width, int* height) override {
        return probe_.GetYuy2FormatSize(i, width, height);
    }

private:
    CCameraFormatProbe probe_;
};

bool Is(const std::string& vid, const std::string& pid, const char* v, const char* p) {
    return vid == v && pid == p;
}

// The decimal number at the start of text (after blanks and a sign, as atoi reads it); false without one.
bool LeadingNumber(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

std::unique_ptr<ICameraSizeProbe> MakeCameraSizeProbe() {
    return std::make_unique<MachineCameraSizeProbe>();
}

std::vector<ResolutionEntry> BuildResolutionList(ICameraSizeProbe& probe, const std::string& vid,
                                                 const std::string& pid) {
    std::vector<ResolutionEntry> list;
    // The count is asked with the last argument 0; each size is then read by position 0..count-1.
    const int count = probe.GetYuy2FormatCount(vid, pid, 0);
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        // A non-zero return passes over that format.
        if (probe.GetYuy2FormatSize(i, &w, &h) != 0) continue;
        // Duplicate sizes keep the first index: formats 640*480, 1280*720 and 640*480 give entries
        // 0 and 1 only.
        bool seen = false;
        for (const ResolutionEntry& e : list) seen = seen || (e.width == w && e.height == h);
        if (!seen) list.push_back({i, w, h});
    }
    // When no format is found, the extra entries below are not added either.
    if (list.empty()) return list;
    // The ID strings compare exactly, so case matters. These pairs get one more entry, with index
    // 100, after the probed ones; the pair 3C4D/A4B0 gets both 100 and 101.
    if (Is(vid, pid, "3C4D", "A3E8") || Is(vid, pid, "3C4D", "53E8") || Is(vid, pid, "3C4D", "A4B0") ||
        Is(vid, pid, "05DA", "F052") || Is(vid, pid, "3C4F", "A3E8") || Is(vid, pid, "0C4D", "A3E8"))
        list.push_back({100, 3742, 2806});
    if (Is(vid, pid, "3C4D", "A4B0")) list.push_back({101, 4000, 3000});
    if (Is(vid, pid, "3C4D", "53E8")) list.push_back({102, 3264, 2448});
    return list;
}

// View modes 1 and 5 pick the portrait camera and 2 the extra one; every other mode, negative ones
// included, picks the document camera.
ViewCamera CameraOfView(const CSystemInfo& s) {
    switch (s.viewMode) {
        case 1:
        case 5:
            return {s.portraitVid, s.portraitPid, s.portraitWidth, s.portraitHeight};
        case 2:
            return {s.extraVid, s.extraPid, s.extraWidth, s.extraHeight};
        default:
            return {s.docVid, s.docPid, s.docWidth, s.docHeight};
    }
}

// Uses the same view-mode mapping as CameraOfView, so a size read from one camera is written back
// to the same camera.
void SetCameraSizeOfView(CSystemInfo& s, int width, int height) {
    switch (s.viewMode) {
        case 1:
        case 5:
            s.portraitWidth = width;
            s.portraitHeight = height;
            break;
        case 2:
            s.extraWidth = width;
            s.extraHeight = height;
            break;
        default:
            s.docWidth = width;
            s.docHeight = height;
            break;
    }
}

// For example, 1600 and 1200 give "1600*1200".
std::string SizeText(int width, int height) {
    return std::to_string(width) + "*" + std::to_string(height);
}

bool ParseSizeText(const std::string& text, int* width, int* height) {
    const size_t star = text.find('*');
    int w = 0, h = 0;
    // Both numbers are read the way LeadingNumber reads them. " 640*480p" gives 640 and 480.
    // "640*" and "x*480" fail and leave width and height as they were.
    if (star == std::string::npos || !LeadingNumber(text.c_str(), &w) ||
        !LeadingNumber(text.c_str() + star + 1, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

// Models 0..12 have defaults; any other model gives nullopt.
std::optional<ImageModelDefaults> ImageDefaultsForModel(int model) {
    switch (model) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            return ImageModelDefaults{215, "2592*1944"};
        case 7:
            return ImageModelDefaults{133, "1600*1200"};
        case 9:
            return ImageModelDefaults{270, "3264*2448"};
        case 10:
        case 12:
            return ImageModelDefaults{310, "3742*2806"};
        case 11:
            return ImageModelDefaults{330, "4000*3000"};
        default:
            return std::nullopt;
    }
}

namespace {
constexpr int kMarkColours[] = {255, 65280, 16711680, 16777215, 0};
}

// The first equal table entry gives the item. A colour not in the table gives 0, so it stores back
// as the first table colour.
int MarkColourItem(int markColor) {
    for (int i = 0; i < 5; ++i)
        if (kMarkColours[i] == markColor) return i;
    return 0;
}

// An item outside 0..4, -1 included, gives the first colour.
int MarkColourOf(int item) {
    return item >= 0 && item < 5 ? kMarkColours[item] : kMarkColours[0];
}

DevicePageRules DevicePageRulesOf(const CSystemInfo& s) {
    DevicePageRules r;
    // View modes 1, 2 and 5 are the ones that pick the portrait or extra camera in CameraOfView.
    const bool portraitOrExtra = s.viewMode == 1 || s.viewMode == 2 || s.viewMode == 5;
    // For example, viewMode 0 with docHasMjpg 1 enables high speed; the same record with viewMode
    // 5 does not.
    r.highSpeedEnabled = (s.docHasMjpg != 0 || s.docHasStillPin) && !portraitOrExtra;
    r.pipHidden = s.stillCapability == 1 || s.stillCapability == 2;
    return r;
}

// For example, 7 gives 0, the simplified Chinese item.
int LanguageItem(int language) {
    return language == 1 || language == 2 ? language : 0;
}

bool IsStorableFolder(const std::string& folder) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so this loop refuses only ASCII
    // control characters and DEL.
    for (unsigned char c : folder)
        if (c < 0x20 || c == 0x7F) return false;
    // The limit counts characters, not bytes: 259 Chinese characters take 777 bytes and still
    // pass.
    return platform::Utf8ToUtf32(folder).size() <= 259;
}

std::string IntegerMessage(int language) {
    if (language == 1) return "請輸入一個整數。";
    if (language == 2) return "Please enter an integer.";
    return "请输入一个整数。";
}

// For example, RangeMessage(2, 1, 100) gives "Please enter an integer between 1 and 100."
std::string RangeMessage(int language, int min, int max) {
    const std::string a = std::to_string(min), b = std::to_string(max);
    if (language == 1) return "請輸入一個介於 " + a + " 和 " + b + " 之間的整數。";
    if (language == 2) return "Please enter an integer between " + a + " and " + b + ".";
    return "请输入一个介于 " + a + " 和 " + b + " 之间的整数。";
}

std::string FolderRefusedMessage(int language) {
    if (language == 1) return "所選資料夾的路徑超過259個字元或含有控制字元，不能作為儲存位置。";
    if (language == 2)
        return "The chosen folder cannot be the storage path: its path is longer than 259 characters or "
               "holds control characters.";
    return "所选文件夹的路径超过259个字符或含有控制字符，不能作为存储位置。";
}
