#include "page/CDocOCR.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "page/GreyInput.h"
#include "TextCodec.h"

namespace ocr {

namespace {

constexpr double kNoPathScore = -8.988465674311579e307;
constexpr size_t kEdgesKeptPerGroup = 10;
constexpr size_t kPathsWanted = 5;
// Ink components at most this high, or with a box of at most this many pixels, are specks.
constexpr int kSpeckMaxHeight = 3;
constexpr int kSpeckMaxArea = 9;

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

int RightEdge(const GlyphCandidate& c) {
    return c.x + c.width - 1;
}

int LabelNodeCount(const GlyphLattice& lattice, const std::vector<int>& nodes) {
    int n = 0;
    for (int i : nodes)
        if (lattice.nodes[i].group >= 0) ++n;
    return n;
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
        *text = JoinTextBlocks(blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDocOCR::RecognizeBlocks(const cv::Mat& image, std::vector<OcrTextBlock>* blocks,
                              const OcrProgressCallback& callback, bool bilevel) {
    if (image.empty() || !engine_ || image.depth() != CV_8U) return false;
    if (callback && callback(0.0, Gbk("图像预处理").c_str())) return false;
    try {
        cv::Mat grey;
        if (!ToGreyInput(image, &grey)) return false;
        cv::Mat bilevel1, bilevel2;
        if (bilevel) {
            bilevel1 = grey.clone();
            bilevel2 = grey.clone();
        } else {
            cv::adaptiveThreshold(grey, bilevel1, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 51,
                                  thresholdOffset_);
            cv::adaptiveThreshold(EnhanceStrokes(grey, 5), bilevel2, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                                  cv::THRESH_BINARY, 11, thresholdOffset_);
        }
        std::vector<cv::Mat> images;
        std::vector<cv::Rect> rects;
        FindTextBlocks(bilevel1, bilevel2, &images, &rects);
        if (callback && callback(0.05, Gbk("完成图像预处理，开始字符识别").c_str())) return false;
        blocks->clear();
        const size_t n = images.size();
        for (size_t i = 0; i < n; ++i) {
            cv::Mat greyBlock = 255 - grey(rects[i]);
            OcrTextBlock block;
            block.text = RecognizeBlock(images[i], greyBlock);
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

cv::Mat CDocOCR::EnhanceStrokes(const cv::Mat& grey, int radius) {
    if (grey.type() != CV_8UC1 || radius < 1) return {};
    try {
        const int rows = grey.rows, cols = grey.cols;
        cv::Mat v = 255 - grey;
        cv::Mat out = cv::Mat::zeros(rows, cols, CV_8U);
        static constexpr int dirs[4][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}};  // (column step, row step)
        // Pixels whose pairs all lie on the page are done a whole block at a time (the same integer
        // minima and maxima); the rim, where pairs fall off the page and are skipped, pixel by pixel.
        const int r0 = radius, r1 = std::min(rows - radius, rows - 2);
        const int c0 = radius, c1 = cols - 1 - radius;
        const bool block = r1 >= r0 && c1 >= c0;
        if (block) {
            const int h = r1 - r0 + 1, w = c1 - c0 + 1;
            const cv::Mat centre = v(cv::Rect(c0, r0, w, h));
            cv::Mat best = out(cv::Rect(c0, r0, w, h));
            cv::Mat m(h, w, CV_8U), pair(h, w, CV_8U), rise(h, w, CV_8U);
            for (const auto& d : dirs) {
                m.setTo(255);
                for (int k = 0; k < radius; ++k) {
                    const int back = radius - 1 - k, ahead = k + 1;
                    cv::max(v(cv::Rect(c0 - back * d[0], r0 - back * d[1], w, h)),
                            v(cv::Rect(c0 + ahead * d[0], r0 + ahead * d[1], w, h)), pair);
                    cv::min(m, pair, m);
                }
                cv::subtract(centre, m, rise);  // saturates at 0
                cv::max(best, rise, best);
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
        return 255 - out;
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
        cv::Mat smeared = 255 - bilevel1;
        const cv::Mat ink2 = 255 - bilevel2;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(smeared.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            const cv::Rect r = cv::boundingRect(contour);
            cv::rectangle(smeared, cv::Point(r.x - r.width, r.y),
                          cv::Point(r.x + 2 * r.width, r.y + r.height), cv::Scalar(255), cv::FILLED);
        }
        contours.clear();
        cv::findContours(smeared, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const cv::Rect page(0, 0, smeared.cols, smeared.rows);
        for (size_t i = 0; i < contours.size(); ++i) {
            const cv::Rect r = cv::boundingRect(contours[i]);
            if (static_cast<int64_t>(r.width) * r.height <= 1023) continue;
            const cv::Rect grown = cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & page;
            cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8U);
            cv::drawContours(mask, contours, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8,
                             cv::noArray(), INT_MAX, -grown.tl());
            cv::Mat block;
            cv::bitwise_and(ink2(grown), mask, block);
            images->push_back(block);
            rects->push_back(grown);
        }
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
    try {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(blockImage.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        if (contours.empty()) return 0;
        // Specks (noise, JPEG and blur crumbs) are neither glyphs nor glyph parts: on a camera page they
        // can outnumber the glyphs and drag the estimate far below the glyph height. They count only when
        // the block holds nothing else.
        std::vector<int> heights, speckHeights;
        for (const auto& c : contours) {
            const cv::Rect box = cv::boundingRect(c);
            const bool speck = box.height <= kSpeckMaxHeight || box.area() <= kSpeckMaxArea;
            (speck ? speckHeights : heights).push_back(box.height);
        }
        if (heights.empty()) heights.swap(speckHeights);
        std::sort(heights.begin(), heights.end(), std::greater<int>());
        return heights[heights.size() / 8];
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
    int first = -1, last = -1;
    for (int r = 0; r < b.rows; ++r) {
        if (cv::countNonZero(b.row(r).colRange(start, end + 1)) == 0) continue;
        if (first < 0) first = r;
        last = r;
    }
    if (first < 0) return {};
    return {start, first, end - start + 1, last - first + 1};
}

std::vector<GlyphCandidate> CDocOCR::SegmentBlock(const cv::Mat& b, const cv::Mat& g) {
    if (b.type() != CV_8UC1 || g.type() != CV_8UC1 || b.size() != g.size()) return {};
    try {
        std::vector<GlyphCandidate> candidates;
        const int glyphHeight = EstimateGlyphHeight(b);
        if (glyphHeight <= 0 || !engine_) return candidates;
        const int maxWidth = static_cast<int>(std::trunc(1.2 * glyphHeight));
        const std::vector<std::pair<int, int>> segments = SegmentColumns(b, maxWidth);
        const int count = std::max(1, candidatesPerGlyph_);
        std::vector<char> labels(2 * static_cast<size_t>(count) + 1);
        std::vector<double> distances(static_cast<size_t>(count));
        std::vector<unsigned char> buffer;
        for (size_t i = 0; i < segments.size(); ++i) {
            for (size_t j = i; j < segments.size(); ++j) {
                const int start = segments[i].first, end = segments[j].second;
                const int width = end - start + 1;
                if (width > maxWidth) break;
                const cv::Rect box = CandidateBox(b, start, end);
                if (box.empty()) continue;
                const cv::Mat glyph = MaskGlyph(b(box), g(box));
                buffer.resize(static_cast<size_t>(glyph.rows) * glyph.cols);
                for (int r = 0; r < glyph.rows; ++r)
                    std::copy(glyph.ptr<uint8_t>(r), glyph.ptr<uint8_t>(r) + glyph.cols,
                              buffer.begin() + static_cast<ptrdiff_t>(r) * glyph.cols);
                std::fill(labels.begin(), labels.end(), '\0');
                std::fill(distances.begin(), distances.end(), 0.0);
                if (!engine_->Recognize(buffer.data(), glyph.cols, glyph.rows, labels.data(), count,
                                        distances.data()))
                    continue;
                GlyphCandidate candidate;
                candidate.x = box.x;
                candidate.y = box.y;
                candidate.width = box.width;
                candidate.height = box.height;
                if (distances[0] < acceptanceThreshold_) {
                    candidate.acceptanceScore = distances[0];
                    for (int k = 0; k < count && labels[2 * k] != '\0'; ++k)
                        candidate.alternatives.push_back(
                            {std::string(&labels[2 * k], 2), std::max(0.0, 1.0 - distances[k])});
                } else {
                    candidate.acceptanceScore = acceptanceThreshold_;
                    candidate.alternatives.push_back({" ", 1.0 - acceptanceThreshold_});
                }
                candidates.push_back(std::move(candidate));
            }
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
        std::vector<GlyphCandidate> candidates = SegmentBlock(blockImage, greyBlock);
        if (candidates.empty()) return {};
        for (GlyphCandidate& c : candidates)
            for (GlyphAlternative& a : c.alternatives) a.score *= 10;
        GlyphLattice lattice = BuildGlyphLattice(std::move(candidates));
        for (int g = 0; g < lattice.groupCount; ++g) ScoreLatticeGroup(lattice, g);
        ScoreLatticeGroup(lattice, -2);
        const std::vector<std::string> texts = SearchBestPaths(lattice);
        if (texts.empty()) return {};
        return StripSpaces(texts.front());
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
        // whole inverted stroke-enhanced threshold (a lone glyph's parts may be too small to be blocks).
        cv::Mat b2;
        cv::adaptiveThreshold(EnhanceStrokes(greyPage), b2, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                              cv::THRESH_BINARY, 11, thresholdOffset);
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
