#pragma once
// The print system through libcups, the library Qt PrintSupport submits its jobs with: both share one
// process-wide libcups whose last answer is kept per thread, so LastSubmission, asked on the thread that
// ended a QPainter on a CUPS printer, reads CUPS' answer to that job (Qt's CUPS print engine spools the
// page to a file and submits it with cupsPrintFile when painting ends, and drops the answer). Each call
// asks the scheduler afresh; none holds state.
#include "PrintSystem.h"

namespace platform {

class CupsPrintSystem : public PrintSystem {
public:
    PrinterList Printers() override;
    PrinterState State(const std::string& printer) override;
    Submission LastSubmission() override;
};

}  // namespace platform
