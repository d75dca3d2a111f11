/*
 * Runs the reader's device test through the SDK entry points. It checks the port status, requires
 * three entry points, opens the port, then reads the SAM number, the IINSNDN number (from a file
 * the SDK writes) and a card. Each step adds a line through AddStep, and the first failing step
 * stops the run. RunDeviceTest adds the final success line and calls CloseComm whenever it is
 * present, whichever path was taken.
 */
#include "reader/DeviceTest.h"

#include "Paths.h"
#include "TextCodec.h"
#include "files/ReadTextFile.h"

namespace {

constexpr const char* kNoReader = "端口打开失败";

// The text up to the first NUL, without surrounding blanks, as UTF-8.
std::string Trimmed(const std::string& gbk) {
    // Cuts at the first NUL so the unused tail of a fixed buffer is dropped, then trims and
    // converts from GBK, replacing bytes that cannot be converted.
    return platform::GbkToUtf8Lossy(
        platform::Trim(std::string_view(gbk).substr(0, gbk.find('\0')), " \t\r\n"));
}

bool MeansSuccess(const std::string& result) {
    return result == "操作成功" || result == "没有该项内容" || result == "返回找卡成功信息" ||
           result == "正确";
}

// Adds the step's line; false (after an empty line) when the step failed.
bool AddStep(std::vector<DeviceTestLine>& lines, const std::string& detail, const std::string& result) {
    if (MeansSuccess(result)) {
        lines.push_back({detail, false});
        return true;
    }
    lines.push_back({detail + "调用结果：" + result, true});
    lines.push_back({"", false});
    return false;
}

bool RunSteps(TTessivo& reader, const std::string& portStatus, std::vector<DeviceTestLine>& lines) {
    // With an empty detail the only line is "调用结果：" plus the message, shown as failed.
    if (portStatus == kNoReader) return AddStep(lines, "", "端口打开失败,未检测到读卡机具");
    const TermbEntryPoints& sdk = reader.Sdk;
    if (sdk.InitComm == nullptr || sdk.GetSAMIDToStr == nullptr || sdk.Read_Content == nullptr)
        return AddStep(lines, "", TTessivo::kSdkMissingMessage);
    sdk.InitComm(reader.Port);

    char sam[31] = {};
    const int samResult = sdk.GetSAMIDToStr(reader.Port, sam, 0);
    // sam is zero-filled, so a number shorter than 31 bytes ends at its first NUL.
    if (!AddStep(lines, "SAM卡号:" + Trimmed(std::string(sam, sizeof sam)),
                 TTessivo::ResultText(TTessivo::kReaderStatus, samResult)))
        return false;

    const int iinResult = sdk.Read_Content(5);
    // Read_Content(5) is expected to have written IINSNDN.bin beside the executable; a missing
    // file gives an empty number, and only the first 29 bytes are used.
    const std::string iin =
        ReadTextFile(platform::JoinPath(platform::ExecutableDir(), "IINSNDN.bin")).substr(0, 29);
    if (!AddStep(lines, "IINSNDN号:" + Trimmed(iin),
                 TTessivo::ResultText(TTessivo::kPhotoDecoderResult, iinResult)))
        return false;

    const int readResult = sdk.Read_Content(1);
    return AddStep(lines, "读取身份证信息", TTessivo::ResultText(TTessivo::kPhotoDecoderResult, readResult));
}

}  // namespace

std::vector<DeviceTestLine> RunDeviceTest(TTessivo& reader, const std::string& portStatus) {
    std::vector<DeviceTestLine> lines{{"测试结果:", false}};
    if (RunSteps(reader, portStatus, lines)) lines.push_back({"测试结果:检测成功", false});
    if (reader.Sdk.CloseComm != nullptr) reader.Sdk.CloseComm();
    return lines;
}
