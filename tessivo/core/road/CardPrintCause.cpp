/*
 * Asks the print system about the default queue (an empty printer name) and turns its answer into
 * Chinese text shown after a card print.
 */
#include "CardPrintCause.h"

namespace {
constexpr int kChinese = 0;
}

std::string CardPrintFailureText(platform::PrintSystem& system) {
    const std::string cause =
        platform::PrintProblemText(platform::CheckPrinter(system, std::string()), kChinese);
    return cause.empty() ? kCardPrintFailed : cause;
}

std::string CardPrintHeldText(platform::PrintSystem& system) {
    return platform::PrintHeldText(platform::CheckPrinter(system, std::string()), kChinese);
}
