/*
 * Trains an RLDA projection of the 512-value features down to d dimensions, then a per-class
 * quadratic model with k principal directions and a constant variance for the rest. TrainTemplate
 * fills the transform and each class's mean, eigenvectors, weights, divisor and addend. Classify
 * and ClassifyTop shortlist the 20 nearest projected means and score only those. Calibrate
 * rescales divisors and addends so that correct readings fall below acceptDistance at a chosen
 * percentile. FitPieceAddends compares distances with that same acceptDistance while raising class
 * addends, and WriteTemplate stores the result as records.
 */
#include "MqdfTrainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <Eigen/Eigenvalues>

#include "matrix/CCmmFileOperatorImp.h"
#include "GlyphRoad.h"

namespace ocrtpl {

namespace {

using RowMatrixF = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Views the class's flat float storage as Count(c) row-major rows of 512 values and copies them to
// double.
Eigen::MatrixXd ClassSamples(const SampleSet& s, size_t c) {
    const Eigen::Map<const RowMatrixF> x(s.perClass[c].data(), static_cast<Eigen::Index>(s.Count(c)),
                                         kFeatureSize);
    return x.cast<double>();
}

template <typename Fn>
void ParallelFor(size_t n, int threads, Fn fn) {
    // Workers claim indices from a shared atomic counter, so each index runs exactly once whatever
    // the thread count. fn also receives the worker's number.
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < ThreadCount(threads); ++t)
        pool.emplace_back([&, t]() {
            for (size_t i = next++; i < n; i = next++) fn(i, t);
        });
    for (std::thread& th : pool) th.join();
}

bool WriteMatrix(ocr::CFileOperator& op, const Eigen::MatrixXd& m) {
    // The record is row by row.
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows = m;
    ocr::OcrMatrix record;
    record.type = 5;
    record.rows = static_cast<int32_t>(rows.rows());
    record.cols = static_cast<int32_t>(rows.cols());
    record.data = rows.data();
    return op.WriteRecord(&record) == 0;
}

}  // namespace

bool TrainTemplate(const SampleSet& samples, const std::vector<std::string>& labels,
                   const TrainOptions& options, TrainedTemplate* out, std::string* error) {
    const size_t classes = samples.perClass.size();
    // Training needs one label per class, and at least two samples per class for a covariance.
    if (classes == 0 || labels.size() != classes) {
        if (error) *error = "no classes";
        return false;
    }
    for (size_t c = 0; c < classes; ++c)
        if (samples.Count(c) < 2) {
            if (error) *error = "class " + std::to_string(c) + " has fewer than two samples";
            return false;
        }
    const int D = kFeatureSize;
    // Sb has rank classes - 1 at most: directions beyond it would be arbitrary.
    const int d = std::max(1, std::min({options.dimension, D, static_cast<int>(classes) - 1}));
    // k is at most d - 1, so at least one eigenvalue is always left to form delta.
    const int k = std::clamp(options.eigenpairs, 0, d - 1);
    const int threads = ThreadCount(options.threads);

    // Class means and the within-class scatter, summed in fixed blocks of classes so that the result does
    // not depend on the number of threads.
    std::vector<Eigen::VectorXd> means(classes);
    const size_t blocks = std::min<size_t>(64, classes);
    std::vector<Eigen::MatrixXd> partial(blocks);
    ParallelFor(blocks, threads, [&](size_t b, int) {
        partial[b] = Eigen::MatrixXd::Zero(D, D);
        // Class c goes to block c mod blocks, and each block adds its classes in ascending order.
        for (size_t c = b; c < classes; c += blocks) {
            Eigen::MatrixXd x = ClassSamples(samples, c);
            means[c] = x.colwise().mean().transpose();
            x.rowwise() -= means[c].transpose();
            // rankUpdate adds xᵀx to the lower triangle only; the selfadjointView assignment below
            // mirrors it into a full matrix.
            partial[b].selfadjointView<Eigen::Lower>().rankUpdate(x.transpose());
        }
    });
    const double total = static_cast<double>(samples.Total());
    Eigen::MatrixXd sw = Eigen::MatrixXd::Zero(D, D);
    for (const Eigen::MatrixXd& p : partial) sw += p;
    sw = sw.selfadjointView<Eigen::Lower>();
    sw /= total;
    Eigen::VectorXd globalMean = Eigen::VectorXd::Zero(D);
    for (size_t c = 0; c < classes; ++c) globalMean += means[c] * static_cast<double>(samples.Count(c));
    globalMean /= total;
    Eigen::MatrixXd sb = Eigen::MatrixXd::Zero(D, D);
    for (size_t c = 0; c < classes; ++c) {
        const Eigen::VectorXd m = means[c] - globalMean;
        // Between-class scatter, with each class weighted by its share of all samples.
        sb.noalias() += (static_cast<double>(samples.Count(c)) / total) * m * m.transpose();
    }
    // Blends Sw toward an identity scaled to Sw's average diagonal. A gamma of 0 leaves plain LDA,
    // and a larger gamma keeps the right-hand side of the generalised problem positive definite.
    const Eigen::MatrixXd swr =
        (1 - options.rldaGamma) * sw + options.rldaGamma * (sw.trace() / D) * Eigen::MatrixXd::Identity(D, D);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> rlda(sb, swr);
    if (rlda.info() != Eigen::Success) {
        if (error) *error = "the RLDA eigenproblem failed";
        return false;
    }
    // Eigenvalues ascending: the d largest are the last columns.
    out->transform.resize(d, D);
    // Row i of the transform is the eigenvector of the i-th largest eigenvalue.
    for (int i = 0; i < d; ++i) out->transform.row(i) = rlda.eigenvectors().col(D - 1 - i).transpose();
    const Eigen::MatrixXd& W = out->transform;
    // The within-class scatter seen in the projected space; each class covariance is shrunk toward
    // it.
    const Eigen::MatrixXd pooled = W * sw * W.transpose();

    out->labels = labels;
    out->classes.assign(classes, {});
    ParallelFor(classes, threads, [&](size_t c, int) {
        const Eigen::MatrixXd y = ClassSamples(samples, c) * W.transpose();  // n x d
        ClassModel& model = out->classes[c];
        model.mean = y.colwise().mean().transpose();
        const Eigen::MatrixXd centred = y.rowwise() - model.mean.transpose();
        // Divides by n rather than n - 1.
        const Eigen::MatrixXd cov = centred.transpose() * centred / static_cast<double>(y.rows());
        // Shrinking toward the pooled matrix gives classes with few samples a covariance of full
        // rank.
        const Eigen::MatrixXd shrunk = (1 - options.shrink) * cov + options.shrink * pooled;
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(shrunk);
        const Eigen::VectorXd lambda = eig.eigenvalues().reverse();  // descending
        const Eigen::MatrixXd phi = eig.eigenvectors().rowwise().reverse();
        // delta is the mean of the d - k smallest eigenvalues. The negated test also replaces NaN
        // with the floor.
        double delta = lambda.tail(d - k).mean();
        if (!(delta > 1e-12)) delta = 1e-12;
        model.eigenvectors = phi.leftCols(k).transpose();
        model.weights.resize(k);
        // The addend is the log-determinant of the model: (d - k)·log δ plus the log of each
        // leading eigenvalue, each raised to at least δ.
        double addend = (d - k) * std::log(delta);
        for (int j = 0; j < k; ++j) {
            const double l = std::max(lambda(j), delta);
            // A weight is δ/λ − 1. The distance (|r|² + Σ w z²)/δ then equals Σ z²/λ + (|r|² − Σ
            // z²)/δ; with λ 4, δ 1 and z 2 the weight is −0.75 and the term is (4 − 3)/1 = 1 =
            // 4/4.
            model.weights(j) = delta / l - 1;
            addend += std::log(l);
        }
        model.divisor = delta;
        model.addend = addend;
    });
    return true;
}

// Returns (-1, 0) when the template has no classes. On equal distances the class earlier in the
// coarse order wins.
std::pair<int, double> Classify(const TrainedTemplate& t, const float* feature) {
    const Eigen::Map<const Eigen::VectorXf> xf(feature, kFeatureSize);
    const Eigen::VectorXd y = t.transform * xf.cast<double>();
    const size_t n = t.classes.size();
    std::vector<std::pair<double, int>> coarse(n);
    for (size_t c = 0; c < n; ++c) coarse[c] = {(t.classes[c].mean - y).squaredNorm(), static_cast<int>(c)};
    // Only the 20 classes nearest by plain projected distance are scored in full.
    const size_t K = std::min<size_t>(20, n);
    std::partial_sort(coarse.begin(), coarse.begin() + static_cast<ptrdiff_t>(K), coarse.end());
    std::pair<int, double> best{-1, 0};
    for (size_t i = 0; i < K; ++i) {
        const ClassModel& m = t.classes[static_cast<size_t>(coarse[i].second)];
        const Eigen::VectorXd r = y - m.mean;
        const Eigen::VectorXd z = m.eigenvectors * r;
        const double g = (r.squaredNorm() + m.weights.dot(z.cwiseProduct(z))) / m.divisor + m.addend;
        if (best.first < 0 || g < best.second) best = {coarse[i].second, g};
    }
    return best;
}

bool Calibrate(TrainedTemplate* t, const SampleSet& validation, const TrainOptions& options,
               CalibrationReport* report) {
    std::mutex lock;
    std::vector<double> correct;
    size_t samples = 0;
    // Each class gathers its local list, then merges it under the lock. The merge order varies
    // with threads, but the list is sorted below.
    ParallelFor(validation.perClass.size(), options.threads, [&](size_t c, int) {
        std::vector<double> local;
        const size_t n = validation.Count(c);
        for (size_t i = 0; i < n; ++i) {
            const auto [label, g] = Classify(*t, validation.perClass[c].data() + i * kFeatureSize);
            if (label == static_cast<int>(c)) local.push_back(g);
        }
        std::lock_guard<std::mutex> guard(lock);
        correct.insert(correct.end(), local.begin(), local.end());
        samples += n;
    });
    if (correct.empty() || samples == 0) return false;
    double minAddend = t->classes.front().addend;
    for (const ClassModel& m : t->classes) minAddend = std::min(minAddend, m.addend);
    std::sort(correct.begin(), correct.end());
    // With a percentile of 0.9 and 200 correct readings, at is 180. The min keeps 1.0 in range.
    const size_t at = std::min(correct.size() - 1, static_cast<size_t>(options.acceptPercentile *
                                                                       static_cast<double>(correct.size())));
    const double theta = correct[at];
    // theta must be above the smallest addend, or alpha would not be positive.
    if (!(theta > minAddend)) return false;
    // alpha·g + beta maps minAddend to 0 and theta to acceptDistance. With minAddend 10, theta 30
    // and acceptDistance 1: alpha 0.05, beta −0.5, and 30 becomes 1.
    const double alpha = options.acceptDistance / (theta - minAddend);
    const double beta = -alpha * minAddend;
    for (ClassModel& m : t->classes) {
        // Dividing the divisor by alpha and applying the same linear map to the addend makes every
        // distance alpha·g + beta, except where the addend is clamped at 0.
        m.divisor /= alpha;
        m.addend = std::max(0.0, alpha * m.addend + beta);
    }
    if (report) {
        report->samples = samples;
        report->top1 = static_cast<double>(correct.size()) / static_cast<double>(samples);
        // Divides by all samples, not only the correct ones.
        report->accepted = static_cast<double>(at) / static_cast<double>(samples);
        report->alpha = alpha;
        report->beta = beta;
    }
    return true;
}

// Uses the same shortlist as Classify and returns up to k (class, distance) pairs in ascending
// distance. k is therefore capped at 20.
std::vector<std::pair<int, double>> ClassifyTop(const TrainedTemplate& t, const float* feature, size_t k) {
    const Eigen::Map<const Eigen::VectorXf> xf(feature, kFeatureSize);
    const Eigen::VectorXd y = t.transform * xf.cast<double>();
    const size_t n = t.classes.size();
    std::vector<std::pair<double, int>> coarse(n);
    for (size_t c = 0; c < n; ++c) coarse[c] = {(t.classes[c].mean - y).squaredNorm(), static_cast<int>(c)};
    const size_t K = std::min<size_t>(20, n);
    std::partial_sort(coarse.begin(), coarse.begin() + static_cast<ptrdiff_t>(K), coarse.end());
    std::vector<std::pair<double, int>> fine;
    for (size_t i = 0; i < K; ++i) {
        const ClassModel& m = t.classes[static_cast<size_t>(coarse[i].second)];
        const Eigen::VectorXd r = y - m.mean;
        const Eigen::VectorXd z = m.eigenvectors * r;
        fine.push_back({(r.squaredNorm() + m.weights.dot(z.cwiseProduct(z))) / m.divisor + m.addend,
                        coarse[i].second});
    }
    std::sort(fine.begin(), fine.end());
    std::vector<std::pair<int, double>> out;
    for (size_t i = 0; i < std::min(k, fine.size()); ++i) out.push_back({fine[i].second, fine[i].first});
    return out;
}

namespace {

using Candidates = std::vector<std::pair<int, double>>;

// A validation glyph (one span) or a cut glyph (span 0 the whole, then its pieces).
struct FitItem {
    int cls = 0;
    int segments = 1;
    std::vector<std::pair<int, int>> spans;
    std::vector<Candidates> candidates;  // per span
};

// The best reading of a span under the raises: (class, distance).
std::pair<int, double> Best(const Candidates& c, const std::vector<double>& raise) {
    std::pair<int, double> best{-1, std::numeric_limits<double>::infinity()};
    for (const auto& [label, d] : c) {
        const double raised = d + raise[static_cast<size_t>(label)];
        if (raised < best.second) best = {label, raised};
    }
    return best;
}

// An item is read right only if its whole span reads as its class below accept, and no split into
// pieces is cheaper. Without cut pieces, only the first check applies.
bool ReadRight(const FitItem& item, const std::vector<double>& raise, double accept, double typical) {
    const auto whole = Best(item.candidates[0], raise);
    if (whole.first != item.cls || !(whole.second < accept)) return false;
    if (item.spans.size() < 2) return true;
    // Cheapest split into consecutive pieces, each costing (its distance or the acceptance distance
    // when rejected) − typical.
    std::vector<double> cost(static_cast<size_t>(item.segments) + 1, std::numeric_limits<double>::infinity());
    cost[0] = 0;
    for (int end = 0; end < item.segments; ++end)
        for (size_t s = 1; s < item.spans.size(); ++s) {
            const auto [first, last] = item.spans[s];
            // Spans are handled in order of their last segment, so cost[first] is already final
            // when it is used. Only starts that can be reached extend the cover.
            if (last != end || !std::isfinite(cost[static_cast<size_t>(first)])) continue;
            const double d = std::min(Best(item.candidates[s], raise).second, accept);
            cost[static_cast<size_t>(end) + 1] =
                std::min(cost[static_cast<size_t>(end) + 1], cost[static_cast<size_t>(first)] + d - typical);
        }
    // Example: the whole reads 0.5 and typical is 0.3; pieces reading 0.4 and 0.35 cost 0.1 + 0.05
    // = 0.15. That is below 0.2, so the item counts as misread.
    return !(cost.back() < whole.second - typical);
}

}  // namespace

// Validation glyphs come first, one span each, followed by the cut glyphs. All of them are
// classified once, top 3 per span. A class's raise then only shifts that class's distances, so the
// classifications need not be repeated.
void FitPieceAddends(TrainedTemplate* t, const SampleSet& validation, const std::vector<CutGlyph>& cuts,
                     const TrainOptions& options, const std::vector<double>& classWeights,
                     PieceReport* report) {
    const size_t classes = t->classes.size();
    const double accept = options.acceptDistance;
    constexpr size_t kTop = 3;
    std::vector<FitItem> items;
    for (size_t c = 0; c < validation.perClass.size(); ++c)
        for (size_t i = 0; i < validation.Count(c); ++i) {
            FitItem item;
            item.cls = static_cast<int>(c);
            item.spans = {{0, 0}};
            items.push_back(std::move(item));
        }
    const size_t glyphs = items.size();
    for (const CutGlyph& g : cuts) {
        FitItem item;
        item.cls = g.cls;
        item.segments = g.segments;
        item.spans = g.spans;
        items.push_back(std::move(item));
    }
    ParallelFor(items.size(), options.threads, [&](size_t n, int) {
        FitItem& item = items[n];
        if (n < glyphs) {
            size_t c = 0, i = n;
            while (i >= validation.Count(c)) i -= validation.Count(c++);
            item.candidates = {ClassifyTop(*t, validation.perClass[c].data() + i * kFeatureSize, kTop)};
        } else {
            const CutGlyph& g = cuts[n - glyphs];
            for (size_t s = 0; s < g.spans.size(); ++s)
                item.candidates.push_back(ClassifyTop(*t, g.features.data() + s * kFeatureSize, kTop));
        }
    });
    std::vector<double> raise(classes, 0.0);
    std::vector<double> readRight;
    for (size_t n = 0; n < glyphs; ++n)
        if (!items[n].candidates[0].empty() && ReadRight(items[n], raise, accept, 0))
            readRight.push_back(items[n].candidates[0][0].second);
    // If no validation glyph reads right, the template and the report are left unchanged.
    if (readRight.empty()) return;
    std::nth_element(readRight.begin(), readRight.begin() + static_cast<ptrdiff_t>(readRight.size() / 2),
                     readRight.end());
    // For an even count this takes the upper median.
    const double typical = readRight[readRight.size() / 2];
    // Which items each class can change.
    std::vector<std::vector<size_t>> touched(classes);
    // An item can only change when a class appears among its candidates, so each raise is judged
    // on those items alone.
    for (size_t n = 0; n < items.size(); ++n) {
        std::vector<int> seen;
        for (const Candidates& c : items[n].candidates)
            for (const auto& [label, d] : c) seen.push_back(label);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (int label : seen) touched[static_cast<size_t>(label)].push_back(n);
    }
    auto weight = [&](const FitItem& item) {
        // Class weights apply only when there is exactly one per class; otherwise every item
        // counts 1.
        return classWeights.size() == classes ? classWeights[static_cast<size_t>(item.cls)] : 1.0;
    };
    auto right = [&](const FitItem& item) {
        return !item.candidates[0].empty() && ReadRight(item, raise, accept, typical);
    };
    auto count = [&](size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to; ++i) n += right(items[i]);
        return n;
    };
    const size_t glyphsBefore = count(0, glyphs), cutBefore = count(glyphs, items.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t c = 0; c < classes; ++c) {
            if (touched[c].empty()) continue;
            const double kept = raise[c];
            double best = kept;
            double bestRight = -1;
            // Tries raises of 0, 0.02, … up to 0.30, keeping the one with the highest weighted
            // count of items read right. This runs over two passes of all classes.
            for (int step = 0; step <= 15; ++step) {
                raise[c] = 0.02 * step;
                double n = 0;
                for (size_t i : touched[c])
                    if (right(items[i])) n += weight(items[i]);
                // On a tie the current raise is kept; otherwise the lowest step wins.
                if (n > bestRight || (n == bestRight && raise[c] == kept)) {
                    bestRight = n;
                    best = raise[c];
                }
            }
            raise[c] = best;
        }
    size_t raised = 0;
    for (size_t c = 0; c < classes; ++c) {
        t->classes[c].addend += raise[c];
        raised += raise[c] > 0;
    }
    if (report) {
        report->glyphs = glyphs;
        report->cutGlyphs = items.size() - glyphs;
        report->glyphsReadBefore = glyphsBefore;
        report->cutReadBefore = cutBefore;
        report->glyphsReadAfter = count(0, glyphs);
        report->cutReadAfter = count(glyphs, items.size());
        report->classesRaised = raised;
    }
}

// Writes the header strings and the transform, then six records per class: the label and five
// matrices.
bool WriteTemplate(const std::string& path, const TrainedTemplate& t) {
    ocr::CCmmFileOperatorImp op;
    if (op.Open(path, true) != 0) return false;
    bool ok = op.WriteString("NEW:RLDA_PLUS_MQDF") == 0;
    ok = ok && op.WriteString("-N") == 0 && op.WriteString("LN") == 0;
    ok = ok && op.WriteString("-F") == 0 && op.WriteString("GRA") == 0;
    ok = ok && op.WriteString("-S") == 0 && op.WriteString("L2") == 0;
    ok = ok && op.WriteString("-TRS") == 0 && WriteMatrix(op, t.transform);
    for (size_t c = 0; ok && c < t.classes.size(); ++c) {
        const ClassModel& m = t.classes[c];
        // A label whose size is not exactly 2 bytes makes the write fail and stops the loop.
        ok = t.labels[c].size() == 2 && op.WriteString(("+" + t.labels[c]).c_str()) == 0;
        ok = ok && WriteMatrix(op, m.mean);  // d x 1: a column, as the transform yields
        ok = ok && WriteMatrix(op, m.eigenvectors);
        // The k weights are written as one 1 × k row.
        ok = ok && WriteMatrix(op, m.weights.transpose());
        ok = ok && WriteMatrix(op, Eigen::MatrixXd::Constant(1, 1, m.divisor));
        ok = ok && WriteMatrix(op, Eigen::MatrixXd::Constant(1, 1, m.addend));
    }
    // Close is attempted even after a failed write, and a failed close also makes the result
    // false.
    if (op.Close() != 0) ok = false;
    return ok;
}

}  // namespace ocrtpl
