#pragma once
// A print system for tests: the queues, their states and the answer to the last submission are set by
// the test; every question is counted. Stands in for CUPS, e.g. a queue that refuses jobs.
#include <map>
#include <string>
#include <vector>

#include "PrintSystem.h"

namespace testsupport {

class FakePrintSystem : public platform::PrintSystem {
public:
    // A queue that exists and takes jobs, or one that refuses them with reason.
    void AddPrinter(const std::string& name, bool accepting = true, const std::string& reason = std::string(),
                    bool stopped = false) {
        list.names.push_back(name);
        states[name] = {true, accepting, stopped, reason};
    }

    platform::PrinterList Printers() override {
        ++listed;
        return list;
    }
    platform::PrinterState State(const std::string& printer) override {
        asked.push_back(printer);
        const auto it = states.find(printer);
        return it == states.end() ? platform::PrinterState{} : it->second;
    }
    platform::Submission LastSubmission() override {
        ++submissionsAsked;
        return submission;
    }

    platform::PrinterList list;
    std::map<std::string, platform::PrinterState> states;
    platform::Submission submission;
    int listed = 0;
    std::vector<std::string> asked;
    int submissionsAsked = 0;
};

}  // namespace testsupport
