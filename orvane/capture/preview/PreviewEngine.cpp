/*
 * Runs the preview's two worker threads, each waking every 5 ms until Stop. The decode thread
 * turns unread raw slots (YUY2, MJPG, bottom-up RGB24) into packed top-down BGR in the matching
 * decoded slot. The process thread takes decoded slot 0 through margins, rotation and optional
 * document marking into a message for CPreviewState, and copies slot 1 into sub_ for OnSubFrame.
 * Slots pass between stages only through the FrameSlot unread, writable, publish and consume
 * calls, and each read frame is consumed exactly once.
 */
#include "preview/PreviewEngine.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DebugLog.h"
#include "LogFile.h"
#include "preview/Bgr24Rotation.h"

namespace {

// Replaces the debug folder's "data" file by the raw frame.
void DumpRawFrame(const unsigned char* data, size_t length) {
    const std::string folder = DebugLog::Folder();
    // Without a debug folder, nothing is written.
    if (folder.empty()) return;
    FILE* file = platform::OpenLogFile(folder + "/data", platform::LogOpen::Replace);
    if (file == nullptr) return;
    if (length != 0) std::fwrite(data, 1, length, file);
    std::fclose(file);
}

}  // namespace

PreviewEngine::PreviewEngine(CPreviewState& state) : state_(state) {
    decoder_.Bind();
}

PreviewEngine::~PreviewEngine() {
    Stop();
}

void PreviewEngine::Start() {
    // A second Start while running does nothing.
    if (running_) return;
    // stop_ is cleared before the threads exist; otherwise a previous Stop would end the new loops
    // at once.
    stop_.store(false);
    running_ = true;
    processThread_ = std::thread([this] { ProcessLoop(); });
    decodeThread_ = std::thread([this] { DecodeLoop(); });
}

void PreviewEngine::Stop() {
    {
        // Setting the flag under the mutex that WaitTick waits on means a thread between its
        // predicate check and its wait cannot miss the notify.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_.store(true);
    }
    stopEvent_.notify_all();
    // Both threads are joined before running_ is cleared, and the destructor calls Stop, so no
    // loop outlives the engine.
    if (processThread_.joinable()) processThread_.join();
    if (decodeThread_.joinable()) decodeThread_.join();
    running_ = false;
}

FrameSlot* PreviewEngine::RawSlot(int index) {
    // Only slots 0 and 1 exist; any other index gives null.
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
    // A single negative margin disables all four margins.
    if (left < 0 || top < 0 || right < 0 || bottom < 0) return;
    // In 64 bits: margins from the settings file may be near the largest int.
    const int64_t l = int64_t{rect.left} + left, t = int64_t{rect.top} + top;
    const int64_t r = int64_t{rect.right} - right, b = int64_t{rect.bottom} - bottom;
    // Margins that would leave an empty or inverted rectangle are ignored. For example, a width of
    // 640 with left 400 and right 300 gives l 400 and r 340, so rect stays unchanged.
    if (l < r && t < b)
        rect =
            PreviewRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

bool PreviewEngine::WaitTick() {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // Returns on stop or after 5 ms; false once stop is set, which ends the caller's loop.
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
    // When the decoded slot cannot take a frame yet, the raw frame stays unread and is retried on
    // the next tick.
    if (!FrameSlotUnreadFrame(raw) || !FrameSlotWritable(decoded)) return;
    const int width = raw.width, height = raw.height;
    const size_t length = raw.length;
    const unsigned char* data = raw.data.get();
    const bool sized = width > 0 && height > 0;
    // An unsized frame gives 0 bytes, so every branch below gets no buffer and publishes nothing.
    const size_t pixels = sized ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    const size_t bgrBytes = pixels * 3;
    const size_t row = static_cast<size_t>(sized ? width : 0) * 3;

    // Every road writes its pixels straight into the decoded slot's buffer, which lives as long as the
    // engine, and publishes them when they are complete: no frame-sized buffer of its own, no copy.
    if (raw.subtype == MEDIASUBTYPE_YUY2) {
        // YUY2 carries 2 bytes per pixel, so shorter data is not decoded.
        unsigned char* out = sized && length >= pixels * 2 ? FrameSlotBuffer(&decoded, bgrBytes) : nullptr;
        if (out != nullptr && decoder_.ConvertYuy2(data, length, out, bgrBytes, width, height))
            PublishFrameSlot(&decoded, bgrBytes, MEDIASUBTYPE_RGB24, width, height);
    } else if (raw.subtype == MEDIASUBTYPE_MJPG) {
        DebugLog::Instance().Write("DecodeData - MJPG begin : biWidth = %d, biHeight = %d, DataLen = %zu",
                                   width, height, length);
        DumpRawFrame(data, length);
        // For example, width 641 gives a 1923-byte row and a stride of 1924, and width 640 also
        // gives 1924.
        const size_t stride = (static_cast<size_t>(width) * 3 + 4) / 4 * 4;
        const size_t capacity = sized ? stride * static_cast<size_t>(height) : 0;
        unsigned char* out = sized ? FrameSlotBuffer(&decoded, capacity) : nullptr;
        int outWidth = 0, outHeight = 0, outStride = 0;
        if (out != nullptr &&
            decoder_.DecodeMjpgInPlace(data, length, out, capacity, width, height, &outWidth, &outHeight,
                                       &outStride) &&
            outWidth == width && outHeight == height && outStride >= width * 3) {
            // The outside decoder pads its rows; the decoded slot holds packed rows. Packing from the top
            // moves each row to an offset no later than its own.
            if (static_cast<size_t>(outStride) != row)
                for (int y = 1; y < height; ++y)
                    std::memmove(out + static_cast<size_t>(y) * row,
                                 out + static_cast<size_t>(y) * static_cast<size_t>(outStride), row);
            // Only bgrBytes is published, the packed size, which is smaller than the padded
            // capacity.
            PublishFrameSlot(&decoded, bgrBytes, MEDIASUBTYPE_RGB24, width, height);
        }
        DebugLog::Instance().Write("DecodeData - MJPG end");
    } else if (raw.subtype == MEDIASUBTYPE_RGB24) {
        unsigned char* out = sized && length >= bgrBytes ? FrameSlotBuffer(&decoded, bgrBytes) : nullptr;
        if (out != nullptr) {
            // The raw RGB24 rows are bottom-up, so raw row height - 1 - k becomes row k. For
            // example, with height 480, raw row 479 becomes row 0.
            for (int k = 0; k < height; ++k)
                std::memcpy(out + static_cast<size_t>(k) * row,
                            data + static_cast<size_t>(height - 1 - k) * row, row);
            PublishFrameSlot(&decoded, bgrBytes, MEDIASUBTYPE_RGB24, width, height);
        }
    }
    // Consumed whatever the outcome, so an unknown subtype or a failed decode is dropped rather
    // than retried.
    ConsumeFrameSlot(raw);
}

void PreviewEngine::ProcessPass() {
    FrameSlot& main = decoded_[0];
    if (FrameSlotUnreadFrame(main)) {
        PreviewFrameMessage message;
        ProcessMainFrame(main, message);
        // The main frame is handled before the sub frame on every pass.
        state_.OnFrame(message);
    }

    FrameSlot& sub = decoded_[1];
    if (FrameSlotUnreadFrame(sub)) {
        // Set copies the pixels into sub_, so the slot can be handed back straight away.
        // OnSubFrame runs only when the copy succeeded.
        const bool taken = sub_.Set(sub.width, sub.height, sub.data.get());
        ConsumeFrameSlot(sub);
        if (taken) state_.OnSubFrame(&sub_);
    }
}

void PreviewEngine::ProcessMainFrame(FrameSlot& main, PreviewFrameMessage& message) {
    int width = main.width, height = main.height;
    const unsigned char* source = main.data.get();
    bool ok = source != nullptr && width > 0 && height > 0;
    bool held = true;  // the slot is handed back exactly once, as soon as its pixels are no longer read

    // Margins: only the cut is copied out of the slot.
    cv::Mat cropped;
    PreviewRect rect{0, 0, width, height};
    if (ok) ApplyCropMargins(rect);
    // When the margins change nothing, no copy is made and the slot's pixels are read directly
    // below.
    if (ok && (rect.left != 0 || rect.top != 0 || rect.right != width || rect.bottom != height)) {
        try {
            // This wraps the slot without copying; copyTo makes an independent cut, so the slot
            // can be consumed immediately.
            const cv::Mat whole(height, width, CV_8UC3, main.data.get());
            whole(cv::Range(rect.top, rect.bottom), cv::Range(rect.left, rect.right)).copyTo(cropped);
        } catch (const cv::Exception&) {
            cropped.release();
        }
        ConsumeFrameSlot(main);
        held = false;
        ok = !cropped.empty();
        // source now points into cropped, which lives until the end of this function.
        source = cropped.data;
        width = cropped.cols;
        height = cropped.rows;
    }

    const PreviewSettings& s = state_.Settings();
    const int rotation = s.rotation.load(std::memory_order_relaxed);
    const bool detectOnly = s.detectOnly.load(std::memory_order_relaxed);
    const bool detect = s.autoCrop.load(std::memory_order_relaxed) || detectOnly;
    if (ok && !detect) {
        // Nothing is drawn: the frame is turned straight into the message, and the display is the same
        // picture, which the window only reads.
        const int turn = NormalizeQuarterAngle(rotation);
        const bool quarter = turn == 90 || turn == 270;
        try {
            // Mat takes (rows, cols), so a quarter turn of 640 x 480 makes 640 rows of 480
            // columns.
            message.frame.create(quarter ? width : height, quarter ? height : width, CV_8UC3);
            ok = RotateBgr24(rotation, width, message.frame.data, source, height);
        } catch (const cv::Exception&) {
            ok = false;
        }
        if (ok)
            message.display = message.frame;
        else
            message.frame.release();
    } else if (ok && rotated_.Rotate(rotation, width, source, height)) {
        if (held) ConsumeFrameSlot(main);
        held = false;
        // The frame is copied before marking, so message.frame has no outline; display is copied
        // after marking and shows it.
        rotated_.ToMat(message.frame);
        // In BGR order, (0, 255, 0) is green for detect-only and (255, 0, 0) is blue.
        const cv::Scalar colour = detectOnly ? cv::Scalar(0, 255, 0) : cv::Scalar(255, 0, 0);
        const float sensitivity = s.sensitivity.load(std::memory_order_relaxed);
        if (s.multiDocument.load(std::memory_order_relaxed))
            message.rectangles = rotated_.MarkDocuments(colour, sensitivity);
        else
            message.rectangles.push_back(rotated_.MarkDocument(colour, sensitivity));
        rotated_.ToMat(message.display);
    }
    // This covers the remaining paths: invalid input, or a failed rotate into rotated_, where the
    // slot is still held.
    if (held) ConsumeFrameSlot(main);
}
