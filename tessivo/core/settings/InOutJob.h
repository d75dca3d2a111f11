#pragma once
// The job file InOut.ini in the executables' folder, through which Tessivo hands the export program
// Dranmoor (and the import program Felwick) its job: section "sys", GBK text. Values here are UTF-8 and
// converted on the way in and out.
// The file holds the database password, which the import program needs as it stands: every access makes
// the file readable and writable by its owner only (mode 0600), creating it so when it is missing, and
// each key write is an atomic replace that keeps that mode. Reading trims blanks and drops one pair of
// surrounding quotes, so a value that starts or ends with a blank or a quote is written inside double
// quotes and reads back exactly.
#include <string>

struct InOutJob {
    std::string strSql;   // StrSql: the record query to export
    std::string xmlName;  // XmlName: the XML file (export output, import input)
    std::string dbName;   // DbName: full path of the records database
    std::string dbPass;   // DbPass: the database password
};

// Full path of InOut.ini beside the executable.
std::string InOutFilePath();

// The export command's keys: StrSql, XmlName, DbName, DbPass. False when a value cannot be written
// (no GBK form, a line break, or the file cannot be replaced).
bool WriteExportJob(const std::string& file, const InOutJob& job);
// The import command's keys: XmlName, DbName, DbPass, TableName = "ReadHistory", MainWnd.
bool WriteImportJob(const std::string& file, const InOutJob& job, const std::string& mainWindowCaption);
// Reads StrSql, XmlName, DbName and DbPass (section matched without regard to case); a missing file is
// created empty. Values that are not GBK read as empty.
InOutJob ReadExportJob(const std::string& file);
