#pragma once
// One QApplication for a whole test program of the application layer, created before the first test and
// destroyed before static destruction begins. Include once per test program; runs offscreen.
#include "QtAppEnvironment.h"
