// OCR accuracy and speed against Tesseract: pages of known Chinese text (fortunes-zh poems and prose, and
// random sequences over the template's hanzi) rendered on a 2480 x 1754 page (an A4 sheet under a
// document camera) at 24, 32 and 44 px in the test fonts, whose designs the template never saw, clean and
// as a camera gives them (blur sigma 0.5-1.0, noise, uneven light, JPEG quality 70-90). Both recognisers
// read the same images. Prints one table: the character error rate (Levenshtein over code points,
// whitespace removed, full-width and half-width forms counted as one character), wall and processor
// seconds per page of each (processor seconds are what counts on a shared machine), and the orientation
// accuracy over the four turns of the clean 32 px pages.
//
// Usage: ocr_eval [template path (default OCR_RLDA_LN_Gra.tpl beside this program)] [pages per set]
//                 [font filter] [size filter]
// Tesseract runs as "tesseract -l chi_sim --psm 6" with OMP_THREAD_LIMIT=1, as our recogniser is single
// threaded; its model loading is measured on a blank image and subtracted, and ours is reported apart.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "page/CDocOCR.h"
#include "page/COrientationDetector.h"
#include "Degradation.h"
#include "FontFace.h"
#include "PageSynthesis.h"
#include "TemplateCharacters.h"
#include "TemplateFonts.h"
#include "TextCodec.h"

using namespace ocrtpl;

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 1754;
constexpr int kSizes[] = {24, 32, 44};
constexpr int kOrientationSize = 32;

// A camera page: blur, noise and uneven light through Degrade, then JPEG at a quality of 70 to 90.
cv::Mat CameraPage(const cv::Mat& grey, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    Degradation d;
    d.paper = 215 + static_cast<int>(35 * u(rng));
    d.ink = static_cast<int>(50 * u(rng));
    d.shading = 0.1 + 0.2 * u(rng);
    d.shadingAngle = 6.283 * u(rng);
    d.blurSigma = 0.5 + 0.5 * u(rng);
    d.noiseSigma = 2 + 4 * u(rng);
    d.jpeg70 = false;
    const cv::Mat page = Degrade(grey, d, rng);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", page, bytes, {cv::IMWRITE_JPEG_QUALITY, 70 + static_cast<int>(21 * u(rng))});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds of this thread, and of the children waited for: on a shared machine these measure
// each recogniser's own work where wall time measures the machine's load.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::string ExecutableDir() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// fortunes-zh text without its colour escapes, reduced to characters of the set.
std::u32string FortuneText(const std::set<char32_t>& allowed) {
    std::u32string out;
    for (const char* name : {"/usr/share/games/fortunes/tang300", "/usr/share/games/fortunes/chinese",
                             "/usr/share/games/fortunes/song100"}) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string raw = ss.str(), clean;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\x1b') {
                while (i < raw.size() && raw[i] != 'm') ++i;
                continue;
            }
            clean += raw[i];
        }
        for (char32_t cp : platform::Utf8ToUtf32(clean))
            if (allowed.count(cp)) out.push_back(cp);
    }
    return out;
}

std::string RunTesseract(const std::string& image, double* seconds, double* cpu = nullptr) {
    const std::string command =
        "OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout -l chi_sim --psm 6 2>/dev/null";
    const double start = Now(), startCpu = ChildrenCpu();
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    *seconds = Now() - start;
    if (cpu) *cpu = ChildrenCpu() - startCpu;
    return out;
}

// Tesseract's orientation and script detection: the page's clockwise turn, or -1.
int TesseractTurn(const std::string& image) {
    const std::string command =
        "OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout --psm 0 -l osd 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    const size_t at = out.find("Rotate:");
    if (at == std::string::npos) return -1;
    // "Rotate" is the clockwise turn that straightens the page; the page itself is turned by the rest.
    return (360 - std::atoi(out.c_str() + at + 7)) % 360;
}

struct Row {
    std::string name;
    double ourCer = 0, ourSeconds = 0, tessCer = 0, tessSeconds = 0, ourCpu = 0, tessCpu = 0;
    int pages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string templatePath = argc > 1 ? argv[1] : ExecutableDir() + "/OCR_RLDA_LN_Gra.tpl";
    const int pagesPerSet = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string fontFilter = argc > 3 ? argv[3] : "";
    const int sizeFilter = argc > 4 ? std::atoi(argv[4]) : 0;
    char folderTemplate[] = "/tmp/ocr_eval.XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;

    double start = Now();
    ocr::CDocOCR ocr;
    if (!ocr.Initialize(templatePath.c_str())) return 1;
    const double ourLoad = Now() - start;
    ocr::COrientationDetector detector;
    if (!detector.Initialize(templatePath.c_str())) return 1;
    const std::string blank = folder + "/blank.png";
    cv::imwrite(blank, cv::Mat(64, 64, CV_8U, cv::Scalar(255)));
    double tessLoad = 0, tessLoadCpu = 0;
    RunTesseract(blank, &tessLoad, &tessLoadCpu);

    std::set<char32_t> allowed, hanzi;
    const std::vector<TemplateCharacter> set = TemplateCharacters();
    for (const TemplateCharacter& c : set) {
        allowed.insert(c.forms[0]);
        if (static_cast<unsigned char>(c.label[0]) >= 0xB0) hanzi.insert(c.forms[0]);
    }
    const std::u32string fortunes = FortuneText(allowed);
    const std::vector<char32_t> pool(hanzi.begin(), hanzi.end());
    std::mt19937 rng(7);

    std::vector<Row> rows;
    int ourTurns = 0, tessTurns = 0, turnsTried = 0;
    size_t fortuneAt = 0;
    constexpr size_t kTextLength = 6000;  // more than a 24 px page holds
    for (const std::string& fontSpec : TestFonts()) {
        if (!fontFilter.empty() && fontSpec.find(fontFilter) == std::string::npos) continue;
        FontFace font(fontSpec);
        if (!font.Ok()) continue;
        const std::string file = fontSpec.substr(fontSpec.find_last_of('/') + 1);
        const std::string fontName = file.substr(0, file.find('.'));
        for (const int pixels : kSizes) {
            if (sizeFilter && pixels != sizeFilter) continue;
            for (const char* source : {"fortunes", "random"}) {
                for (const bool degraded : {false, true}) {
                    Row row;
                    row.name = fontName + " " + std::to_string(pixels) + "px " + source +
                               (degraded ? " camera" : " clean");
                    for (int p = 0; p < pagesPerSet; ++p) {
                        std::u32string text;
                        if (std::string(source) == "fortunes") {
                            const size_t span = fortunes.size() > kTextLength ? fortunes.size() - kTextLength : 1;
                            text = fortunes.substr(fortuneAt % span, kTextLength);
                            fortuneAt += 3001;
                        } else {
                            std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
                            for (size_t i = 0; i < kTextLength; ++i) text.push_back(pool[pick(rng)]);
                        }
                        const RenderedPage page = RenderTextPage(font, text, kPageWidth, kPageHeight, pixels);
                        const cv::Mat image = degraded ? CameraPage(page.grey, rng) : page.grey;
                        const std::string png = folder + "/page.png";
                        cv::imwrite(png, image);

                        std::string gbk;
                        start = Now();
                        const double startCpu = ThreadCpu();
                        ocr.Recognize(image, &gbk, nullptr, false);
                        row.ourSeconds += Now() - start;
                        row.ourCpu += ThreadCpu() - startCpu;
                        row.ourCer +=
                            CharacterErrorRate(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk)), page.text);
                        double tessSeconds = 0, tessCpu = 0;
                        const std::string tess = RunTesseract(png, &tessSeconds, &tessCpu);
                        row.tessSeconds += std::max(0.0, tessSeconds - tessLoad);
                        row.tessCpu += std::max(0.0, tessCpu - tessLoadCpu);
                        row.tessCer += CharacterErrorRate(platform::Utf8ToUtf32(tess), page.text);
                        ++row.pages;

                        if (!degraded && pixels == kOrientationSize) {
                            const cv::Mat turned[4] = {image, ocr::RotateImageClockwise(image),
                                                       ocr::RotateImage180(image),
                                                       ocr::RotateImageCounterClockwise(image)};
                            for (int t = 0; t < 4; ++t) {
                                int angle = -1;
                                if (detector.Detect(turned[t], &angle) && angle == 90 * t) ++ourTurns;
                                cv::imwrite(png, turned[t]);
                                if (TesseractTurn(png) == 90 * t) ++tessTurns;
                                ++turnsTried;
                            }
                        }
                    }
                    rows.push_back(row);
                    std::fprintf(stderr, "%s done\n", row.name.c_str());
                }
            }
        }
    }
    std::printf("| %-36s | %8s | %8s | %8s | %8s | %8s | %8s | %7s |\n", "page set (2480x1754)", "our CER",
                "tess CER", "our s", "tess s", "our cpu", "tess cpu", "speed");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %-36s | %7.2f%% | %7.2f%% | %8.2f | %8.2f | %8.2f | %8.2f | %6.1fx |\n", r.name.c_str(),
                    100 * r.ourCer / r.pages, 100 * r.tessCer / r.pages, r.ourSeconds / r.pages,
                    r.tessSeconds / r.pages, r.ourCpu / r.pages, r.tessCpu / r.pages,
                    r.ourCpu > 0 ? r.tessCpu / r.ourCpu : 0.0);
    std::printf("(s: wall seconds per page; cpu: processor seconds per page, each recogniser on one thread; "
                "speed: tesseract cpu / our cpu)\n");
    std::printf("orientation, clean %d px pages in four turns: ours %d/%d, tesseract %d/%d\n", kOrientationSize,
                ourTurns, turnsTried, tessTurns, turnsTried);
    std::printf("loading: our template %.2f s, tesseract chi_sim %.2f s per run\n", ourLoad, tessLoad);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
