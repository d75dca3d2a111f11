#include "CupsPrintSystem.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

bool Unreachable(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string OptionText(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

// The queue's printer-state-message, which the destination list leaves out.
std::string StateMessage(const cups_dest_t& dest) {
    const std::string uri = OptionText(dest, "printer-uri-supported");
    if (uri.empty()) return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string message;
    if (ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
        if (const char* text = ippGetString(attr, 0, nullptr)) message = text;
    }
    ippDelete(response);
    return message;
}

}  // namespace

PrinterList CupsPrintSystem::Printers() {
    PrinterList list;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count == 0 && Unreachable(cupsLastError())) list.reachable = false;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        if (dest.instance != nullptr) continue;  // an instance is a set of options on a queue listed already
        list.names.emplace_back(dest.name);
    }
    cupsFreeDests(count, dests);
    // The default as a user's lpoptions, LPDEST or PRINTER name it, else the scheduler's.
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
        if (std::find(list.names.begin(), list.names.end(), dest->name) != list.names.end())
            list.defaultName = dest->name;
        cupsFreeDests(1, dest);
    }
    return list;
}

PrinterState CupsPrintSystem::State(const std::string& printer) {
    PrinterState state;
    // Instances ("queue/instance") are submitted to their queue.
    const std::string queue = printer.substr(0, printer.find('/'));
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return state;
    state.message = StateMessage(*dest);
    cupsFreeDests(1, dest);
    // The state is read last, so a failed question about the message does not stay behind as this
    // thread's last answer.
    dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return state;
    state.exists = true;
    state.acceptingJobs = OptionText(*dest, "printer-is-accepting-jobs") != "false";
    state.stopped = OptionText(*dest, "printer-state") == "5";  // IPP_PSTATE_STOPPED
    cupsFreeDests(1, dest);
    return state;
}

Submission CupsPrintSystem::LastSubmission() {
    Submission submission;
    const ipp_status_t status = cupsLastError();
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) return submission;
    submission.taken = false;
    submission.notAccepting = status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
    submission.unreachable = Unreachable(status);
    const char* text = cupsLastErrorString();
    submission.message = text && *text ? text : ippErrorString(status);
    return submission;
}

}  // namespace platform
