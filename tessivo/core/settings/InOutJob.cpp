/*
 * Writes and reads the export and import job keys in InOut.ini's sys section, converting between
 * UTF-8 and GBK. Each command first collects all its keys, so a value with no GBK form stops the
 * write before the file is touched. The collected keys are then written in one IniWriteAll call.
 * The ExportJob mark holds the write time for an export and an empty value for an import.
 * TakeExportJob reads the job, clears the mark and reports whether the job may run.
 */
#include "settings/InOutJob.h"

#include <cerrno>
#include <ctime>
#include <vector>

#include "FileWrites.h"
#include "IniEngine.h"
#include "settings/IniHelpers.h"
#include "Paths.h"
#include "TextCodec.h"

namespace {

constexpr const char* kSection = "sys";
constexpr const char* kMark = "ExportJob";

// One key's entry in the file's GBK form, quoted when the value starts or ends with a blank or a quote
// that reading would drop. False when the value has no GBK form.
bool AddKey(std::vector<platform::IniEntry>& entries, const char* key, const std::string& utf8) {
    std::string gbk;
    if (!platform::Utf8ToGbk(utf8, gbk)) {
        errno = EILSEQ;
        return false;
    }
    auto fragile = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    // For example "a b" stays as it is, " a" is written as "\" a\"", and an empty value is written
    // empty.
    if (!gbk.empty() && (fragile(gbk.front()) || fragile(gbk.back()))) gbk = '"' + gbk + '"';
    entries.push_back({kSection, key, gbk});
    return true;
}

bool WriteKeys(const std::string& file, const std::vector<platform::IniEntry>& entries) {
    // The file is made owner-only before its keys are written.
    platform::EnsureOwnerOnlyFile(file);
    return platform::IniWriteAll(file, entries, platform::FileAccess::OwnerOnly);
}

std::string ReadKey(const std::string& file, const char* key) {
    std::string utf8;
    // The section is read as "Sys" although it is written as "sys", and a value that fails GBK
    // conversion reads as empty.
    if (!platform::GbkToUtf8(ReadIniValue("Sys", key, file), utf8)) return {};
    return utf8;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "1";
    // If local time cannot be computed, the mark keeps its initial non-empty text, so the export
    // job still counts as fresh.
    if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string InOutFilePath() {
    return platform::JoinPath(platform::ExecutableDir(), "InOut.ini");
}

bool WriteExportJob(const std::string& file, const InOutJob& job) {
    std::vector<platform::IniEntry> entries;
    if (!AddKey(entries, "StrSql", job.strSql) || !AddKey(entries, "XmlName", job.xmlName) ||
        !AddKey(entries, "DbName", job.dbName) || !AddKey(entries, "DbPass", job.dbPass) ||
        !AddKey(entries, kMark, NowText()))
        return false;
    return WriteKeys(file, entries);
}

bool WriteImportJob(const std::string& file, const InOutJob& job, const std::string& mainWindowCaption) {
    std::vector<platform::IniEntry> entries;
    if (!AddKey(entries, "XmlName", job.xmlName) || !AddKey(entries, "DbName", job.dbName) ||
        !AddKey(entries, "DbPass", job.dbPass) || !AddKey(entries, "TableName", "ReadHistory") ||
        !AddKey(entries, "MainWnd", mainWindowCaption) || !AddKey(entries, kMark, ""))
        return false;
    return WriteKeys(file, entries);
}

InOutJob ReadExportJob(const std::string& file) {
    platform::EnsureOwnerOnlyFile(file);
    InOutJob job;
    job.strSql = ReadKey(file, "StrSql");
    job.xmlName = ReadKey(file, "XmlName");
    job.dbName = ReadKey(file, "DbName");
    job.dbPass = ReadKey(file, "DbPass");
    return job;
}

ExportJobTake TakeExportJob(const std::string& file, InOutJob& job, int* error) {
    job = ReadExportJob(file);
    // An empty mark means no export command wrote a job since the last take, though job is still
    // filled from the file.
    if (ReadIniValue("Sys", kMark, file).empty()) return ExportJobTake::NoFreshJob;
    // Only the mark entry is written here.
    if (WriteKeys(file, {{kSection, kMark, ""}})) return ExportJobTake::Taken;
    // errno is read right after the failed write, before any other call can change it.
    if (error) *error = errno;
    return ExportJobTake::NotCleared;
}
