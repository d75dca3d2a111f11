// Stand-in for the outside frame decoder library. JPEG frames decode through OpenCV into rows padded to
// a multiple of 4 bytes; YUY2 frames become the constant 7 so tests can tell the library path from the
// fallback. FakeEngineCalls(0 JPEG, 1 YUY2, 2 destroy) counts the calls.
#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace {
int g_engine = 1;
int g_calls[3] = {};
}  // namespace

extern "C" {

int FakeEngineCalls(int which) {
    return (which >= 0 && which < 3) ? g_calls[which] : -1;
}

void* InitializeEngine() {
#ifdef FAKE_ENGINE_INIT_FAILS
    return nullptr;
#else
    return &g_engine;
#endif
}

int DecodeJpegData(void* engine, const unsigned char* data, int length, unsigned char* destination,
                   int* width, int* height, int* stride) {
    ++g_calls[0];
    if (engine != &g_engine || data == nullptr || length <= 0) return -1;
    std::vector<unsigned char> bytes(data, data + length);
    cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_COLOR);
    if (picture.empty()) return -2;
    const int s = (picture.cols * 3 + 3) / 4 * 4;
    for (int y = 0; y < picture.rows; ++y) std::memcpy(destination + y * s, picture.ptr(y), picture.cols * 3);
    *width = picture.cols;
    *height = picture.rows;
    *stride = s;
    return 0;
}

#ifndef FAKE_ENGINE_NO_YUY2
int DecodeYUY2Data(void* engine, const unsigned char*, int width, int height, unsigned char* destination,
                   int*) {
    ++g_calls[1];
    if (engine != &g_engine) return -1;
    std::memset(destination, 7, static_cast<size_t>(width) * height * 3);
    return 0;
}
#endif

void DestoryEngine(void*) {
    ++g_calls[2];
}
}
