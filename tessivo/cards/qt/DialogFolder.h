#pragma once
// Where Tessivo's file and folder dialogs open: in the folder last chosen in one of them during this run,
// at first in the user's documents folder (the home folder when there is none), never in the folder the
// program happened to be started from. GUI thread only.
#include <QString>

QString DialogStartFolder();

// Remembers where path lies for the next dialog: path itself when it is a folder, else its folder. An
// empty path (a cancelled dialog) changes nothing.
void RememberDialogFolder(const QString& path);
