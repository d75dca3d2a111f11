/*
 * Carries out the settings object over one INI path: each getter reads a single key through Read,
 * and writes go through Write or WriteIniValues with owner-only access. Open writes the
 * first-start values only when nothing stands at the path or it is an empty regular file. ReadSys
 * loads the four reading fields from the file. WriteSys writes those four keys in one replace and
 * copies them into the fields only after it succeeds. Numbers are parsed by ParseInt, and ToInt
 * adds a default for each key.
 */
#include "settings/IniStruct.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "FileWrites.h"
#include "IniEngine.h"
#include "TextCodec.h"
#include "records/RecordsDatabase.h"
#include "settings/IniHelpers.h"
#include "Paths.h"

namespace {
// Written as "1"/"0", which ReadBool reads back as true/false through ToInt.
const char* BoolText(bool value) {
    return value ? "1" : "0";
}
}  // namespace

IniStruct::IniStruct() : path_(DefaultPath()) {}

std::string IniStruct::DefaultPath() {
    return platform::JoinPath(platform::ExecutableDir(), kFileName);
}

int IniStruct::ToInt(const std::string& text, int fallback) {
    return ParseInt(text).value_or(fallback);
}

std::optional<int> IniStruct::ParseInt(const std::string& text) {
    // Values come trimmed from ReadIniValue, so any space left inside the text makes it no number.
    if (text.empty()) return std::nullopt;
    size_t pos = 0;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // A sign or prefix with no digits after it, such as "+", "$" or "0x", is no number.
    if (pos >= text.size()) return std::nullopt;
    long long value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // One past INT_MAX is let through so that "-2147483648" reaches INT_MIN. Stopping here
        // also keeps the next step (at most about 2^31 * 16 + 15) far inside long long.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Rejects a positive 2147483648, which passed the loop but is not negated.
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

std::string IniStruct::Read(const char* section, const char* key) const {
    platform::EnsureOwnerOnlyFile(path_);
    return ReadIniValue(section, key, path_);
}

bool IniStruct::Write(const char* section, const char* key, const std::string& value) const {
    platform::EnsureOwnerOnlyFile(path_);
    return WriteIniValue(section, key, value, path_, platform::FileAccess::OwnerOnly);
}

// A missing key gives "" and so the fallback 1, which is true. "0" gives false, and text that is
// no number such as "abc" gives true.
bool IniStruct::ReadBool(const char* key) const {
    return ToInt(Read(kSys, key), 1) != 0;
}

bool IniStruct::Open(bool saveReadInfo, bool remainMsg, const std::string& keepTime, bool cycRead) {
    path_ = DefaultPath();
    startValuesError_ = 0;
    std::error_code ec;
    // An error while checking counts as something existing, so an unreadable name is never written
    // over.
    const bool exists = std::filesystem::exists(path_, ec) || ec;
    if (exists &&
        !(std::filesystem::is_regular_file(path_, ec) && std::filesystem::file_size(path_, ec) == 0)) {
        platform::TightenToOwnerOnly(path_);  // one made before this rule, or by hand
        // A file that holds settings returns false with startValuesError_ left at 0, so this is
        // not a failed write.
        return false;
    }
    platform::EnsureOwnerOnlyFile(path_);
    const std::vector<platform::IniEntry> values{{kSys, kSaveReadInfo, BoolText(saveReadInfo)},
                                                 {kSys, kRemainMsg, BoolText(remainMsg)},
                                                 {kSys, kCycRead, BoolText(cycRead)},
                                                 {kSys, kCycTime, keepTime},
                                                 {kSys, kLeft, "50"},
                                                 {kSys, kTop, "50"}};
    if (WriteIniValues(values, path_, platform::FileAccess::OwnerOnly)) return true;
    // Falls back to EIO so that a failure never reports 0.
    startValuesError_ = errno != 0 ? errno : EIO;
    return false;
}

void IniStruct::ReadSys() {
    cycRead_ = ReadBool(kCycRead);
    remainMsg_ = ReadBool(kRemainMsg);
    saveReadInfo_ = ReadBool(kSaveReadInfo);
    const std::string keep = Read(kSys, kCycTime);
    cycTime_ = keep.empty() ? "0" : keep;
}

bool IniStruct::WriteSys(bool saveReadInfo, bool remainMsg, const std::string& keepTime, bool cycRead) {
    platform::EnsureOwnerOnlyFile(path_);
    const std::vector<platform::IniEntry> entries{{kSys, kSaveReadInfo, BoolText(saveReadInfo)},
                                                  {kSys, kRemainMsg, BoolText(remainMsg)},
                                                  {kSys, kCycTime, keepTime},
                                                  {kSys, kCycRead, BoolText(cycRead)}};
    // On failure the fields keep their old values, matching the file that was left unchanged.
    if (!WriteIniValues(entries, path_, platform::FileAccess::OwnerOnly)) return false;
    saveReadInfo_ = saveReadInfo;
    remainMsg_ = remainMsg;
    cycTime_ = keepTime;
    cycRead_ = cycRead;
    return true;
}

bool IniStruct::WritePortNum(int32_t port) {
    // The field takes the port even when the write then fails.
    portNum_ = port;
    return Write(kSys, kPortNum, std::to_string(port));
}

int32_t IniStruct::ReadPortNum() {
    portNum_ = ToInt(Read(kSys, kPortNum), 1);
    return portNum_;
}

int IniStruct::CycTimeSeconds() const {
    return ToInt(cycTime_, 0);
}

std::optional<int> IniStruct::ReadLeft() const {
    return ParseInt(Read(kSys, kLeft));
}
std::optional<int> IniStruct::ReadTop() const {
    return ParseInt(Read(kSys, kTop));
}

std::string IniStruct::ReadTitle() const {
    return Read(kSys, kTitle);
}
std::string IniStruct::ReadPrintTitleFlag() const {
    return Read(kSys, kPrintTitleFlag);
}
bool IniStruct::ReadCaptionBelow() const {
    // An exact, case-sensitive match: "up" or a missing key puts the caption below.
    return Read(kSys, kPostion) != kPostionUp;
}
int IniStruct::ReadFace() const {
    return ToInt(Read(kPrint, kFace), kDefaultFace);
}
std::string IniStruct::ReadProportionText() const {
    return Read(kPrint, kProportion);
}
int IniStruct::ReadProportion() const {
    return ToInt(ReadProportionText(), 100);
}
int IniStruct::ReadAotoJPG() const {
    return ToInt(Read(kPrint, kAotoJPG), 0);
}
std::string IniStruct::ReadDbPass() const {
    const std::string gbk = Read(kSys, kDbPass);
    if (gbk.empty()) return RecordsDatabase::kDefaultPassword;
    std::string utf8;
    // When the GBK conversion fails, the raw bytes are returned unchanged.
    return platform::GbkToUtf8(gbk, utf8) ? utf8 : gbk;
}
