#pragma once
// The sound input and screen size that recordings use in the program: the first audio input device
// (the ALSA default capture device) and the primary screen's size in device pixels. Call on the GUI
// thread; the screen size is taken then, so the recording's writer thread never asks Qt.
#include "record/RecordGraph.h"

RecordDevices QtRecordDevices();
