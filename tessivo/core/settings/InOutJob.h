#pragma once
// The job file InOut.ini in the executables' folder, through which Tessivo hands the export program
// Dranmoor (and the import program Felwick) its job: section "sys", GBK text. Values here are UTF-8 and
// converted on the way in and out.
// The file holds the database password, which the import program needs as it stands: every access makes
// the file readable and writable by its owner only (mode 0600), creating it so when it is missing, and
// each command's keys are written together in one atomic replace that leaves the file 0600 whatever the
// file it replaces was (another user's 0644 file, a link). Reading trims
// blanks and drops one pair of surrounding quotes, so a value that starts or ends with a blank or a quote
// is written inside double quotes and reads back exactly.
//
// The keys of one command stay in the file after the other command, so XmlName may name a file the user
// picked for import. An export therefore runs only for a job the export command wrote: that command also
// writes the mark ExportJob (the time it wrote the job), which the export program clears when it takes
// the job, and the import command clears it too, as does the export command when the export program
// cannot be started. The import program reads none of it.
#include <string>

struct InOutJob {
    std::string strSql;   // StrSql: the record query to export
    std::string xmlName;  // XmlName: the XML file (export output, import input)
    std::string dbName;   // DbName: full path of the records database
    std::string dbPass;   // DbPass: the database password
};

// Full path of InOut.ini beside the executable.
std::string InOutFilePath();

// The export command's keys: StrSql, XmlName, DbName, DbPass and the mark ExportJob. False, with the
// file as it was and errno telling why, when a value cannot be written (EILSEQ: no GBK form; EINVAL: a line
// break) or the file cannot be replaced (ENOSPC, EACCES, ...).
bool WriteExportJob(const std::string& file, const InOutJob& job);
// The import command's keys: XmlName, DbName, DbPass, TableName = "ReadHistory", MainWnd; clears the
// mark ExportJob. False as WriteExportJob.
bool WriteImportJob(const std::string& file, const InOutJob& job, const std::string& mainWindowCaption);
// Reads StrSql, XmlName, DbName and DbPass (section matched without regard to case); a missing file is
// created empty. Values that are not GBK read as empty.
InOutJob ReadExportJob(const std::string& file);

enum class ExportJobTake {
    Taken,       // the mark was there and is cleared: run the job once
    NoFreshJob,  // no mark: no export command wrote a job since the last one was taken
    NotCleared,  // the mark is there but could not be cleared: the job must not run
};
// Takes the export job: reads it (as ReadExportJob) and clears its mark ExportJob in the file. For
// NotCleared, error (when given) receives the errno of the failed write (ENOSPC, EACCES, ...).
ExportJobTake TakeExportJob(const std::string& file, InOutJob& job, int* error = nullptr);
