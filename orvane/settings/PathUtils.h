#pragma once
// Folder helpers of the capture program's storage paths. Paths use '/' and are limited to the lengths
// the stored settings allow (counted in characters, not bytes). GUI thread only.
#include <string>

// Whether a file or folder of that name exists. One trailing '/' or '\\' is ignored. False for an empty
// path or one longer than 259 characters.
bool PathExists(const std::string& path);

// Creates the folder path with every missing ancestor and returns whether it exists afterwards. The
// folders already there are taken as they are (the user chose them); a folder made here that turns out to
// be a link or another user's (another account made that name first) is refused: false, and refused (when
// given) names it. False for a path longer than 255 characters. Never changes the current directory.
bool CreateFolderChain(const std::string& path, std::string* refused = nullptr);

// A folder the program would have made to write into is a link or belongs to another user, so nothing is
// written there: "无法使用文件夹 <folder>：它是链接或属于其他用户，没有文件保存到那里。" and its
// traditional-Chinese and English forms (0 simplified Chinese, 1 traditional Chinese, 2 English; any other
// number as 0). UTF-8.
std::string ForeignFolderText(int language, const std::string& folder);
