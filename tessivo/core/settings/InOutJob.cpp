#include "settings/InOutJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "settings/IniHelpers.h"
#include "Paths.h"
#include "TextCodec.h"

namespace {

constexpr const char* kSection = "sys";

// Creates the file (and its folders) with mode 0600 when missing, and sets 0600 on an existing one.
bool SecureJobFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool WriteKey(const std::string& file, const char* key, const std::string& utf8) {
    std::string gbk;
    if (!platform::Utf8ToGbk(utf8, gbk)) return false;
    auto fragile = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    if (!gbk.empty() && (fragile(gbk.front()) || fragile(gbk.back()))) gbk = '"' + gbk + '"';
    return WriteIniValue(kSection, key, gbk, file);
}

std::string ReadKey(const std::string& file, const char* key) {
    std::string utf8;
    if (!platform::GbkToUtf8(ReadIniValue("Sys", key, file), utf8)) return {};
    return utf8;
}

}  // namespace

std::string InOutFilePath() {
    return platform::JoinPath(platform::ExecutableDir(), "InOut.ini");
}

bool WriteExportJob(const std::string& file, const InOutJob& job) {
    if (!SecureJobFile(file)) return false;
    return WriteKey(file, "StrSql", job.strSql) && WriteKey(file, "XmlName", job.xmlName) &&
           WriteKey(file, "DbName", job.dbName) && WriteKey(file, "DbPass", job.dbPass);
}

bool WriteImportJob(const std::string& file, const InOutJob& job, const std::string& mainWindowCaption) {
    if (!SecureJobFile(file)) return false;
    return WriteKey(file, "XmlName", job.xmlName) && WriteKey(file, "DbName", job.dbName) &&
           WriteKey(file, "DbPass", job.dbPass) && WriteKey(file, "TableName", "ReadHistory") &&
           WriteKey(file, "MainWnd", mainWindowCaption);
}

InOutJob ReadExportJob(const std::string& file) {
    SecureJobFile(file);
    InOutJob job;
    job.strSql = ReadKey(file, "StrSql");
    job.xmlName = ReadKey(file, "XmlName");
    job.dbName = ReadKey(file, "DbName");
    job.dbPass = ReadKey(file, "DbPass");
    return job;
}
