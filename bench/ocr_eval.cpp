// OCR accuracy and speed against Tesseract on whole pages of known text: Chinese prose (fortunes-zh:
// Tang and Song poems and sayings, which no training step reads; training renders single glyphs and
// validates on random sequences), and everyday documents (EverydayPages: prose mixed with dates, amounts,
// phone numbers, codes, e-mail and web addresses, numbered items, ruled tables, a headline).
//
// Page sets, each in the training fonts (the sans, serif, hei and kai faces the template learnt from) and
// in the held-out fonts (designs that neither training nor validation ever sees; Droid Sans Fallback,
// which has no Latin letters, is set with DejaVu Sans for them):
// - clean: a 2480 x 1754 page of prose (an A4 sheet under a document camera), 20 to 44 lines at 24, 32,
//   40 and 48 px;
// - camera: the same pages as a camera gives them (blur sigma 0.5-1.0, noise, uneven light, JPEG 70-90);
// - desk: a 2592 x 1944 camera frame of the page lying on a desk (upright within 3 degrees, filling most
//   of the frame, a wooden table around it, the same camera faults), read uncropped; beside it the page as
//   automatic crop cuts it from the frame (the document found on the frame, cut upright);
// - doc, doc-camera: everyday documents at 24, 32, 40 and 48 px, clean and as a camera gives them, in six
//   kinds (a headline four times the body size, a ruled table, a table with a shaded header row, plain, a
//   headline six to ten times the body size, lines marked with a highlighter), the kind turning round the
//   sizes from font to font; dates partly in hanzi numerals, names and addresses with level-2 hanzi;
// - doc-desk: camera frames of everyday documents on a desk (at 28 px on a light desk, where the page's
//   edge hardly shows, at 44 px on the wooden one), read as the recognise command reads a frame without
//   cropping.
// Both recognisers read the same bytes: the camera's JPEG as it came, a rendered page or a cut as PNG;
// Tesseract from a file, ours decoded in memory (the decoding timed with it). The character error rate is the
// Levenshtein distance over code points after compatibility normalisation (NFKC: full-width forms are their
// ASCII letters, digits and marks), whitespace removed, divided by the page's length. Per set: median, worst
// and mean CER of each, processor seconds per page and the speed ratio (Tesseract's processor time in its
// fastest mode over ours), for every set and for every page kind (whatever the font). Also the orientation
// accuracy over the four turns of the clean 32 px pages, and with --random pages of random sequences over the
// template's hanzi.
//
// Usage: ocr_eval [--template PATH] [--font SUBSTRING] [--page SUBSTRING] [--size PX]
//                 [--sets clean,camera,desk,doc,doc-camera,doc-desk] [--random] [--ours-only]
//                 [--keep FOLDER] [--pages-per-size N] [--final-face]
// The template defaults to OCR_RLDA_LN_Gra.tpl beside this program. --font and --page keep the fonts and
// pages whose names hold the text. --keep writes every page and frame as PNG/JPEG with its reference text
// (one line of the page per line) and both readings into FOLDER (the desk frames can be played by the
// virtual camera). --ours-only leaves Tesseract out (its columns then read "-"). --final-face reads the
// pages in the final face alone (SmileySans, which shares no design with any other font here and on which
// no rule is tuned; read once a round's rules are settled) instead of the training and held-out fonts.
// Tesseract runs as "tesseract -l chi_sim --psm N" in each of modes 3 (its default), 4 and 6, with
// OMP_THREAD_LIMIT=1, as our recogniser is single threaded; every mode is reported and ours is compared
// with the best of them per set (the lowest median). Both are timed in processor seconds of all their threads
// (OpenCV's included), so pin the benchmark to one core for figures that compare. Tesseract's model loading
// is measured on a blank image and subtracted, and ours is reported apart.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "geometry/DeskewCrop.h"
#include "geometry/DocumentDetection.h"
#include "page/CDocOCR.h"
#include "page/COrientationDetector.h"
#include "page/PageRegion.h"
#include "save/ImageSaver.h"
#include "Degradation.h"
#include "EvalInputs.h"
#include "EverydayPages.h"
#include "DeskScene.h"
#include "FontFace.h"
#include "PageSynthesis.h"
#include "TemplateCharacters.h"
#include "TemplateFonts.h"
#include "TextCodec.h"

using namespace ocrtpl;

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 1754;
constexpr int kFrameWidth = 2592;
constexpr int kFrameHeight = 1944;
constexpr int kSizes[] = {24, 32, 40, 48};
constexpr int kDeskSizes[] = {28, 44};
constexpr int kOrientationSize = 32;

// A camera page: blur, noise and uneven light through Degrade, then JPEG at a quality of 70 to 90 (the
// bytes both recognisers read).
evaluation::EncodedImage CameraPage(const cv::Mat& grey, std::mt19937& rng) {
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
    return evaluation::EncodeJpeg(page, 70 + static_cast<int>(21 * u(rng)));
}

// A desk frame: the page (rendered at the size it takes in the frame) on a wooden table, upright within
// 3 degrees and filling most of the frame, then the camera's faults on the whole colour frame (uneven
// light, blur, noise, JPEG 70-90).
// render(width, height) draws the page at the size it takes in the frame. On a light desk (a page flat on a
// white sheet) the page's edge hardly shows. *jpeg: the camera's bytes, *frame: them decoded.
RenderedPage DeskFrame(const std::function<RenderedPage(int, int)>& render, bool lightDesk, std::mt19937& rng,
                       cv::Mat* frame, evaluation::EncodedImage* jpeg) {
    std::uniform_real_distribution<double> u(0, 1);
    cv::RNG tableRng(rng());
    cv::Mat table = samplepages::DeskTable(kFrameWidth, kFrameHeight, tableRng);
    if (lightDesk) {
        cv::Mat light;
        table.convertTo(light, CV_8UC3, 0.1, 236);
        table = light;
    }
    samplepages::Placement placement{0.5 + 0.02 * (u(rng) - 0.5), 0.5 + 0.02 * (u(rng) - 0.5),
                                     0.8 + 0.08 * u(rng), 6 * (u(rng) - 0.5),
                                     static_cast<double>(kPageWidth) / kPageHeight};
    placement.shadow = !lightDesk;
    const cv::Size size = samplepages::PlacedSize(table, placement);
    RenderedPage page = render(size.width, size.height);
    cv::Mat paper;
    cv::cvtColor(page.grey, paper, cv::COLOR_GRAY2BGR);
    paper.convertTo(paper, CV_8UC3, 0.97);  // off-white paper, ink a little lighter than black
    paper += cv::Scalar(2, 4, 6);
    samplepages::PlacePage(table, paper, placement);

    cv::Mat f;
    table.convertTo(f, CV_32FC3);
    const double shading = 0.1 + 0.15 * u(rng), angle = 6.283 * u(rng);
    const double cx = std::cos(angle), cy = std::sin(angle);
    const double span = std::abs(cx) * f.cols + std::abs(cy) * f.rows + 1;
    const double offset = std::min(0.0, cx * f.cols) + std::min(0.0, cy * f.rows);
    for (int r = 0; r < f.rows; ++r) {
        auto* row = f.ptr<cv::Vec3f>(r);
        for (int c = 0; c < f.cols; ++c)
            row[c] *= static_cast<float>(1.0 - shading * (cx * c + cy * r - offset) / span);
    }
    cv::GaussianBlur(f, f, cv::Size(0, 0), 0.5 + 0.5 * u(rng));
    cv::Mat noise(f.size(), CV_32FC3);
    cv::RNG noiseRng(rng());
    noiseRng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(2 + 3 * u(rng)));
    f += noise;
    f.convertTo(table, CV_8UC3);
    *jpeg = evaluation::EncodeJpeg(table, 70 + static_cast<int>(21 * u(rng)));
    *frame = evaluation::Decode(*jpeg);
    return page;
}

// The page as automatic crop cuts it from a frame (the one document found, cut upright); empty when no
// document is found.
cv::Mat AutoCrop(const cv::Mat& frame) {
    cv::RotatedRect page;
    if (!imaging::DetectDocument(&page, 9, 3, 0.2f, 0.01f, frame, 8.0)) return {};
    return imaging::CropRotatedRect(nullptr, frame, page);
}

// The image the recognise command hands the recogniser for a camera frame in crop mode none: inside the
// document found on the frame when that is the page, else the whole frame.
cv::Mat CommandImage(const cv::Mat& frame) {
    cv::RotatedRect found;
    if (!CImageSaver::FindDocument(frame, &found) || !ocr::PageRegion::IsPage(frame, found)) return frame;
    const cv::Mat cut = imaging::CropRotatedRect(nullptr, frame, found);
    return cut.empty() ? frame : cut;
}

// FNV-1a of a text: the seed of a page's generator.
uint32_t Seed(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds of this process (all its threads: OpenCV may work on threads of its own), and of the
// children waited for: on a shared machine these measure each recogniser's own work where wall time
// measures the machine's load.
double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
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

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string RunTesseract(const std::string& image, int mode, double* cpu) {
    const double startCpu = ChildrenCpu();
    std::string out = RunCommand(evaluation::TesseractCommand(image, mode));
    *cpu = ChildrenCpu() - startCpu;
    return out;
}

// Tesseract's orientation and script detection: the page's clockwise turn, or -1.
int TesseractTurn(const std::string& image) {
    const std::string out =
        RunCommand("OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout --psm 0 -l osd 2>/dev/null");
    const size_t at = out.find("Rotate:");
    if (at == std::string::npos) return -1;
    // "Rotate" is the clockwise turn that straightens the page; the page itself is turned by the rest.
    return (360 - std::atoi(out.c_str() + at + 7)) % 360;
}

struct Reading {
    double cer = 0;
    double cpu = 0;  // processor seconds
};

using evaluation::kTesseractModes;
using evaluation::Mean;
using evaluation::Median;
using TessReadings = std::map<int, Reading>;  // by page segmentation mode

struct Set {
    std::vector<double> ours;
    std::map<int, std::vector<double>> tess;  // by mode
    double ourCpu = 0;
    std::map<int, double> tessCpu;
    void Add(const Reading& o, const TessReadings& t) {
        ours.push_back(o.cer);
        ourCpu += o.cpu;
        for (const auto& [mode, r] : t) {
            tess[mode].push_back(r.cer);
            tessCpu[mode] += r.cpu;
        }
    }
    void Add(const Set& other) {
        ours.insert(ours.end(), other.ours.begin(), other.ours.end());
        ourCpu += other.ourCpu;
        for (const auto& [mode, cers] : other.tess)
            tess[mode].insert(tess[mode].end(), cers.begin(), cers.end());
        for (const auto& [mode, cpu] : other.tessCpu) tessCpu[mode] += cpu;
    }
    // Tesseract's processor time over ours in its fastest mode (1.0 = as fast as ours).
    double Speed() const {
        double fastest = 0;
        for (const auto& [mode, cpu] : tessCpu)
            if (fastest == 0 || cpu < fastest) fastest = cpu;
        return ourCpu > 0 ? fastest / ourCpu : 0.0;
    }
};

// Our CER and every mode's on one page, as the per-page lines print them.
std::string PageFigures(const Reading& o, const TessReadings& t) {
    char b[96];
    std::snprintf(b, sizeof b, "ours %6.2f%% %5.2f s", 100 * o.cer, o.cpu);
    std::string out = b;
    for (const auto& [mode, r] : t) {
        std::snprintf(b, sizeof b, ", psm %d %6.2f%% %5.2f s", mode, 100 * r.cer, r.cpu);
        out += b;
    }
    return out;
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

struct Options {
    std::string templatePath;
    std::string fontFilter;
    int size = 0;
    std::string pageFilter;
    std::set<std::string> sets{"clean", "camera", "desk", "doc", "doc-camera", "doc-desk"};
    bool random = false;
    bool tesseract = true;
    std::string keep;
    int pagesPerSize = 1;
    bool finalFace = false;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--template" && hasValue) {
            o->templatePath = argv[++i];
        } else if (a == "--font" && hasValue) {
            o->fontFilter = argv[++i];
        } else if (a == "--page" && hasValue) {
            o->pageFilter = argv[++i];
        } else if (a == "--size" && hasValue) {
            o->size = std::atoi(argv[++i]);
        } else if (a == "--sets" && hasValue) {
            o->sets.clear();
            std::stringstream ss(argv[++i]);
            for (std::string s; std::getline(ss, s, ',');) o->sets.insert(s);
        } else if (a == "--random") {
            o->random = true;
        } else if (a == "--ours-only") {
            o->tesseract = false;
        } else if (a == "--keep" && hasValue) {
            o->keep = argv[++i];
        } else if (a == "--pages-per-size" && hasValue) {
            o->pagesPerSize = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--final-face") {
            o->finalFace = true;
        } else {
            std::fprintf(
                stderr,
                "usage: ocr_eval [--template PATH] [--font SUBSTRING] [--page SUBSTRING] [--size PX] "
                "[--sets clean,camera,desk,doc,doc-camera,doc-desk] [--random] [--ours-only] [--keep FOLDER] "
                "[--pages-per-size N] [--final-face]\n");
            return false;
        }
    }
    if (o->templatePath.empty()) o->templatePath = ExecutableDir() + "/OCR_RLDA_LN_Gra.tpl";
    return true;
}

bool Wanted(const Options& o, const std::string& pageName) {
    return o.pageFilter.empty() || pageName.find(o.pageFilter) != std::string::npos;
}

std::string FontName(const std::string& fontSpec) {
    const size_t hash = fontSpec.find('#');
    const std::string path = fontSpec.substr(0, hash);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    return name;
}

// The training fonts whose faces hold the simplified forms (the cwTeX faces hold traditional ones).
std::vector<std::string> SimplifiedTrainingFonts() {
    std::vector<std::string> fonts;
    for (const std::string& f : TrainingFonts())
        if (f.find("cwtex") == std::string::npos) fonts.push_back(f);
    return fonts;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) return 2;
    char folderTemplate[] = "/tmp/ocr_eval.XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    if (!options.keep.empty()) std::filesystem::create_directories(options.keep);

    double start = Now();
    ocr::CDocOCR ocr;
    if (!ocr.Initialize(options.templatePath.c_str())) return 1;
    const double ourLoad = Now() - start;
    ocr::COrientationDetector detector;
    if (!detector.Initialize(options.templatePath.c_str())) return 1;
    const std::string blank = folder + "/blank.png";
    cv::imwrite(blank, cv::Mat(64, 64, CV_8U, cv::Scalar(255)));
    double tessLoadCpu = 0;
    if (options.tesseract) RunTesseract(blank, kTesseractModes[0], &tessLoadCpu);

    std::set<char32_t> allowed, hanzi;
    for (const TemplateCharacter& c : TemplateCharacters()) {
        allowed.insert(c.forms[0]);
        if (static_cast<unsigned char>(c.label[0]) >= 0xB0) hanzi.insert(c.forms[0]);
    }
    const std::u32string fortunes = FortuneText(allowed);
    const std::vector<char32_t> pool(hanzi.begin(), hanzi.end());

    std::string lastReading;  // ours, UTF-8, for --keep
    // Ours decodes the bytes Tesseract reads from its file, and the decoding is timed as Tesseract's is.
    auto ours = [&](const evaluation::EncodedImage& encoded, const std::u32string& reference) {
        std::string gbk;
        const double startCpu = ProcessCpu();
        ocr.Recognize(evaluation::Decode(encoded), &gbk, nullptr, false);
        Reading r;
        r.cpu = ProcessCpu() - startCpu;
        r.cer = CharacterErrorRate(everyday::Nfkc(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk))),
                                   everyday::Nfkc(reference));
        lastReading = platform::GbkToUtf8(gbk);
        return r;
    };
    int kept = 0;
    auto tesseract = [&](const evaluation::EncodedImage& image, const RenderedPage& page,
                         const std::string& name) {
        const std::u32string& reference = page.text;
        const std::string file = folder + "/page" + image.extension;
        evaluation::WriteEncoded(image, file);
        std::string base;
        if (!options.keep.empty()) {
            base = options.keep + "/" + std::to_string(++kept) + " " + name;
            evaluation::WriteEncoded(image, base + image.extension);
            std::ofstream lines(base + ".txt");
            for (const std::u32string& line : page.lines) lines << platform::Utf32ToUtf8(line) << "\n";
            std::ofstream(base + ".ours.txt") << lastReading << "\n";
        }
        TessReadings readings;
        if (!options.tesseract) return readings;
        for (const int mode : kTesseractModes) {
            Reading r;
            const std::string text = RunTesseract(file, mode, &r.cpu);
            if (!base.empty()) std::ofstream(base + ".tesseract-psm" + std::to_string(mode) + ".txt") << text;
            r.cpu = std::max(0.0, r.cpu - tessLoadCpu);
            r.cer =
                CharacterErrorRate(everyday::Nfkc(platform::Utf8ToUtf32(text)), everyday::Nfkc(reference));
            readings[mode] = r;
        }
        return readings;
    };

    std::map<std::string, Set> sets;  // "group condition"
    std::vector<std::string> order;
    auto set = [&](const std::string& name) -> Set& {
        if (!sets.count(name)) order.push_back(name);
        return sets[name];
    };
    // The same pages by their kind, whatever the font: prose clean, camera, desk frame and cut; each kind of
    // everyday document over its three conditions.
    std::map<std::string, Set> kinds;
    std::vector<std::string> kindOrder;
    auto pageKind = [&](const std::string& name) -> Set& {
        if (!kinds.count(name)) kindOrder.push_back(name);
        return kinds[name];
    };
    std::vector<double> deskGaps;  // our CER on the uncropped frame minus on the cut page
    int ourTurns = 0, tessTurns = 0, turnsTried = 0, cropsMissed = 0;
    constexpr size_t kTextLength = 6000;  // more than a 24 px page holds
    // Every page draws its text and faults from a generator seeded by its name, so a page comes out the
    // same whichever others run with it.
    auto pageText = [&](const std::string& name, bool random) {
        std::mt19937 rng(Seed(name));
        std::u32string text;
        if (!random) {
            const size_t span = fortunes.size() > kTextLength ? fortunes.size() - kTextLength : 1;
            text = fortunes.substr(rng() % span, kTextLength);
        } else {
            std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
            for (size_t i = 0; i < kTextLength; ++i) text.push_back(pool[pick(rng)]);
        }
        return text;
    };

    struct Group {
        const char* group;
        std::vector<std::string> fonts;
    };
    // The final face is read alone, once a round's rules are settled: no rule was tuned on it.
    const std::vector<Group> groups = options.finalFace
                                          ? std::vector<Group>{{"final face", {FinalFont()}}}
                                          : std::vector<Group>{{"training fonts", SimplifiedTrainingFonts()},
                                                               {"held-out fonts", TestFonts()}};
    const bool prose =
        options.sets.count("clean") || options.sets.count("camera") || options.sets.count("desk");
    for (const auto& group : groups) {
        if (!prose) break;
        for (const std::string& fontSpec : group.fonts) {
            if (!options.fontFilter.empty() && fontSpec.find(options.fontFilter) == std::string::npos)
                continue;
            FontFace font(fontSpec);
            if (!font.Ok()) continue;
            const std::string fontName = FontName(fontSpec);
            for (const bool random : {false, true}) {
                if (random && !options.random) continue;
                const std::string source = random ? " random" : "";
                for (const int pixels : kSizes) {
                    if (options.size && pixels != options.size) continue;
                    for (int p = 0; p < options.pagesPerSize; ++p) {
                        const std::string pageName = fontName + " " + std::to_string(pixels) + "px" + source +
                                                     (p ? " " + std::to_string(p + 1) : "");
                        const RenderedPage page =
                            RenderTextPage(font, pageText(pageName, random), kPageWidth, kPageHeight, pixels);
                        for (const bool degraded : {false, true}) {
                            const std::string condition = degraded ? "camera" : "clean";
                            if (!options.sets.count(condition)) continue;
                            const std::string name = pageName + " " + condition;
                            if (!Wanted(options, name)) continue;
                            std::mt19937 rng(Seed(name));
                            const evaluation::EncodedImage encoded =
                                degraded ? CameraPage(page.grey, rng) : evaluation::EncodePng(page.grey);
                            const Reading o = ours(encoded, page.text);
                            const TessReadings t = tesseract(encoded, page, name);
                            set(std::string(group.group) + source + ", " + condition).Add(o, t);
                            pageKind("prose, " + condition).Add(o, t);
                            std::fprintf(stderr, "%-40s %5zu chars, %2zu lines: %s\n", name.c_str(),
                                         page.text.size(), page.lines.size(), PageFigures(o, t).c_str());

                            if (!degraded && !random && pixels == kOrientationSize &&
                                group.fonts == TestFonts()) {
                                const cv::Mat image = evaluation::Decode(encoded);
                                const cv::Mat turned[4] = {image, ocr::RotateImageClockwise(image),
                                                           ocr::RotateImage180(image),
                                                           ocr::RotateImageCounterClockwise(image)};
                                const std::string png = folder + "/turned.png";
                                for (int k = 0; k < 4; ++k) {
                                    int angle = -1;
                                    if (detector.Detect(turned[k], &angle) && angle == 90 * k) ++ourTurns;
                                    cv::imwrite(png, turned[k]);
                                    if (options.tesseract && TesseractTurn(png) == 90 * k) ++tessTurns;
                                    ++turnsTried;
                                }
                            }
                        }
                    }
                }
                if (!options.sets.count("desk") || random) continue;
                for (const int pixels : kDeskSizes) {
                    if (options.size && pixels != options.size) continue;
                    cv::Mat frame;
                    evaluation::EncodedImage jpeg;
                    const std::string name = fontName + " " + std::to_string(pixels) + "px desk";
                    if (!Wanted(options, name)) continue;
                    std::mt19937 rng(Seed(name));
                    const std::u32string text = pageText(name, false);
                    const RenderedPage page = DeskFrame(
                        [&](int width, int height) {
                            return RenderTextPage(font, text, width, height, pixels);
                        },
                        false, rng, &frame, &jpeg);
                    const Reading o = ours(jpeg, page.text);
                    const TessReadings t = tesseract(jpeg, page, name);
                    set(std::string(group.group) + ", desk frame").Add(o, t);
                    pageKind("prose, desk frame").Add(o, t);
                    const cv::Mat cut = AutoCrop(frame);
                    Reading oc{1.0, 0};
                    TessReadings tc;
                    for (const int mode : kTesseractModes)
                        if (options.tesseract) tc[mode] = Reading{1.0, 0};
                    if (cut.empty()) {
                        ++cropsMissed;
                    } else {
                        const evaluation::EncodedImage png = evaluation::EncodePng(cut);
                        oc = ours(png, page.text);
                        tc = tesseract(png, page, name + " cut");
                    }
                    set(std::string(group.group) + ", desk page cut").Add(oc, tc);
                    pageKind("prose, desk page cut").Add(oc, tc);
                    deskGaps.push_back(o.cer - oc.cer);
                    std::fprintf(stderr, "%-40s %5zu chars: frame %s; cut %s\n", name.c_str(),
                                 page.text.size(), PageFigures(o, t).c_str(), PageFigures(oc, tc).c_str());
                }
            }
        }
    }

    // Everyday documents: each font's pages in the six kinds, turned round the sizes from font to font so
    // that every kind comes at every size over the training fonts; clean, as a camera gives them, and as the
    // recognise command reads a camera frame of them on a desk without cropping (a light desk for the table
    // pages, where the page's edge hardly shows and the table's rules are the clearest frame).
    constexpr everyday::PageKind kKinds[] = {everyday::PageKind::Headline,      everyday::PageKind::Table,
                                             everyday::PageKind::ShadedTable,   everyday::PageKind::Plain,
                                             everyday::PageKind::LargeHeadline, everyday::PageKind::Marked};
    const bool docs =
        options.sets.count("doc") || options.sets.count("doc-camera") || options.sets.count("doc-desk");
    for (const auto& group : groups) {
        if (!docs) break;
        for (size_t fontIndex = 0; fontIndex < group.fonts.size(); ++fontIndex) {
            const std::string& fontSpec = group.fonts[fontIndex];
            if (!options.fontFilter.empty() && fontSpec.find(options.fontFilter) == std::string::npos)
                continue;
            FontFace font(fontSpec);
            if (!font.Ok()) continue;
            FontFace latin(TestLatinFont());
            // A face without Latin letters (Droid Sans Fallback) is set with a Latin face beside it.
            const everyday::PageFonts fonts{&font, font.HasGlyph(U'a') ? nullptr : &latin};
            const std::string fontName = FontName(fontSpec);
            const int turn = static_cast<int>(fontIndex);
            for (size_t k = 0; k < std::size(kSizes); ++k) {
                const int pixels = kSizes[k];
                if (options.size && pixels != options.size) continue;
                const everyday::PageKind kind = kKinds[(k + static_cast<size_t>(turn)) % std::size(kKinds)];
                const std::string pageName =
                    fontName + " " + std::to_string(pixels) + "px " + everyday::KindName(kind) + " doc";
                std::mt19937 textRng(Seed(pageName));
                const RenderedPage page = everyday::RenderEverydayPage(fonts, kind, kPageWidth, kPageHeight,
                                                                       pixels, fortunes, textRng);
                for (const bool degraded : {false, true}) {
                    const std::string condition = degraded ? "doc-camera" : "doc";
                    if (!options.sets.count(condition)) continue;
                    const std::string name = pageName + (degraded ? " camera" : " clean");
                    if (!Wanted(options, name)) continue;
                    std::mt19937 rng(Seed(name));
                    const evaluation::EncodedImage encoded =
                        degraded ? CameraPage(page.grey, rng) : evaluation::EncodePng(page.grey);
                    const Reading o = ours(encoded, page.text);
                    const TessReadings t = tesseract(encoded, page, name);
                    set(std::string(group.group) + (degraded ? ", documents camera" : ", documents clean"))
                        .Add(o, t);
                    pageKind(std::string("documents, ") + everyday::KindName(kind)).Add(o, t);
                    std::fprintf(stderr, "%-44s %5zu chars, %2zu lines: %s\n", name.c_str(), page.text.size(),
                                 page.lines.size(), PageFigures(o, t).c_str());
                }
            }
            if (!options.sets.count("doc-desk")) continue;
            for (size_t k = 0; k < std::size(kDeskSizes); ++k) {
                const int pixels = kDeskSizes[k];
                if (options.size && pixels != options.size) continue;
                const bool light = k == 0;
                const everyday::PageKind kind =
                    light ? (turn % 2 ? everyday::PageKind::ShadedTable : everyday::PageKind::Table)
                          : kKinds[(k + static_cast<size_t>(turn)) % std::size(kKinds)];
                const std::string name = fontName + " " + std::to_string(pixels) + "px " +
                                         everyday::KindName(kind) + (light ? " doc light desk" : " doc desk");
                if (!Wanted(options, name)) continue;
                std::mt19937 rng(Seed(name));
                cv::Mat frame;
                evaluation::EncodedImage jpeg;
                const RenderedPage page = DeskFrame(
                    [&](int width, int height) {
                        return everyday::RenderEverydayPage(fonts, kind, width, height, pixels, fortunes,
                                                            rng);
                    },
                    light, rng, &frame, &jpeg);
                // The image the command reads: the camera's own bytes when it reads the whole frame, else
                // the cut (lossless).
                const cv::Mat image = CommandImage(frame);
                const evaluation::EncodedImage encoded =
                    image.size() == frame.size() ? jpeg : evaluation::EncodePng(image);
                // The camera's frame itself, for the virtual camera (the reference text is kept beside the
                // image read).
                if (!options.keep.empty())
                    evaluation::WriteEncoded(jpeg, options.keep + "/" + name + " frame.jpg");
                const Reading o = ours(encoded, page.text);
                const TessReadings t = tesseract(encoded, page, name);
                set(std::string(group.group) + ", documents on a desk").Add(o, t);
                pageKind(std::string("documents, ") + everyday::KindName(kind)).Add(o, t);
                std::fprintf(stderr, "%-44s %5zu chars: %s %dx%d, %s\n", name.c_str(), page.text.size(),
                             image.size() == frame.size() ? "whole frame" : "cut", image.cols, image.rows,
                             PageFigures(o, t).c_str());
            }
        }
    }

    // Per set: our median and worst CER against each of Tesseract's modes and against its best mode (the
    // lowest median over the set); processor seconds per page; speed against Tesseract's fastest mode.
    auto table = [&](const char* title, const std::vector<std::string>& names,
                     std::map<std::string, Set>& from) {
        std::printf("\n| %s | pages | CER median ours | worst ours |", title);
        for (const int mode : kTesseractModes) std::printf(" median / worst psm %d |", mode);
        std::printf(
            " best mode | ours vs best: median, worst | cpu s ours / psm 3 / 4 / 6 | speed "
            "|\n|---|---|---|---|");
        for (size_t i = 0; i < std::size(kTesseractModes); ++i) std::printf("---|");
        std::printf("---|---|---|---|\n");
        for (const std::string& name : names) {
            const Set& s = from[name];
            const double n = static_cast<double>(s.ours.size());
            std::printf("| %s | %zu | %.2f%% | %.2f%% |", name.c_str(), s.ours.size(), 100 * Median(s.ours),
                        100 * Max(s.ours));
            for (const int mode : kTesseractModes) {
                const auto t = s.tess.find(mode);
                if (t == s.tess.end())
                    std::printf(" - |");
                else
                    std::printf(" %.2f%% / %.2f%% |", 100 * Median(t->second), 100 * Max(t->second));
            }
            const int best = evaluation::BestMode(s.tess);
            if (best) {
                const std::vector<double>& b = s.tess.at(best);
                const bool median = Median(s.ours) <= Median(b), worst = Max(s.ours) <= Max(b);
                std::printf(" %d | %s, %s |", best, median ? "at or below" : "ABOVE",
                            worst ? "at or below" : "ABOVE");
            } else {
                std::printf(" - | - |");
            }
            std::printf(" %.2f", s.ourCpu / n);
            for (const int mode : kTesseractModes) {
                const auto t = s.tessCpu.find(mode);
                std::printf(" / %.2f", t == s.tessCpu.end() ? 0.0 : t->second / n);
            }
            std::printf(" | %.1fx |\n", s.Speed());
        }
    };
    table("page set", order, sets);
    table("page kind", kindOrder, kinds);
    std::printf(
        "(CER per page, after NFKC; cpu: processor seconds per page, each recogniser on one thread, decoding "
        "included; speed: Tesseract's cpu in its fastest mode / ours)\n");
    // Summaries: the prose pages (clean and camera), the everyday documents (all three), every page.
    struct Summary {
        const char* what;
        Set all;
    } summaries[] = {{"prose pages, clean and camera", {}}, {"everyday documents", {}}, {"every page", {}}};
    for (const std::string& name : order) {
        const Set& s = sets[name];
        const bool documents = name.find("documents") != std::string::npos;
        const bool prose = !documents && (name.find("clean") != std::string::npos ||
                                          name.find("camera") != std::string::npos);
        for (Summary& summary : summaries) {
            if (&summary == &summaries[0] && !prose) continue;
            if (&summary == &summaries[1] && !documents) continue;
            summary.all.Add(s);
        }
    }
    for (const Summary& summary : summaries) {
        const Set& all = summary.all;
        if (all.ours.empty()) continue;
        std::printf("%s (%zu): ours median CER %.2f%%, worst %.2f%%, mean %.2f%%", summary.what,
                    all.ours.size(), 100 * Median(all.ours), 100 * Max(all.ours), 100 * Mean(all.ours));
        for (const auto& [mode, cers] : all.tess)
            std::printf("; psm %d %.2f%%, %.2f%%, %.2f%%", mode, 100 * Median(cers), 100 * Max(cers),
                        100 * Mean(cers));
        std::printf("; best mode %d; speed %.1fx\n", evaluation::BestMode(all.tess), all.Speed());
    }
    if (!deskGaps.empty())
        std::printf(
            "desk frames (%zu, %d without a page found): our CER uncropped minus cut, mean %+.2f, worst "
            "%+.2f points\n",
            deskGaps.size(), cropsMissed, 100 * Mean(deskGaps), 100 * Max(deskGaps));
    if (turnsTried)
        std::printf("orientation, clean %d px held-out pages in four turns: ours %d/%d, tesseract %d/%d\n",
                    kOrientationSize, ourTurns, turnsTried, tessTurns, turnsTried);
    std::printf("loading: our template %.2f s, tesseract chi_sim %.2f cpu s per run\n", ourLoad, tessLoadCpu);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
