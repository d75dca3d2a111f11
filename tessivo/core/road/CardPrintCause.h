#pragma once
// What Tessivo tells the user after printing a card face through the card-face library, which answers
// only printed or not: the print system is asked about the queue such a print (no printer named) goes to.
// Texts are UTF-8. Main thread only.
#include <string>

#include "PrintSystem.h"

inline constexpr const char* kCardPrintFailed = "打印失败，没有打印。";

// After a failed print: the print system's cause (no print service, no printer, no default printer among
// several, the queue refusing jobs), else kCardPrintFailed.
std::string CardPrintFailureText(platform::PrintSystem& system);
// After a print: that the queue is paused and holds the job until it is resumed; empty otherwise.
std::string CardPrintHeldText(platform::PrintSystem& system);
