#pragma once
// Where one-key input keeps its settings, and the names it shares with the dialogs.
//
// Quillet.ini [HotKey] holds the nine card-field hot keys as hot-key texts. "OneKeyInput.ini" beside the
// executable holds the one-key input items in sections "1".."9" (all values texts):
//   Name        caption; Key  hot-key text; Enable  "1" or "0"
//   SexType     0 type the sex, 1 choose it in a list;  NationType  likewise for the nation
//   DateType    0-4: YYYYMMDD, YYYY-MM-DD, YYYY.MM.DD, YYYY/MM/DD, YYYY年MM月DD日
//   LimitChar   joiner of a validity: 0 a blank, 1 "-", 2 "."
//   ItemText    the sequence: item names, each followed by "|"
//   SexList, NationList   the target list's entries in order, separated by "|"
// Both files are GBK; the functions here take and give UTF-8. Every access goes through
// ReadIniValue/WriteIniValue (a missing file is created empty).
#include <array>
#include <string>
#include <string_view>
#include <vector>

// Card-field hot keys: window hot-key id, Quillet.ini [HotKey] key, number of the config page's edit.
struct FieldHotKey {
    int id;
    const char* iniKey;
    int edit;
};
inline constexpr const char* kHotKeySection = "HotKey";
inline constexpr int kNameHotKey = 11001;
inline constexpr int kIdHotKey = 11002;
inline constexpr int kSexHotKey = 11003;
inline constexpr int kBirthHotKey = 11004;
inline constexpr int kAddressHotKey = 11005;
inline constexpr int kDepartmentHotKey = 11006;
inline constexpr int kPrintHotKey = 11007;
inline constexpr int kValidityHotKey = 11008;
inline constexpr int kNationHotKey = 11009;
// In the order they are registered.
inline constexpr std::array<FieldHotKey, 9> kFieldHotKeys = {{
    {kNameHotKey, "NameKey", 2},
    {kIdHotKey, "IdKey", 1},
    {kSexHotKey, "SexKey", 5},
    {kBirthHotKey, "BirthKey", 6},
    {kAddressHotKey, "AddrKey", 3},
    {kDepartmentHotKey, "DepartmentKey", 7},
    {kPrintHotKey, "PrintKey", 4},
    {kValidityHotKey, "ValidateKey", 8},
    {kNationHotKey, "NationKey", 9},
}};

// One-key input items: hot-key id kItemHotKeyBase + n for item n; items 1-8 have hot keys, item 9 can
// be edited but is never registered.
inline constexpr int kItemHotKeyBase = 21000;
inline constexpr int kHotKeyItemCount = 8;
inline constexpr int kItemSectionCount = 9;

// Item kinds by index ("姓名", "住址", ..., "↓键"): OneKeyItemNames()[kind].
enum OneKeyItemKind : int {
    kItemName = 0,
    kItemAddress = 1,
    kItemIdNumber = 2,
    kItemAuthority = 3,
    kItemSex = 4,
    kItemNation = 5,
    kItemBirth = 6,
    kItemValidFrom = 7,
    kItemValidTo = 8,
    kItemValidity = 9,
    kItemTab = 10,
    kItemEnter = 11,
    kItemLeft = 12,
    kItemRight = 13,
    kItemUp = 14,
    kItemDown = 15,
};
const std::array<std::string, 16>& OneKeyItemNames();
// The kind of an item name; -1 for texts that are no item name.
int OneKeyItemKindOf(std::string_view name);
// The item names of an ItemText, in order, without entries that are no item name.
std::vector<int> ParseItemSequence(std::string_view itemText);
// ItemText of a sequence of names: every entry followed by "|".
std::string JoinItemText(const std::vector<std::string>& names);

// Splits text at every "|": the pieces before each, then the rest after the last (possibly empty).
std::vector<std::string> SplitList(std::string_view text);

// Default target lists: "男|女", and the 58 nations each followed by "|".
std::string DefaultSexList();
std::string DefaultNationList();

// "OneKeyInput.ini" in the executable's folder.
std::string OneKeyInputPath();

// One section of OneKeyInput.ini as stored (UTF-8).
struct OneKeyItemSettings {
    std::string name, key, enable, sexType, nationType, dateType, limitChar, itemText, sexList, nationList;

    bool Enabled() const { return enable == "1"; }
    // The format choices as numbers, 0 when not a number.
    int SexTypeValue() const;
    int NationTypeValue() const;
    int DateTypeValue() const;
    int LimitCharValue() const;
};
// Section n of file.
OneKeyItemSettings ReadOneKeyItem(int n, const std::string& file);
// Writes one key of section n (value in UTF-8); the file is left readable by its owner only. False when it
// could not be written.
bool WriteOneKeyItemValue(int n, const char* key, const std::string& value, const std::string& file);

// The config page's nine hot-key edits: texts[e - 1] is edit e's [HotKey] value.
std::array<std::string, 9> ReadHotKeyEditTexts(const std::string& quilletIni);
// Writes the nine edits to [HotKey]. False when a value could not be written.
bool WriteHotKeyEditTexts(const std::array<std::string, 9>& texts, const std::string& quilletIni);

// Section and key names of OneKeyInput.ini.
namespace onekeyini {
inline constexpr const char* kName = "Name";
inline constexpr const char* kKey = "Key";
inline constexpr const char* kEnable = "Enable";
inline constexpr const char* kSexType = "SexType";
inline constexpr const char* kNationType = "NationType";
inline constexpr const char* kDateType = "DateType";
inline constexpr const char* kLimitChar = "LimitChar";
inline constexpr const char* kItemText = "ItemText";
inline constexpr const char* kSexList = "SexList";
inline constexpr const char* kNationList = "NationList";
}  // namespace onekeyini
