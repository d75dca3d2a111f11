/*
 * Encodes 8-bit grey or BGR images to GIF bytes in memory, and reads the first picture of a GIF
 * file into a BGR or grey cv::Mat, both through giflib. Grey images get a black and white table
 * when every pixel is 0 or 255, and a 256-level grey ramp otherwise. Colour images get a
 * median-cut palette built from a 32 × 32 × 32 cell histogram, a per-cell nearest-entry table and
 * Floyd-Steinberg dithering. WriteGif pulls rows in order through a RowIndexer callback. Reading
 * checks DeclaredSizeFits and the signature first, then paints the first image descriptor onto a
 * canvas the size of the logical screen, skipping extensions on the way.
 */
#include "files/GifCodec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include <gif_lib.h>

#include "files/DeclaredSize.h"

namespace imaging {
namespace {

// ---- Colour palette by median cut ----

// Colours are counted in cells of 5 bits per channel (32 × 32 × 32 cells).
constexpr int kCellBits = 5;
constexpr int kCellsPerSide = 1 << kCellBits;
// 32 × 32 × 32 = 32768 cells.
constexpr int kCells = kCellsPerSide * kCellsPerSide * kCellsPerSide;

// Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4; cell (1, 2, 3) is 1024 + 64 + 3 = 1091.
int CellIndex(int r, int g, int b) {
    return (r << (2 * kCellBits)) | (g << kCellBits) | b;
}

struct ColourHistogram {
    std::vector<uint32_t> count = std::vector<uint32_t>(kCells, 0);
    // per cell the sums of the real channel values (red, green, blue), so that a box of one flat
    // colour gets that very colour
    std::vector<std::array<uint64_t, 3>> sum = std::vector<std::array<uint64_t, 3>>(kCells, {0, 0, 0});
};

// A box of cells, bounds inclusive, per channel red, green, blue.
struct CellBox {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    // The sum of the counts of the cells inside the box; it is only meaningful after ShrinkBox has
    // set it.
    uint64_t pixels = 0;
};

template <typename Visit>
void ForEachCell(const CellBox& box, Visit visit) {
    // Bounds are inclusive; a box whose lo exceeds hi on any channel visits nothing.
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) visit(r, g, b, CellIndex(r, g, b));
}

// Narrows box to the cells that hold pixels and counts them; false when it holds none.
bool ShrinkBox(const ColourHistogram& h, CellBox* box) {
    CellBox tight;
    // The bounds start inverted, so the first occupied cell sets both lo and hi on every channel.
    tight.lo = {kCellsPerSide, kCellsPerSide, kCellsPerSide};
    tight.hi = {-1, -1, -1};
    ForEachCell(*box, [&](int r, int g, int b, int cell) {
        if (h.count[cell] == 0) return;
        const int at[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            tight.lo[c] = std::min(tight.lo[c], at[c]);
            tight.hi[c] = std::max(tight.hi[c], at[c]);
        }
        tight.pixels += h.count[cell];
    });
    // On an empty box, *box is left untouched.
    if (tight.pixels == 0) return false;
    *box = tight;
    return true;
}

// Splits box across its longest side where half of its pixels lie on either side.
bool SplitBox(const ColourHistogram& h, CellBox* box, CellBox* other) {
    // The axis is the longest extent; ties go to the lowest channel (red, then green) because the
    // test is strict.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (box->hi[c] - box->lo[c] > box->hi[axis] - box->lo[axis]) axis = c;
    // When the longest side spans one cell, every side does, so the box is a single cell and
    // cannot be split.
    if (box->hi[axis] == box->lo[axis]) return false;
    // Pixels per slice along the axis, indexed by absolute cell coordinate (0 to 31).
    std::vector<uint64_t> plane(kCellsPerSide, 0);
    ForEachCell(*box, [&](int r, int g, int b, int cell) {
        const int at[3] = {r, g, b};
        plane[at[axis]] += h.count[cell];
    });
    // Slices are added from lo until at least half of the pixels lie below, but never past hi - 1,
    // so other keeps the top slice. For counts 10, 10, 10, 10 over slices 0 to 3, the loop stops
    // at split 1, giving 0..1 and 2..3.
    int split = box->lo[axis];
    uint64_t below = plane[split];
    while (split + 1 < box->hi[axis] && 2 * below < box->pixels) below += plane[++split];
    *other = *box;
    box->hi[axis] = split;
    other->lo[axis] = split + 1;
    // Every listed box has been shrunk, so its first and last slices hold pixels and both halves
    // come out non-empty.
    return ShrinkBox(h, box) && ShrinkBox(h, other);
}

// Up to 256 colours, red, green, blue, for the pixels of a BGR image.
std::vector<std::array<uint8_t, 3>> MedianCutPalette(const cv::Mat& bgr) {
    ColourHistogram h;
    for (int y = 0; y < bgr.rows; ++y) {
        const uint8_t* p = bgr.ptr(y);
        for (int x = 0; x < bgr.cols; ++x, p += 3) {
            // The image is BGR, so p[2] is red; each channel >> 3 picks its cell, for example red
            // 200 goes to cell 25.
            const int cell = CellIndex(p[2] >> 3, p[1] >> 3, p[0] >> 3);
            ++h.count[cell];
            h.sum[cell][0] += p[2];
            h.sum[cell][1] += p[1];
            h.sum[cell][2] += p[0];
        }
    }
    std::vector<CellBox> boxes(1);
    boxes[0].hi = {kCellsPerSide - 1, kCellsPerSide - 1, kCellsPerSide - 1};
    // An image without pixels yields no palette.
    if (!ShrinkBox(h, &boxes[0])) return {};
    // The whole flags run parallel to boxes, one per box.
    std::vector<bool> whole(1, false);  // a box that cannot be split any further
    while (boxes.size() < 256) {
        size_t pick = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (!whole[i] && (pick == boxes.size() || boxes[i].pixels > boxes[pick].pixels)) pick = i;
        // Stops once every box is whole, leaving fewer than 256 colours.
        if (pick == boxes.size()) break;
        CellBox other;
        // The split works on a copy, so a failed split leaves the listed box as it was.
        CellBox split = boxes[pick];
        if (!SplitBox(h, &split, &other)) {
            whole[pick] = true;
            continue;
        }
        boxes[pick] = split;
        boxes.push_back(other);
        whole.push_back(false);
    }
    std::vector<std::array<uint8_t, 3>> palette;
    for (const CellBox& box : boxes) {
        std::array<uint64_t, 3> total{0, 0, 0};
        ForEachCell(box, [&](int, int, int, int cell) {
            for (int c = 0; c < 3; ++c) total[c] += h.sum[cell][c];
        });
        std::array<uint8_t, 3> colour{};
        for (int c = 0; c < 3; ++c)
            colour[c] = static_cast<uint8_t>((total[c] + box.pixels / 2) / box.pixels);
        palette.push_back(colour);
    }
    return palette;
}

// For every cell the palette entry nearest to the cell's centre.
std::vector<uint8_t> NearestEntries(const std::vector<std::array<uint8_t, 3>>& palette) {
    std::vector<uint8_t> nearest(kCells);
    for (int r = 0; r < kCellsPerSide; ++r)
        for (int g = 0; g < kCellsPerSide; ++g)
            for (int b = 0; b < kCellsPerSide; ++b) {
                // Cell centres step by 8; cell 25 centres on 204.
                const int centre[3] = {r * 8 + 4, g * 8 + 4, b * 8 + 4};
                int best = 0;
                int bestDistance = std::numeric_limits<int>::max();
                for (size_t i = 0; i < palette.size(); ++i) {
                    int d = 0;
                    for (int c = 0; c < 3; ++c)
                        d += (palette[i][c] - centre[c]) * (palette[i][c] - centre[c]);
                    // The strict comparison keeps the lowest index on a tie.
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = static_cast<int>(i);
                    }
                }
                nearest[CellIndex(r, g, b)] = static_cast<uint8_t>(best);
            }
    return nearest;
}

// ---- Writing ----

int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the vector handed to EGifOpen. All bytes are appended, and the full length is
    // reported as written.
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

struct GifWriter {
    GifFileType* gif = nullptr;
    ~GifWriter() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
    // Close clears gif whatever the result, so the destructor never closes the same handle again.
    bool Close() {
        int error = 0;
        const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
        gif = nullptr;
        return closed;
    }
};

struct ColourMap {
    ColorMapObject* map = nullptr;
    ~ColourMap() {
        if (map) GifFreeMapObject(map);
    }
};

// The palette indexes of one row, for rows 0, 1, ... in turn.
using RowIndexer = std::function<void(int y, GifPixelType* indexes)>;

bool WriteGif(int width, int height, const std::vector<GifColorType>& colours, const RowIndexer& rowIndexes,
              std::vector<uint8_t>* out) {
    // GIF colour tables hold a power of two entries, at least two
    size_t tableSize = 2;
    while (tableSize < colours.size()) tableSize *= 2;
    // The table is the smallest power of two at least 2 that holds the colours (1 gives 2, 200
    // gives 256); extra entries are black.
    std::vector<GifColorType> table(tableSize, GifColorType{0, 0, 0});
    std::copy(colours.begin(), colours.end(), table.begin());
    ColourMap map;
    map.map = GifMakeMapObject(static_cast<int>(tableSize), table.data());
    if (!map.map) return false;

    std::vector<uint8_t> bytes;
    GifWriter writer;
    int error = 0;
    writer.gif = EGifOpen(&bytes, AppendToVector, &error);
    if (!writer.gif) return false;
    // The global table is used, with colour resolution 8 and background index 0; a single
    // non-interlaced image covers the screen without a local table.
    if (EGifPutScreenDesc(writer.gif, width, height, 8, 0, map.map) != GIF_OK ||
        EGifPutImageDesc(writer.gif, 0, 0, width, height, false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // Rows are requested strictly in order 0, 1, …, which the dithering's carried error
        // depends on.
        rowIndexes(y, row.data());
        if (EGifPutLine(writer.gif, row.data(), width) != GIF_OK) return false;
    }
    if (!writer.Close()) return false;
    *out = std::move(bytes);
    return true;
}

bool EncodeGrey(const cv::Mat& grey, std::vector<uint8_t>* out) {
    bool bilevel = true;
    for (int y = 0; y < grey.rows && bilevel; ++y) {
        const uint8_t* p = grey.ptr(y);
        // The scan stops at the first value other than 0 or 255.
        for (int x = 0; x < grey.cols; ++x)
            if (p[x] != 0 && p[x] != 255) {
                bilevel = false;
                break;
            }
    }
    std::vector<GifColorType> colours;
    if (bilevel) {
        colours = {GifColorType{0, 0, 0}, GifColorType{255, 255, 255}};
    } else {
        for (int level = 0; level < 256; ++level) {
            const auto v = static_cast<GifByteType>(level);
            colours.push_back(GifColorType{v, v, v});
        }
    }
    return WriteGif(
        grey.cols, grey.rows, colours,
        [&](int y, GifPixelType* indexes) {
            const uint8_t* p = grey.ptr(y);
            // In bilevel mode p >> 7 maps 0 to entry 0 and 255 to entry 1; otherwise each level is
            // its own ramp index.
            for (int x = 0; x < grey.cols; ++x)
                indexes[x] = bilevel ? static_cast<GifPixelType>(p[x] >> 7) : p[x];
        },
        out);
}

bool EncodeColour(const cv::Mat& bgr, std::vector<uint8_t>* out) {
    const std::vector<std::array<uint8_t, 3>> palette = MedianCutPalette(bgr);
    if (palette.empty()) return false;
    const std::vector<uint8_t> nearest = NearestEntries(palette);
    std::vector<GifColorType> colours;
    for (const auto& c : palette) colours.push_back(GifColorType{c[0], c[1], c[2]});

    // Floyd-Steinberg: each pixel's error (in sixteenths) goes 7 to the right, 3 below left, 5 below
    // and 1 below right. The rows carry one spare pixel on either side.
    const int width = bgr.cols;
    // Slot x + 1 belongs to pixel x, so slot x + 2 is the right neighbour and slot x the
    // lower-left one.
    std::vector<int> errorHere(static_cast<size_t>(width + 2) * 3, 0);
    std::vector<int> errorBelow(errorHere.size(), 0);
    return WriteGif(
        width, bgr.rows, colours,
        [&](int y, GifPixelType* indexes) {
            // errorBelow collects what this row passes down; after the swap at the end it becomes
            // the next row's errorHere.
            std::fill(errorBelow.begin(), errorBelow.end(), 0);
            const uint8_t* p = bgr.ptr(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const uint8_t pixel[3] = {p[2], p[1], p[0]};
                int value[3];
                // The carried error is in sixteenths and divided with truncation; 40 sixteenths
                // adds 2 before clamping.
                for (int c = 0; c < 3; ++c)
                    value[c] = std::clamp(pixel[c] + errorHere[(x + 1) * 3 + c] / 16, 0, 255);
                // The entry comes from the nearest-cell table, not from a search over the palette.
                const uint8_t index = nearest[CellIndex(value[0] >> 3, value[1] >> 3, value[2] >> 3)];
                indexes[x] = index;
                for (int c = 0; c < 3; ++c) {
                    // The error is measured from the clamped value. With value 130 and entry 120,
                    // e is 10, spreading 70, 30, 50 and 10 sixteenths.
                    const int e = value[c] - palette[index][c];
                    errorHere[(x + 2) * 3 + c] += e * 7;
                    errorBelow[x * 3 + c] += e * 3;
                    errorBelow[(x + 1) * 3 + c] += e * 5;
                    errorBelow[(x + 2) * 3 + c] += e;
                }
            }
            std::swap(errorHere, errorBelow);
        },
        out);
}

// ---- Reading ----

struct GifReader {
    GifFileType* gif = nullptr;
    ~GifReader() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

// Reads the extension's sub-blocks until giflib hands back a null block.
bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

cv::Vec3b EntryBgr(const ColorMapObject* map, int index) {
    // A missing map or an index outside it gives black.
    if (!map || index < 0 || index >= map->ColorCount) return cv::Vec3b(0, 0, 0);
    const GifColorType& c = map->Colors[index];
    return cv::Vec3b(c.Blue, c.Green, c.Red);
}

bool OnlyGreys(const ColorMapObject* map) {
    // Without a map there are no colours, so it counts as grey.
    if (!map) return true;
    for (int i = 0; i < map->ColorCount; ++i)
        if (map->Colors[i].Red != map->Colors[i].Green || map->Colors[i].Red != map->Colors[i].Blue)
            return false;
    return true;
}

// Reads the picture whose descriptor was just read onto canvas.
bool ReadPicture(GifFileType* gif, cv::Mat& canvas) {
    const GifImageDesc& desc = gif->Image;
    // A local colour table takes precedence over the global one; without either, the picture is
    // refused.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxReadSide ||
        desc.Height > kMaxReadSide)
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // interlaced pictures hold rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int step = desc.Interlace ? kStep[pass] : 1;
        // Interlaced row order is 0, 8, 16, …, then 4, 12, …, then 2, 6, …, then 1, 3, ….
        for (int row = desc.Interlace ? kStart[pass] : 0; row < desc.Height; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
            const int y = desc.Top + row;
            // Rows outside the canvas are still read, which keeps the stream in step, but they are
            // not drawn.
            if (y < 0 || y >= canvas.rows) continue;
            cv::Vec3b* out = canvas.ptr<cv::Vec3b>(y);
            for (int x = 0; x < desc.Width; ++x) {
                const int cx = desc.Left + x;
                if (cx >= 0 && cx < canvas.cols) out[cx] = EntryBgr(map, line[x]);
            }
        }
    }
    return true;
}

}  // namespace

bool EncodeGif(const cv::Mat& image, std::vector<uint8_t>* out) {
    // GIF stores each dimension in 16 bits, so sides above 65535 are refused.
    if (!out || image.empty() || image.dims != 2 || image.depth() != CV_8U ||
        (image.channels() != 1 && image.channels() != 3) || image.cols > 0xFFFF || image.rows > 0xFFFF)
        return false;
    try {
        return image.channels() == 1 ? EncodeGrey(image, out) : EncodeColour(image, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsGifFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char head[6] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

cv::Mat ReadGifFile(const std::string& path, bool greyAsOneChannel) {
    // Checks the declared size first, then the signature, before giflib opens the file.
    if (path.empty() || !DeclaredSizeFits(path) || !IsGifFile(path)) return {};
    try {
        GifReader reader;
        int error = 0;
        reader.gif = DGifOpenFileName(path.c_str(), &error);
        if (!reader.gif) return {};
        GifFileType* gif = reader.gif;
        if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kMaxReadSide ||
            gif->SHeight > kMaxReadSide)
            return {};
        // The canvas starts as the background entry of the global table, or black if there is
        // none.
        cv::Mat canvas(gif->SHeight, gif->SWidth, CV_8UC3, EntryBgr(gif->SColorMap, gif->SBackGroundColor));
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // Returns at the first image descriptor; extensions are skipped, and reaching the
        // terminator without an image gives an empty Mat.
        do {
            if (DGifGetRecordType(gif, &type) != GIF_OK) return {};
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif) != GIF_OK || !ReadPicture(gif, canvas)) return {};
                // One channel is returned only when both tables hold greys only, where any
                // channel, here blue, equals the others.
                if (!greyAsOneChannel || !OnlyGreys(gif->SColorMap) || !OnlyGreys(gif->Image.ColorMap))
                    return canvas;
                cv::Mat grey;
                cv::extractChannel(canvas, grey, 0);
                return grey;
            }
            if (type == EXTENSION_RECORD_TYPE && !SkipExtension(gif)) return {};
        } while (type != TERMINATE_RECORD_TYPE);
        return {};
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace imaging
