#pragma once
// What the ID-card programs do first in main(), before any window: SIGXFSZ is ignored, so a write past
// the file-size limit fails with EFBIG and takes its failure path (platform::IgnoreFileSizeSignal), and
// the temporary files that killed runs left of the program's own files beside the executable are removed
// (platform::RemoveLeftoverTemporaries: only files the write scheme made and marked for those files, only
// regular files of this user that no writer holds).

// Tessivo: its settings and job files, the photo files of the reader and its previews, the print scratch
// bitmap and the wanted-person details beside the executable, and the card-face pictures in JPG/.
void PrepareTessivoStart();
// Dranmoor: the job file InOut.ini.
void PrepareDranmoorStart();
