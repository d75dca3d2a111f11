/*
 * Reads the branding file into the record, one field after another in a fixed order. ByteReader
 * walks the bytes and returns nothing when a read would pass the end. ReadScrambledString and
 * Picture build on it, and each rejects sizes above the header's limits. Load stores each field
 * only after it has been fully read, so a failure leaves the earlier fields set and the later ones
 * with their old values. IsOpenableLink decides whether OpenLink passes the link on to the opener.
 */
#include "CBrandingData.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "DebugOutput.h"
#include "FileReads.h"
#include "ILinkOpener.h"
#include "TextCodec.h"

namespace {

// Sequential reader over the file's bytes; every read checks what is left first.
class ByteReader {
public:
    explicit ByteReader(const std::string& data) : data_(data) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    // This never underflows, because every read checks Left first and so pos_ never passes the
    // size.
    uint64_t Left() const { return data_.size() - pos_; }

    std::optional<int32_t> Int() {
        if (Left() < 4) return std::nullopt;
        uint32_t v = 0;
        // The value is assembled little-endian. For example, the bytes 01 02 00 00 give 0x0201,
        // which is 513.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data_[pos_ + i]);
        pos_ += 4;
        return static_cast<int32_t>(v);
    }

    std::optional<std::string_view> Bytes(uint64_t n) {
        // n is compared as a 64-bit value, so a large count times 4 cannot wrap around into a
        // small one.
        if (Left() < n) return std::nullopt;
        std::string_view out(data_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return out;
    }

private:
    const std::string& data_;
    size_t pos_ = 0;
};

// Counts UTF-8 characters by their lead bytes, skipping continuation bytes. For example,
// "h\xC3\xA9llo" with maxChars 2 gives back its first three bytes, "hé".
std::string CutChars(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

std::optional<std::string> ReadScrambledString(ByteReader& r) {
    auto n = r.Int();
    // Negative and oversized counts are refused before any multiplication, which keeps count*4 at
    // or below 16384.
    if (!n || *n < 0 || static_cast<uint32_t>(*n) > CBrandingData::kMaxStringChars) return std::nullopt;
    const uint64_t count = static_cast<uint32_t>(*n);
    auto a = r.Bytes(count * 4);
    if (!a) return std::nullopt;
    auto b = r.Bytes(count * 4);
    if (!b) return std::nullopt;
    std::string raw(static_cast<size_t>(count), '\0');
    for (size_t i = 0; i < count; ++i) {
        uint32_t av = 0, bv = 0;
        for (int k = 3; k >= 0; --k) {
            av = (av << 8) | static_cast<unsigned char>((*a)[i * 4 + k]);
            bv = (bv << 8) | static_cast<unsigned char>((*b)[i * 4 + k]);
        }
        // The subtraction is unsigned and wraps. For example, A=5 and B=0x103 give 0xFE.
        raw[i] = static_cast<char>((bv - av) & 0xFF);
    }
    // the text ends at its first NUL, as a C string would
    if (auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
    // Bytes that are not valid GBK do not fail the read, because the conversion is lossy.
    return platform::GbkToUtf8Lossy(raw);
}

// height, then (when height is not 0, or always for the logo) width and padded BGR rows.
std::optional<cv::Mat> Picture(ByteReader& r, bool zeroHeightEnds) {
    auto h = r.Int();
    if (!h || *h < 0 || *h > CBrandingData::kMaxPictureSide) return std::nullopt;
    // For the splash, a height of 0 ends the picture without reading a width. The logo always
    // reads its width.
    if (*h == 0 && zeroHeightEnds) return cv::Mat();
    auto w = r.Int();
    if (!w || *w < 0 || *w > CBrandingData::kMaxPictureSide) return std::nullopt;
    const uint64_t rowBytes = static_cast<uint64_t>(*w) * 3;
    // Rows are padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes of pixels and
    // a stride of 16.
    const uint64_t stride = (rowBytes + 3) / 4 * 4;
    auto pixels = r.Bytes(stride * static_cast<uint64_t>(*h));
    if (!pixels) return std::nullopt;
    // The padded rows are consumed first, so a zero-sided picture still leaves the reader after
    // its data. With a side of 0, that data is 0 bytes.
    if (*w == 0 || *h == 0) return cv::Mat();
    cv::Mat image(*h, *w, CV_8UC3);
    for (int y = 0; y < *h; ++y)
        std::copy_n(pixels->data() + static_cast<size_t>(y) * stride, static_cast<size_t>(rowBytes),
                    image.ptr<char>(y));
    return image;
}

}  // namespace

CBrandingData& BrandingRecord() {
    // A function-local static, built on the first call and shared by every caller.
    static CBrandingData record;
    return record;
}

int CBrandingData::Load(const std::string& path) {
    // shipped beside the program, so any owner's; a FIFO or device at the name is never read
    const platform::WholeFile file =
        platform::ReadWholeFile(path, CBrandingData::kMaxFileBytes, platform::FileOwner::Anyone);
    if (!file.Ok()) {
        // a program without branding is the usual case; a branding file that is there but refused is
        // the installer's to know (the debug log), the program runs on without it
        const char* why = file.fault == platform::ReadFault::NotRegular ? "it is not a regular file"
                          : file.fault == platform::ReadFault::TooLarge
                              ? "it is larger than any branding file"
                              : std::strerror(file.error);
        // A missing file is the usual case and goes unlogged. The other refusals are logged, and
        // every refusal returns -1.
        if (file.fault != platform::ReadFault::Missing)
            platform::DebugPrint("branding file %s not read: %s\n", path.c_str(), why);
        return -1;
    }
    const std::string& data = file.bytes;
    // what was read before a field that does not fit stays; the rest is said in the debug log
    auto damaged = [&path](const char* field) {
        platform::DebugPrint("branding file %s is damaged: its %s does not fit; read up to there\n",
                             path.c_str(), field);
        return 0;
    };

    ByteReader r(data);
    auto logoPicture = Picture(r, false);
    if (!logoPicture) return damaged("logo");
    logo = *logoPicture;
    auto linkText = ReadScrambledString(r);
    if (!linkText) return damaged("link");
    link = *linkText;
    auto splashPicture = Picture(r, true);
    if (!splashPicture) return damaged("splash picture");
    splash = *splashPicture;
    auto devices = ReadScrambledString(r);
    if (!devices) return damaged("device list");
    // The old entries are cleared only once a new device list has been read whole.
    deviceEntries.clear();
    size_t start = 0;
    // Splits on ';'. For example, "a;;b;" gives "a", "" and "b", with no empty entry after the
    // final ';'.
    for (size_t semi; (semi = devices->find(';', start)) != std::string::npos; start = semi + 1)
        deviceEntries.push_back(devices->substr(start, semi - start));
    if (start < devices->size()) deviceEntries.push_back(devices->substr(start));

    // The remaining fields are optional. Ending the file here keeps their current values.
    if (r.AtEnd()) return 0;
    auto flag = r.Bytes(4);
    if (!flag) return damaged("notice flag");
    // Only bytes 0 and 1 decide the flag. Bytes 2 and 3 are skipped.
    noticeFlag = (*flag)[0] != (*flag)[1];
    if (r.AtEnd()) return 0;
    // The unused string is read only to step past it, and its text is thrown away.
    if (!ReadScrambledString(r)) return damaged("unused text");
    if (r.AtEnd()) return 0;
    auto titleText = ReadScrambledString(r);
    if (!titleText) return damaged("title");
    title = CutChars(*titleText, kMaxTextChars);
    if (r.AtEnd()) return 0;
    auto notice = ReadScrambledString(r);
    if (!notice) return damaged("notice text");
    noticeText = CutChars(*notice, kMaxTextChars);
    return 0;
}

bool IsOpenableLink(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos) return false;
    // The scheme is everything before the first ':', lowercased so that "HTTP" and "http" match.
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    // no control characters or blanks, which the desktop's handlers may split on
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return false;
    // A mailto address needs at least one character after the colon.
    if (scheme == "mailto") return address.size() > colon + 1;
    return address.compare(colon, 3, "://") == 0 && address.size() > colon + 3;
}

bool CBrandingData::OpenLink(ILinkOpener& opener) const {
    // OpenLink calls the opener only for a link that passes IsOpenableLink.
    if (!IsOpenableLink(link)) return false;
    return opener.Open(link);
}
