#include "IniEngine.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "FileWrites.h"
#include "TextCodec.h"

namespace platform {
namespace {

// Well-formed UTF-8 has no ASCII bytes inside multi-byte characters; GBK does.
bool LooksUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len = (b >= 0xC2 && b <= 0xDF)   ? 2
                  : (b >= 0xE0 && b <= 0xEF) ? 3
                  : (b >= 0xF0 && b <= 0xF4) ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// Folds ASCII letters that stand alone; double-byte GBK characters are kept exactly.
std::string Fold(std::string_view s) {
    std::string out(s);
    const bool utf8 = LooksUtf8(s);
    for (size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0x80) {
            if (!utf8 && b >= 0x81 && b <= 0xFE && i + 1 < out.size()) {
                auto t = static_cast<unsigned char>(out[i + 1]);
                if (t >= 0x40 && t <= 0xFE && t != 0x7F) ++i;  // skip the trail byte
            }
            continue;
        }
        if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b - 'A' + 'a');
    }
    return out;
}

bool IsComment(std::string_view t) {
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// Section header name when the trimmed line is "[name]"-shaped.
std::optional<std::string_view> SectionName(std::string_view raw) {
    std::string_view t = Trim(raw);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool SplitKeyValue(std::string_view raw, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(raw);
    if (t.empty() || IsComment(t) || t.front() == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

bool NameAllowed(std::string_view n) {
    return !n.empty() && IniValueAllowed(n) && Trim(n).size() == n.size();
}

bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

}  // namespace

bool IniNameEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Fold(a) == Fold(b);
}

bool IniValueAllowed(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

IniDocument::IniDocument(std::string_view text) {
    if (text.empty()) return;
    size_t pos = 0;
    bool sawCrlf = false, decided = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        if (nl != std::string_view::npos && !decided) {
            sawCrlf = crlf;
            decided = true;
        }
        lines_.push_back({std::string(line)});
        if (nl == std::string_view::npos) {
            finalNewline_ = false;
            break;
        }
        pos = nl + 1;
    }
    if (sawCrlf) eol_ = "\r\n";
}

std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].raw);
        if (!name || !IniNameEquals(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].raw)) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->first; i < range->second; ++i) {
        std::string_view k, v;
        if (SplitKeyValue(lines_[i].raw, k, v) && IniNameEquals(k, key)) return Unquote(v);
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Section(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto range = FindSection(section);
    if (!range) return out;
    for (size_t i = range->first; i < range->second; ++i) {
        std::string_view k, v;
        if (!SplitKeyValue(lines_[i].raw, k, v)) continue;
        bool seen = false;
        for (auto& e : out)
            if (IniNameEquals(e.first, k)) seen = true;
        if (!seen) out.emplace_back(std::string(k), Unquote(v));
    }
    return out;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> out;
    for (auto& l : lines_)
        if (auto n = SectionName(l.raw)) out.emplace_back(*n);
    return out;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!NameAllowed(section) || section.find(']') != std::string_view::npos) return false;
    if (!NameAllowed(key) || key.find('=') != std::string_view::npos || key.front() == '[' || IsComment(key))
        return false;
    if (!IniValueAllowed(value)) return false;
    std::string line = std::string(key) + "=" + std::string(value);
    auto range = FindSection(section);
    if (!range) {
        lines_.push_back({"[" + std::string(section) + "]"});
        lines_.push_back({line});
        return true;
    }
    size_t lastContent = range->first;  // insert after the header when the section has no content
    for (size_t i = range->first; i < range->second; ++i) {
        std::string_view k, v;
        if (SplitKeyValue(lines_[i].raw, k, v) && IniNameEquals(k, key)) {
            lines_[i].raw = line;
            return true;
        }
        if (!Trim(lines_[i].raw).empty()) lastContent = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent), Line{line});
    return true;
}

std::string IniDocument::Text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].raw;
        if (i + 1 < lines_.size() || finalNewline_) out += eol_;
    }
    return out;
}

std::optional<IniDocument> IniLoad(const std::string& path) {
    std::string text;
    if (!ReadWhole(path, text)) return std::nullopt;
    return IniDocument(text);
}

bool IniSave(const std::string& path, const IniDocument& doc) {
    return AtomicReplaceFile(path, doc.Text());
}

std::optional<std::string> IniRead(const std::string& path, std::string_view section, std::string_view key) {
    auto doc = IniLoad(path);
    if (!doc) return std::nullopt;
    return doc->Get(section, key);
}

bool IniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value) {
    return IniWriteAll(path, {IniEntry{std::string(section), std::string(key), std::string(value)}});
}

bool IniWriteAll(const std::string& path, const std::vector<IniEntry>& entries) {
    // Threads of one program that write the same file would otherwise each replace it with their own
    // read of the old contents, and one write would be lost.
    static std::mutex writeLock;
    std::lock_guard<std::mutex> guard(writeLock);
    IniDocument doc;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        auto loaded = IniLoad(path);
        if (!loaded) return false;  // exists but unreadable: never write over it
        doc = std::move(*loaded);
    }
    for (const auto& e : entries)
        if (!doc.Set(e.section, e.key, e.value)) return false;
    return IniSave(path, doc);
}

}  // namespace platform
