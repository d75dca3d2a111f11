/*
 * Turns the answers of a PrintSystem into one PrintCheck verdict, and that verdict into a message
 * for the user. CheckPrinter runs before a job: it picks the queue (the name given, else the
 * default, else the only queue) and then asks that queue's state. CheckSubmission runs after a
 * job: it reads LastSubmission and asks State only when it needs the queue's pause flag or its
 * reason. PrintProblemText and PrintHeldText fill the patterns of one language row with the
 * printer, the queue names or the reason.
 */
#include "PrintSystem.h"

#include <algorithm>

namespace platform {

namespace {

// The patterns of one language. Each row of kTexts lists them positionally in this field order, so
// reordering the fields silently mixes up every row.
struct ProblemTexts {
    const char* noPrintSystem;
    const char* noPrinter;
    const char* noDefault;  // %1 the queues
    const char* listSeparator;
    const char* unknown;       // %1 the queue
    const char* notAccepting;  // %1 the queue, %2 the reason part
    const char* reason;        // %1 the print system's words
    const char* refused;       // %1 the queue, %2 the reason part
    const char* held;          // %1 the queue
};

// Rows are indexed by language number as TextsFor reads them: 0 simplified Chinese, 1 traditional
// Chinese, 2 English. A further row also needs the upper bound in TextsFor raised.
const ProblemTexts kTexts[] = {
    {"打印服务没有运行，无法打印。", "未发现打印机，请确保本机的打印机配置正确。",
     "本机有多台打印机（%1），但没有设置默认打印机，没有打印。请在桌面的打印机设置中设定默认打印机，"
     "或执行“lpoptions -d 打印机名”。",
     "、", "没有名为“%1”的打印机，没有打印。",
     "打印机“%1”目前不接受打印任务%2，没有打印。请在打印机设置中让它接受打印任务后再打印。", "（%1）",
     "打印系统没有接受发往打印机“%1”的打印任务%2，没有打印。",
     "打印机“%1”已暂停，打印任务将在它恢复后打印。"},
    {"列印服務沒有執行，無法列印。", "未發現印表機，請確保本機的印表機設定正確。",
     "本機有多台印表機（%1），但沒有設定預設印表機，沒有列印。請在桌面的印表機設定中設定預設印表機，"
     "或執行「lpoptions -d 印表機名稱」。",
     "、", "沒有名為「%1」的印表機，沒有列印。",
     "印表機「%1」目前不接受列印工作%2，沒有列印。請在印表機設定中讓它接受列印工作後再列印。", "（%1）",
     "列印系統沒有接受送往印表機「%1」的列印工作%2，沒有列印。",
     "印表機「%1」已暫停，列印工作將在它恢復後列印。"},
    {"The print service is not running: nothing was printed.",
     "No printer was found. Please make sure the printers of this computer are set up correctly.",
     "Several printers are installed (%1) but none is the default: nothing was printed. Set a default "
     "printer "
     "in the desktop's printer settings, or run \"lpoptions -d PRINTER\".",
     ", ", "There is no printer named \"%1\": nothing was printed.",
     "The printer \"%1\" does not accept jobs at present%2: nothing was printed. Let it accept jobs in the "
     "printer settings, then print again.",
     " (%1)", "The print system did not take the job for the printer \"%1\"%2: nothing was printed.",
     "The printer \"%1\" is paused: the job will print once it is resumed."},
};

const ProblemTexts& TextsFor(int language) {
    // Any number outside 0..2, such as -1 or 7, falls back to row 0; the tests expect language 7
    // to give exactly the text of language 0.
    return kTexts[language >= 0 && language <= 2 ? language : 0];
}

// Replaces %1 and %2 once each, left to right, without reading the inserted texts again.
std::string Fill(const char* pattern, const std::string& one, const std::string& two = std::string()) {
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        // Every %1 or %2 in the pattern is replaced; a % followed by anything else is copied as it
        // is. Reading p[1] stays inside the string because p[0] is '%', so p[1] is at worst the
        // terminator. The inserted text is appended and never scanned, so Fill("“%1”", "%1x")
        // gives "“%1x”".
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? one : two;
            // Skips the digit so it is not copied after the inserted text.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

PrintCheck CheckPrinter(PrintSystem& system, const std::string& printer) {
    PrintCheck check;
    check.printer = printer;
    // An empty name means the job goes to a queue chosen from the list.
    if (check.printer.empty()) {
        const PrinterList list = system.Printers();
        if (!list.reachable) {
            check.problem = PrintProblem::NoPrintSystem;
            return check;
        }
        // The default wins over the list's size: queues {Office, PDF} with default PDF give PDF,
        // while {PDF} with no default gives PDF because it is the only queue.
        if (!list.defaultName.empty()) {
            check.printer = list.defaultName;
        } else if (list.names.size() == 1) {
            check.printer = list.names.front();
        } else {
            // Both outcomes return before State is asked. The names are copied so
            // NoDefaultPrinter's text can list them; with zero queues they stay empty.
            check.problem = list.names.empty() ? PrintProblem::NoPrinter : PrintProblem::NoDefaultPrinter;
            check.names = list.names;
            return check;
        }
    }
    // A named queue is not looked up in the list: State alone decides. A name the system does not
    // know comes back with exists false and so gives UnknownPrinter.
    const PrinterState state = system.State(check.printer);
    // The message and stopped flag are kept whatever the verdict. A queue that is paused but
    // accepts jobs therefore gives an Ok check with stopped true, which PrintHeldText reports.
    check.message = state.message;
    check.stopped = state.stopped;
    if (!state.exists) {
        check.problem = PrintProblem::UnknownPrinter;
    } else if (!state.acceptingJobs) {
        check.problem = PrintProblem::NotAccepting;
    }
    return check;
}

PrintCheck CheckSubmission(PrintSystem& system, const std::string& printer) {
    PrintCheck check;
    check.printer = printer;
    const Submission submission = system.LastSubmission();
    // A job that was taken is Ok; the queue's state is asked only to learn whether it will hold
    // the job.
    if (submission.taken) {
        check.stopped = system.State(printer).stopped;
        return check;
    }
    // Unreachable is tested before notAccepting, and NoPrintSystem keeps no message because its
    // pattern has no place for a reason.
    if (submission.unreachable) {
        check.problem = PrintProblem::NoPrintSystem;
    } else if (submission.notAccepting) {
        // The queue's own reason says more than the refusal's generic words.
        const PrinterState state = system.State(printer);
        check.problem = PrintProblem::NotAccepting;
        // With an empty queue message the submission's words are used instead. For example, the
        // queue's "Rejecting Jobs" wins over the generic refusal text.
        check.message = state.message.empty() ? submission.message : state.message;
    } else {
        check.problem = PrintProblem::Refused;
        check.message = submission.message;
    }
    return check;
}

std::string PrintProblemText(const PrintCheck& check, int language) {
    const ProblemTexts& t = TextsFor(language);
    // Built once, but only NotAccepting and Refused use it. An empty message leaves the %2 slot
    // empty, so no brackets appear: "…does not accept jobs at present: nothing was printed…".
    const std::string reason = check.message.empty() ? std::string() : Fill(t.reason, check.message);
    switch (check.problem) {
        case PrintProblem::None:
            return {};
        case PrintProblem::NoPrintSystem:
            return t.noPrintSystem;
        case PrintProblem::NoPrinter:
            return t.noPrinter;
        case PrintProblem::NoDefaultPrinter: {
            std::string names;
            for (const std::string& name : check.names)
                names += (names.empty() ? "" : t.listSeparator) + name;
            return Fill(t.noDefault, names);
        }
        case PrintProblem::UnknownPrinter:
            return Fill(t.unknown, check.printer);
        case PrintProblem::NotAccepting:
            return Fill(t.notAccepting, check.printer, reason);
        case PrintProblem::Refused:
            return Fill(t.refused, check.printer, reason);
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::string PrintHeldText(const PrintCheck& check, int language) {
    // The held notice needs both conditions: a Refused check with stopped set still gives an empty
    // text.
    if (!check.Ok() || !check.stopped) return {};
    return Fill(TextsFor(language).held, check.printer);
}

}  // namespace platform
