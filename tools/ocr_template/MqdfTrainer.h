#pragma once
// RLDA + MQDF training and the distance calibration of the "NEW:RLDA_PLUS_MQDF" template.
//
// RLDA: the d leading solutions of the generalised eigenproblem Sb v = λ Sw' v, with Sb the between-class
// scatter and Sw' = (1 − γ) Sw + γ tr(Sw)/D I the regularised within-class scatter; the transform W
// (d x 512) has the eigenvectors as rows (scaled so that vᵀ Sw' v = 1).
// MQDF per class in the transformed space: the class covariance shrunk towards the pooled one,
// (1 − s) Σc + s Σpool; its k leading eigenpairs λj, φj; δ = the mean of the other d − k eigenvalues
// (leading ones below δ are raised to δ). Stored as the classifier evaluates it: weights δ/λj − 1,
// divisor δ, addend Σ log λj + (d − k) log δ.
// Calibration: one affine map D = α g + β of the raw distance g (α > 0, so ranking is unchanged), folded
// into every class (divisor / α, α addend + β), with β = −α min(addend) so every addend stays ≥ 0 and
// distances stay positive, and α such that the given percentile of the correctly read validation glyphs
// maps to the page recogniser's acceptance threshold 0.32.
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "SampleGenerator.h"

namespace ocrtpl {

struct TrainOptions {
    int dimension = 160;     // d
    int eigenpairs = 12;     // k
    double rldaGamma = 0.1;  // γ
    double shrink = 0.3;     // s
    double acceptPercentile = 0.98;
    double acceptDistance = 0.32;
    int threads = 0;
};

struct ClassModel {
    Eigen::VectorXd mean;          // d
    Eigen::MatrixXd eigenvectors;  // k x d
    Eigen::VectorXd weights;       // k
    double divisor = 1;
    double addend = 0;
};

struct TrainedTemplate {
    Eigen::MatrixXd transform;  // d x 512
    std::vector<std::string> labels;
    std::vector<ClassModel> classes;
};

struct CalibrationReport {
    size_t samples = 0;
    double top1 = 0;      // share of validation glyphs read correctly
    double accepted = 0;  // share read correctly below the acceptance distance after calibration
    double alpha = 0, beta = 0;
};

// Trains on samples (one entry per class, labels parallel). False when a class has no sample.
bool TrainTemplate(const SampleSet& samples, const std::vector<std::string>& labels,
                   const TrainOptions& options, TrainedTemplate* out, std::string* error);

// Best class and raw distance of one 512-value feature, as the classifier computes them (coarse stage of
// the 20 nearest means by L2, then MQDF).
std::pair<int, double> Classify(const TrainedTemplate& t, const float* feature);

// Measures validation accuracy and folds the calibration into t (see above). Validation samples are
// grouped like the classes of t.
bool Calibrate(TrainedTemplate* t, const SampleSet& validation, const TrainOptions& options,
               CalibrationReport* report);

// The best k classes and distances of one feature (coarse stage, then MQDF), smallest first.
std::vector<std::pair<int, double>> ClassifyTop(const TrainedTemplate& t, const float* feature, size_t k);

struct PieceReport {
    size_t glyphs = 0, cutGlyphs = 0;
    size_t glyphsReadBefore = 0, glyphsReadAfter = 0;  // correct and accepted
    size_t cutReadBefore = 0, cutReadAfter = 0;        // correct, accepted and not beaten by its pieces
    size_t classesRaised = 0;
};

// After Calibrate: raises the addends of classes that pieces of glyphs are read as, so that in the page
// recogniser's lattice a whole glyph beats the pieces the column segmentation cuts it into. In a line
// whose glyphs read at a typical distance m, a split of a glyph into pieces 1 … k wins over the whole
// glyph (distance w) when Σ (d_i − m) < w − m, a rejected piece counting as the acceptance distance.
// The raises (0 to 0.3 in steps of 0.02, one class at a time, twice over the classes) maximise the
// glyphs read right: validation glyphs read as their class below the acceptance distance, and cut glyphs
// that also no split beats, each counted with its class's weight (how often the class occurs in text,
// relative to a hanzi; empty: all 1); m is the median distance of the validation glyphs read right.
void FitPieceAddends(TrainedTemplate* t, const SampleSet& validation, const std::vector<CutGlyph>& cuts,
                     const TrainOptions& options, const std::vector<double>& classWeights,
                     PieceReport* report);

// Writes t in the engine's record format ("NEW:RLDA_PLUS_MQDF", "LN", "GRA", "L2", "-TRS", classes).
bool WriteTemplate(const std::string& path, const TrainedTemplate& t);

}  // namespace ocrtpl
