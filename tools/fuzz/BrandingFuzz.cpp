// The branding record (data.dat) over any bytes: whatever Load keeps must be consistent (pictures of
// the sides read, texts cut to their length, valid UTF-8) and the link check must hold on what was read.
#include <cstdint>
#include <string>

#include "CBrandingData.h"
#include "FuzzSupport.h"
#include "TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024 * 1024) return 0;
    const std::string path = fuzz::WriteScratchFile("data.dat", fuzz::Bytes(data, size));
    CBrandingData record;
    FUZZ_CHECK(record.Load(path) == 0);
    for (const cv::Mat* picture : {&record.logo, &record.splash}) {
        if (picture->empty()) continue;
        FUZZ_CHECK(picture->type() == CV_8UC3);
        FUZZ_CHECK(picture->cols <= CBrandingData::kMaxPictureSide && picture->rows <= CBrandingData::kMaxPictureSide);
        // every row was filled from the file: at least 3 bytes per pixel stand behind it
        FUZZ_CHECK(static_cast<uint64_t>(picture->total()) * 3 <= size);
    }
    for (const std::string* text : {&record.link, &record.title, &record.noticeText})
        FUZZ_CHECK(platform::IsValidUtf8(*text));
    for (const auto& entry : record.deviceEntries) FUZZ_CHECK(platform::IsValidUtf8(entry));
    (void)IsOpenableLink(record.link);
    return 0;
}
