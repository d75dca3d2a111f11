/*
 * Tests CheckPrinter, CheckSubmission and the texts against a FakePrintSystem whose queues, states
 * and submission answer each test sets directly. The tests cover how the queue is chosen, a
 * refusing, paused or unreachable print system, the three kinds of refused submission, and the
 * wording in each language, including the fallback for unknown language numbers.
 */
#include "PrintSystem.h"

#include <gtest/gtest.h>

#include "FakePrintSystem.h"

using platform::PrintCheck;
using platform::PrintProblem;
using testsupport::FakePrintSystem;

TEST(PrintCheckTest, TheQueueAJobGoesToAndWhetherItTakesJobs) {
    // Each row gives the queues, the default, the name asked for, the expected verdict and the
    // expected chosen queue. The chosen queue stays empty when no queue could be picked.
    struct Case {
        const char* what;
        std::vector<std::string> queues;
        std::string defaultName;
        std::string asked;
        PrintProblem problem;
        std::string printer;
    } cases[] = {
        {"the default", {"Office", "PDF"}, "PDF", "", PrintProblem::None, "PDF"},
        {"the one queue when no default is set", {"PDF"}, "", "", PrintProblem::None, "PDF"},
        {"several queues and no default", {"Office", "PDF"}, "", "", PrintProblem::NoDefaultPrinter, ""},
        {"no queue", {}, "", "", PrintProblem::NoPrinter, ""},
        {"a named queue over the default", {"Office", "PDF"}, "PDF", "Office", PrintProblem::None, "Office"},
        {"a named queue without a default", {"Office", "PDF"}, "", "Office", PrintProblem::None, "Office"},
        {"a queue that does not exist", {"Office"}, "Office", "Label", PrintProblem::UnknownPrinter, "Label"},
    };
    for (const Case& c : cases) {
        FakePrintSystem system;
        // AddPrinter makes each queue exist and accept jobs, so only the choice of queue decides
        // the outcome. "Label" is never added, so State returns a default PrinterState with exists
        // false.
        for (const std::string& q : c.queues) system.AddPrinter(q);
        system.list.defaultName = c.defaultName;
        const PrintCheck check = platform::CheckPrinter(system, c.asked);
        EXPECT_EQ(check.problem, c.problem) << c.what;
        EXPECT_EQ(check.printer, c.printer) << c.what;
        if (c.problem == PrintProblem::NoDefaultPrinter) {
            // The queue names are compared in the list's order, and only where the verdict is
            // meant to list them.
            EXPECT_EQ(check.names, c.queues) << c.what;
        }
    }
}

TEST(PrintCheckTest, ARefusingOrPausedQueueAndAPrintSystemThatIsNotRunning) {
    FakePrintSystem system;
    // The default queue refuses jobs, giving the reason "out of paper".
    system.AddPrinter("PDF", false, "out of paper");
    system.list.defaultName = "PDF";
    PrintCheck check = platform::CheckPrinter(system, "");
    EXPECT_EQ(check.problem, PrintProblem::NotAccepting);
    EXPECT_EQ(check.printer, "PDF");
    EXPECT_EQ(check.message, "out of paper");
    // the state is the last question asked, so a later submission's answer is not an older one
    EXPECT_EQ(system.asked, std::vector<std::string>{"PDF"});

    // The values follow PrinterState's field order (exists, acceptingJobs, stopped, message): the
    // queue is paused but accepts jobs, so the check is Ok and only stopped is set.
    system.states["PDF"] = {true, true, true, ""};
    check = platform::CheckPrinter(system, "");
    EXPECT_TRUE(check.Ok());
    EXPECT_TRUE(check.stopped);

    // With the list emptied and marked unreachable, CheckPrinter returns before asking State.
    system.list = {};
    system.list.reachable = false;
    EXPECT_EQ(platform::CheckPrinter(system, "").problem, PrintProblem::NoPrintSystem);
}

TEST(PrintCheckTest, WhatThePrintSystemAnsweredTheSubmission) {
    FakePrintSystem system;
    // The queue's own reason "Rejecting Jobs" is expected to replace the submission's generic
    // words in the notAccepting row.
    system.AddPrinter("PDF", false, "Rejecting Jobs");
    // Submission values follow its field order: taken, notAccepting, unreachable, message.
    struct Case {
        const char* what;
        platform::Submission submission;
        PrintProblem problem;
        std::string message;
    } cases[] = {
        {"taken", {}, PrintProblem::None, ""},
        {"refused: not accepting",
         {false, true, false, "The printer or class is not currently accepting jobs."},
         PrintProblem::NotAccepting,
         "Rejecting Jobs"},
        {"refused otherwise", {false, false, false, "Forbidden"}, PrintProblem::Refused, "Forbidden"},
        {"scheduler gone", {false, false, true, "Connection refused"}, PrintProblem::NoPrintSystem, ""},
    };
    for (const Case& c : cases) {
        system.submission = c.submission;
        const PrintCheck check = platform::CheckSubmission(system, "PDF");
        EXPECT_EQ(check.problem, c.problem) << c.what;
        // The "scheduler gone" row expects no message at all, because NoPrintSystem keeps none.
        EXPECT_EQ(check.message, c.message) << c.what;
        EXPECT_EQ(check.printer, "PDF") << c.what;
    }
    system.submission = {false, true, false, "not accepting jobs"};
    // With the queue's reason cleared, the submission's own words become the message.
    system.states["PDF"].message.clear();
    EXPECT_EQ(platform::CheckSubmission(system, "PDF").message, "not accepting jobs");
}

TEST(PrintCheckTest, TextsNameTheCauseInEachLanguage) {
    PrintCheck check;
    // A default PrintCheck has no problem, so every language gives an empty text.
    for (int language = 0; language < 3; ++language)
        EXPECT_EQ(platform::PrintProblemText(check, language), "");

    check.problem = PrintProblem::NotAccepting;
    check.printer = "PDF";
    check.message = "maintenance";
    EXPECT_EQ(
        platform::PrintProblemText(check, 0),
        "打印机“PDF”目前不接受打印任务（maintenance），没有打印。请在打印机设置中让它接受打印任务后再打印。");
    EXPECT_EQ(platform::PrintProblemText(check, 1),
              "印表機「PDF」目前不接受列印工作（maintenance），沒有列印。請在印表機設定中讓它接受列印工作後再"
              "列印。");
    EXPECT_EQ(
        platform::PrintProblemText(check, 2),
        "The printer \"PDF\" does not accept jobs at present (maintenance): nothing was printed. Let it "
        "accept jobs in the printer settings, then print again.");
    check.message.clear();
    // Without a message the reason pattern's full-width bracket does not appear at all.
    EXPECT_EQ(platform::PrintProblemText(check, 0).find("（"), std::string::npos);

    // a name with %1 in it is not read again
    check = {};
    check.problem = PrintProblem::NoDefaultPrinter;
    check.names = {"Office", "%1x"};
    const std::string text = platform::PrintProblemText(check, 0);
    EXPECT_NE(text.find("（Office、%1x）"), std::string::npos) << text;
    EXPECT_NE(text.find("lpoptions -d"), std::string::npos) << text;
    EXPECT_NE(platform::PrintProblemText(check, 2).find("(Office, %1x)"), std::string::npos);
    // Language 7 is out of range and falls back to row 0, giving the same text byte for byte.
    EXPECT_EQ(platform::PrintProblemText(check, 7), text);

    check = {};
    check.printer = "PDF";
    EXPECT_EQ(platform::PrintHeldText(check, 0), "");
    check.stopped = true;
    EXPECT_EQ(platform::PrintHeldText(check, 0), "打印机“PDF”已暂停，打印任务将在它恢复后打印。");
    check.problem = PrintProblem::Refused;
    EXPECT_EQ(platform::PrintHeldText(check, 0), "");
}
