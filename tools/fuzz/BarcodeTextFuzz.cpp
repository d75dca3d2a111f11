// Whatever the barcode reader may return: the input cut at NUL bytes is the reader's list of type/data
// strings. It goes through the barcode JSON file, the code-page conversion, the character walk and the
// names and folders made from codes, whose results must stay single, usable names inside the folder.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TextCodec.h"
#include "save/CaptureSaving.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    const std::string_view input = fuzz::Bytes(data, size);
    const std::vector<std::string> codes = fuzz::Split(input, '\0');

    std::string json = "unchanged";
    if (imaging::BuildBarcodeJson(codes, &json)) {
        FUZZ_CHECK(codes.size() >= 2);
        FUZZ_CHECK(json.rfind("{\"Code\":[", 0) == 0 && json.size() >= 12 && json.substr(json.size() - 2) == "]}");
        std::string ansi;
        FUZZ_CHECK(imaging::ConvertToAnsi(json.c_str(), &ansi, imaging::kAnsiCodePage));
        // control characters never stand unescaped in the file
        for (char c : json) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    } else {
        FUZZ_CHECK(codes.size() < 2 && json == "unchanged");
    }

    for (const std::string& code : codes) {
        for (unsigned page : {imaging::kAnsiCodePage, imaging::kUtf8CodePage, imaging::kGbkCodePage,
                              imaging::kGb18030CodePage, 1252u}) {
            std::string out = "x";
            const bool ok = imaging::ConvertToAnsi(code.c_str(), &out, page);
            if (!ok) FUZZ_CHECK(out.empty());
            if (ok && (page == imaging::kAnsiCodePage || page == imaging::kUtf8CodePage)) FUZZ_CHECK(out == code);
            if (ok && page != imaging::kAnsiCodePage && page != imaging::kUtf8CodePage)
                FUZZ_CHECK(platform::IsValidUtf8(out));
        }
        for (bool utf8 : {true, false}) {
            for (size_t pos = 0; pos < code.size();) {
                const size_t len = imaging::CodeCharLength(code, pos, utf8);
                FUZZ_CHECK(len >= 1 && len <= 4);
                pos += len;
            }
        }
        const std::string name = imaging::BarcodeName(code);
        if (!name.empty()) FUZZ_CHECK(platform::IsValidUtf8(name));
        if (imaging::IsUsableName(name)) {
            FUZZ_CHECK(name.size() <= imaging::kMaxBarcodeNameBytes);
            FUZZ_CHECK(name.find('/') == std::string::npos && name != "." && name != "..");
            const std::string folder = fuzz::Scratch().Path();
            const std::string free = imaging::FreeOutputName(folder + "/" + name);
            FUZZ_CHECK(free.rfind(folder + "/", 0) == 0);
            FUZZ_CHECK(free.find('/', folder.size() + 1) == std::string::npos);
        }
    }
    (void)imaging::BarcodeName(input);
    (void)imaging::IsUsableName(input);
    return 0;
}
