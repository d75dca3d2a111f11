#pragma once
// The printing facility the card printing operations use: the printer list and single-page jobs.
// QtPrintBackend drives the real spooler; tests substitute a fake.
#include <memory>
#include <string>
#include <vector>

#include "PrintJob.h"

namespace pennalo {

class PrintBackend {
public:
    virtual ~PrintBackend() = default;
    // Names of the local and connected printers in the spooler's order (UTF-8); empty when there are
    // none or the spooler cannot be asked.
    virtual std::vector<std::string> PrinterNames() = 0;
    // Starts a job called docName on the printer named exactly printer, or on the default printer when
    // printer is empty. Null when there is no such printer or the job cannot be started.
    virtual std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& docName) = 0;
};

}  // namespace pennalo
