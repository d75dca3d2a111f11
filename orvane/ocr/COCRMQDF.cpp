/*
 * MQDF character classifier. Load reads a template of text records: a NEW:MQDF or
 * NEW:RLDA_PLUS_MQDF header creates the class lists, each '+' record with a two-byte label is
 * followed by that class's mean, eigenvectors, weights, divisor and addend, and '-' settings pick
 * the normaliser, feature extractor, distance measure and transform. Recognize turns the image
 * into a feature and ranks every class by the measure's distance from its mean. It keeps the
 * nearest of them (at least 20), orders those by their MQDF distance and writes the best labels.
 * Release frees all of it and also runs from the destructor.
 */
#include "COCRMQDF.h"

#include <cmath>

#include "ClassifierCommon.h"
#include "OcrFactories.h"
#include "TemplateReader.h"

namespace ocr {

namespace {

// Longest text record accepted, in elements; a longer record at the top level or after a '-'
// setting fails Load.
constexpr size_t kTextBuffer = 131;

// Type 5 is read as double elements throughout; data may be null only when the matrix has no
// elements.
bool IsDoubleMatrix(const OcrMatrix* m) {
    return m && m->type == 5 && (m->data || OcrElementCount(m) == 0);
}

// A 1 x 1 double matrix, the form in which a class's divisor and addend are stored.
bool IsScalar(const OcrMatrix* m) {
    return IsDoubleMatrix(m) && m->rows == 1 && m->cols == 1;
}

}  // namespace

// (|r|² + Σⱼ wⱼ (φⱼ · r)²) / divisor + addend, with r = x − mean and φⱼ row j of eigenvectors (k =
// its rows, each D long); x, mean and every row must hold D doubles, and weights at least k.
// Example: x = (3, 4), mean = (1, 1), one row (0, 1), w = (−0.5), divisor 1, addend 2: r = (2, 3),
// s = 13, y = 3, t = −4.5, result 10.5.
double MQDFDistance(const OcrMatrix* x, const OcrMatrix* mean, const OcrMatrix* eigenvectors,
                    const OcrMatrix* weights, double divisor, double addend) {
    const int64_t D = OcrElementCount(x);
    const auto* xv = static_cast<const double*>(x->data);
    const auto* mv = static_cast<const double*>(mean->data);
    std::vector<double> r(static_cast<size_t>(D));
    double s = 0;
    for (int64_t i = 0; i < D; ++i) {
        r[i] = xv[i] - mv[i];
        s += r[i] * r[i];
    }
    const int k = eigenvectors->rows;
    const auto* phi = static_cast<const double*>(eigenvectors->data);
    const auto* w = static_cast<const double*>(weights->data);
    double t = 0;
    for (int j = 0; j < k; ++j) {
        const double* row = phi + static_cast<size_t>(j) * D;
        double y = 0;
        for (int64_t i = 0; i < D; ++i) y += row[i] * r[i];
        t += w[j] * y * y;
    }
    return (s + t) / divisor + addend;
}

COCRMQDF::~COCRMQDF() {
    Release();
}

// The models own their three matrices, so each is freed before the vector; every pointer is reset,
// so Release can run again, as the destructor does after an explicit call.
void COCRMQDF::Release() {
    if (models_) {
        for (MqdfClassModel& m : *models_) {
            FreeOcrMatrix(&m.mean);
            FreeOcrMatrix(&m.eigenvectors);
            FreeOcrMatrix(&m.weights);
        }
        delete models_;
        models_ = nullptr;
    }
    delete labels_;
    labels_ = nullptr;
    FreeOcrMatrix(&transform_);
    delete normalizer_;
    normalizer_ = nullptr;
    delete extractor_;
    extractor_ = nullptr;
    delete measurer_;
    measurer_ = nullptr;
    cosine_ = false;
}

// Reads the five records that follow a '+' label: mean, eigenvectors, weights, divisor and addend.
// Any missing or malformed record fails the class and the load; the records stay owned by parts
// until the class is added, so a failure frees them.
bool COCRMQDF::ReadClass(CFileOperator* op, const std::string& label) {
    OcrMatrixPtr parts[5];
    for (auto& p : parts) {
        p.reset(op->ReadRecord());
        if (!p) return false;
    }
    const OcrMatrix *mean = parts[0].get(), *phi = parts[1].get(), *weights = parts[2].get();
    if (!IsDoubleMatrix(mean) || !IsDoubleMatrix(phi) || !IsDoubleMatrix(weights)) return false;
    if (!IsScalar(parts[3].get()) || !IsScalar(parts[4].get())) return false;
    const int64_t D = OcrElementCount(mean);
    // Each of the k eigenvector rows must be as long as the mean, and weights must give a value
    // for every row.
    if (D < 1 || phi->cols != D || OcrElementCount(weights) < phi->rows) return false;
    // Every class mean must have the first class's shape, so one feature is measured against all
    // of them.
    if (!models_->empty()) {
        const OcrMatrix* first = models_->front().mean;
        if (first->rows != mean->rows || first->cols != mean->cols) return false;
    }
    const double divisor = *static_cast<const double*>(parts[3]->data);
    const double addend = *static_cast<const double*>(parts[4]->data);
    // A zero or non-finite divisor, or a non-finite addend, would make this class's MQDF distance
    // infinite or NaN.
    if (!std::isfinite(divisor) || divisor == 0.0 || !std::isfinite(addend)) return false;
    try {
        // The label goes in first; if the model push then throws, the label is taken back, so
        // labels_ and models_ stay the same length and index i names one class in both.
        labels_->push_back(label);
        models_->push_back({});
    } catch (const std::bad_alloc&) {
        if (labels_->size() > models_->size()) labels_->pop_back();
        return false;
    }
    MqdfClassModel& model = models_->back();
    // Ownership moves into the model only after both pushes have succeeded.
    model.mean = parts[0].release();
    model.eigenvectors = parts[1].release();
    model.weights = parts[2].release();
    model.divisor = divisor;
    model.addend = addend;
    return true;
}

// Usable only with at least one class and a transform, if any, whose row count equals the class
// means' element count.
bool COCRMQDF::Consistent() const {
    if (!models_ || models_->empty()) return false;
    if (transform_ && transform_->rows != OcrElementCount(models_->front().mean)) return false;
    return true;
}

// Reads records until the file ends or one is rejected; records that fit no branch are skipped.
// Settings may come in any order, and a later one replaces the earlier object.
bool COCRMQDF::Load(const char* templatePath) {
    std::unique_ptr<CFileOperator> op = OpenTemplateFile(templatePath);
    if (!op) return false;
    bool ok = true;
    while (ok) {
        OcrMatrixPtr record(op->ReadRecord());
        if (!record) break;
        if (!IsTextRecord(record.get()) ||
            OcrElementCount(record.get()) > static_cast<int64_t>(kTextBuffer)) {
            ok = false;
            break;
        }
        const std::string text = RecordText(record.get());
        // The header may come more than once; the lists are created only the first time.
        if (EqualsNoCase(text, "NEW:MQDF") || EqualsNoCase(text, "NEW:RLDA_PLUS_MQDF")) {
            try {
                if (!models_) models_ = new std::vector<MqdfClassModel>;
                if (!labels_) labels_ = new std::vector<std::string>;
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        } else if (!text.empty() && text[0] == '+') {
            // A class needs the header's lists first and a label of exactly two bytes, as in '+'
            // followed by one two-byte GBK code.
            ok = models_ && labels_ && text.size() == 3 && ReadClass(op.get(), text.substr(1));
        } else if (text.size() >= 2 && text[0] == '-') {
            // OR with 0x20 lowercases an ASCII letter, so "-F" and "-f" both select the extractor;
            // only the second character is looked at.
            const char setting = static_cast<char>(text[1] | 0x20);
            const bool isTransform = EqualsNoCase(text, "-TRS");
            // An unknown setting is skipped without reading the record after it.
            if (setting != 'f' && setting != 'n' && setting != 's' && !isTransform) continue;
            OcrMatrixPtr next(op->ReadRecord());
            if (!next) {
                ok = false;
                break;
            }
            // The transform replaces any earlier one and must be a double matrix.
            if (isTransform) {
                if (!IsDoubleMatrix(next.get())) {
                    ok = false;
                    break;
                }
                FreeOcrMatrix(&transform_);
                transform_ = next.release();
                continue;
            }
            if (next->type != 1 || OcrElementCount(next.get()) > static_cast<int64_t>(kTextBuffer)) {
                ok = false;
                break;
            }
            const std::string tag = RecordText(next.get());
            if (setting == 'f') {
                delete extractor_;
                extractor_ = CreateFeatureExtractor(tag);
            } else if (setting == 'n') {
                delete normalizer_;
                normalizer_ = CreateImageNormalizer(tag);
            } else {
                delete measurer_;
                measurer_ = CreateDistanceMeasurer(tag);
                // cosine_ is passed on to ComputeGlyphFeature.
                cosine_ = EqualsNoCase(tag, "Cos");
            }
        }
    }
    op->Close();
    // Consistent runs after a clean end of file too, so a template without classes fails.
    return ok && Consistent();
}

bool COCRMQDF::Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                         double* distances) {
    if (count < 1) return false;  // the caller's buffer has no room for a label
    // All three settings must have been loaded, which Load itself does not require.
    if (!normalizer_ || !extractor_ || !measurer_ || !labels || !Consistent()) return false;
    if (!ImageHasInk(image, width, height)) return false;
    OcrMatrixPtr feature(
        ComputeGlyphFeature(image, width, height, normalizer_, extractor_, transform_, cosine_));
    if (!feature) return false;
    const std::vector<MqdfClassModel>& models = *models_;
    if (OcrElementCount(feature.get()) != OcrElementCount(models.front().mean)) return false;
    try {
        // The coarse list is bounded at 20 classes, or at count when that is larger: count 5 keeps
        // 20, count 30 keeps 30.
        BoundedCandidates<size_t> coarse(count >= 20 ? static_cast<size_t>(count) : 20);
        for (size_t i = 0; i < models.size(); ++i) {
            double d = 0;
            // The mean is the measure's first operand; one failed measure fails the whole call.
            if (measurer_->Measure(models[i].mean, feature.get(), &d) != 0) return false;
            coarse.Offer(d, i);
        }
        std::map<double, std::string> fine;
        for (const auto& [coarseDistance, i] : coarse.Entries()) {
            const MqdfClassModel& m = models[i];
            const double q =
                MQDFDistance(feature.get(), m.mean, m.eigenvectors, m.weights, m.divisor, m.addend);
            // q == q drops NaN distances; emplace keeps the first class at an equal distance, and
            // the map orders the labels by ascending distance.
            if (q == q) fine.emplace(q, (*labels_)[i]);
        }
        if (fine.empty()) return false;
        WriteCandidates(fine, labels, count, distances);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace ocr
