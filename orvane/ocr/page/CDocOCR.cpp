#include "page/CDocOCR.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ImageBuffers.h"
#include "page/BlockReading.h"
#include "page/GreyInput.h"
#include "page/MarkRules.h"
#include "page/Median.h"
#include "page/PageLayout.h"
#include "page/TableRules.h"
#include "TextCodec.h"

namespace ocr {

namespace {

constexpr double kNoPathScore = -8.988465674311579e307;
constexpr size_t kEdgesKeptPerGroup = 10;
constexpr size_t kPathsWanted = 5;
// The stroke image that also takes as ink the pixels darker than kFaintDarkShare of the paper: the thin
// strokes of small, blurred type are lighter than 3/4 of the paper and drop out under the first rule,
// which breaks its glyphs into pieces; but the looser rule lets the blur between close strokes bridge
// them, so it serves only where the first one fails. A page is printed and photographed one way: when of
// its first kFaintSample blocks of at least kFaintSampleSegments glyph candidates at least kFaintVotes
// fall into clearly fewer candidates in the faint image (below kFaintFewerCandidates of the first image's),
// its strokes are breaking and all of its blocks are read from the faint image. Otherwise a block whose
// reading matches poorly (its best path at a mean distance above kPoorPathDistance) is read once more from
// it, and the faint reading is kept when it wins by Better; when kFaintVotes of the page's first
// kFaintSample such second readings won, the page's strokes are breaking after all, and its remaining
// blocks are read from the faint image alone.
constexpr size_t kFaintSample = 6;
constexpr size_t kFaintSampleSegments = 10;
constexpr size_t kFaintVotes = 5;
constexpr double kFaintFewerCandidates = 0.85;
constexpr double kPoorPathDistance = 0.07;
// A candidate of a glyph's size (at least kWideLeastWidth glyph heights wide) whose best answer lies farther
// than kWideAnswerDistance is asked once more for kWideAnswers answers. The classifier weighs only the
// classes whose means lie nearest (twenty, or as many as answers are asked for), and a face that draws a
// character unlike most faces do (the kai 之 and 心, their strokes apart) lies far from its class's mean:
// the class was not weighed, and the glyph came out as a far poorer match (之 as 建 at 0.27 beside 之 at
// 0.06). Narrower candidates are parts of glyphs, and a candidate whose best answer lies kWideAskedWithin
// or farther is two glyphs or a glyph and a piece (such a face's glyphs come out nearer): asking again for
// them only costs time.
constexpr double kWideAnswerDistance = 0.15;
constexpr double kWideAskedWithin = 0.45;
constexpr int kWideAnswers = 100;
constexpr double kWideLeastWidth = 0.6;
// Printed Chinese seldom holds level 2 of GB2312 (the 3,008 hanzi of names, places and old texts; level 1
// holds the 3,755 in everyday use), the numbered-item marks ①–⑩ and ㈠–㈩, or the brackets 〔〕「」『』〖〗,
// and a blurred common glyph often lies about as near to one of them as to its own class (来 as 耒, 能 as
// 篚, 路 as 蹯, 00 as ㈨, r as 『). Such a class's answer counts kRareMargin farther than the classifier
// measured it, among the first kRareAnswersWeighed answers (a rare glyph that reads clearly still wins).
constexpr double kRareMargin = 0.02;
constexpr int kRareAnswersWeighed = 5;

const std::string& Gbk(const char* utf8) {
    // The three progress texts, converted once.
    static const std::string preprocess = platform::Utf8ToGbk("图像预处理");
    static const std::string started = platform::Utf8ToGbk("完成图像预处理，开始字符识别");
    static const std::string progress = platform::Utf8ToGbk("字符识别中，识别处理已经完成");
    static const std::string empty;
    if (std::string_view(utf8) == "图像预处理") return preprocess;
    if (std::string_view(utf8) == "完成图像预处理，开始字符识别") return started;
    if (std::string_view(utf8) == "字符识别中，识别处理已经完成") return progress;
    return empty;
}

// Whether a two-byte GBK label is of a class that print seldom holds (see kRareMargin).
bool RareClass(const char* label) {
    const auto lead = static_cast<unsigned char>(label[0]), trail = static_cast<unsigned char>(label[1]);
    if (lead >= 0xD8 && lead <= 0xF7) return true;                     // level 2 hanzi
    if (lead == 0xA2) return trail >= 0xD9 && trail <= 0xEE;            // ①–⑩, ㈠–㈩
    if (lead == 0xA1) return trail == 0xB2 || trail == 0xB3 || (trail >= 0xB8 && trail <= 0xBD);  // 〔〕「」『』〖〗
    return false;
}

// Weighs the rare classes' answers among the first n (labels two bytes each, as many as are written, best
// first; distances theirs) kRareMargin farther, each moved back behind the answers that are then nearer
// (ties keep the classifier's order). Taken from the last: the answers behind one are then in order.
void WeighRareAnswers(char* labels, double* distances, int n) {
    int count = 0;
    while (count < n && labels[2 * count] != '\0') ++count;
    for (int k = count - 1; k >= 0; --k) {
        if (!RareClass(labels + 2 * k)) continue;
        distances[k] += kRareMargin;
        for (int j = k; j + 1 < count && distances[j + 1] < distances[j]; ++j) {
            std::swap(distances[j], distances[j + 1]);
            std::swap(labels[2 * j], labels[2 * j + 2]);
            std::swap(labels[2 * j + 1], labels[2 * j + 3]);
        }
    }
}

int RightEdge(const GlyphCandidate& c) {
    return c.x + c.width - 1;
}

int LabelNodeCount(const GlyphLattice& lattice, const std::vector<int>& nodes) {
    int n = 0;
    for (int i : nodes)
        if (lattice.nodes[i].group >= 0) ++n;
    return n;
}

// The first and last ink rows of every column of a block image (-1 for a column without ink), so that
// the box of a candidate (CandidateBox) is found by looking at its columns only.
class ColumnInk {
public:
    explicit ColumnInk(const cv::Mat& b)
        : top_(static_cast<size_t>(b.cols), -1), bottom_(static_cast<size_t>(b.cols), -1) {
        for (int r = 0; r < b.rows; ++r) {
            const uint8_t* row = b.ptr<uint8_t>(r);
            for (int c = 0; c < b.cols; ++c) {
                if (!row[c]) continue;
                if (top_[static_cast<size_t>(c)] < 0) top_[static_cast<size_t>(c)] = r;
                bottom_[static_cast<size_t>(c)] = r;
            }
        }
    }
    // CandidateBox(b, start, end).
    cv::Rect Box(int start, int end) const {
        int first = -1, last = -1;
        for (int c = start; c <= end; ++c) {
            const int t = top_[static_cast<size_t>(c)];
            if (t < 0) continue;
            if (first < 0 || t < first) first = t;
            last = std::max(last, bottom_[static_cast<size_t>(c)]);
        }
        if (first < 0) return {};
        return {start, first, end - start + 1, last - first + 1};
    }

private:
    std::vector<int> top_, bottom_;
};

// The glyph height of a block image (see EstimateGlyphHeight), and whether the block holds nothing but
// specks. May throw OpenCV's exceptions.
struct GlyphHeight {
    int height = 0;
    bool specksOnly = true;
};

GlyphHeight MeasureGlyphHeight(const cv::Mat& blockImage) {
    // Column segments, not ink components: the parts of a glyph stacked in its columns (望 登 窜) make one
    // segment of the glyph's height. Counted part by part, such a line came out at half its glyph height,
    // no candidate was as wide as a glyph, and the line was read as debris. Specks (noise, JPEG and blur
    // crumbs) count only when the block holds nothing else.
    std::vector<int> heights, speckHeights;
    const ColumnInk columns(blockImage);
    for (const auto& [start, end] : CDocOCR::SegmentColumns(blockImage, blockImage.cols + 1)) {
        const cv::Rect box = columns.Box(start, end);
        if (box.empty()) continue;
        const bool speck = box.height <= kSpeckMaxHeight || box.area() <= kSpeckMaxArea;
        (speck ? speckHeights : heights).push_back(box.height);
    }
    GlyphHeight g;
    g.specksOnly = heights.empty();
    if (g.specksOnly) heights.swap(speckHeights);
    if (heights.empty()) return g;
    std::sort(heights.begin(), heights.end(), std::greater<int>());
    g.height = heights[heights.size() / 8];
    return g;
}

// m[c] = min(m[c], max(a[c], z[c])) for c < n; SSE2 sixteen at a time where the processor has it.
void MinOfMax(uint8_t* m, const uint8_t* a, const uint8_t* z, int n) {
    int c = 0;
#if defined(__SSE2__)
    for (; c + 16 <= n; c += 16) {
        const __m128i pair = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + c)));
        __m128i* out = reinterpret_cast<__m128i*>(m + c);
        _mm_storeu_si128(out, _mm_min_epu8(_mm_loadu_si128(out), pair));
    }
#endif
    for (; c < n; ++c) m[c] = std::min(m[c], std::max(a[c], z[c]));
}

// best[c] = max(best[c], centre[c] - m[c] (0 when negative)) for c < n.
void MaxOfRise(uint8_t* best, const uint8_t* centre, const uint8_t* m, int n) {
    int c = 0;
#if defined(__SSE2__)
    for (; c + 16 <= n; c += 16) {
        const __m128i rise = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + c)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c)));
        __m128i* out = reinterpret_cast<__m128i*>(best + c);
        _mm_storeu_si128(out, _mm_max_epu8(_mm_loadu_si128(out), rise));
    }
#endif
    for (; c < n; ++c)
        best[c] = std::max(best[c], centre[c] > m[c] ? static_cast<uint8_t>(centre[c] - m[c]) : uint8_t{0});
}

// How many glyph candidates SegmentBlock offers in a block image (its column segments and their runs up
// to 1.2 glyph heights wide): the crumbs of broken strokes fall into many. May throw OpenCV's exceptions.
size_t CountCandidates(const cv::Mat& blockImage) {
    const GlyphHeight measured = MeasureGlyphHeight(blockImage);
    if (measured.height <= 0 || measured.specksOnly) return 0;
    const int maxWidth = static_cast<int>(std::trunc(1.2 * measured.height));
    const std::vector<std::pair<int, int>> segments = CDocOCR::SegmentColumns(blockImage, maxWidth);
    size_t count = 0;
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t j = i; j < segments.size() && segments[j].second - segments[i].first < maxWidth; ++j)
            ++count;
    return count;
}

// May throw OpenCV's exceptions and std::bad_alloc.
BlockReading ReadBlock(CDocOCR& ocr, const cv::Mat& blockImage, const cv::Mat& greyBlock) {
    BlockReading r;
    std::vector<GlyphCandidate> candidates = ocr.SegmentBlock(blockImage, greyBlock);
    r.candidates = candidates.size();
    if (candidates.empty()) return r;
    for (GlyphCandidate& c : candidates)
        for (GlyphAlternative& a : c.alternatives) a.score *= 10;
    GlyphLattice lattice = CDocOCR::BuildGlyphLattice(std::move(candidates));
    for (int g = 0; g < lattice.groupCount; ++g) CDocOCR::ScoreLatticeGroup(lattice, g);
    CDocOCR::ScoreLatticeGroup(lattice, -2);
    r.pathScore = lattice.nodes.back().bestMeanScore;
    const int pathNodes = lattice.nodes.back().pathLength - 1;  // the end node scores 0
    if (pathNodes > 0) r.pathDistance = 1.0 - r.pathScore * (pathNodes + 1) / pathNodes / 10.0;
    const std::vector<std::string> texts = CDocOCR::SearchBestPaths(lattice);
    if (texts.empty()) return r;
    r.text = CDocOCR::StripSpaces(texts.front());
    for (size_t i = 0; i < r.text.size(); i += platform::GbkCharLength(r.text, i)) ++r.glyphs;
    return r;
}

// Whether a narrow candidate's top ink stands apart from the rest by a blank row in the upper half of its
// box: the dot of "i" and "j" over the stem.
bool DotAbove(const cv::Mat& b, const cv::Rect& box) {
    bool ink = false, gap = false;
    for (int r = box.y; r < box.y + box.height / 2; ++r) {
        const bool row = cv::countNonZero(b.row(r).colRange(box.x, box.x + box.width)) > 0;
        if (row && gap) return true;
        if (!row && ink) gap = true;
        ink = ink || row;
    }
    return false;
}

}  // namespace

bool CompareTextBlocks(const OcrTextBlock& a, const OcrTextBlock& b) {
    const int aCentreY = a.y + a.height / 2;
    if (aCentreY < b.y) return true;
    return b.y + b.height >= aCentreY && b.x + b.width / 2 >= a.x + a.width / 2;
}

std::string JoinTextBlocks(std::vector<OcrTextBlock>& blocks) {
    TopDownMergeSort(blocks, CompareTextBlocks);
    std::string text;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            const OcrTextBlock& previous = blocks[i - 1];
            const int centre = blocks[i].y + blocks[i].height / 2;
            text += centre < previous.y + previous.height ? "      " : "\r\n";
        }
        text += blocks[i].text;
    }
    return text;
}

bool CDocOCR::Recognize(cv::Mat image, std::string* text, const OcrProgressCallback& callback, bool bilevel) {
    if (!engine_ || !text) return false;
    std::vector<OcrTextBlock> blocks;
    if (!RecognizeBlocks(image, &blocks, callback, bilevel)) return false;
    if (blocks.empty()) {
        text->clear();
        return false;
    }
    try {
        // A block that read as no text (a strip of desk, a picture, specks) adds no empty line.
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [](const OcrTextBlock& b) { return b.text.empty(); }),
                     blocks.end());
        *text = JoinTextBlocks(blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDocOCR::RecognizeBlocks(const cv::Mat& image, std::vector<OcrTextBlock>* blocks,
                              const OcrProgressCallback& callback, bool bilevel) {
    if (image.empty() || !engine_ || image.depth() != CV_8U) return false;
    struct Forget {
        int& height;
        ~Forget() { height = 0; }
    } forget{pageGlyphHeight_};
    if (callback && callback(0.0, Gbk("图像预处理").c_str())) return false;
    try {
        cv::Mat grey = platform::EmptyImage();
        if (!ToGreyInput(image, &grey)) return false;
        // A page photographed askew (a few degrees on a desk) is turned upright first: smeared along the
        // image rows, the lines of a turned page run into each other and out of their blocks' order. The
        // slope is found on bilevel 1 alone; the stroke images are made once, of the upright page.
        auto inkOf = [&]() {
            return bilevel ? PageInkOf(255 - grey) : PageInkOf(InkOf(grey, thresholdOffset_), grey);
        };
        PageInk ink = inkOf();
        const double skew = SkewOf(ink);
        if (std::abs(skew) >= kLeastSkew) {
            const cv::Mat upright = TurnUpright(grey, skew);
            if (!upright.empty()) {
                grey = upright;
                if (bilevel) cv::threshold(grey, grey, 127, 255, cv::THRESH_BINARY);
                ink = inkOf();
            }
        }
        // Bilevel 2, and for a page that is not black and white already the layers that the faint stroke
        // image of a block is made from when it is wanted.
        cv::Mat bilevel2;
        StrokeLayers layers;
        if (!bilevel) {
            layers = StrokeLayersOf(grey, thresholdOffset_, ink.components.glyph);
            if (!layers.bands.empty()) {
                // A band's rims are no ink: the page's lines and blocks are found without them.
                const InkComponents before = std::move(ink.components);
                cv::Mat cleared = std::move(ink.ink);
                ClearBands(cleared, layers);
                ink = PageInkOf(std::move(cleared), grey);
                KeepNonText(ink.components, before);
            }
            bilevel2 = StrokeImage(layers, kDarkShare, cv::Rect(0, 0, grey.cols, grey.rows));
        } else {
            bilevel2 = grey.clone();
        }
        pageGlyphHeight_ = ink.components.glyph;
        const PageBlocks page = CollectTextBlocks(std::move(ink), bilevel2);
        const std::vector<cv::Rect>& rects = page.rects;
        auto faintImage = [&](size_t i) {
            return page.Cut(i, StrokeImage(layers, kFaintDarkShare, rects[i]));
        };
        if (callback && callback(0.05, Gbk("完成图像预处理，开始字符识别").c_str())) return false;
        blocks->clear();
        const size_t n = rects.size();
        // Which image the page's blocks are read from (see kFaintDarkShare).
        const bool hasFaint = !layers.paper.empty();
        size_t sampled = 0, votes = 0;
        for (size_t i = 0; hasFaint && i < n && sampled < kFaintSample; ++i) {
            const size_t strict = CountCandidates(page.images[i]);
            if (strict < kFaintSampleSegments) continue;
            ++sampled;
            if (static_cast<double>(CountCandidates(faintImage(i))) <
                kFaintFewerCandidates * static_cast<double>(strict))
                ++votes;
        }
        bool faintPage = sampled == kFaintSample && votes >= kFaintVotes;
        size_t rereads = 0, won = 0;
        for (size_t i = 0; i < n; ++i) {
            const cv::Mat greyBlock = 255 - (layers.unshaded.empty() ? grey : layers.unshaded)(rects[i]);
            BlockReading reading = ReadBlock(*this, faintPage ? faintImage(i) : page.images[i], greyBlock);
            if (hasFaint && !faintPage && reading.pathDistance > kPoorPathDistance) {
                // Read again only when the faint image's strokes come together into clearly fewer
                // candidates: otherwise its reading cannot win (see BlockReading::Better).
                const cv::Mat faintBlock = faintImage(i);
                if (static_cast<double>(CountCandidates(faintBlock)) <
                    BlockReading::kRejoinedShare * static_cast<double>(CountCandidates(page.images[i]))) {
                    BlockReading faint = ReadBlock(*this, faintBlock, greyBlock);
                    ++rereads;
                    if (faint.Better(reading)) {
                        reading = std::move(faint);
                        ++won;
                    }
                    if (rereads == kFaintSample && won >= kFaintVotes) faintPage = true;
                }
            }
            OcrTextBlock block;
            block.text = std::move(reading.text);
            block.x = rects[i].x;
            block.y = rects[i].y;
            block.width = rects[i].width;
            block.height = rects[i].height;
            blocks->push_back(std::move(block));
            if (callback) {
                const double p = 0.05 + 0.95 * static_cast<double>(i + 1) / static_cast<double>(n);
                char number[64];
                std::snprintf(number, sizeof number, "%.3f", 100.0 * p);
                const std::string message = Gbk("字符识别中，识别处理已经完成") + number + "%";
                if (callback(p, message.c_str())) return false;
            }
        }
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

double CDocOCR::EstimateSkew(const cv::Mat& bilevel1) {
    if (bilevel1.type() != CV_8UC1 || bilevel1.empty()) return 0;
    try {
        return SkewOf(PageInkOf(255 - bilevel1));
    } catch (const cv::Exception&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

cv::Mat CDocOCR::TurnUpright(const cv::Mat& grey, double skew) {
    if (grey.empty()) return {};
    try {
        const cv::Point2f centre(grey.cols / 2.0f, grey.rows / 2.0f);
        cv::Mat m = cv::getRotationMatrix2D(centre, skew, 1.0);
        const cv::Rect2f bounds =
            cv::RotatedRect(centre, grey.size(), static_cast<float>(skew)).boundingRect2f();
        m.at<double>(0, 2) += bounds.width / 2.0 - centre.x;
        m.at<double>(1, 2) += bounds.height / 2.0 - centre.y;
        cv::Mat upright = platform::EmptyImage();
        cv::warpAffine(
            grey, upright, m,
            cv::Size(static_cast<int>(std::ceil(bounds.width)), static_cast<int>(std::ceil(bounds.height))),
            cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return upright;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool CDocOCR::PageBilevels(const cv::Mat& grey, int thresholdOffset, cv::Mat* bilevel1, cv::Mat* bilevel2) {
    if (grey.type() != CV_8UC1 || grey.empty()) return false;
    try {
        *bilevel1 = 255 - InkOf(grey, thresholdOffset);
        *bilevel2 = StrokeImage(StrokeLayersOf(grey, thresholdOffset, 0), kDarkShare,
                                cv::Rect(0, 0, grey.cols, grey.rows));
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

cv::Mat CDocOCR::EnhanceStrokes(const cv::Mat& grey, int radius) {
    if (grey.type() != CV_8UC1 || radius < 1) return {};
    try {
        const int rows = grey.rows, cols = grey.cols;
        cv::Mat v = platform::EmptyImage();
        cv::subtract(cv::Scalar(255), grey, v);
        cv::Mat out = platform::NewImage(grey.size(), CV_8U);
        out.setTo(0);
        static constexpr int dirs[4][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}};  // (column step, row step)
        // Pixels whose pairs all lie on the page are done a whole block at a time (the same integer
        // minima and maxima); the rim, where pairs fall off the page and are skipped, pixel by pixel.
        const int r0 = radius, r1 = std::min(rows - radius, rows - 2);
        const int c0 = radius, c1 = cols - 1 - radius;
        const bool block = r1 >= r0 && c1 >= c0;
        if (block) {
            // Row by row, so that the minima and maxima of a row stay in the cache.
            const int w = c1 - c0 + 1;
            std::vector<uint8_t> m(static_cast<size_t>(w));
            for (int r = r0; r <= r1; ++r) {
                const uint8_t* centre = v.ptr<uint8_t>(r) + c0;
                uint8_t* best = out.ptr<uint8_t>(r) + c0;
                for (const auto& d : dirs) {
                    std::fill(m.begin(), m.end(), uint8_t{255});
                    for (int k = 0; k < radius; ++k) {
                        const int back = radius - 1 - k, ahead = k + 1;
                        const uint8_t* a = v.ptr<uint8_t>(r - back * d[1]) + c0 - back * d[0];
                        const uint8_t* z = v.ptr<uint8_t>(r + ahead * d[1]) + c0 + ahead * d[0];
                        MinOfMax(m.data(), a, z, w);
                    }
                    MaxOfRise(best, centre, m.data(), w);
                }
            }
        }
        for (int r = 1; r < rows - 1; ++r) {
            uint8_t* o = out.ptr<uint8_t>(r);
            const bool rowInBlock = block && r >= r0 && r <= r1;
            for (int c = 1; c < cols - 1; ++c) {
                if (rowInBlock && c == c0) {
                    c = c1;  // the block's pixels are done
                    continue;
                }
                const int centre = v.at<uint8_t>(r, c);
                int best = 0;
                for (const auto& d : dirs) {
                    int m = 255;
                    for (int k = 0; k < radius; ++k) {
                        const int ac = c - (radius - 1 - k) * d[0], ar = r - (radius - 1 - k) * d[1];
                        const int bc = c + (k + 1) * d[0], br = r + (k + 1) * d[1];
                        if (ac < 0 || ar < 0 || ac >= cols || ar >= rows || bc < 0 || br < 0 || bc >= cols ||
                            br >= rows)
                            continue;
                        m = std::min<int>(m, std::max(v.at<uint8_t>(ar, ac), v.at<uint8_t>(br, bc)));
                    }
                    best = std::max(best, centre - m);
                }
                o[c] = static_cast<uint8_t>(best > 0 ? best : 0);
            }
        }
        cv::subtract(cv::Scalar(255), out, out);
        return out;
    } catch (const cv::Exception&) {
        return cv::Mat();
    } catch (const std::bad_alloc&) {
        return cv::Mat();
    }
}

void CDocOCR::FindTextBlocks(const cv::Mat& bilevel1, const cv::Mat& bilevel2, std::vector<cv::Mat>* images,
                             std::vector<cv::Rect>* rects) {
    images->clear();
    rects->clear();
    if (bilevel1.type() != CV_8UC1 || bilevel2.type() != CV_8UC1 || bilevel1.size() != bilevel2.size())
        return;
    try {
        PageBlocks page = CollectTextBlocks(PageInkOf(255 - bilevel1), bilevel2);
        *images = std::move(page.images);
        *rects = std::move(page.rects);
    } catch (const cv::Exception&) {
        images->clear();
        rects->clear();
    } catch (const std::bad_alloc&) {
        images->clear();
        rects->clear();
    }
}

cv::Mat CDocOCR::MaskGlyph(const cv::Mat& bilevelCut, const cv::Mat& greyCut) {
    try {
        cv::Mat dilated, masked;
        cv::dilate(bilevelCut, dilated, cv::Mat());
        cv::bitwise_and(greyCut, dilated, masked);
        return masked;
    } catch (const cv::Exception&) {
        return cv::Mat();
    } catch (const std::bad_alloc&) {
        return cv::Mat();
    }
}

int CDocOCR::EstimateGlyphHeight(const cv::Mat& blockImage) {
    if (blockImage.type() != CV_8UC1) return 0;
    try {
        return MeasureGlyphHeight(blockImage).height;
    } catch (const cv::Exception&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::vector<std::pair<int, int>> CDocOCR::SegmentColumns(const cv::Mat& b, int maxWidth) {
    if (b.type() != CV_8UC1) return {};
    try {
        std::vector<int> profile(b.cols > 1 ? b.cols - 1 : 0, 0);
        for (int r = 0; r < b.rows; ++r) {
            const uint8_t* row = b.ptr<uint8_t>(r);
            for (size_t c = 0; c < profile.size(); ++c)
                if (row[c] && row[c + 1]) ++profile[c];
        }
        auto segments = [&profile]() {
            std::vector<std::pair<int, int>> s;
            for (size_t c = 0; c < profile.size();) {
                if (profile[c] <= 0) {
                    ++c;
                    continue;
                }
                const size_t start = c;
                while (c < profile.size() && profile[c] > 0) ++c;
                s.emplace_back(static_cast<int>(start), static_cast<int>(c - 1));
            }
            return s;
        };
        std::vector<std::pair<int, int>> s = segments();
        for (;;) {
            bool split = false;
            for (const auto& [start, end] : s) {
                if (end - start + 1 < maxWidth) continue;
                int weakest = start;
                for (int c = start + 1; c <= end; ++c)
                    if (profile[c] < profile[weakest]) weakest = c;
                profile[weakest] = 0;
                split = true;
            }
            if (!split) break;
            s = segments();
        }
        return s;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

cv::Rect CDocOCR::CandidateBox(const cv::Mat& b, int start, int end) {
    return ColumnInk(b.colRange(start, end + 1)).Box(0, end - start) + cv::Point(start, 0);
}

std::vector<GlyphCandidate> CDocOCR::SegmentBlock(const cv::Mat& b, const cv::Mat& g) {
    if (b.type() != CV_8UC1 || g.type() != CV_8UC1 || b.size() != g.size()) return {};
    try {
        std::vector<GlyphCandidate> candidates;
        // A block of specks alone is no text: a strip of desk along the edge of a cut page, noise.
        const GlyphHeight measured = MeasureGlyphHeight(b);
        const int glyphHeight = measured.height;
        if (glyphHeight <= 0 || measured.specksOnly || !engine_) return candidates;
        // Candidates are at most 1.2 glyph heights wide. A line of small Latin letters alone measures
        // their x-height, half an em, while m, w and @ are nearly an em wide: beside the page's taller
        // glyphs its single column segments may be as wide as theirs (up to twice its own glyph height).
        const int widest =
            pageGlyphHeight_ > glyphHeight ? std::min(pageGlyphHeight_, 2 * glyphHeight) : glyphHeight;
        const int maxWidth = static_cast<int>(std::trunc(1.2 * widest));
        const int maxJoined = static_cast<int>(std::trunc(1.2 * glyphHeight));
        const std::vector<std::pair<int, int>> segments = SegmentColumns(b, maxWidth);
        const ColumnInk columns(b);
        // The foot of the line: the median bottom of the column segments at least half a glyph high.
        std::vector<int> bottoms;
        std::vector<uint8_t> flatSegment;  // segments at most a quarter of the glyph height high
        for (const auto& [start, end] : segments) {
            const cv::Rect box = columns.Box(start, end);
            if (2 * box.height >= glyphHeight) bottoms.push_back(box.y + box.height);
            flatSegment.push_back(!box.empty() && 4 * box.height <= glyphHeight);
        }
        MarkLine line;
        line.glyphHeight = glyphHeight;
        line.fullHeight = widest;
        line.foot = bottoms.empty() ? -1 : Median(std::move(bottoms));
        line.acceptance = acceptanceThreshold_;
        const int count = std::max(1, candidatesPerGlyph_);
        std::vector<char> labels;
        std::vector<double> distances;
        std::vector<unsigned char> buffer;
        std::vector<char> wideLabels;
        std::vector<double> wideDistances;
        std::vector<MarkReading> readings;
        for (size_t i = 0; i < segments.size(); ++i) {
            for (size_t j = i; j < segments.size(); ++j) {
                const int start = segments[i].first, end = segments[j].second;
                const int width = end - start + 1;
                if (width > (j == i ? maxWidth : maxJoined)) break;
                const cv::Rect box = columns.Box(start, end);
                if (box.empty()) continue;
                const cv::Mat glyph = MaskGlyph(b(box), g(box));
                buffer.resize(static_cast<size_t>(glyph.rows) * glyph.cols);
                for (int r = 0; r < glyph.rows; ++r)
                    std::copy(glyph.ptr<uint8_t>(r), glyph.ptr<uint8_t>(r) + glyph.cols,
                              buffer.begin() + static_cast<ptrdiff_t>(r) * glyph.cols);
                const int wanted = std::max(count, MarkRules::AnswersWanted(box, glyphHeight));
                const int n = std::max(wanted, kRareAnswersWeighed);
                labels.assign(2 * static_cast<size_t>(n) + 1, '\0');
                distances.assign(static_cast<size_t>(n), 0.0);
                if (!engine_->Recognize(buffer.data(), glyph.cols, glyph.rows, labels.data(), n,
                                        distances.data()))
                    continue;
                WeighRareAnswers(labels.data(), distances.data(), n);
                if (wanted == count && distances[0] > kWideAnswerDistance && distances[0] < kWideAskedWithin &&
                    box.width >= kWideLeastWidth * glyphHeight) {
                    wideLabels.assign(2 * static_cast<size_t>(kWideAnswers) + 1, '\0');
                    wideDistances.assign(static_cast<size_t>(kWideAnswers), 0.0);
                    const bool asked = engine_->Recognize(buffer.data(), glyph.cols, glyph.rows,
                                                          wideLabels.data(), kWideAnswers, wideDistances.data());
                    if (asked) WeighRareAnswers(wideLabels.data(), wideDistances.data(), kWideAnswers);
                    if (asked && wideDistances[0] < distances[0]) {
                        labels[0] = wideLabels[0];
                        labels[1] = wideLabels[1];
                        distances[0] = wideDistances[0];
                    }
                }
                MarkReading reading;
                reading.box = box;
                for (int k = 0; k < wanted && labels[2 * static_cast<size_t>(k)] != '\0'; ++k) {
                    reading.labels.emplace_back(&labels[2 * static_cast<size_t>(k)], 2);
                    reading.distances.push_back(distances[static_cast<size_t>(k)]);
                }
                if (reading.labels.empty()) continue;
                reading.besideFlat =
                    (i > 0 && flatSegment[i - 1]) || (j + 1 < segments.size() && flatSegment[j + 1]);
                reading.dotAbove = DotAbove(b, box);
                readings.push_back(std::move(reading));
            }
        }
        MarkRules::Read(readings, line);
        for (const MarkReading& reading : readings) {
            GlyphCandidate candidate;
            candidate.x = reading.box.x;
            candidate.y = reading.box.y;
            candidate.width = reading.box.width;
            candidate.height = reading.box.height;
            const size_t chosen = static_cast<size_t>(reading.chosen);
            const double best = reading.distances[chosen];
            if (best < acceptanceThreshold_) {
                candidate.acceptanceScore = best;
                for (size_t k = 0;
                     k < reading.labels.size() && candidate.alternatives.size() < static_cast<size_t>(count);
                     ++k) {
                    const size_t a = k == 0 ? chosen : (k <= chosen ? k - 1 : k);
                    candidate.alternatives.push_back(
                        {reading.labels[a], std::max(0.0, 1.0 - reading.distances[a])});
                }
            } else {
                candidate.acceptanceScore = acceptanceThreshold_;
                candidate.alternatives.push_back({" ", 1.0 - acceptanceThreshold_});
            }
            candidates.push_back(std::move(candidate));
        }
        return candidates;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string CDocOCR::RecognizeBlock(const cv::Mat& blockImage, const cv::Mat& greyBlock) {
    try {
        return ReadBlock(*this, blockImage, greyBlock).text;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

GlyphLattice CDocOCR::BuildGlyphLattice(std::vector<GlyphCandidate> candidates) {
    GlyphLattice lattice;
    TopDownMergeSort(candidates, [](const GlyphCandidate& a, const GlyphCandidate& b) {
        return RightEdge(a) <= RightEdge(b);
    });
    const size_t n = candidates.size();
    std::vector<int> group(n);
    int groups = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && RightEdge(candidates[i]) != RightEdge(candidates[i - 1])) ++groups;
        group[i] = groups;
    }
    lattice.groupCount = n ? groups + 1 : 0;
    int minLeft = INT_MAX;
    for (const GlyphCandidate& c : candidates) minLeft = std::min(minLeft, c.x);
    std::vector<int> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (candidates[i].x == minLeft) continue;
        int best = -1;
        for (size_t k = 0; k < n; ++k) {
            const int right = RightEdge(candidates[k]);
            if (right < candidates[i].x && right > minLeft && group[k] < group[i] &&
                (best < 0 || right > RightEdge(candidates[best])))
                best = static_cast<int>(k);
        }
        previous[i] = best < 0 ? -1 : group[best];
    }
    LatticeNode start;
    start.group = -1;
    start.label = "<s>";
    start.pathLength = 0;
    lattice.nodes.push_back(start);
    std::vector<int> nodesInGroup(lattice.groupCount, 0);
    for (size_t i = 0; i < n; ++i) {
        for (const GlyphAlternative& a : candidates[i].alternatives) {
            LatticeNode node;
            node.group = group[i];
            node.alternative = nodesInGroup[group[i]]++;
            node.label = a.label;
            node.score = a.score;
            node.previousGroup = previous[i];
            lattice.nodes.push_back(std::move(node));
        }
    }
    LatticeNode end;
    end.group = -2;
    end.label = "</s>";
    end.pathLength = 0;
    end.previousGroup = lattice.groupCount - 1;
    lattice.nodes.push_back(end);
    for (size_t t = 1; t < lattice.nodes.size(); ++t) {
        const int prev = lattice.nodes[t].previousGroup;
        for (size_t s = 0; s + 1 < lattice.nodes.size(); ++s) {
            const bool from = prev == -1 ? s == 0 : lattice.nodes[s].group == prev;
            if (!from) continue;
            const int e = static_cast<int>(lattice.edges.size());
            lattice.edges.push_back({static_cast<int>(s), static_cast<int>(t), false});
            lattice.nodes[s].outgoing.push_back(e);
            lattice.nodes[t].incoming.push_back(e);
        }
    }
    return lattice;
}

void CDocOCR::ScoreLatticeGroup(GlyphLattice& lattice, int group) {
    struct Valued {
        int edge;
        double value;
    };
    std::vector<Valued> edges;
    for (const LatticeNode& node : lattice.nodes) {
        if (node.group != group) continue;
        for (int e : node.incoming) {
            const LatticeNode& source = lattice.nodes[lattice.edges[e].source];
            const double L = source.pathLength, S = source.bestMeanScore;
            edges.push_back({e, (L * S + node.score) / (L + 1)});
        }
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Valued& a, const Valued& b) { return a.value > b.value; });
    std::vector<double> value(lattice.edges.size(), 0.0);
    for (size_t i = 0; i < edges.size(); ++i) {
        value[edges[i].edge] = edges[i].value;
        if (i < kEdgesKeptPerGroup) continue;
        LatticeEdge& e = lattice.edges[edges[i].edge];
        e.removed = true;
        auto drop = [&](std::vector<int>& list) {
            list.erase(std::remove(list.begin(), list.end(), edges[i].edge), list.end());
        };
        drop(lattice.nodes[e.source].outgoing);
        drop(lattice.nodes[e.target].incoming);
    }
    for (LatticeNode& node : lattice.nodes) {
        if (node.group != group) continue;
        int best = -1;
        for (int e : node.incoming)
            if (best < 0 || value[e] > value[best]) best = e;
        if (best < 0) {
            node.bestMeanScore = kNoPathScore;
            continue;
        }
        node.bestMeanScore = value[best];
        node.pathLength = lattice.nodes[lattice.edges[best].source].pathLength + 1;
    }
}

std::vector<std::string> CDocOCR::SearchBestPaths(const GlyphLattice& lattice) {
    struct Path {
        std::vector<int> nodes;  // from the end node back; the front node is the last element
        double A = 0;
        double K = 0;
    };
    auto measure = [&lattice](const Path& p) { return p.K / std::max(1, LabelNodeCount(lattice, p.nodes)); };
    std::vector<Path> complete;
    if (lattice.nodes.size() < 2) return {};
    const int endNode = static_cast<int>(lattice.nodes.size()) - 1;
    std::vector<Path> open{Path{{endNode}, 0.0, lattice.nodes[endNode].bestMeanScore}};
    while (!open.empty()) {
        size_t pick = 0;
        for (size_t i = 1; i < open.size(); ++i)
            if (open[i].K > open[pick].K) pick = i;
        const Path path = open[pick];
        open.erase(open.begin() + static_cast<ptrdiff_t>(pick));
        const LatticeNode& front = lattice.nodes[path.nodes.back()];
        for (int e : front.incoming) {
            const int source = lattice.edges[e].source;
            Path extended = path;
            extended.nodes.push_back(source);
            extended.A = path.A + front.score;
            extended.K = extended.A + lattice.nodes[source].bestMeanScore;
            open.push_back(std::move(extended));
        }
        std::vector<Path> stillOpen;
        for (Path& p : open) {
            if (lattice.nodes[p.nodes.back()].group == -1)
                complete.push_back(std::move(p));
            else
                stillOpen.push_back(std::move(p));
        }
        open = std::move(stillOpen);
        std::stable_sort(open.begin(), open.end(),
                         [&measure](const Path& a, const Path& b) { return measure(a) > measure(b); });
        const size_t keep = complete.size() >= kPathsWanted ? 0 : kPathsWanted - complete.size();
        if (open.size() > keep) open.resize(keep);
        if (complete.size() >= kPathsWanted) break;
    }
    std::stable_sort(complete.begin(), complete.end(),
                     [&measure](const Path& a, const Path& b) { return measure(a) > measure(b); });
    std::vector<std::string> texts;
    for (const Path& p : complete) {
        std::string text;
        for (auto it = p.nodes.rbegin(); it != p.nodes.rend(); ++it)
            if (lattice.nodes[*it].group >= 0) text += lattice.nodes[*it].label;
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string CDocOCR::StripSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

cv::Mat CDocOCR::SingleGlyphCut(const cv::Mat& greyPage, int thresholdOffset) {
    try {
        // Inside a line the block covers the whole glyph, so for a page of one glyph the block image is the
        // whole inverted bilevel 2 (a lone glyph's parts may be too small to be blocks).
        cv::Mat b1, b2;
        if (!PageBilevels(greyPage, thresholdOffset, &b1, &b2)) return {};
        const cv::Mat b = 255 - b2;
        const auto segments = SegmentColumns(b, b.cols + 1);
        if (segments.empty()) return {};
        const cv::Rect box = CandidateBox(b, segments.front().first, segments.back().second);
        if (box.empty()) return {};
        const cv::Mat g = 255 - greyPage;
        return MaskGlyph(b(box), g(box));
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace ocr
