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
// - doc, doc-camera: everyday documents at 24, 32, 40 and 48 px, clean and as a camera gives them, in four
//   kinds (a headline four times the body size, a ruled table, a table with a shaded header row, plain),
//   the kind turning round the sizes from font to font;
// - doc-desk: camera frames of everyday documents on a desk (at 28 px on a light desk, where the page's
//   edge hardly shows, at 44 px on the wooden one), read as the recognise command reads a frame without
//   cropping.
// Both recognisers read the same images. The character error rate is the Levenshtein distance over code
// points after compatibility normalisation (NFKC: full-width forms are their ASCII letters, digits and
// marks), whitespace removed, divided by the page's length. Per set: median, worst and mean CER of each,
// processor seconds per page and the speed ratio (Tesseract's processor time over ours). Also the
// orientation accuracy over the four turns of the clean 32 px pages, and with --random pages of random
// sequences over the template's hanzi.
//
// Usage: ocr_eval [--template PATH] [--font SUBSTRING] [--page SUBSTRING] [--size PX]
//                 [--sets clean,camera,desk,doc,doc-camera,doc-desk] [--random] [--ours-only]
//                 [--keep FOLDER] [--pages-per-size N]
// The template defaults to OCR_RLDA_LN_Gra.tpl beside this program. --font and --page keep the fonts and
// pages whose names hold the text. --keep writes every page and frame as PNG/JPEG with its reference text
// (one line of the page per line) and both readings into FOLDER (the desk frames can be played by the
// virtual camera). --ours-only leaves Tesseract out (its columns then read 0).
// Tesseract runs as "tesseract -l chi_sim --psm 6" with OMP_THREAD_LIMIT=1, as our recogniser is single
// threaded; both are timed in processor seconds of all their threads (OpenCV's included), so pin the
// benchmark to one core for figures that compare. Tesseract's model loading is measured on a blank image
// and subtracted, and ours is reported apart.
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

// A desk frame: the page (rendered at the size it takes in the frame) on a wooden table, upright within
// 3 degrees and filling most of the frame, then the camera's faults on the whole colour frame (uneven
// light, blur, noise, JPEG 70-90).
// render(width, height) draws the page at the size it takes in the frame. On a light desk (a page flat on a
// white sheet) the page's edge hardly shows.
RenderedPage DeskFrame(const std::function<RenderedPage(int, int)>& render, bool lightDesk, std::mt19937& rng,
                       cv::Mat* frame) {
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
    std::vector<uchar> bytes;
    cv::imencode(".jpg", table, bytes, {cv::IMWRITE_JPEG_QUALITY, 70 + static_cast<int>(21 * u(rng))});
    *frame = cv::imdecode(bytes, cv::IMREAD_COLOR);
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

std::string RunTesseract(const std::string& image, double* cpu) {
    const double startCpu = ChildrenCpu();
    std::string out =
        RunCommand("OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout -l chi_sim --psm 6 2>/dev/null");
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

struct Set {
    std::vector<double> ours, tess;
    double ourCpu = 0, tessCpu = 0;
    void Add(const Reading& o, const Reading& t) {
        ours.push_back(o.cer);
        tess.push_back(t.cer);
        ourCpu += o.cpu;
        tessCpu += t.cpu;
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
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
        } else {
            std::fprintf(
                stderr,
                "usage: ocr_eval [--template PATH] [--font SUBSTRING] [--page SUBSTRING] [--size PX] "
                "[--sets clean,camera,desk,doc,doc-camera,doc-desk] [--random] [--ours-only] [--keep FOLDER] "
                "[--pages-per-size N]\n");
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
    if (options.tesseract) RunTesseract(blank, &tessLoadCpu);

    std::set<char32_t> allowed, hanzi;
    for (const TemplateCharacter& c : TemplateCharacters()) {
        allowed.insert(c.forms[0]);
        if (static_cast<unsigned char>(c.label[0]) >= 0xB0) hanzi.insert(c.forms[0]);
    }
    const std::u32string fortunes = FortuneText(allowed);
    const std::vector<char32_t> pool(hanzi.begin(), hanzi.end());

    std::string lastReading;  // ours, UTF-8, for --keep
    auto ours = [&](const cv::Mat& image, const std::u32string& reference) {
        std::string gbk;
        const double startCpu = ProcessCpu();
        ocr.Recognize(image, &gbk, nullptr, false);
        Reading r;
        r.cpu = ProcessCpu() - startCpu;
        r.cer = CharacterErrorRate(everyday::Nfkc(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk))),
                                   everyday::Nfkc(reference));
        lastReading = platform::GbkToUtf8(gbk);
        return r;
    };
    int kept = 0;
    auto tesseract = [&](const cv::Mat& image, const RenderedPage& page, const std::string& name) {
        const std::u32string& reference = page.text;
        const std::string file = folder + (image.channels() == 3 ? "/page.jpg" : "/page.png");
        cv::imwrite(file, image, {cv::IMWRITE_JPEG_QUALITY, 95});
        if (!options.keep.empty()) {
            const std::string base = options.keep + "/" + std::to_string(++kept) + " " + name;
            std::filesystem::copy_file(file, base + (image.channels() == 3 ? ".jpg" : ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
            std::ofstream lines(base + ".txt");
            for (const std::u32string& line : page.lines) lines << platform::Utf32ToUtf8(line) << "\n";
            std::ofstream(base + ".ours.txt") << lastReading << "\n";
        }
        Reading r;
        if (!options.tesseract) return r;
        const std::string text = RunTesseract(file, &r.cpu);
        if (!options.keep.empty())
            std::ofstream(options.keep + "/" + std::to_string(kept) + " " + name + ".tesseract.txt") << text;
        r.cpu = std::max(0.0, r.cpu - tessLoadCpu);
        r.cer = CharacterErrorRate(everyday::Nfkc(platform::Utf8ToUtf32(text)), everyday::Nfkc(reference));
        return r;
    };

    std::map<std::string, Set> sets;  // "group condition"
    std::vector<std::string> order;
    auto set = [&](const std::string& name) -> Set& {
        if (!sets.count(name)) order.push_back(name);
        return sets[name];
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

    const struct {
        const char* group;
        std::vector<std::string> fonts;
    } groups[] = {{"training fonts", SimplifiedTrainingFonts()}, {"held-out fonts", TestFonts()}};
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
                            const cv::Mat image = degraded ? CameraPage(page.grey, rng) : page.grey;
                            const Reading o = ours(image, page.text);
                            const Reading t = tesseract(image, page, name);
                            set(std::string(group.group) + source + ", " + condition).Add(o, t);
                            std::fprintf(stderr,
                                         "%-40s %5zu chars, %2zu lines: ours %6.2f%% %5.2f s, tesseract "
                                         "%6.2f%% %5.2f s\n",
                                         name.c_str(), page.text.size(), page.lines.size(), 100 * o.cer,
                                         o.cpu, 100 * t.cer, t.cpu);

                            if (!degraded && !random && pixels == kOrientationSize &&
                                group.fonts == TestFonts()) {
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
                    const std::string name = fontName + " " + std::to_string(pixels) + "px desk";
                    if (!Wanted(options, name)) continue;
                    std::mt19937 rng(Seed(name));
                    const std::u32string text = pageText(name, false);
                    const RenderedPage page = DeskFrame(
                        [&](int width, int height) {
                            return RenderTextPage(font, text, width, height, pixels);
                        },
                        false, rng, &frame);
                    const Reading o = ours(frame, page.text);
                    const Reading t = tesseract(frame, page, name);
                    set(std::string(group.group) + ", desk frame").Add(o, t);
                    const cv::Mat cut = AutoCrop(frame);
                    Reading oc{1.0, 0}, tc{1.0, 0};
                    if (cut.empty()) {
                        ++cropsMissed;
                    } else {
                        oc = ours(cut, page.text);
                        tc = tesseract(cut, page, name + " cut");
                    }
                    set(std::string(group.group) + ", desk page cut").Add(oc, tc);
                    deskGaps.push_back(o.cer - oc.cer);
                    std::fprintf(stderr,
                                 "%-40s %5zu chars: frame ours %6.2f%% tesseract %6.2f%%; cut ours %6.2f%% "
                                 "tesseract %6.2f%%\n",
                                 name.c_str(), page.text.size(), 100 * o.cer, 100 * t.cer, 100 * oc.cer,
                                 100 * tc.cer);
                }
            }
        }
    }

    // Everyday documents: each font's pages in the four kinds, turned round the sizes from font to font so
    // that every kind comes at every size; clean, as a camera gives them, and as the recognise command reads
    // a camera frame of them on a desk without cropping (a light desk for the table pages, where the page's
    // edge hardly shows and the table's rules are the clearest frame).
    constexpr everyday::PageKind kKinds[] = {everyday::PageKind::Headline, everyday::PageKind::Table,
                                             everyday::PageKind::ShadedTable, everyday::PageKind::Plain};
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
                    const cv::Mat image = degraded ? CameraPage(page.grey, rng) : page.grey;
                    const Reading o = ours(image, page.text);
                    const Reading t = tesseract(image, page, name);
                    set(std::string(group.group) + (degraded ? ", documents camera" : ", documents clean"))
                        .Add(o, t);
                    std::fprintf(
                        stderr,
                        "%-44s %5zu chars, %2zu lines: ours %6.2f%% %5.2f s, tesseract %6.2f%% %5.2f s\n",
                        name.c_str(), page.text.size(), page.lines.size(), 100 * o.cer, o.cpu, 100 * t.cer,
                        t.cpu);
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
                const RenderedPage page = DeskFrame(
                    [&](int width, int height) {
                        return everyday::RenderEverydayPage(fonts, kind, width, height, pixels, fortunes,
                                                            rng);
                    },
                    light, rng, &frame);
                const cv::Mat image = CommandImage(frame);
                // The camera's frame itself, for the virtual camera (the reference text is kept beside the
                // image read).
                if (!options.keep.empty())
                    cv::imwrite(options.keep + "/" + name + " frame.jpg", frame,
                                {cv::IMWRITE_JPEG_QUALITY, 95});
                const Reading o = ours(image, page.text);
                const Reading t = tesseract(image, page, name);
                set(std::string(group.group) + ", documents on a desk").Add(o, t);
                std::fprintf(
                    stderr, "%-44s %5zu chars: %s %dx%d, ours %6.2f%% %5.2f s, tesseract %6.2f%% %5.2f s\n",
                    name.c_str(), page.text.size(), image.size() == frame.size() ? "whole frame" : "cut",
                    image.cols, image.rows, 100 * o.cer, o.cpu, 100 * t.cer, t.cpu);
            }
        }
    }

    std::printf("| %-34s | %5s | %21s | %21s | %15s | %6s |\n", "page set", "pages", "CER median ours/tess",
                "CER worst ours/tess", "cpu s ours/tess", "speed");
    std::printf("|---|---|---|---|---|---|\n");
    // Summaries: the prose pages (clean and camera), the everyday documents (all three), every page.
    struct Summary {
        const char* what;
        Set all;
    } summaries[] = {{"prose pages, clean and camera", {}}, {"everyday documents", {}}, {"every page", {}}};
    for (const std::string& name : order) {
        const Set& s = sets[name];
        std::printf("| %-34s | %5zu | %9.2f%% / %6.2f%% | %9.2f%% / %6.2f%% | %6.2f / %6.2f | %5.1fx |\n",
                    name.c_str(), s.ours.size(), 100 * Median(s.ours), 100 * Median(s.tess),
                    100 * Max(s.ours), 100 * Max(s.tess), s.ourCpu / s.ours.size(), s.tessCpu / s.tess.size(),
                    s.ourCpu > 0 ? s.tessCpu / s.ourCpu : 0.0);
        const bool documents = name.find("documents") != std::string::npos;
        const bool prose = !documents && (name.find("clean") != std::string::npos ||
                                          name.find("camera") != std::string::npos);
        for (Summary& summary : summaries) {
            if (&summary == &summaries[0] && !prose) continue;
            if (&summary == &summaries[1] && !documents) continue;
            Set& all = summary.all;
            all.ours.insert(all.ours.end(), s.ours.begin(), s.ours.end());
            all.tess.insert(all.tess.end(), s.tess.begin(), s.tess.end());
            all.ourCpu += s.ourCpu;
            all.tessCpu += s.tessCpu;
        }
    }
    std::printf(
        "(CER per page; cpu: processor seconds per page, each recogniser on one thread; speed: tesseract "
        "cpu / our cpu)\n");
    for (const Summary& summary : summaries) {
        const Set& all = summary.all;
        if (all.ours.empty()) continue;
        std::printf(
            "%s (%zu): median CER ours %.2f%%, tesseract %.2f%%; worst page ours %.2f%%, tesseract %.2f%%; "
            "mean "
            "ours %.2f%%, tesseract %.2f%%; speed %.1fx\n",
            summary.what, all.ours.size(), 100 * Median(all.ours), 100 * Median(all.tess),
            100 * Max(all.ours), 100 * Max(all.tess), 100 * Mean(all.ours), 100 * Mean(all.tess),
            all.ourCpu > 0 ? all.tessCpu / all.ourCpu : 0.0);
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
