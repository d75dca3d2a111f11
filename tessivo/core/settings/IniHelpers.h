#pragma once
// Settings access of the ID-card programs. Every access opens the INI file and creates it empty when it
// is missing (with its folders); values are trimmed; errors are swallowed (a read then gives empty).
// Strings are the files' own 8-bit bytes (GBK in Quillet.ini).
#include <string>

// The trimmed value of key in section of file; empty when section or key is empty, or on any error.
std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file);
// Writes key=value into section of file (atomic replace); errors are swallowed. Returns whether it wrote.
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file);
// True when the file exists, else CreateFileWithDir(path).
bool EnsureFileExists(const std::string& path);
// Creates every folder of the path's folder part and the file itself (empty) when it does not exist.
// False when a folder or the file cannot be created.
bool CreateFileWithDir(const std::string& path);
