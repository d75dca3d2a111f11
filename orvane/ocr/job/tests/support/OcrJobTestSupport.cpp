/*
 * Helpers shared by the job tests. libzip and the unzip program read the written packages, and
 * libxml2 parses the main part into Paragraph values. RecordingSink collects worker notices under
 * a mutex, and ScriptedFactory and Flag let scripted recognisers be driven from another thread.
 * ZipPtr and DocPtr release their handles on every return path.
 */
#include "OcrJobTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <opencv2/imgproc.hpp>
#include <zip.h>

namespace ocrjobtest {
namespace {

// Word elements are matched by this namespace URI rather than by prefix, so any prefix the writer
// uses is accepted.
const char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

struct ZipClose {
    // zip_discard closes without writing changes back, which fits the read-only opens here.
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr Parse(const std::string& xml) {
    // NONET keeps the parser off the network and errors are silenced, so malformed XML just yields
    // null; "part.xml" is only the base name for messages.
    return DocPtr(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool IsWord(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns &&
           xmlStrEqual(node->ns->href, BAD_CAST kWordNamespace) && xmlStrEqual(node->name, BAD_CAST name);
}

// Looks at direct children only and returns the first match.
const xmlNode* Child(const xmlNode* node, const char* name) {
    for (const xmlNode* c = node->children; c; c = c->next)
        if (IsWord(c, name)) return c;
    return nullptr;
}

// xmlNodeGetContent joins the text of all descendants; a null result gives an empty string.
std::string Content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

}  // namespace

std::vector<std::string> ZipEntryNames(const std::string& path) {
    std::vector<std::string> names;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency, so a damaged package gives an
    // empty list.
    ZipPtr zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) return names;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) names.emplace_back(zip_get_name(zip.get(), i, 0));
    return names;
}

bool ReadZipEntry(const std::string& path, const std::string& entry, std::string* bytes) {
    int error = 0;
    ZipPtr zip(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!zip) return false;
    zip_stat_t st;
    if (zip_stat(zip.get(), entry.c_str(), 0, &st) != 0) return false;
    zip_file_t* file = zip_fopen(zip.get(), entry.c_str(), 0);
    if (!file) return false;
    // The buffer is sized from the entry's stat; a short read returns false.
    bytes->assign(st.size, '\0');
    const zip_int64_t read = zip_fread(file, bytes->data(), st.size);
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(st.size);
}

bool UnzipPrint(const std::string& path, const std::string& entry, std::string* bytes) {
    // Path and entry are single-quoted for the shell; a nonzero exit status, such as for a missing
    // entry, gives false, and bytes may then hold partial output.
    const std::string command = "unzip -p '" + path + "' '" + entry + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    bytes->clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes->append(buffer, n);
    return pclose(pipe) == 0;
}

bool IsWellFormedXml(const std::string& xml) {
    return Parse(xml) != nullptr;
}

// Each w:p directly under w:body becomes one Paragraph, and other body children are skipped. Text
// joins w:t contents and one tab per w:tab in run order. allBold is cleared when any run lacks rPr
// with b, so a paragraph without runs keeps its default.
bool DocumentParagraphs(const std::string& xml, std::vector<Paragraph>* paragraphs) {
    paragraphs->clear();
    const DocPtr doc = Parse(xml);
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !IsWord(root, "document")) return false;
    const xmlNode* body = Child(root, "body");
    if (!body) return false;
    for (const xmlNode* p = body->children; p; p = p->next) {
        if (!IsWord(p, "p")) continue;
        Paragraph para;
        for (const xmlNode* r = p->children; r; r = r->next) {
            if (!IsWord(r, "r")) continue;
            const xmlNode* props = Child(r, "rPr");
            if (!props || !Child(props, "b")) para.allBold = false;
            for (const xmlNode* t = r->children; t; t = t->next) {
                if (IsWord(t, "t")) para.text += Content(t);
                if (IsWord(t, "tab")) para.text += '\t';
            }
        }
        paragraphs->push_back(para);
    }
    return true;
}

// Searches PATH in order, trying soffice before libreoffice in each directory and skipping empty
// entries; returns an empty string when neither is executable anywhere.
std::string OfficeCommand() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        for (const char* name : {"soffice", "libreoffice"})
            if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return std::string();
}

void RecordingSink::PostOcrProgress(int wParam, int lParam, const std::string& status) {
    // The worker thread posts while the test thread reads, so both sides take the lock.
    std::lock_guard lock(mutex_);
    notices_.push_back({wParam, lParam, status});
}

std::vector<Notice> RecordingSink::Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<Notice> RecordingSink::Finals() const {
    std::vector<Notice> finals;
    // Final notices are those whose wParam is kOcrFinished; Results takes their lParam values.
    for (const Notice& n : Notices())
        if (n.wParam == ocr::kOcrFinished) finals.push_back(n);
    return finals;
}

std::vector<int> RecordingSink::Results() const {
    std::vector<int> results;
    for (const Notice& n : Finals()) results.push_back(n.lParam);
    return results;
}

ocr::PageRecognizerFactory ScriptedFactory(ScriptedRecognizer::Script script) {
    return [script] {
        // The template load always succeeds, so only the script decides the outcome.
        return std::make_unique<ScriptedRecognizer>([](const std::string&) { return true; }, script);
    };
}

void Flag::Raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    // Notifies after the lock is released so a woken waiter does not block on it.
    cv_.notify_all();
}

bool Flag::Wait() const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a Raise that came before Wait; false means 60
    // seconds passed without one.
    return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return raised_; });
}

bool Flag::Raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

cv::Mat SomePage() {
    // A 200-by-120 white three-channel page with one filled 30-by-30 black square.
    cv::Mat page(120, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(page, cv::Rect(20, 40, 30, 30), cv::Scalar(0, 0, 0), cv::FILLED);
    return page;
}

}  // namespace ocrjobtest
