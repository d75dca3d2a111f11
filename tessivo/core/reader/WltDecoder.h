#pragma once
// The card photo decoder libWltRS.so (part of the reader SDK), loaded by name from the executable's folder.
// It turns the card's 1024-byte compressed photo file into a bitmap beside it. Not copyable; use it from
// one thread at a time.
#include <string>

#include "DynamicLibrary.h"

class WltDecoder {
public:
    // The message when the decoder library cannot be loaded.
    static constexpr const char* kMissingMessage =
        "错误：未打开WltRS.dll！请确保WltRS.dll与执行文件在同一目录下！";

    // Loads libWltRS.so and binds GetBmp. False, with message set, when the library or the entry point is
    // missing; message is empty on success.
    bool Load(std::string& message);
    bool IsLoaded() const { return getBmp_ != nullptr; }

    // GetBmp(wltPath, port): decodes wltPath (a name ending in ".wlt") and leaves the bitmap beside it with
    // the extension ".bmp" ("zp.wlt" -> "zp.bmp"). port is 1 (USB), as every caller passes it. Returns the
    // decoder's result (1 done; 0, -1 .. -6 the failures TTessivo::ResultText kind 2 names); 0 when the
    // library is not loaded (Load is tried once first). The bitmap holds card data: whatever mode the
    // library gave it, it is left readable by its owner only (0600).
    int GetBmp(const std::string& wltPath, int port = 1);

private:
    platform::DynamicLibrary library_;
    int (*getBmp_)(const char* wltPath, int port) = nullptr;
    bool tried_ = false;
};
