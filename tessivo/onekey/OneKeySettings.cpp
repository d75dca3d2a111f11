/*
 * Converts one-key input settings between UTF-8 and the GBK ini files, and parses the
 * pipe-separated lists they hold. SplitList underlies ParseItemSequence, which maps each entry
 * through OneKeyItemKindOf to an index into OneKeyItemNames. JoinItemText and the default lists
 * build texts of the same shape. The item and hot-key functions go through the two local helpers,
 * so each value is converted on every read and write, and item and [HotKey] writes keep the file
 * owner-only.
 */
#include "OneKeySettings.h"

#include "Paths.h"
#include "TextCodec.h"
#include "settings/IniHelpers.h"
#include "settings/IniStruct.h"

namespace {

std::string ReadUtf8(const std::string& section, const char* key, const std::string& file) {
    return platform::GbkToUtf8Lossy(ReadIniValue(section, key, file));
}

bool WriteUtf8(const std::string& section, const char* key, const std::string& value, const std::string& file,
               platform::FileAccess access = platform::FileAccess::Default) {
    std::string gbk;
    // A failed conversion stops the write only for a non-empty value; an empty value is passed on
    // to WriteIniValue regardless.
    if (!platform::Utf8ToGbk(value, gbk) && !value.empty()) return false;
    return WriteIniValue(section, key, gbk, file, access);
}

}  // namespace

const std::array<std::string, 16>& OneKeyItemNames() {
    static const std::array<std::string, 16> names = {
        "姓名",     "住址",     "身份证号", "签发机关", "性别", "民族", "出生日期", "开始日期",
        "结束日期", "有效期限", "Tab键",    "Enter键",  "←键",  "→键",  "↑键",      "↓键",
    };
    return names;
}

// A linear search in which the first exact match wins, so a kind is the name's index in the table;
// for example, the eleventh name gives 10 (kItemTab).
int OneKeyItemKindOf(std::string_view name) {
    const auto& names = OneKeyItemNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Always yields at least one piece: "" gives {""}, and "a|b|" gives {"a", "b", ""}, the last piece
// being the text after the final bar.
std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Unknown entries and the trailing empty piece are dropped: "姓名|Tab键|x|" splits into four pieces
// and yields {0, 10}.
std::vector<int> ParseItemSequence(std::string_view itemText) {
    std::vector<int> kinds;
    for (const std::string& entry : SplitList(itemText)) {
        const int kind = OneKeyItemKindOf(entry);
        if (kind >= 0) kinds.push_back(kind);
    }
    return kinds;
}

std::string JoinItemText(const std::vector<std::string>& names) {
    std::string out;
    // Every name, the last too, is followed by "|", the shape ParseItemSequence reads back; an
    // empty list gives an empty text.
    for (const std::string& name : names) out += name + "|";
    return out;
}

std::string DefaultSexList() {
    return "男|女";
}

std::string DefaultNationList() {
    static const char* const nations[] = {
        "汉族",     "蒙古族",   "回族",       "藏族",     "维吾尔族",   "苗族",   "彝族",     "壮族",
        "布依族",   "朝鲜族",   "满族",       "侗族",     "瑶族",       "白族",   "土家族",   "哈尼族",
        "哈萨克族", "傣族",     "黎族",       "傈僳族",   "佤族",       "畲族",   "高山族",   "拉祜族",
        "水族",     "东乡族",   "纳西族",     "景颇族",   "柯尔克孜族", "土族",   "达斡尔族", "仫佬族",
        "羌族",     "布朗族",   "撒拉族",     "毛南族",   "仡佬族",     "锡伯族", "阿昌族",   "普米族",
        "塔吉克族", "怒族",     "乌孜别克族", "俄罗斯族", "鄂温克族",   "德昂族", "保安族",   "裕固族",
        "京族",     "塔塔尔族", "独龙族",     "鄂伦春族", "赫哲族",     "门巴族", "珞巴族",   "基诺族",
        "其他",     "外国血统",
    };
    // Keeps the table at the 58 entries the header promises; the joined text ends in "|", so
    // SplitList of it gives 59 pieces, the last one empty.
    static_assert(sizeof(nations) / sizeof(nations[0]) == 58);
    std::string out;
    for (const char* nation : nations) out += std::string(nation) + "|";
    return out;
}

std::string OneKeyInputPath() {
    return platform::JoinPath(platform::ExecutableDir(), "OneKeyInput.ini");
}

int OneKeyItemSettings::SexTypeValue() const {
    // A missing or non-numeric value reads as 0, the first choice of each format.
    return IniStruct::ToInt(sexType, 0);
}
int OneKeyItemSettings::NationTypeValue() const {
    return IniStruct::ToInt(nationType, 0);
}
int OneKeyItemSettings::DateTypeValue() const {
    return IniStruct::ToInt(dateType, 0);
}
int OneKeyItemSettings::LimitCharValue() const {
    return IniStruct::ToInt(limitChar, 0);
}

OneKeyItemSettings ReadOneKeyItem(int n, const std::string& file) {
    using namespace onekeyini;
    // The section name is n in decimal, so item 3 reads section "3"; each key is read and
    // converted on its own.
    const std::string section = std::to_string(n);
    OneKeyItemSettings s;
    s.name = ReadUtf8(section, kName, file);
    s.key = ReadUtf8(section, kKey, file);
    s.enable = ReadUtf8(section, kEnable, file);
    s.sexType = ReadUtf8(section, kSexType, file);
    s.nationType = ReadUtf8(section, kNationType, file);
    s.dateType = ReadUtf8(section, kDateType, file);
    s.limitChar = ReadUtf8(section, kLimitChar, file);
    s.itemText = ReadUtf8(section, kItemText, file);
    s.sexList = ReadUtf8(section, kSexList, file);
    s.nationList = ReadUtf8(section, kNationList, file);
    return s;
}

bool WriteOneKeyItemValue(int n, const char* key, const std::string& value, const std::string& file) {
    // like the other settings files, the user's alone (the items may hold fixed texts typed into forms)
    return WriteUtf8(std::to_string(n), key, value, file, platform::FileAccess::OwnerOnly);
}

std::array<std::string, 9> ReadHotKeyEditTexts(const std::string& quilletIni) {
    std::array<std::string, 9> texts;
    for (const FieldHotKey& f : kFieldHotKeys)
        texts[static_cast<size_t>(f.edit - 1)] = ReadUtf8(kHotKeySection, f.iniKey, quilletIni);
    return texts;
}

bool WriteHotKeyEditTexts(const std::array<std::string, 9>& texts, const std::string& quilletIni) {
    // in the order of the edits
    bool ok = true;
    // A failed write does not stop the loop: every edit is still tried, and only the result turns
    // false.
    for (int edit = 1; edit <= 9; ++edit) {
        for (const FieldHotKey& f : kFieldHotKeys)
            if (f.edit == edit &&
                !WriteUtf8(kHotKeySection, f.iniKey, texts[static_cast<size_t>(edit - 1)], quilletIni,
                           platform::FileAccess::OwnerOnly))  // Quillet.ini holds the password
                ok = false;
    }
    return ok;
}
