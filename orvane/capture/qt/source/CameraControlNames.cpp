/*
 * Maps V4L2 control ids, and menu values of two menu controls, to English names, and supplies a
 * translator that answers those English names with simplified or traditional Chinese. The English
 * text is both the name that the lookups return and the key that the translator matches, within
 * the kCameraNamesContext context only. Lookups are linear scans of the constant tables, and the
 * returned pointers refer to static strings.
 */
#include "source/CameraControlNames.h"

#include <QCoreApplication>
#include <cstring>
#include <linux/videodev2.h>

namespace {

// One name in three forms: English, which is also the translation key, and the simplified and
// traditional Chinese forms.
struct Name {
    const char* english;
    const char* simplified;
    const char* traditional;
};

struct ControlName {
    uint32_t id;
    Name name;
};

struct MenuEntryName {
    uint32_t id;
    int64_t value;
    Name name;
};

// Both exposure ids share the English name "Exposure"; translation matches the first entry, whose
// forms are the same.
constexpr ControlName kControls[] = {
    {V4L2_CID_BRIGHTNESS, {"Brightness", "亮度", "亮度"}},
    {V4L2_CID_CONTRAST, {"Contrast", "对比度", "對比度"}},
    {V4L2_CID_SATURATION, {"Saturation", "饱和度", "飽和度"}},
    {V4L2_CID_HUE, {"Hue", "色调", "色調"}},
    {V4L2_CID_HUE_AUTO, {"Automatic hue", "自动色调", "自動色調"}},
    {V4L2_CID_GAMMA, {"Gamma", "伽马", "伽瑪"}},
    {V4L2_CID_SHARPNESS, {"Sharpness", "清晰度", "銳利度"}},
    {V4L2_CID_GAIN, {"Gain", "增益", "增益"}},
    {V4L2_CID_AUTOGAIN, {"Automatic gain", "自动增益", "自動增益"}},
    {V4L2_CID_BACKLIGHT_COMPENSATION, {"Backlight compensation", "背光补偿", "背光補償"}},
    {V4L2_CID_POWER_LINE_FREQUENCY, {"Power line frequency", "电源频率（防闪烁）", "電源頻率（防閃爍）"}},
    {V4L2_CID_AUTO_WHITE_BALANCE, {"Automatic white balance", "自动白平衡", "自動白平衡"}},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {"White balance", "白平衡", "白平衡"}},
    {V4L2_CID_HFLIP, {"Mirror", "左右镜像", "左右鏡像"}},
    {V4L2_CID_VFLIP, {"Flip", "上下翻转", "上下翻轉"}},
    {V4L2_CID_EXPOSURE, {"Exposure", "曝光", "曝光"}},
    {V4L2_CID_EXPOSURE_AUTO, {"Exposure mode", "曝光模式", "曝光模式"}},
    {V4L2_CID_EXPOSURE_ABSOLUTE, {"Exposure", "曝光", "曝光"}},
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, {"Low light compensation", "低光补偿", "低光源補償"}},
    {V4L2_CID_FOCUS_ABSOLUTE, {"Focus", "焦距", "焦距"}},
    {V4L2_CID_FOCUS_AUTO, {"Automatic focus", "自动对焦", "自動對焦"}},
    {V4L2_CID_ZOOM_ABSOLUTE, {"Zoom", "缩放", "縮放"}},
    {V4L2_CID_PAN_ABSOLUTE, {"Pan", "水平转动", "水平轉動"}},
    {V4L2_CID_TILT_ABSOLUTE, {"Tilt", "垂直转动", "垂直轉動"}},
    {V4L2_CID_IRIS_ABSOLUTE, {"Iris", "光圈", "光圈"}},
    {V4L2_CID_PRIVACY, {"Privacy", "隐私", "隱私"}},
};

// Entries are keyed by control id and menu value; "Automatic" appears under two controls with
// identical translations.
constexpr MenuEntryName kMenuEntries[] = {
    {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO, {"Automatic", "自动", "自動"}},
    {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, {"Manual", "手动", "手動"}},
    {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY, {"Shutter priority", "快门优先", "快門優先"}},
    {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY, {"Aperture priority", "光圈优先", "光圈優先"}},
    {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_DISABLED, {"Off", "关闭", "關閉"}},
    {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_50HZ, {"50 Hz", "50 Hz", "50 Hz"}},
    {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_60HZ, {"60 Hz", "60 Hz", "60 Hz"}},
    {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_AUTO, {"Automatic", "自动", "自動"}},
};

// Answers the names' context from the tables above in one of the Chinese languages.
class CameraNamesTranslator : public QTranslator {
public:
    explicit CameraNamesTranslator(bool traditional) : traditional_(traditional) {}
    // Reporting non-empty keeps the translator from being treated as having nothing to translate.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // For any other context, or null input, it returns an empty string, which tells Qt to look
        // elsewhere or keep the source text.
        if (context == nullptr || source == nullptr || std::strcmp(context, kCameraNamesContext) != 0)
            return {};
        // Matching is by English text alone; the disambiguation and plural count are ignored.
        for (const ControlName& c : kControls)
            if (std::strcmp(source, c.name.english) == 0) return Of(c.name);
        for (const MenuEntryName& e : kMenuEntries)
            if (std::strcmp(source, e.name.english) == 0) return Of(e.name);
        return {};
    }

private:
    QString Of(const Name& name) const {
        return QString::fromUtf8(traditional_ ? name.traditional : name.simplified);
    }
    bool traditional_;
};

}  // namespace

// Unknown ids give nullptr.
const char* CameraControlName(uint32_t id) {
    for (const ControlName& c : kControls)
        if (c.id == id) return c.name.english;
    return nullptr;
}

const char* CameraMenuEntryName(uint32_t id, int64_t value) {
    for (const MenuEntryName& e : kMenuEntries)
        if (e.id == id && e.value == value) return e.name.english;
    return nullptr;
}

std::unique_ptr<QTranslator> MakeCameraNamesTranslator(int language) {
    // Value 2 gives no translator; value 1 gives traditional forms, and any other value gives
    // simplified forms.
    if (language == 2) return nullptr;
    return std::make_unique<CameraNamesTranslator>(language == 1);
}
