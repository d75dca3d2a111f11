#include "preview/PreviewEngine.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "DebugLog.h"

namespace {

// Replaces the debug folder's "data" file by the raw frame.
void DumpRawFrame(const unsigned char* data, size_t length) {
    const std::string folder = DebugLog::Folder();
    if (folder.empty()) return;
    const std::string path = folder + "/data";
    std::remove(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    if (length != 0) std::fwrite(data, 1, length, file);
    std::fclose(file);
}

bool ResizeBuffer(std::vector<unsigned char>& buffer, size_t size) {
    try {
        if (buffer.size() < size) buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

PreviewEngine::PreviewEngine(CPreviewState& state) : state_(state) {
    decoder_.Bind();
}

PreviewEngine::~PreviewEngine() {
    Stop();
}

void PreviewEngine::Start() {
    if (running_) return;
    stop_.store(false);
    running_ = true;
    processThread_ = std::thread([this] { ProcessLoop(); });
    decodeThread_ = std::thread([this] { DecodeLoop(); });
}

void PreviewEngine::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_.store(true);
    }
    stopEvent_.notify_all();
    if (processThread_.joinable()) processThread_.join();
    if (decodeThread_.joinable()) decodeThread_.join();
    running_ = false;
}

FrameSlot* PreviewEngine::RawSlot(int index) {
    return (index == 0 || index == 1) ? &raw_[index] : nullptr;
}

FrameSlot* PreviewEngine::DecodedSlot(int index) {
    return (index == 0 || index == 1) ? &decoded_[index] : nullptr;
}

void PreviewEngine::ApplyCropMargins(PreviewRect& rect) const {
    const PreviewSettings& s = state_.Settings();
    const int left = s.marginLeft.load(std::memory_order_relaxed);
    const int top = s.marginTop.load(std::memory_order_relaxed);
    const int right = s.marginRight.load(std::memory_order_relaxed);
    const int bottom = s.marginBottom.load(std::memory_order_relaxed);
    if (left < 0 || top < 0 || right < 0 || bottom < 0) return;
    // In 64 bits: margins from the settings file may be near the largest int.
    const int64_t l = int64_t{rect.left} + left, t = int64_t{rect.top} + top;
    const int64_t r = int64_t{rect.right} - right, b = int64_t{rect.bottom} - bottom;
    if (l < r && t < b)
        rect =
            PreviewRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

bool PreviewEngine::WaitTick() {
    std::unique_lock<std::mutex> lock(stopMutex_);
    stopEvent_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_.load(); });
    return !stop_.load();
}

void PreviewEngine::DecodeLoop() {
    while (WaitTick()) DecodePass();
}

void PreviewEngine::ProcessLoop() {
    while (WaitTick()) ProcessPass();
}

void PreviewEngine::DecodePass() {
    DebugLog::Instance().OpenOnce("QX.log");
    DecodePair(raw_[0], decoded_[0]);
    DecodePair(raw_[1], decoded_[1]);
}

void PreviewEngine::DecodePair(FrameSlot& raw, FrameSlot& decoded) {
    if (!FrameSlotUnreadFrame(raw) || !FrameSlotWritable(decoded)) return;
    const int width = raw.width, height = raw.height;
    const size_t length = raw.length;
    const unsigned char* data = raw.data.get();
    const bool sized = width > 0 && height > 0;
    const size_t pixels = sized ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    const size_t bgrBytes = pixels * 3;

    if (raw.subtype == MEDIASUBTYPE_YUY2) {
        if (sized && length >= pixels * 2 && ResizeBuffer(decodeBuffer_, bgrBytes) &&
            decoder_.ConvertYuy2(data, length, decodeBuffer_.data(), bgrBytes, width, height))
            WriteFrameSlot(bgrBytes, &decoded, MEDIASUBTYPE_RGB24, decodeBuffer_.data(), width, height);
    } else if (raw.subtype == MEDIASUBTYPE_MJPG) {
        DebugLog::Instance().Write("DecodeData - MJPG begin : biWidth = %d, biHeight = %d, DataLen = %zu",
                                   width, height, length);
        DumpRawFrame(data, length);
        const size_t stride = (static_cast<size_t>(width) * 3 + 4) / 4 * 4;
        const size_t capacity = sized ? stride * static_cast<size_t>(height) : 0;
        int outWidth = 0, outHeight = 0, outStride = 0;
        if (sized && ResizeBuffer(decodeBuffer_, capacity) &&
            decoder_.DecodeMjpg(data, length, decodeBuffer_.data(), capacity, width, height, &outWidth,
                                &outHeight, &outStride) &&
            outWidth == width && outHeight == height && outStride >= width * 3) {
            const size_t row = static_cast<size_t>(width) * 3;
            const unsigned char* packed = decodeBuffer_.data();
            if (static_cast<size_t>(outStride) != row) {
                // The outside decoder pads its rows; the decoded slot holds packed rows.
                packed = ResizeBuffer(packedBuffer_, bgrBytes) ? packedBuffer_.data() : nullptr;
                for (int y = 0; packed != nullptr && y < height; ++y)
                    std::memcpy(packedBuffer_.data() + static_cast<size_t>(y) * row,
                                decodeBuffer_.data() + static_cast<size_t>(y) * outStride, row);
            }
            if (packed != nullptr)
                WriteFrameSlot(bgrBytes, &decoded, MEDIASUBTYPE_RGB24, packed, width, height);
        }
        DebugLog::Instance().Write("DecodeData - MJPG end");
    } else if (raw.subtype == MEDIASUBTYPE_RGB24) {
        if (sized && length >= bgrBytes && ResizeBuffer(decodeBuffer_, bgrBytes)) {
            const size_t row = static_cast<size_t>(width) * 3;
            for (int k = 0; k < height; ++k)
                std::memcpy(decodeBuffer_.data() + static_cast<size_t>(k) * row,
                            data + static_cast<size_t>(height - 1 - k) * row, row);
            WriteFrameSlot(bgrBytes, &decoded, MEDIASUBTYPE_RGB24, decodeBuffer_.data(), width, height);
        }
    }
    ConsumeFrameSlot(raw);
}

void PreviewEngine::ProcessPass() {
    FrameSlot& main = decoded_[0];
    if (FrameSlotUnreadFrame(main)) {
        const bool taken = work_.Set(main.width, main.height, main.data.get());
        ConsumeFrameSlot(main);
        PreviewFrameMessage message;
        int width = 0, height = 0;
        bool ok = taken && work_.GetSize(&width, &height);
        if (ok) {
            PreviewRect rect{0, 0, width, height};
            ApplyCropMargins(rect);
            if (rect.left != 0 || rect.top != 0 || rect.right != width || rect.bottom != height) {
                cv::Mat cropped;
                work_.CropToMat(rect, cropped);
                ok = !cropped.empty() && work_.Set(cropped.cols, cropped.rows, cropped.data);
            }
        }
        const PreviewSettings& s = state_.Settings();
        if (ok && work_.GetSize(&width, &height) &&
            rotated_.Rotate(s.rotation.load(std::memory_order_relaxed), width, work_.Data(), height)) {
            rotated_.ToMat(message.frame);
            const bool detectOnly = s.detectOnly.load(std::memory_order_relaxed);
            if (s.autoCrop.load(std::memory_order_relaxed) || detectOnly) {
                const cv::Scalar colour = detectOnly ? cv::Scalar(0, 255, 0) : cv::Scalar(255, 0, 0);
                const float sensitivity = s.sensitivity.load(std::memory_order_relaxed);
                if (s.multiDocument.load(std::memory_order_relaxed))
                    message.rectangles = rotated_.MarkDocuments(colour, sensitivity);
                else
                    message.rectangles.push_back(rotated_.MarkDocument(colour, sensitivity));
            }
            rotated_.ToMat(message.display);
        }
        state_.OnFrame(message);
    }

    FrameSlot& sub = decoded_[1];
    if (FrameSlotUnreadFrame(sub)) {
        const bool taken = sub_.Set(sub.width, sub.height, sub.data.get());
        ConsumeFrameSlot(sub);
        if (taken) state_.OnSubFrame(&sub_);
    }
}
