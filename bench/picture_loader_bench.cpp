// The picture loader on files whose headers declare far more than they hold: a 389 KB grey PNG of zeros
// declaring 20,000 × 20,000 pixels (made here row by row, so making it costs no memory) loaded as BGR,
// as the merge and the PDF collection load their pages. Time per load; the peak memory of the whole run
// is what /usr/bin/time -v reports for the program:
//   /usr/bin/time -v build/main/bin/picture_loader_bench 2>&1 | grep -E "BM_|Maximum resident"
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/ImageLoading.h"

namespace {

void PutBe32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
}

// A grey 8-bit PNG of side x side zeros, its rows deflated one at a time.
std::string ZeroPng(uint32_t side) {
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    PutBe32(ihdr, side);
    PutBe32(ihdr, side);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    Chunk(png, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> row(side + 1, 0), out(1 << 16);
    std::string idat;
    for (uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", "");
    return png;
}

void BM_LoadGreyPngOf20000Squared(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvane_loader_bench_zero.png";
    const std::string png = ZeroPng(20000);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    state.counters["file_kB"] = static_cast<double>(png.size()) / 1024;
    bool loaded = false;
    for (auto _ : state) {
        const cv::Mat bgr = imaging::LoadImageAsBgr(path.string());
        loaded = !bgr.empty();
        benchmark::DoNotOptimize(bgr.data);
    }
    state.counters["loaded"] = loaded ? 1 : 0;
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadGreyPngOf20000Squared)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
