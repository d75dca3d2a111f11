#pragma once
// The shutter sound of the capture commands: our own short click, kept as "paizhao.wav" in the temporary
// folder, and a player that starts a WAV file and returns at once. GUI thread only.
#include <functional>
#include <string>

class QObject;

// The click as a complete WAV file: 16-bit mono PCM at 22,050 Hz, about a tenth of a second.
std::string ShutterSoundWav();

// Writes the click to path unless a file is already there. False when path neither exists nor could be
// written.
bool EnsureShutterSoundFile(const std::string& path);

// Whether the desktop has a sound output (Qt Multimedia's list of audio outputs).
bool HasSoundOutput();

// A player of WAV files through Qt Multimedia (QSoundEffect), made on first use as a child of parent:
// each call starts the file and returns without waiting. The first call asks hasOutput (HasSoundOutput
// when empty) once for the player's life: without a sound output nothing is played, now or later, and
// one line in the debug output says why.
std::function<void(const std::string& wavFile)> MakeSoundPlayer(QObject* parent,
                                                                std::function<bool()> hasOutput = {});
