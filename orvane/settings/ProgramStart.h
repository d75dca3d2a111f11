#pragma once
// What Orvane does first in main(), before any window: SIGXFSZ is ignored, so a write past the file-size
// limit fails with EFBIG and takes its failure path (platform::IgnoreFileSizeSignal), and the temporary
// files that killed runs left of Sys.ini in its folder are removed (platform::RemoveLeftoverTemporaries:
// only files the write scheme made and marked for Sys.ini, only regular files of this user that no writer
// holds; the user's own files, such as ".Sys.ini.backup", stay).
// Captures are the user's documents in folders of the user's choice: their leftovers are not looked for.
void PrepareOrvaneStart();
