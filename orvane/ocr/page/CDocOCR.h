#pragma once
// Page recogniser: binarises a page, finds text blocks (in practice lines), cuts each block into glyph
// candidates by a column profile, recognises every candidate with its engine, chooses the best reading of
// each block through a lattice of candidates and joins the blocks in reading order.
//
// Text is GBK throughout: the engine's labels, the block texts, the page text and the progress messages
// handed to the callback. Callers convert at their edge. One object serves one thread at a time; nothing
// here throws.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "classify/COCREngine.h"
#include "classify/OcrEngineOwner.h"

namespace ocr {

// Progress: fraction 0-1 and a GBK message; a nonzero result cancels the recognition.
using OcrProgressCallback = std::function<int(double fraction, const char* message)>;

struct OcrTextBlock {
    std::string text;  // GBK
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct GlyphAlternative {
    std::string label;
    double score = 0;
};

struct GlyphCandidate {
    std::vector<GlyphAlternative> alternatives;
    double acceptanceScore = 0;  // the best distance, or the threshold when rejected
    int x = 0;
    int y = 0;
    int height = 0;
    int width = 0;
};

struct LatticeEdge {
    int source = -1;  // node index
    int target = -1;  // node index
    bool removed = false;
};

struct LatticeNode {
    std::vector<int> incoming;  // edge indices
    int group = 0;              // -1 for "<s>", -2 for "</s>"
    int alternative = 0;
    std::string label;
    double score = 0;
    double bestMeanScore = 0;
    int pathLength = 1;
    int previousGroup = -1;
    std::vector<int> outgoing;
};

struct GlyphLattice {
    std::vector<LatticeNode> nodes;  // nodes[0] is "<s>", the last one "</s>"
    std::vector<LatticeEdge> edges;
    int groupCount = 0;
};

// A comes before B when A.y + A.height / 2 < B.y, or when B.y + B.height >= A.y + A.height / 2 and
// B.x + B.width / 2 >= A.x + A.width / 2 (integer divisions). Not a strict ordering.
bool CompareTextBlocks(const OcrTextBlock& a, const OcrTextBlock& b);

// Top-down merge sort: the first ceil(n / 2) items and the rest are sorted separately, then merged by
// taking the first part's front whenever before(first front, second front) holds.
template <typename T, typename Before>
void TopDownMergeSort(std::vector<T>& items, Before before) {
    if (items.size() < 2) return;
    const size_t half = (items.size() + 1) / 2;
    std::vector<T> first(std::make_move_iterator(items.begin()),
                         std::make_move_iterator(items.begin() + half));
    std::vector<T> second(std::make_move_iterator(items.begin() + half),
                          std::make_move_iterator(items.end()));
    TopDownMergeSort(first, before);
    TopDownMergeSort(second, before);
    size_t i = 0, j = 0, k = 0;
    while (i < first.size() && j < second.size())
        items[k++] = before(first[i], second[j]) ? std::move(first[i++]) : std::move(second[j++]);
    while (i < first.size()) items[k++] = std::move(first[i++]);
    while (j < second.size()) items[k++] = std::move(second[j++]);
}

// Sorts blocks by TopDownMergeSort with CompareTextBlocks and joins their texts: six spaces before a block
// whose vertical centre lies above the previous block's bottom, "\r\n" before any other.
std::string JoinTextBlocks(std::vector<OcrTextBlock>& blocks);

class CDocOCR {
public:
    CDocOCR() = default;
    virtual ~CDocOCR() = default;
    CDocOCR(const CDocOCR&) = delete;
    CDocOCR& operator=(const CDocOCR&) = delete;

    // Loads the template into a new engine; on failure writes "[CDocOCR::Initialize] 初始化字符模板失败"
    // and a newline to the debug output (platform::DebugPrint) and keeps no engine.
    bool Initialize(const char* templatePath) { return engine_.Load(templatePath); }
    // Takes ownership of an engine that is already loaded (replacing any held one).
    void Adopt(COCREngine* engine) { engine_.Adopt(engine); }
    void Release() { engine_.Release(); }
    // The whole page (8-bit grey, BGR or BGRA); bilevel means already black and white. The texts of the
    // blocks that read as any text, joined by JoinTextBlocks. False without an engine, for an empty or
    // unsupported image, on cancellation, and when the page has no text block (text then empty). A
    // highlighter band over a line (see kBandLength) is the paper of the strokes on it: its rims are no ink,
    // and its glyphs reach the classifier lifted to the paper beside the band.
    bool Recognize(cv::Mat image, std::string* text, const OcrProgressCallback& callback, bool bilevel);

    // Pieces of the road, public for the template builder and the tests.
    // The two working bilevel images of a grey page, ink 0 and paper 255: bilevel 1 the adaptive threshold
    // (Gaussian, 51 pixels, offset thresholdOffset) of the page, bilevel 2 the same with 11 pixels of the
    // stroke-enhanced page (EnhanceStrokes, radius 5), where also every pixel darker than 3/4 of the paper
    // around it is ink; the paper is the page's grey closing by a 31 x 31 square (every darker mark
    // narrower than that taken away; a shaded area wider than that stays paper). A page of one glyph has no
    // glyph height to tell a highlighter band by, so no bands are looked for here (Recognize does, see
    // StrokeLayersOf). False (outputs unspecified) for an image that is not 8-bit grey or on an OpenCV
    // error.
    static bool PageBilevels(const cv::Mat& grey, int thresholdOffset, cv::Mat* bilevel1, cv::Mat* bilevel2);
    // The slope of a page's text lines in degrees (-6 to 6; positive when they fall to the right), from the
    // centres of bilevel 1's glyph-sized ink components (bilevel 1 as PageBilevels gives it, ink 0),
    // grouped into lines as FindTextBlocks smears them: the regression of y on x within each line,
    // pooled over the lines. 0 for fewer than 20 such centres in lines of three or more, or beyond 6.
    static double EstimateSkew(const cv::Mat& bilevel1);
    // The page turned by skew degrees (counter-clockwise for a positive skew) about its centre, on a
    // canvas that holds all of it (bilinear, edges repeated). The page recogniser turns pages whose lines
    // slope by 0.2 degrees or more upright before it finds their blocks. Empty for an empty image or on an
    // OpenCV error.
    static cv::Mat TurnUpright(const cv::Mat& grey, double skew);
    // 255 − (strongest positive response of v − min over sliding pairs, in four directions), v = 255 − grey.
    static cv::Mat EnhanceStrokes(const cv::Mat& grey, int radius = 5);
    // Blocks of the page from bilevel 1 (smeared into lines) and bilevel 2 (block images): both ink 0,
    // paper 255. Block images are ink 255 inside the block's contour, 0 elsewhere. The page's glyph height
    // is that of its ink components that are not specks (boxes at most 3 pixels high or of at most 9
    // pixels), at index count / 8 from the tallest. Ruled lines (TableRules, by that glyph height) are taken
    // out of both images first; a component they ran through keeps what is left of it unsmeared. Other ink
    // components more than six glyph heights tall are no text (a page's edge against the desk, frames,
    // pictures) unless drawn with a glyph's strokes for their size (a headline up to ten times the body
    // size is text; see kNonTextHeight) and take no part in blocks.
    static void FindTextBlocks(const cv::Mat& bilevel1, const cv::Mat& bilevel2, std::vector<cv::Mat>* images,
                               std::vector<cv::Rect>* rects);
    // The grey cut kept where the bilevel cut, dilated once by a 3 x 3 element, is set.
    static cv::Mat MaskGlyph(const cv::Mat& bilevelCut, const cv::Mat& greyCut);
    // Glyph height estimate of a block image: the heights of its column segments' candidate boxes (all
    // the parts of a glyph stacked in the same columns count together) sorted from largest, the one at
    // index count / 8; 0 without ink. Specks (boxes at most 3 pixels high or of at most 9 pixels) are
    // left out unless the block holds nothing else.
    static int EstimateGlyphHeight(const cv::Mat& blockImage);
    // Column segments of a block image, wide ones split at their weakest column until all are narrower
    // than maxWidth. Pairs of first and last profile column.
    static std::vector<std::pair<int, int>> SegmentColumns(const cv::Mat& blockImage, int maxWidth);
    // The box of the candidate spanning columns start to end of a block image: those columns, from the
    // first to the last row with ink in them. Empty when they hold no ink.
    static cv::Rect CandidateBox(const cv::Mat& blockImage, int start, int end);
    // The glyph that a grey page holding one glyph hands to the classifier: PageBilevels with
    // thresholdOffset, the candidate spanning all column segments of bilevel 2, the masked grey cut (ink
    // bright). Empty when the page has no ink. For training and tests.
    static cv::Mat SingleGlyphCut(const cv::Mat& greyPage, int thresholdOffset = 25);

    // The glyph candidates of a block (ink 255) and its inverted grey cut; none for a block that holds only
    // specks (as EstimateGlyphHeight counts them: a strip of desk along a cut page's edge, noise). The
    // classifier sees every glyph at one size. Candidates span column segments up to 1.2 glyph heights wide
    // (while Recognize reads a page whose glyph height is taller, a single segment up to 1.2 times that, at
    // most twice the block's: a line of small Latin letters measures their x-height). A candidate at least 0.6 glyph
    // heights wide whose best answer
    // lies farther than 0.15 (but nearer than 0.45) is asked again for 100 answers (the
    // classifier weighs only the classes whose means lie nearest) and takes the nearer best answer.
    // Candidates that may be marks (MarkRules::Small and Flat) are asked five answers, and MarkRules reads
    // the line's candidates by their size, their place between the line's foot (the median bottom of the
    // column segments at least half a glyph high) and its glyph height, and what stands beside them.
    std::vector<GlyphCandidate> SegmentBlock(const cv::Mat& blockImage, const cv::Mat& greyBlock);
    // The best path's text of a block's lattice, spaces stripped. (Recognize also has a faint stroke image,
    // where pixels darker than 0.85 of the paper are ink. When five of the page's first six blocks of at
    // least ten glyph candidates offer fewer than 0.85 times the candidates there, it reads every block
    // from it; otherwise it reads a block whose best path matches at a mean distance above 0.07, and which
    // offers fewer than 0.9 times the candidates in the faint image, from both, and keeps the faint reading
    // when its candidates per glyph are below 0.9 of the first's and its
    // path's mean distance is below the first's plus 0.01, or below the first's when it holds fewer
    // glyphs.)
    std::string RecognizeBlock(const cv::Mat& blockImage, const cv::Mat& greyBlock);
    static GlyphLattice BuildGlyphLattice(std::vector<GlyphCandidate> candidates);
    static void ScoreLatticeGroup(GlyphLattice& lattice, int group);
    static std::vector<std::string> SearchBestPaths(const GlyphLattice& lattice);
    static std::string StripSpaces(const std::string& text);

private:
    bool RecognizeBlocks(const cv::Mat& image, std::vector<OcrTextBlock>* blocks,
                         const OcrProgressCallback& callback, bool bilevel);

    double acceptanceThreshold_ = 0.32;
    int candidatesPerGlyph_ = 1;
    int thresholdOffset_ = 25;
    // The glyph height of the page being read (see FindTextBlocks); 0 outside Recognize.
    int pageGlyphHeight_ = 0;
    OcrEngineOwner engine_;
};

}  // namespace ocr
