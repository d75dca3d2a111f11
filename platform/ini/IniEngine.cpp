#include "IniEngine.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "FileReads.h"
#include "FileWrites.h"
#include "TextCodec.h"

namespace platform {
namespace {

// Length of the character at s[i]: UTF-8 text has no ASCII bytes inside its multi-byte characters, so
// it is walked byte by byte; anything else is taken for GBK, whose second bytes may be ASCII.
size_t CharLength(std::string_view s, size_t i, bool utf8) {
    return utf8 ? 1 : std::max<size_t>(GbkCharLength(s, i), 1);
}

// Position of the ASCII character c where it stands alone in s (never the second byte of a GBK
// double-byte character); npos when there is none.
size_t FindStandalone(std::string_view s, char c) {
    const bool utf8 = IsValidUtf8(s);
    for (size_t i = 0; i < s.size(); i += CharLength(s, i, utf8))
        if (s[i] == c) return i;
    return std::string_view::npos;
}

// Folds ASCII letters that stand alone; double-byte GBK characters are kept exactly.
std::string Fold(std::string_view s) {
    std::string out(s);
    const bool utf8 = IsValidUtf8(s);
    for (size_t i = 0; i < out.size(); i += CharLength(out, i, utf8))
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

bool IsComment(std::string_view t) {
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// Section header name when the trimmed line is "[name]"-shaped.
std::optional<std::string_view> SectionName(std::string_view raw) {
    std::string_view t = Trim(raw);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const size_t close = FindStandalone(t.substr(1), ']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close));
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
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl == std::string_view::npos) {
            lines_.push_back({std::string(line), std::string()});
            finalNewline_ = false;
            break;
        }
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        lines_.push_back({std::string(line), crlf ? "\r\n" : "\n"});
        if (lines_.size() == 1) eol_ = lines_.front().eol;  // lines added later end like the first
        pos = nl + 1;
    }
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
    if (!NameAllowed(section) || FindStandalone(section, ']') != std::string_view::npos) return false;
    // The header written must read back as this very name: a name ending in a lone GBK lead byte would
    // take the closing ']' for its second byte, and every later write would add the section again.
    const std::string header = "[" + std::string(section) + "]";
    if (SectionName(header) != section) return false;
    if (!NameAllowed(key) || key.find('=') != std::string_view::npos || key.front() == '[' || IsComment(key))
        return false;
    if (!IniValueAllowed(value)) return false;
    std::string line = std::string(key) + "=" + std::string(value);
    auto range = FindSection(section);
    if (!range) {
        lines_.push_back({"[" + std::string(section) + "]", std::string()});
        lines_.push_back({line, std::string()});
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
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent), Line{line, std::string()});
    return true;
}

std::string IniDocument::Text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].raw;
        if (i + 1 < lines_.size() || finalNewline_) out += lines_[i].eol.empty() ? eol_ : lines_[i].eol;
    }
    return out;
}

std::optional<IniDocument> IniLoad(const std::string& path) {
    const WholeFile file = ReadWholeFile(path, kSettingsFileMaxBytes);
    if (!file.Ok()) {
        errno = file.error;
        return std::nullopt;
    }
    return IniDocument(file.bytes);
}

bool IniSave(const std::string& path, const IniDocument& doc, FileAccess access) {
    return AtomicReplaceFile(path, doc.Text(), access);
}

std::optional<std::string> IniRead(const std::string& path, std::string_view section, std::string_view key) {
    auto doc = IniLoad(path);
    if (!doc) return std::nullopt;
    return doc->Get(section, key);
}

bool IniWrite(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
              FileAccess access) {
    return IniWriteAll(path, {IniEntry{std::string(section), std::string(key), std::string(value)}}, access);
}

bool IniWriteAll(const std::string& path, const std::vector<IniEntry>& entries, FileAccess access) {
    // Threads of one program that write the same file would otherwise each replace it with their own
    // read of the old contents, and one write would be lost.
    static std::mutex writeLock;
    std::lock_guard<std::mutex> guard(writeLock);
    IniDocument doc;
    const WholeFile file = ReadWholeFile(path, kSettingsFileMaxBytes);
    if (file.Ok()) {
        doc = IniDocument(file.bytes);
    } else if (file.fault != ReadFault::Missing) {
        errno = file.error;  // there but not to be read: never write over it
        return false;
    }
    for (const auto& e : entries) {
        if (!doc.Set(e.section, e.key, e.value)) {
            errno = EINVAL;
            return false;
        }
    }
    return IniSave(path, doc, access);
}

}  // namespace platform
