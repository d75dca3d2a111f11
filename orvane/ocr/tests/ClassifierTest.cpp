/*
 * Tests the classifier layer through templates written with the test's own writer. COCREngine
 * picks the classifier from the template's first text and keeps none whose load failed; the MQDF
 * classifier returns candidates smallest distance first and refuses malformed templates; the
 * multi-template classifier merges prototypes by label. The last two tests rebuild each answer
 * class by class (feature, coarse stage, fine stage) and demand the same labels and, in the last
 * test, the same bits. Ask pre-fills its buffers so whatever the engine leaves unwritten is
 * visible.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "matrix/CCmmFileOperatorImp.h"
#include "classify/COCREngine.h"
#include "classify/COCRMQDF.h"
#include "classify/COCRMultiTpl.h"
#include "classify/ClassifierCommon.h"
#include "classify/OcrFactories.h"
#include "classify/TemplateReader.h"
#include "OcrTestSupport.h"
#include "TemplateWriter.h"
#include "TextCodec.h"

using namespace ocr;
using namespace ocrtest;

namespace {

// A glyph-like image: every template below works on any image with ink.
cv::Mat Blob() {
    // A 30 x 24 outline with a crossbar, enough ink for every normaliser and extractor used here.
    cv::Mat g = cv::Mat::zeros(30, 24, CV_8U);
    cv::rectangle(g, {4, 4}, {18, 25}, 255, 3);
    cv::line(g, {4, 15}, {18, 15}, 200, 2);
    return g;
}

// A transform of zeros maps every feature to the single value 0, so City distances to 1 x 1 prototypes
// (and MQDF distances with 1 x 1 means) are exactly the scripted values.
cv::Mat ZeroTransform() {
    // 512 columns match the feature length (a 500-column transform loads but cannot recognise),
    // and one row of zeros makes every feature the 1 x 1 value 0; a mean of 0.5 then gives
    // distance 0.25.
    return cv::Mat::zeros(1, 512, CV_64F);
}

cv::Mat Value(double v) {
    return cv::Mat(1, 1, CV_64F, cv::Scalar(v));
}

// No eigenvector rows and no weights, so only the squared residual counts; divisor and addend keep
// the MqdfClass defaults.
MqdfClass ScalarClass(const std::string& label, double mean) {
    MqdfClass c;
    c.label = label;
    c.mean = Value(mean);
    c.eigenvectors = cv::Mat::zeros(0, 1, CV_64F);
    c.weights = cv::Mat::zeros(0, 1, CV_64F);
    return c;
}

// Labels are two-byte GBK codes; one- and three-byte labels are refused at load.
std::string G(const char* utf8) {
    return platform::Utf8ToGbk(utf8);
}

struct Answer {
    bool ok = false;
    std::vector<char> labels;
    std::vector<double> distances;
};

Answer Ask(COCREngine& engine, const cv::Mat& image, int count) {
    Answer a;
    // 2 * count + 1 label bytes (two per candidate and a terminator) filled with 'x', and
    // distances set to -1, so untouched entries show.
    a.labels.assign(2 * count + 1, 'x');
    a.distances.assign(count, -1);
    // The engine gets its own copy of the pixels, so the caller's image stays as it was.
    cv::Mat c = image.clone();
    a.ok = engine.Recognize(c.data, c.cols, c.rows, a.labels.data(), count, a.distances.data());
    return a;
}

// The blob and n images of four random strokes, rows x cols.
std::vector<cv::Mat> BlobAndStrokes(std::mt19937& rng, int n, int rows, int cols) {
    // The first image is always the blob; each of the n others has four 2-pixel lines with end
    // points drawn uniformly over the frame, all from the caller's generator, so a seed gives the
    // same images each run.
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<cv::Mat> images = {Blob()};
    for (int i = 0; i < n; ++i) {
        cv::Mat g = cv::Mat::zeros(rows, cols, CV_8U);
        for (int s = 0; s < 4; ++s)
            cv::line(g, {static_cast<int>(uniform(rng) * cols), static_cast<int>(uniform(rng) * rows)},
                     {static_cast<int>(uniform(rng) * cols), static_cast<int>(uniform(rng) * rows)}, 255, 2);
        images.push_back(g);
    }
    return images;
}

struct Expected {
    std::string labels;
    std::vector<double> distances;
};

// The answer computed class by class: the feature through "LN", "GRA" and the template's transform
// (L2-normalised for "Cos"), the coarse candidates through the measure's own Measure offered in class order,
// fine(x, class) for each of them, the best count.
Expected ClassByClass(const MqdfTemplate& t, const cv::Mat& glyph, int count,
                      const std::function<double(const OcrMatrix* x, size_t c)>& fine) {
    const bool cosine = t.measure == "Cos";
    std::unique_ptr<CImageNormalizer> normalizer(CreateImageNormalizer("LN"));
    std::unique_ptr<CFeatureExtractor> extractor(CreateFeatureExtractor("GRA"));
    std::unique_ptr<CDistanceMeasurer> measurer(CreateDistanceMeasurer(t.measure));
    const MatrixPtr trs =
        MakeMatrix(5, t.transform.rows, t.transform.cols,
                   std::vector<double>(t.transform.begin<double>(), t.transform.end<double>()));
    const cv::Mat image = glyph.clone();
    // The cosine flag makes the feature L2-normalised before measuring, as the Cos measure needs.
    OcrMatrixPtr x(ComputeGlyphFeature(image.data, image.cols, image.rows, normalizer.get(), extractor.get(),
                                       trs.get(), cosine));
    Expected e;
    // No feature (an image without ink) gives an empty expectation.
    if (!x) return e;
    // The coarse stage keeps at least 20 classes: count 5 still keeps 20, count 100 keeps 100.
    BoundedCandidates<size_t> coarse(static_cast<size_t>(std::max(count, 20)));
    for (size_t c = 0; c < t.classes.size(); ++c) {
        const cv::Mat& mean = t.classes[c].mean;
        const MatrixPtr m = MakeMatrix(5, mean.rows, mean.cols,
                                       std::vector<double>(mean.begin<double>(), mean.end<double>()));
        double d = 0;
        if (measurer->Measure(m.get(), x.get(), &d) != 0) return e;
        coarse.Offer(d, c);
    }
    // Keyed by fine distance, the map yields labels smallest first, and emplace drops a later
    // label whose distance equals an earlier one exactly, as the engine drops ties in the tests
    // above.
    std::map<double, std::string> best;
    for (const auto& [d, c] : coarse.Entries()) best.emplace(fine(x.get(), c), t.classes[c].label);
    for (const auto& [d, label] : best) {
        if (static_cast<int>(e.distances.size()) == count) break;
        e.labels += label;
        e.distances.push_back(d);
    }
    return e;
}

}  // namespace

// The header is matched without regard to case, and only the two whole names are accepted; a
// suffix, another word or an empty name after "NEW:" fails to load and the engine then answers
// nothing. Each accepted load answers (0 - 0.5)^2 = 0.25.
TEST(OcrEngine, LoadSelectsTheClassifierByTheFirstText) {
    TempFolder tmp;
    MqdfTemplate t;
    t.transform = ZeroTransform();
    t.classes = {ScalarClass(G("中"), 0.5)};
    for (const char* header : {"NEW:MQDF", "new:mqdf", "NEW:RLDA_PLUS_MQDF", "New:Rlda_Plus_Mqdf"}) {
        t.header = header;
        ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
        COCREngine engine;
        EXPECT_TRUE(engine.Load(tmp.File("m.tpl").c_str())) << header;
        const Answer a = Ask(engine, Blob(), 1);
        EXPECT_TRUE(a.ok);
        EXPECT_DOUBLE_EQ(a.distances[0], 0.25);
    }
    for (const char* header : {"NEW:MQDFX", "OLD", "NEW:"}) {
        t.header = header;
        ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
        COCREngine engine;
        EXPECT_FALSE(engine.Load(tmp.File("m.tpl").c_str())) << header;
        EXPECT_FALSE(Ask(engine, Blob(), 1).ok);
    }
    COCREngine engine;
    EXPECT_FALSE(engine.Load(tmp.File("missing.tpl").c_str()));
    WriteFileBytes(tmp.File("empty.tpl"), "");
    EXPECT_FALSE(engine.Load(tmp.File("empty.tpl").c_str()));
    // A missing file, an empty file and a null path all fail.
    EXPECT_FALSE(engine.Load(nullptr));
}

TEST(MqdfClassifier, CandidatesComeSmallestFirstAndTheBufferIsTerminated) {
    TempFolder tmp;
    MqdfTemplate t;
    t.transform = ZeroTransform();
    const char* names[5] = {"甲", "乙", "丙", "丁", "戊"};
    const double means[5] = {0.5, -0.1, 0.3, std::numeric_limits<double>::quiet_NaN(), 0.2};
    // Distances from the zero feature: 甲 0.25, 乙 0.01, 丙 0.09, 丁 NaN, 戊 0.04.
    for (int i = 0; i < 5; ++i) t.classes.push_back(ScalarClass(G(names[i]), means[i]));
    t.classes.push_back(ScalarClass(G("己"), 0.1));  // the same distance as 乙: 乙 keeps its place
    ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
    COCREngine engine;
    ASSERT_TRUE(engine.Load(tmp.File("m.tpl").c_str()));
    const Answer a = Ask(engine, Blob(), 10);
    ASSERT_TRUE(a.ok);
    // 己 ties 乙 exactly at 0.01 and is not delivered, so the ten-candidate request gets four labels
    // in eight bytes.
    EXPECT_EQ(std::string(a.labels.data()), G("乙") + G("戊") + G("丙") + G("甲")) << "NaN rejected";
    // The terminator is also written at the last byte of the 21-byte buffer.
    EXPECT_EQ(a.labels[20], '\0');
    EXPECT_DOUBLE_EQ(a.distances[0], 0.01);
    EXPECT_DOUBLE_EQ(a.distances[1], 0.04);
    EXPECT_DOUBLE_EQ(a.distances[3], 0.25);
    EXPECT_EQ(a.distances[4], -1) << "only four candidates written";

    const Answer one = Ask(engine, Blob(), 1);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(std::string(one.labels.data()), G("乙"));
    const Answer none = Ask(engine, Blob(), 0);
    // With count 0 the buffer is one byte: the call fails and the byte keeps its 'x'.
    EXPECT_FALSE(none.ok) << "a one-byte buffer has no room for a label";
    EXPECT_EQ(none.labels, std::vector<char>(1, 'x'));
    // A blank image yields no feature, so the call fails and none of the seven bytes changes.
    const Answer blank = Ask(engine, cv::Mat::zeros(10, 10, CV_8U), 3);
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.labels, std::vector<char>(7, 'x')) << "nothing written";
}

// Checks the stored form of MQDF against the textbook one: with weights δ/λ_j - 1, divisor δ and
// addend Σ log λ_j + (D - k) log δ, (|r|^2 + Σ w_j y_j^2) / δ + addend equals Σ (y_j^2 / λ_j + log
// λ_j) + (|r|^2 - Σ y_j^2) / δ + (D - k) log δ. For the first class the weights are 100/900 - 1
// and 100/400 - 1.
TEST(MqdfClassifier, DistanceEqualsMqdf2FromEigenpairs) {
    TempFolder tmp;
    const int D = 6, k = 2;
    std::mt19937 rng(11);
    std::normal_distribution<double> normal(0, 1);
    MqdfTemplate t;
    t.transform = cv::Mat(D, 512, CV_64F);
    for (int i = 0; i < t.transform.rows * t.transform.cols; ++i)
        t.transform.at<double>(i) = normal(rng) / 20;
    const cv::Mat x = t.transform * GlyphFeature(Blob());  // the feature the engine will compute
    struct Model {
        cv::Mat mean, phi;
        double lambda[k], delta;
    };
    std::vector<Model> models;
    const char* names[3] = {"天", "地", "人"};
    for (int c = 0; c < 3; ++c) {
        Model m;
        m.mean = x.clone();
        // Means lie far from the feature (offsets of standard deviation 50), so the distances are
        // large and differ from class to class.
        for (int i = 0; i < D; ++i) m.mean.at<double>(i) += normal(rng) * 50;
        cv::Mat a(D, D, CV_64F), values, vectors;
        for (int i = 0; i < D * D; ++i) a.at<double>(i) = normal(rng);
        // a * a^T is symmetric, so its eigenvectors form an orthonormal basis; the first k rows
        // serve as the principal directions.
        cv::eigen(a * a.t(), values, vectors);  // orthonormal rows
        m.phi = vectors.rowRange(0, k).clone();
        m.lambda[0] = 900 * (c + 1);
        m.lambda[1] = 400;
        m.delta = 100 + 50 * c;
        MqdfClass stored;
        stored.label = G(names[c]);
        stored.mean = m.mean;
        stored.eigenvectors = m.phi;
        stored.weights = (cv::Mat_<double>(k, 1) << m.delta / m.lambda[0] - 1, m.delta / m.lambda[1] - 1);
        stored.divisor = m.delta;
        stored.addend = std::log(m.lambda[0]) + std::log(m.lambda[1]) + (D - k) * std::log(m.delta);
        t.classes.push_back(stored);
        models.push_back(m);
    }
    ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
    COCREngine engine;
    ASSERT_TRUE(engine.Load(tmp.File("m.tpl").c_str()));
    const Answer a = Ask(engine, Blob(), 3);
    ASSERT_TRUE(a.ok);
    std::map<std::string, double> got;
    // Each label takes two bytes, so candidate i starts at byte 2i; the map matches distances by
    // label because their order depends on the random means.
    for (int i = 0; i < 3; ++i) got[std::string(&a.labels[2 * i], 2)] = a.distances[i];
    ASSERT_EQ(got.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        const Model& m = models[c];
        const cv::Mat r = x - m.mean;
        double projected = 0, direct = 0;
        for (int j = 0; j < k; ++j) {
            const double y = m.phi.row(j).dot(r.t());
            projected += y * y;
            direct += y * y / m.lambda[j] + std::log(m.lambda[j]);
        }
        direct += (r.dot(r) - projected) / m.delta + (D - k) * std::log(m.delta);
        // A relative tolerance: the engine and this formula add in different orders.
        EXPECT_NEAR(got[G(names[c])], direct, 1e-9 * std::abs(direct)) << names[c];
    }
}

// Each change either breaks the template at load (label length, no classes, transform rows against
// mean rows, mean shapes, eigenvector width, fewer weights than eigenvector rows, zero divisor) or
// loads but cannot recognise (no transform, a transform that is not 512 wide, an unknown measure
// tag). A lower-case "cos" is accepted.
TEST(MqdfClassifier, LoadRejectsInconsistentTemplates) {
    TempFolder tmp;
    auto base = [] {
        MqdfTemplate t;
        t.transform = ZeroTransform();
        t.classes = {ScalarClass(G("中"), 0.5), ScalarClass(G("国"), 0.7)};
        return t;
    };
    struct Case {
        const char* name;
        std::function<void(MqdfTemplate&)> change;
        bool loads;
        bool recognises;
    };
    const Case cases[] = {
        {"valid", [](MqdfTemplate&) {}, true, true},
        {"one-byte label", [](MqdfTemplate& t) { t.classes[1].label = "a"; }, false, false},
        {"three-byte label", [](MqdfTemplate& t) { t.classes[1].label = "abc"; }, false, false},
        {"no classes", [](MqdfTemplate& t) { t.classes.clear(); }, false, false},
        {"no transform: 512 values against 1", [](MqdfTemplate& t) { t.transform = cv::Mat(); }, true, false},
        {"transform rows differ from the means",
         [](MqdfTemplate& t) { t.transform = cv::Mat::zeros(2, 512, CV_64F); }, false, false},
        {"transform columns differ from the feature",
         [](MqdfTemplate& t) { t.transform = cv::Mat::zeros(1, 500, CV_64F); }, true, false},
        {"means of different shapes",
         [](MqdfTemplate& t) { t.classes[1].mean = cv::Mat::zeros(2, 1, CV_64F); }, false, false},
        {"eigenvectors of the wrong width",
         [](MqdfTemplate& t) { t.classes[0].eigenvectors = cv::Mat::zeros(1, 2, CV_64F); }, false, false},
        {"too few weights", [](MqdfTemplate& t) { t.classes[0].eigenvectors = cv::Mat::zeros(1, 1, CV_64F); },
         false, false},
        {"zero divisor", [](MqdfTemplate& t) { t.classes[0].divisor = 0; }, false, false},
        {"unknown distance tag", [](MqdfTemplate& t) { t.measure = "L3"; }, true, false},
        {"cosine", [](MqdfTemplate& t) { t.measure = "cos"; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqdfTemplate t = base();
        c.change(t);
        ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
        COCRMQDF classifier;
        EXPECT_EQ(classifier.Load(tmp.File("m.tpl").c_str()), c.loads);
        // The engine's load result must equal the classifier's, and a failed load must leave it
        // answering nothing.
        COCREngine engine;  // keeps no classifier whose load failed
        EXPECT_EQ(engine.Load(tmp.File("m.tpl").c_str()), c.loads);
        EXPECT_EQ(Ask(engine, Blob(), 1).ok, c.recognises);
    }

    // Grammar faults written record by record.
    auto write = [&](const std::vector<std::string>& texts, bool classAfter) {
        CCmmFileOperatorImp op;
        op.Open(tmp.File("g.tpl"), true);
        for (const std::string& s : texts) op.WriteString(s.c_str());
        if (classAfter) {
            MatrixPtr zero = MakeMatrix(5, 1, 1, {0.5});
            op.WriteRecord(zero.get());
        }
        op.Close();
    };
    const struct {
        const char* name;
        std::vector<std::string> texts;
        bool record;
    } grammar[] = {
        {"class before the list", {"NEW:MQDF", "-S"}, false},
        {"missing record after -F", {"NEW:MQDF", "-F"}, false},
        {"missing transform", {"NEW:MQDF", "-TRS"}, false},
        {"non-text top-level record", {"NEW:MQDF"}, true},
        {"text longer than 131 bytes", {"NEW:MQDF", std::string(132, 'a')}, false},
        {"missing class records", {"NEW:MQDF", "+" + G("中")}, true},
        {"class without the list", {"+" + G("中")}, true},
    };
    for (const auto& g : grammar) {
        SCOPED_TRACE(g.name);
        write(g.texts, g.record);
        COCRMQDF classifier;
        EXPECT_FALSE(classifier.Load(tmp.File("g.tpl").c_str()));
    }
}

TEST(MultiTemplateClassifier, NearestPrototypesMergedByLabel) {
    TempFolder tmp;
    MultiTemplate first, second;
    first.transform = second.transform = ZeroTransform();
    // Two templates in one file: 中 is in both, at 0.30 and 0.25, and comes back once at the
    // smaller distance.
    first.prototypes = {
        {G("中"), Value(0.30)}, {G("国"), Value(0.40)}, {G("甲"), Value(0.5)}, {G("乙"), Value(0.5)}};
    second.prototypes = {{G("中"), Value(0.25)},
                         {G("人"), Value(0.45)},
                         {G("丙"), Value(std::numeric_limits<double>::quiet_NaN())}};
    ASSERT_TRUE(WriteMultiTemplate(tmp.File("t.tpl"), {first, second}));
    COCREngine engine;
    ASSERT_TRUE(engine.Load(tmp.File("t.tpl").c_str()));
    const Answer a = Ask(engine, Blob(), 5);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(std::string(a.labels.data()), G("中") + G("国") + G("人") + G("甲"))
        << "中 once; 乙 ties with 甲";
    EXPECT_DOUBLE_EQ(a.distances[0], 0.25);
    EXPECT_DOUBLE_EQ(a.distances[2], 0.45);
    // With count 5 the buffer is 11 bytes; four labels were written, and the last byte is the
    // terminator.
    EXPECT_EQ(a.labels[10], '\0');
    const Answer one = Ask(engine, Blob(), 1);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(std::string(one.labels.data()), G("中"));
    EXPECT_DOUBLE_EQ(one.distances[0], 0.25);
    const Answer blank = Ask(engine, cv::Mat::zeros(5, 5, CV_8U), 2);
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.labels, std::vector<char>(5, 'x'));
}

// Templates that load (or fail to) but can never recognise; the over-long text and tag cases fail
// at load.
TEST(MultiTemplateClassifier, TemplatesThatCannotAnswer) {
    TempFolder tmp;
    auto writeTexts = [&](const std::vector<std::string>& texts) {
        CCmmFileOperatorImp op;
        op.Open(tmp.File("t.tpl"), true);
        for (const std::string& s : texts) op.WriteString(s.c_str());
        op.Close();
    };
    const struct {
        const char* name;
        std::vector<std::string> texts;
        bool loads;
    } cases[] = {
        {"ends right after NEW", {"NEW"}, true},
        {"three tags, no prototypes", {"NEW", "LN", "GRA", "City"}, true},
        {"unknown tags", {"NEW", "XX", "GRA", "City"}, true},
        {"over-long text", {"NEW", "LN", "GRA", "City", std::string(100, 'a')}, false},
        {"over-long tag", {"NEW", "LN", std::string(100, 'G'), "City"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTexts(c.texts);
        COCRMultiTpl classifier;
        EXPECT_EQ(classifier.Load(tmp.File("t.tpl").c_str()), c.loads);
        char labels[3] = {};
        cv::Mat img = Blob();
        EXPECT_FALSE(classifier.Recognize(img.data, img.cols, img.rows, labels, 1, nullptr));
    }
    // A usable template after an unusable one still answers.
    MultiTemplate broken, good;
    broken.measure = "nothing";
    good.transform = ZeroTransform();
    good.prototypes = {{G("好"), Value(0.1)}};
    ASSERT_TRUE(WriteMultiTemplate(tmp.File("t.tpl"), {broken, good}));
    COCREngine engine;
    ASSERT_TRUE(engine.Load(tmp.File("t.tpl").c_str()));
    EXPECT_TRUE(Ask(engine, Blob(), 1).ok);
}

TEST(ClassifierCommon, NormalizeL2) {
    MatrixPtr v = MakeMatrix(5, 1, 2, {3, 4});
    EXPECT_TRUE(NormalizeL2(v.get()));
    // (3, 4) has length 5, so the first element becomes 0.6.
    EXPECT_DOUBLE_EQ(static_cast<double*>(v->data)[0], 0.6);
    MatrixPtr tiny = MakeMatrix(5, 1, 2, {1e-10, 0});
    EXPECT_TRUE(NormalizeL2(tiny.get()));
    // A vector of length 1e-10 is left as it was, not scaled up, yet still counts as a success.
    EXPECT_DOUBLE_EQ(static_cast<double*>(tiny->data)[0], 1e-10);
    MatrixPtr f = MakeMatrix(4, 1, 2, {3, 4});
    // A matrix of type 4 is refused.
    EXPECT_FALSE(NormalizeL2(f.get()));
}

// Every class has one eigenvector row of weight -0.5, divisors between 1 and 2 and large addends,
// and means scattered around the blob's feature (spread 30, or 0.3 after normalising for Cos), so
// the coarse and fine orders differ.
TEST(MqdfClassifier, PackedCoarseStageKeepsExactlyTheClassesThatMeasureKeeps) {
    // 45 classes: five full blocks of eight and a padded one. With count 20 the coarse stage keeps 20
    // classes and all of them are delivered, so the answer shows the coarse stage's choice.
    constexpr int kClasses = 45, D = 12, kCount = 20;
    std::mt19937 rng(5);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    cv::Mat transform(D, 512, CV_64F);
    for (int i = 0; i < transform.rows * transform.cols; ++i) transform.at<double>(i) = normal(rng) / 50;
    const std::vector<cv::Mat> images = BlobAndStrokes(rng, 3, 28, 28);
    for (const char* measure : {"L2", "City", "Cos"}) {
        const bool cosine = std::string(measure) == "Cos";
        TempFolder tmp;
        MqdfTemplate t;
        t.measure = measure;
        t.transform = transform;
        cv::Mat centre = transform * GlyphFeature(Blob());
        if (cosine) cv::normalize(centre, centre);
        for (int c = 0; c < kClasses; ++c) {
            MqdfClass m;
            // Distinct two-byte labels, one per class index.
            m.label = std::string{static_cast<char>(0xB0), static_cast<char>(0xA1 + c)};
            m.mean = centre.clone();
            for (int i = 0; i < D; ++i) m.mean.at<double>(i) += normal(rng) * (cosine ? 0.3 : 30);
            m.eigenvectors = cv::Mat(1, D, CV_64F);
            for (int i = 0; i < D; ++i) m.eigenvectors.at<double>(i) = normal(rng) / std::sqrt(D);
            m.weights = Value(-0.5);
            m.divisor = 1 + uniform(rng);
            m.addend = 100 * uniform(rng);  // the fine stage reorders what the coarse stage keeps
            t.classes.push_back(m);
        }
        ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
        COCREngine engine;
        ASSERT_TRUE(engine.Load(tmp.File("m.tpl").c_str()));

        // The same steps, class by class through the measure's own Measure.
        std::vector<MatrixPtr> means, phis;
        for (const MqdfClass& m : t.classes) {
            means.push_back(
                MakeMatrix(5, D, 1, std::vector<double>(m.mean.begin<double>(), m.mean.end<double>())));
            phis.push_back(MakeMatrix(
                5, 1, D, std::vector<double>(m.eigenvectors.begin<double>(), m.eigenvectors.end<double>())));
        }
        const MatrixPtr weight = MakeMatrix(5, 1, 1, {-0.5});
        for (size_t n = 0; n < images.size(); ++n) {
            // The reference uses the library's MQDFDistance on each coarse survivor; with 20
            // delivered out of 20 kept, the labels show exactly the coarse stage's choice.
            const Expected e = ClassByClass(t, images[n], kCount, [&](const OcrMatrix* x, size_t c) {
                return MQDFDistance(x, means[c].get(), phis[c].get(), weight.get(), t.classes[c].divisor,
                                    t.classes[c].addend);
            });
            ASSERT_EQ(e.distances.size(), static_cast<size_t>(kCount));
            const Answer a = Ask(engine, images[n], kCount);
            ASSERT_TRUE(a.ok) << measure;
            EXPECT_EQ(std::string(a.labels.data()), e.labels) << measure << " image " << n;
            // EXPECT_DOUBLE_EQ allows a few units in the last place; the next test demands
            // identical bits.
            for (int i = 0; i < kCount; ++i) EXPECT_DOUBLE_EQ(a.distances[i], e.distances[i]) << measure;
        }
    }
}

namespace {

// Σ a_i b_i as the classifier forms it: four interleaved sums (elements 4m, 4m + 1, 4m + 2, 4m + 3, the
// leftover ones added to the first), joined as (s0 + s1) + (s2 + s3).
double InterleavedSum(const double* a, const double* b, int n) {
    double s[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l) s[l] += a[i + l] * b[i + l];
    // For n = 6, s0 = a0 b0 + a4 b4 + a5 b5 and s1..s3 hold one product each.
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// (s + t) / divisor + addend, r = x − mean, s = Σ r², t = Σ_j w_j y_j² added row by row, y = Φ r.
double PlainMqdf(const std::vector<double>& x, const MqdfClass& m) {
    const int D = static_cast<int>(x.size());
    std::vector<double> r(x.size());
    for (int i = 0; i < D; ++i) r[i] = x[i] - m.mean.at<double>(i);
    double t = 0;
    for (int j = 0; j < m.eigenvectors.rows; ++j) {
        const double y = InterleavedSum(m.eigenvectors.ptr<double>(j), r.data(), D);
        t += m.weights.at<double>(j) * y * y;
    }
    return (InterleavedSum(r.data(), r.data(), D) + t) / m.divisor + m.addend;
}

}  // namespace

TEST(MqdfClassifier, AnswersEqualAClassByClassComputationToTheBit) {
    // Templates of fewer classes than the coarse stage keeps and of many more, features of 13 and 64
    // elements, 0 to 5 eigenvectors a class, and copies of earlier classes under other labels: their
    // coarse and fine distances tie exactly, and the earlier class must keep its place. (The copies are
    // few: the single-precision pre-selection counts a copy as one more class, so many copies among the
    // nearest would narrow it below the count asked for.)
    std::mt19937 rng(17);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    const std::vector<cv::Mat> images = BlobAndStrokes(rng, 4, 30, 26);
    struct Case {
        const char* measure;
        int classes, D;
    };
    // Every 60th class (index 59, 119, ...) copies class c / 2 under a new label; class 119 copies
    // class 59, itself a copy.
    constexpr int kCopyEvery = 60;
    for (const Case& k : {Case{"L2", 7, 13}, Case{"L2", 301, 64}, Case{"City", 150, 13},
                          Case{"City", 301, 64}, Case{"Cos", 7, 13}, Case{"Cos", 301, 64}}) {
        const bool cosine = std::string(k.measure) == "Cos";
        TempFolder tmp;
        MqdfTemplate t;
        t.measure = k.measure;
        t.transform = cv::Mat(k.D, 512, CV_64F);
        for (int i = 0; i < t.transform.rows * t.transform.cols; ++i)
            t.transform.at<double>(i) = normal(rng) / 50;
        cv::Mat centre = t.transform * GlyphFeature(Blob());
        if (cosine) cv::normalize(centre, centre);
        // For L2 and City the spread is 0.3 times the root-mean-square element of the centre, so
        // the scatter scales with the feature; for Cos it is a fixed 0.2 around the unit centre.
        const double spread = cosine ? 0.2 : 0.3 * cv::norm(centre) / std::sqrt(k.D);
        for (int c = 0; c < k.classes; ++c) {
            MqdfClass m;
            if (c % kCopyEvery == kCopyEvery - 1) {
                m = t.classes[static_cast<size_t>(c) / 2];
            } else {
                m.mean = centre.clone();
                for (int i = 0; i < k.D; ++i) m.mean.at<double>(i) += normal(rng) * spread;
                // c % 6 gives 0 to 5 eigenvector rows, each with a weight in (-1, 0].
                const int rows = c % 6;
                m.eigenvectors = cv::Mat(rows, k.D, CV_64F);
                for (int i = 0; i < rows * k.D; ++i)
                    m.eigenvectors.at<double>(i) = normal(rng) / std::sqrt(k.D);
                m.weights = cv::Mat(rows, 1, CV_64F);
                for (int j = 0; j < rows; ++j) m.weights.at<double>(j) = -uniform(rng);
                m.divisor = 0.5 + uniform(rng);
                m.addend = spread * spread * uniform(rng);
            }
            // Set after the copy, so a copied class keeps its model but gets its own label.
            m.label = std::string{static_cast<char>(0xB0 + c / 94), static_cast<char>(0xA1 + c % 94)};
            t.classes.push_back(m);
        }
        ASSERT_TRUE(WriteMqdfTemplate(tmp.File("m.tpl"), t));
        COCREngine engine;
        ASSERT_TRUE(engine.Load(tmp.File("m.tpl").c_str()));

        for (size_t n = 0; n < images.size(); ++n) {
            // Counts below, near and above the 20 the coarse stage keeps, and 100 beyond the 7
            // classes of the small templates, whose answer then holds every class that is not a
            // tie.
            for (const int count : {1, 5, 20, 100}) {
                const Expected e = ClassByClass(t, images[n], count, [&](const OcrMatrix* x, size_t c) {
                    return PlainMqdf(std::vector<double>(static_cast<const double*>(x->data),
                                                         static_cast<const double*>(x->data) + k.D),
                                     t.classes[c]);
                });
                ASSERT_FALSE(e.distances.empty());
                const Answer a = Ask(engine, images[n], count);
                ASSERT_TRUE(a.ok) << k.measure;
                const std::string context = std::string(k.measure) + " " + std::to_string(k.classes) +
                                            " classes, image " + std::to_string(n) + ", count " +
                                            std::to_string(count);
                EXPECT_EQ(std::string(a.labels.data()), e.labels) << context;
                // Compared as bit patterns: even a last-bit difference from another order of
                // additions fails, which is why PlainMqdf copies the classifier's interleaved
                // sums.
                for (size_t i = 0; i < e.distances.size(); ++i)
                    EXPECT_EQ(std::bit_cast<uint64_t>(a.distances[i]),
                              std::bit_cast<uint64_t>(e.distances[i]))
                        << context << ", answer " << i;
            }
        }
    }
}
