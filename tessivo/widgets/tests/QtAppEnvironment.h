#pragma once
// One QApplication for a whole widget test run, created before the first test and gone before static
// destruction begins. Include once per test program.
#include "../../../platform/testsupport/QtAppEnvironment.h"
