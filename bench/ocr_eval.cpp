// OCR accuracy and speed against Tesseract: pages of known Chinese text (fortunes-zh poems and prose,
// and random sequences over the template's character set) rendered at camera resolution in fonts held out
// of the template's training, clean and degraded (blur, shading, noise, JPEG 70). Both recognisers read
// the same images; prints the character error rate (Levenshtein over code points, whitespace removed),
// seconds per page and the orientation accuracy over the four turns of the clean pages.
//
// Usage: ocr_eval [template path (default OCR_RLDA_LN_Gra.tpl beside this program)] [pages per set]
// Tesseract runs as "tesseract -l chi_sim --psm 6" with OMP_THREAD_LIMIT=1, as our recogniser is single
// threaded; its model loading is measured on a blank image and reported apart, as is ours.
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

constexpr int kPageWidth = 2048;  // a 3-megapixel document camera
constexpr int kPageHeight = 1536;
constexpr int kPixels = 36;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

std::string RunTesseract(const std::string& image, double* seconds) {
    const std::string command =
        "OMP_THREAD_LIMIT=1 tesseract '" + image + "' stdout -l chi_sim --psm 6 2>/dev/null";
    const double start = Now();
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    *seconds = Now() - start;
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
    double ourCer = 0, ourSeconds = 0, tessCer = 0, tessSeconds = 0;
    int pages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string templatePath = argc > 1 ? argv[1] : ExecutableDir() + "/OCR_RLDA_LN_Gra.tpl";
    const int pagesPerSet = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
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
    double tessLoad = 0;
    RunTesseract(blank, &tessLoad);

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
    for (const std::string& fontSpec : TestFonts()) {
        FontFace font(fontSpec);
        if (!font.Ok()) continue;
        const std::string fontName = fontSpec.substr(fontSpec.find_last_of('/') + 1);
        for (const char* source : {"fortunes", "random"}) {
            for (const bool degraded : {false, true}) {
                Row row;
                row.name = fontName.substr(0, fontName.find('.')) + " " + source +
                           (degraded ? " degraded" : " clean");
                for (int p = 0; p < pagesPerSet; ++p) {
                    std::u32string text;
                    if (std::string(source) == "fortunes") {
                        text = fortunes.substr(fortuneAt % std::max<size_t>(1, fortunes.size() - 2000), 2000);
                        fortuneAt += 1500;
                    } else {
                        std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
                        for (int i = 0; i < 2000; ++i) text.push_back(pool[pick(rng)]);
                    }
                    const RenderedPage page = RenderTextPage(font, text, kPageWidth, kPageHeight, kPixels);
                    cv::Mat image = page.grey;
                    if (degraded) image = Degrade(image, PageDegradation(), rng);
                    const std::string file = folder + "/page.png";
                    cv::imwrite(file, image);

                    std::string gbk;
                    start = Now();
                    ocr.Recognize(image, &gbk, nullptr, false);
                    row.ourSeconds += Now() - start;
                    row.ourCer +=
                        CharacterErrorRate(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk)), page.text);
                    double tessSeconds = 0;
                    const std::string tess = RunTesseract(file, &tessSeconds);
                    row.tessSeconds += std::max(0.0, tessSeconds - tessLoad);
                    row.tessCer += CharacterErrorRate(platform::Utf8ToUtf32(tess), page.text);
                    ++row.pages;

                    if (!degraded) {
                        const cv::Mat turned[4] = {image, ocr::RotateImageClockwise(image),
                                                   ocr::RotateImage180(image),
                                                   ocr::RotateImageCounterClockwise(image)};
                        for (int t = 0; t < 4; ++t) {
                            int angle = -1;
                            if (detector.Detect(turned[t], &angle) && angle == 90 * t) ++ourTurns;
                            cv::imwrite(file, turned[t]);
                            if (TesseractTurn(file) == 90 * t) ++tessTurns;
                            ++turnsTried;
                        }
                    }
                }
                rows.push_back(row);
                std::fflush(stdout);
            }
        }
    }
    std::printf("%-32s %10s %12s %10s %12s\n", "pages (2048x1536, 36 px glyphs)", "our CER", "our s/page",
                "tess CER", "tess s/page");
    for (const Row& r : rows)
        std::printf("%-32s %9.2f%% %12.2f %9.2f%% %12.2f\n", r.name.c_str(), 100 * r.ourCer / r.pages,
                    r.ourSeconds / r.pages, 100 * r.tessCer / r.pages, r.tessSeconds / r.pages);
    std::printf("orientation, clean pages in four turns: ours %d/%d, tesseract %d/%d\n", ourTurns, turnsTried,
                tessTurns, turnsTried);
    std::printf("loading: our template %.2f s, tesseract chi_sim %.2f s per run\n", ourLoad, tessLoad);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
