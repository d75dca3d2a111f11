#pragma once
// The print system as the programs ask it before and after a job: which queues there are and which is
// the default, whether a queue takes jobs, and what became of the job submitted last. CupsPrintSystem asks
// CUPS itself (Qt PrintSupport submits through CUPS too but does not report its answer); tests stand in a
// fake. The checks below turn those answers into one verdict, and the verdict into a text in the user's
// language. Any thread, one job at a time per thread.
#include <string>
#include <vector>

namespace platform {

struct PrinterList {
    bool reachable = true;           // false: the print system did not answer
    std::vector<std::string> names;  // the queues (UTF-8), in the print system's order
    std::string defaultName;         // empty when no default is set
};

struct PrinterState {
    bool exists = false;
    bool acceptingJobs = false;
    bool stopped = false;  // paused: jobs wait in the queue until it is resumed
    std::string message;   // the queue's state message (as a rule the reason its administrator gave)
};

// The print system's answer to the last job submission made on this thread.
struct Submission {
    bool taken = true;
    bool notAccepting = false;  // refused because the queue does not accept jobs
    bool unreachable = false;   // the print system did not answer
    std::string message;        // the print system's own words when not taken
};

class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    virtual PrinterList Printers() = 0;
    virtual PrinterState State(const std::string& printer) = 0;
    virtual Submission LastSubmission() = 0;
};

enum class PrintProblem {
    None,
    NoPrintSystem,     // the print system is not running
    NoPrinter,         // no queue at all
    NoDefaultPrinter,  // several queues, none of them the default
    UnknownPrinter,    // no queue of the name asked for
    NotAccepting,      // the queue refuses jobs
    Refused,           // the print system did not take the job
};

struct PrintCheck {
    PrintProblem problem = PrintProblem::None;
    std::string printer;             // the queue the job goes (or went) to
    std::string message;             // the print system's words, when it gave any
    std::vector<std::string> names;  // NoDefaultPrinter: the queues there are
    bool stopped = false;            // the queue takes the job but holds it until it is resumed
    bool Ok() const { return problem == PrintProblem::None; }
};

// Before a job: the queue it goes to (printer when not empty; else the default; else the only queue when
// there is exactly one) and whether that queue takes jobs.
PrintCheck CheckPrinter(PrintSystem& system, const std::string& printer);
// After a job was handed to printer: whether the print system took it.
PrintCheck CheckSubmission(PrintSystem& system, const std::string& printer);

// Why nothing was printed, in UTF-8: language 0 simplified Chinese, 1 traditional Chinese, 2 English
// (others as 0). Empty for an Ok check.
std::string PrintProblemText(const PrintCheck& check, int language);
// For a job taken by a paused queue: that it waits until the queue is resumed. Empty otherwise.
std::string PrintHeldText(const PrintCheck& check, int language);

}  // namespace platform
