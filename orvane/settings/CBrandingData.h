#pragma once
// The branding record read from data.dat beside the executable: logo, splash picture, link, window title
// and notice line, plus the ids of the document camera that device selection chose.
//
// data.dat holds, in order and without gaps (integers are 32-bit little-endian):
//   logo height, logo width, logo rows; link; splash height (0: no splash, and no width and rows follow),
//   splash width, splash rows; device list (entries separated by ';'); notice flag (4 bytes: set when
//   byte 0 differs from byte 1); one unused string; title; notice text.
// Picture rows are blue-green-red triples, top row first, each row padded to a multiple of 4 bytes.
// A string is a count n, then n values A and n values B; character i is the low byte of B[i] - A[i], the
// characters forming GBK text. The file may end after the device list, the notice flag or the unused
// string; later fields then keep their values.
// Picture sides above kMaxPictureSide, strings of more than kMaxStringChars characters and fields that
// would reach past the end of the file end the reading; what was read before stays. A file larger than
// the largest such file (kMaxFileBytes) is not read at all. The one process-wide record is BrandingRecord();
// it is filled at start-up on the GUI thread and only read afterwards.
#include <opencv2/core.hpp>
#include <cstdint>
#include <string>
#include <vector>

class ILinkOpener;

class CBrandingData {
public:
    // Largest picture side accepted: the splash is shown whole on the screen, the logo in the strip.
    static constexpr int kMaxPictureSide = 4096;
    // Longest string accepted, in characters (a link, the device list, ...).
    static constexpr uint32_t kMaxStringChars = 4096;
    // Longest title and notice text kept, in characters.
    static constexpr size_t kMaxTextChars = 255;
    // The largest file the layout can hold within those bounds: two pictures, five strings, the flag.
    static constexpr uint64_t kMaxPictureBytes =
        (static_cast<uint64_t>(kMaxPictureSide) * 3 + 3) / 4 * 4 * kMaxPictureSide;
    static constexpr uint64_t kMaxFileBytes =
        2 * (8 + kMaxPictureBytes) + 5 * (4 + 8 * static_cast<uint64_t>(kMaxStringChars)) + 4;

    std::string link;
    cv::Mat logo;    // 8-bit BGR; empty when the file has none
    cv::Mat splash;  // 8-bit BGR; empty when the file has none
    std::vector<std::string> m_matchedDeviceIds;
    std::vector<std::string> deviceEntries;
    bool noticeFlag = true;
    std::string title;
    std::string noticeText;

    // Reads the branding file at path. -1 when path is empty or the file cannot be read (missing, larger
    // than kMaxFileBytes, or no regular file: a FIFO or device there is never read; the record keeps its
    // values); 0 otherwise, also for a truncated or corrupt file. A file that is there but not read, and
    // the field where a damaged file stops, are said in the debug log (platform::DebugPrint).
    int Load(const std::string& path);

    // Opens link through opener when it is an http, https or mailto address; false for anything else
    // (other schemes, local files, an empty link) and when the opener fails.
    bool OpenLink(ILinkOpener& opener) const;
};

// The one process-wide branding record.
CBrandingData& BrandingRecord();

// Whether address is an http, https or mailto address (the scheme compared regardless of case).
bool IsOpenableLink(const std::string& address);
