/*
 * Implements the card-reader driver. LoadSdk fills the TermbEntryPoints table that every later SDK
 * call goes through. OpenPort and ScanPorts find a port that answers, and ReadCard reads one card,
 * with FetchCardData copying its text and photo into Card. ReadExtraAddress opens Port again to
 * fetch the extra address. ReaderAborted is shared state: OpenPort sets it on a fatal open, and
 * ScanPorts stops on it. After each read the functions work on the files the SDK leaves in the
 * executable's folder.
 */
#include "reader/TTessivo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "FileWrites.h"
#include "Paths.h"
#include "files/ReadTextFile.h"

// Cleared by the constructor and at the start of every OpenPort, so it reflects only the latest
// open attempt.
std::atomic<bool> ReaderAborted{false};

namespace {

constexpr int kExtraAddressRead = 0x90;
constexpr int kNoSuchContent = 0x91;

// Every file the SDK leaves is looked up in the executable's folder through this helper.
std::string InExeDir(const char* name) {
    return platform::JoinPath(platform::ExecutableDir(), name);
}

// The slot is assigned even when the lookup fails. A missing entry point therefore leaves its slot
// null rather than holding an old value.
template <typename Fn>
bool Bind(const platform::DynamicLibrary& lib, const char* name, Fn& slot) {
    slot = lib.Function<Fn>(name);
    return slot != nullptr;
}

}  // namespace

TTessivo::TTessivo(int port) : Port(port) {
    ReaderAborted = false;
}

TTessivo::~TTessivo() = default;

bool TTessivo::LoadSdk(std::string& message) {
    message.clear();
    // Sdk is reset first, so after a failed load every entry point is null; OpenPort relies on
    // this when it tests InitComm.
    Sdk = TermbEntryPoints{};
    if (!SdkModule.Load("termb")) {
        message = kSdkMissingMessage;
        return false;
    }
    // Binds into a local table, which is copied to Sdk only once every required entry point was
    // found.
    TermbEntryPoints e;
    const char* missing = nullptr;
    // Keeps only the first missing required name. If both Authenticate and GetAppAddress are
    // missing, the message names Authenticate.
    auto need = [&](bool bound, const char* name) {
        if (!bound && missing == nullptr) missing = name;
    };
    need(Bind(SdkModule, "InitComm", e.InitComm), "InitComm");
    need(Bind(SdkModule, "CloseComm", e.CloseComm), "CloseComm");
    need(Bind(SdkModule, "Authenticate", e.Authenticate), "Authenticate");
    need(Bind(SdkModule, "Read_Content", e.Read_Content), "Read_Content");
    // The remaining entry points are optional: a failed bind leaves the slot null without failing
    // the load.
    Bind(SdkModule, "GetPeopleName", e.GetPeopleName);
    Bind(SdkModule, "GetPeopleSex", e.GetPeopleSex);
    Bind(SdkModule, "GetPeopleNation", e.GetPeopleNation);
    Bind(SdkModule, "GetPeopleAddress", e.GetPeopleAddress);
    Bind(SdkModule, "GetPeopleBirthday", e.GetPeopleBirthday);
    Bind(SdkModule, "GetPeopleIDCode", e.GetPeopleIDCode);
    Bind(SdkModule, "GetDepartment", e.GetDepartment);
    Bind(SdkModule, "GetStartDate", e.GetStartDate);
    Bind(SdkModule, "GetEndDate", e.GetEndDate);
    Bind(SdkModule, "GetReserve", e.GetReserve);
    Bind(SdkModule, "GetPhotoBMP", e.GetPhotoBMP);
    Bind(SdkModule, "SetBaseData", e.SetBaseData);
    Bind(SdkModule, "SetPhotoData", e.SetPhotoData);
    need(Bind(SdkModule, "GetSAMIDToStr", e.GetSAMIDToStr), "GetSAMIDToStr");
    need(Bind(SdkModule, "GetIdCardTxtInfo", e.GetIdCardTxtInfo), "GetIdCardTxtInfo");
    need(Bind(SdkModule, "GetAppAddress", e.GetAppAddress), "GetAppAddress");
    if (missing != nullptr) {
        // Unloading makes IsLoaded false, so ReadCard and ReadExtraAddress return early
        // afterwards.
        SdkModule.Unload();
        message = std::string("错误：termb.dll缺少函数") + missing + "！";
        return false;
    }
    Sdk = e;
    return true;
}

// Looks the code up within its kind, and each kind has its own fallback text. For example, kind 1
// with code 144 gives the success text, and kind 1 with code 7 falls to the default.
std::string TTessivo::ResultText(int kind, int code) {
    if (kind == kReaderStatus) {
        switch (code) {
            case 1:
                return "端口打开失败/端口尚未打开/端口号不合法";
            case 2:
                return "PC接收超时，在规定的时间内未接收到规定长度的数据。";
            case 3:
                return "PC判断校验和错";
            case 4:
                return "USB设备未配置";
            case 5:
                return "该SAM串口不可用，只在SDT_GetCOMBaud时才有可能返回";
            case 6:
                return "USB设备被禁用";
            case 16:
                return "SAM判断校验和错";
            case 17:
                return "SAM接收超时，在规定的时间内未接收到规定长度的数据。";
            case 33:
                return "接收业务终端的命令错误，包括命令中的各种数值或逻辑搭配错误";
            case 35:
                return "越权的操作申请";
            case 49:
                return "卡认证机具失败";
            case 50:
                return "机具认证卡失败";
            case 51:
                return "信息验证错误";
            case 52:
                return "尚未找卡，不能进行对卡的操作";
            case 64:
                return "无法识别的卡类型";
            case 65:
                return "读卡操作失败";
            case 80:
                return "写卡操作失败";
            case 96:
                return "自检失败，不能接收命令";
            case 97:
                return "用户登录失败";
            case 102:
                return "KDC没有下载正式密钥";
            case 128:
                return "找卡不成功";
            case 129:
                return "选卡不成功";
            case 144:
                return "操作成功";
            case 145:
                return "没有该项内容";
            case 159:
                return "返回找卡成功信息";
            case 255:
                return "未选择需要测试的函数！";
            default:
                return "未知的sdtapi.dll错误类型";
        }
    }
    if (kind == kPhotoDecoderResult) {
        switch (code) {
            case 0:
                return "读卡错误";
            case 1:
                return "正确";
            case -6:
                return "设备连接错误";
            case -4:
                return "wlt文件格式错误";
            case -3:
                return "wlt文件打开错误";
            case -2:
                return "wlt文件后缀错误";
            case -1:
                return "相片解码错误";
            default:
                return "未知的WltRS.dll错误类型";
        }
    }
    return "未知的调用类型";
}

int OpenPort(TTessivo& reader, int port) {
    ReaderAborted = false;
    // Without a bound InitComm the result is 0, which every caller treats as a closed port.
    if (reader.Sdk.InitComm == nullptr) return 0;
    try {
        const int r = reader.Sdk.InitComm(port);
        if (r == -2) ReaderAborted = true;
        return r;
    } catch (...) {
        ReaderAborted = true;
        return 0;
    }
}

bool ScanPorts(TTessivo& reader) {
    reader.Port = 0;
    int found = 0;
    // USB ports 1001..1016 are tried before serial ports 1..16. If no USB port answers and serial
    // port 3 returns exactly 1, Port becomes 3.
    for (int first : {1001, 1}) {
        for (int port = first; port < first + 16 && found == 0; ++port) {
            if (OpenPort(reader, port) == 1) {
                found = port;
            } else if (ReaderAborted) {
                // A fatal open ends the scan at once, leaving Port at 0.
                return false;
            }
        }
        if (found != 0) break;
    }
    if (found == 0) return false;
    reader.Port = found;
    // Each successful scan replaces the previous settings object.
    reader.PortSettings = std::make_unique<IniStruct>();
    reader.PortSettings->WritePortNum(found);
    return true;
}

void FetchCardData(TTessivo& reader) {
    // The text part is zeroed before the SDK fills it, so no field of the previous card survives.
    std::memset(&reader.Card.text, 0, sizeof reader.Card.text);
    reader.Sdk.GetIdCardTxtInfo(&reader.Card);

    const std::string wlt = ReadTextFile(InExeDir("XP.wlt"));
    // The copy is clamped to the photo field. A 700-byte file fills 700 bytes and the memset
    // zeroes the rest, and an empty read leaves the whole field zero.
    const size_t n = std::min(wlt.size(), sizeof reader.Card.photo);
    std::memcpy(reader.Card.photo, wlt.data(), n);
    std::memset(reader.Card.photo + n, 0, sizeof reader.Card.photo - n);

    const std::string zp = InExeDir("zp.bmp");
    const std::string photo = InExeDir("photo.bmp");
    // If the copy fails, the old photo.bmp is removed so that another card's photo is never shown.
    if (!platform::CopyFileReplacing(zp, photo, platform::FileAccess::OwnerOnly)) {
        std::error_code ec;
        std::filesystem::remove(photo, ec);
    }
}

int ReadCard(TTessivo& reader) {
    if (!reader.IsLoaded() || reader.Sdk.Read_Content == nullptr) return 2;
    int result = 0;
    // The result of Authenticate is ignored; only Read_Content decides the outcome.
    reader.Sdk.Authenticate();
    const int read = reader.Sdk.Read_Content(1);
    // The reader library writes the photo files with modes of its own: they hold card data.
    for (const char* name : {"XP.wlt", "zp.bmp"}) platform::TightenToOwnerOnly(InExeDir(name));
    if (read == 1) {
        FetchCardData(reader);
        result = 1;
    } else {
        result = 2;
    }
    // CloseComm runs after both a good and a failed read.
    if (reader.CloseAfterUse) reader.Sdk.CloseComm();
    return result;
}

void ReadAppAddress(TTessivo& reader) {
    reader.Sdk.GetAppAddress(1, reader.Card.text.extraAddress, 70);
}

bool ReadExtraAddress(TTessivo& reader) {
    // Calls InitComm directly rather than OpenPort, so ReaderAborted is left untouched here.
    if (!reader.IsLoaded() || reader.Sdk.InitComm == nullptr) return false;
    bool result = false;
    if (reader.Sdk.InitComm(reader.Port) == 1) {
        const int c = reader.Sdk.Read_Content(3);
        // Only this result fills the field. The no-such-content result also counts as success but
        // leaves the field as it was, and any other result gives false.
        if (c == kExtraAddressRead) {
            ReadAppAddress(reader);
            result = true;
        } else if (c == kNoSuchContent) {
            result = true;
        }
    }
    // CloseComm also runs when the port failed to open.
    if (reader.CloseAfterUse) reader.Sdk.CloseComm();
    return result;
}
