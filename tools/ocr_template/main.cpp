// ocr-template-builder: trains the "NEW:RLDA_PLUS_MQDF" recognition template "OCR_RLDA_LN_Gra.tpl" from
// glyphs rendered from installed fonts. Run with --help for the options.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "page/CDocOCR.h"
#include "Degradation.h"
#include "FontFace.h"
#include "MqdfTrainer.h"
#include "PageSynthesis.h"
#include "TextCodec.h"
#include "SampleGenerator.h"
#include "TemplateCharacters.h"
#include "TemplateFonts.h"

using namespace ocrtpl;

namespace {

// Prints the option summary to stderr; main calls it for --help, for unknown options, for an
// option with no value and when the checked arguments are out of range.
void Usage() {
    std::fputs(
        "usage: ocr-template-builder --out FILE [options]\n"
        "  --train-font FONT       training font (repeatable; replaces the built-in list), FONT = "
        "path[#family]\n"
        "  --validation-font FONT  validation font (repeatable; replaces the built-in one)\n"
        "  --chars UTF8            train only these characters of the set (default: the whole set)\n"
        "  --variants N            samples per class and training font (default 8)\n"
        "  --validation-variants N samples per class and validation font (default 2)\n"
        "  --dim D                 RLDA dimension (default 160)\n"
        "  --eigen K               MQDF eigenpairs per class (default 12)\n"
        "  --gamma G               RLDA regularisation (default 0.1)\n"
        "  --shrink S              class covariance shrinkage towards the pooled one (default 0.3)\n"
        "  --accept P              share of correctly read validation glyphs that fall below 0.32 (default:\n"
        "                          the one of 0.98, 0.99, 0.995, 0.998, 0.999 that reads validation pages "
        "best)\n"
        "  --no-piece-fit          leave the class addends as the calibration makes them (no raise for\n"
        "                          classes that glyph pieces are read as)\n"
        "  --seed N                random seed (default 1)\n"
        "  --threads N             worker threads (default: all cores)\n",
        stderr);
}

// Validation pages: random text over the set in the validation fonts, clean and as a camera gives it
// (blur, shading, noise, JPEG 70).
std::vector<RenderedPage> ValidationPages(const std::vector<std::string>& fonts,
                                          const std::vector<TemplateCharacter>& classes, uint32_t seed) {
    // Each font gives two pages of 900 characters at 36 px: first a clean page, then a degraded
    // one. Both draw from one shared generator, so the two texts differ, and the pages depend on
    // the order of the fonts.
    std::vector<RenderedPage> pages;
    std::mt19937 rng(seed);
    for (const std::string& fontName : fonts) {
        FontFace font(fontName);
        for (const bool degraded : {false, true}) {
            std::u32string text;
            // Picks a uniform class index; every class is set in its first form, forms[0],
            // whatever other forms it has.
            std::uniform_int_distribution<size_t> pick(0, classes.size() - 1);
            for (int i = 0; i < 900; ++i) text.push_back(classes[pick(rng)].forms[0]);
            RenderedPage page = RenderTextPage(font, text, 1600, 1200, 36);
            if (degraded) {
                page.grey = Degrade(page.grey, PageDegradation(), rng);
            }
            pages.push_back(std::move(page));
        }
    }
    return pages;
}

// Mean character error rate of the page recogniser with the template at path.
double PageErrorRate(const std::string& path, const std::vector<RenderedPage>& pages) {
    ocr::CDocOCR ocr;
    // A template the recogniser cannot load scores 1.0, the same as a page read with nothing
    // right.
    if (!ocr.Initialize(path.c_str())) return 1.0;
    double sum = 0;
    for (const RenderedPage& page : pages) {
        std::string gbk;
        // The result of Recognize is ignored; the GBK reading goes to UTF-8 and then UTF-32 so
        // that it can be compared with the page's reference text.
        ocr.Recognize(page.grey, &gbk, nullptr, false);
        sum += CharacterErrorRate(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk)), page.text);
    }
    // Returns the plain mean over the pages, with no weighting by length; an empty page list
    // scores 1.0.
    return pages.empty() ? 1.0 : sum / static_cast<double>(pages.size());
}

// How often a class occurs in Chinese text relative to a hanzi, roughly: the comma and the full stop are
// among the most frequent characters, other marks common, level-2 hanzi, digits and Latin letters rare. The
// piece fit weighs glyphs read right by it, so where a size-free glyph is ambiguous (。 and ｏ, ， and Ｐ)
// the frequent class wins.
std::vector<double> ClassWeights(const std::vector<TemplateCharacter>& classes) {
    std::vector<double> weights;
    for (const TemplateCharacter& c : classes) {
        // Labels are two-byte codes, and the weight is chosen from those two bytes. For example,
        // lead 0xA3 with trail 0xB5 is a digit and weighs 0.5, lead 0xD8 and above weighs 0.3, and
        // lead 0xB0 to 0xD7 keeps 1.0.
        const auto lead = static_cast<unsigned char>(c.label[0]),
                   trail = static_cast<unsigned char>(c.label[1]);
        double w = 1.0;
        // The comma and the full stop are tested first, so that the branches below cannot give
        // them a lower weight.
        if (c.utf8 == "，" || c.utf8 == "。")
            w = 8.0;
        else if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9)
            w = 0.5;  // digits
        else if (lead == 0xA3 && ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA)))
            w = 0.1;  // Latin letters
        else if (lead < 0xB0)
            w = 2.0;  // other marks
        else if (lead >= 0xD8)
            w = 0.3;  // level-2 hanzi, names and places mostly
        weights.push_back(w);
    }
    return weights;
}

// Wall-clock seconds since the given point, read from the steady clock, for the progress lines.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, chars;
    std::vector<std::string> trainFonts, validationFonts;
    SampleOptions sampling;
    int validationVariants = 2;
    TrainOptions training;
    bool fixedAccept = false, pieceFit = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as the option's value. If none is left, it prints the usage
        // and exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out")
            out = value();
        else if (a == "--train-font")
            trainFonts.push_back(value());
        else if (a == "--validation-font")
            validationFonts.push_back(value());
        else if (a == "--chars")
            chars = value();
        else if (a == "--variants")
            sampling.variantsPerFont = std::atoi(value().c_str());
        else if (a == "--validation-variants")
            validationVariants = std::atoi(value().c_str());
        else if (a == "--dim")
            training.dimension = std::atoi(value().c_str());
        else if (a == "--eigen")
            training.eigenpairs = std::atoi(value().c_str());
        else if (a == "--gamma")
            training.rldaGamma = std::atof(value().c_str());
        else if (a == "--shrink")
            training.shrink = std::atof(value().c_str());
        else if (a == "--accept") {
            // A share given here skips the search over the five candidate shares below.
            training.acceptPercentile = std::atof(value().c_str());
            fixedAccept = true;
        } else if (a == "--no-piece-fit")
            pieceFit = false;
        else if (a == "--seed")
            sampling.seed = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        else if (a == "--threads")
            sampling.threads = training.threads = std::atoi(value().c_str());
        else {
            Usage();
            // --help exits with status 0, and any other unknown argument exits with status 2.
            return a == "--help" ? 0 : 2;
        }
    }
    // Requires an output path, at least 2 samples per class and training font, and at least 1 per
    // validation font.
    if (out.empty() || sampling.variantsPerFont < 2 || validationVariants < 1) {
        Usage();
        return 2;
    }
    // Line buffering makes each progress line appear as soon as it is printed, even when stdout is
    // a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<TemplateCharacter> classes = TemplateCharacters();
    if (!chars.empty()) classes = SelectCharacters(classes, chars);
    std::vector<std::string> labels;
    // Labels follow the order of the classes, so a model's class index i stands for classes[i].
    for (const TemplateCharacter& c : classes) labels.push_back(c.label);

    // Any --train-font replaces the built-in list rather than adding to it.
    sampling.fonts = trainFonts.empty() ? TrainingFonts() : trainFonts;
    SampleSet train, validation;
    std::string error;
    if (!GenerateSamples(classes, sampling, &train, &error)) {
        std::fprintf(stderr, "ocr-template-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu classes, %zu training samples (%.1f s)\n", classes.size(), train.Total(),
                Seconds(start));
    // The validation samples keep the training options but use their own fonts, their own count
    // and a seed 1000 higher. The validation pages use seed + 2000 and the cut glyphs seed + 3000,
    // so none of them repeats the training draws.
    SampleOptions held = sampling;
    held.fonts = validationFonts.empty() ? ValidationFonts() : validationFonts;
    held.variantsPerFont = validationVariants;
    held.seed = sampling.seed + 1000;
    if (!GenerateSamples(classes, held, &validation, &error)) {
        std::fprintf(stderr, "ocr-template-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu validation samples (%.1f s)\n", validation.Total(), Seconds(start));
    const std::vector<double> weights = ClassWeights(classes);
    std::vector<CutGlyph> pieces;
    if (pieceFit) {
        // Glyph pieces are cut from the validation fonts at the validation count, never from the
        // training fonts.
        SampleOptions cut = held;
        cut.seed = sampling.seed + 3000;
        if (!GenerateCutGlyphs(classes, cut, &pieces, &error)) {
            std::fprintf(stderr, "ocr-template-builder: %s\n", error.c_str());
            return 1;
        }
        std::printf("%zu validation glyphs cut into pieces (%.1f s)\n", pieces.size(), Seconds(start));
    }

    // The model comes out uncalibrated. The search and the final calibration below each start from
    // this same raw model.
    TrainedTemplate model;
    if (!TrainTemplate(train, labels, training, &model, &error)) {
        std::fprintf(stderr, "ocr-template-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("trained d = %d, k = %d (%.1f s)\n", static_cast<int>(model.transform.rows()),
                training.eigenpairs, Seconds(start));
    // Every template is written to out + ".part" and only renamed to out once complete, so a
    // failed run does not leave a partial template at out. The search trials reuse the same file.
    const std::string partial = out + ".part";
    if (!fixedAccept) {
        // The acceptance share is chosen on validation pages read by the page recogniser itself.
        const std::vector<RenderedPage> pages = ValidationPages(held.fonts, classes, sampling.seed + 2000);
        double bestCer = 2;
        double chosen = training.acceptPercentile;
        for (const double p : {0.98, 0.99, 0.995, 0.998, 0.999}) {
            // The trial calibrates and fits a copy, so model stays raw for the final Calibrate.
            TrainedTemplate trial = model;
            TrainOptions o = training;
            o.acceptPercentile = p;
            // A share whose calibration fails, or whose template cannot be written, is skipped
            // without a score.
            if (!Calibrate(&trial, validation, o, nullptr)) continue;
            if (pieceFit) FitPieceAddends(&trial, validation, pieces, o, weights, nullptr);
            if (!WriteTemplate(partial, trial)) continue;
            const double cer = PageErrorRate(partial, pages);
            std::printf("acceptance share %.3f: validation page CER %.4f (%.1f s)\n", p, cer, Seconds(start));
            // The comparison is "<=", so a tie goes to the later, higher share. For example, if
            // 0.99 and 0.998 both score 0.0120, the run keeps 0.998. bestCer starts at 2, above
            // any mean CER, so the first scored share is always taken.
            if (cer <= bestCer) {
                bestCer = cer;
                chosen = p;
            }
        }
        // If every trial was skipped, the default share is kept.
        training.acceptPercentile = chosen;
    }
    CalibrationReport report;
    // Calibration runs again on the raw model with the chosen share; it repeats what the winning
    // trial did, but this time fills in the report.
    if (!Calibrate(&model, validation, training, &report)) {
        // Removes the file left over from the search trials.
        std::filesystem::remove(partial);
        std::fputs("ocr-template-builder: calibration failed (no validation glyph read correctly)\n", stderr);
        return 1;
    }
    std::printf(
        "validation: %zu glyphs, top-1 %.4f, accepted %.4f (share %.3f), alpha %.6g, beta %.6g (%.1f s)\n",
        report.samples, report.top1, report.accepted, training.acceptPercentile, report.alpha, report.beta,
        Seconds(start));
    if (pieceFit) {
        PieceReport pr;
        // The piece fit runs after calibration, in the same order as in the trials, so the final
        // template matches the trial that chose the share.
        FitPieceAddends(&model, validation, pieces, training, weights, &pr);
        std::printf(
            "piece fit: %zu classes raised; validation glyphs read right %zu -> %zu of %zu, cut glyphs "
            "%zu -> %zu of %zu (%.1f s)\n",
            pr.classesRaised, pr.glyphsReadBefore, pr.glyphsReadAfter, pr.glyphs, pr.cutReadBefore,
            pr.cutReadAfter, pr.cutGlyphs, Seconds(start));
    }

    if (!WriteTemplate(partial, model)) {
        std::filesystem::remove(partial);
        std::fprintf(stderr, "ocr-template-builder: cannot write %s\n", partial.c_str());
        return 1;
    }
    std::error_code ec;
    // This form of rename reports failure through ec instead of throwing.
    std::filesystem::rename(partial, out, ec);
    if (ec) {
        // Removes the complete but unrenamed template, so that no .part file is left behind.
        std::filesystem::remove(partial);
        std::fprintf(stderr, "ocr-template-builder: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s (%.1f s)\n", out.c_str(), Seconds(start));
    return 0;
}
