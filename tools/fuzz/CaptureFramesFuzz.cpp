// Camera frames from outside: the bytes after a 6-byte header are one raw frame whose subtype (MJPG,
// YUY2 or RGB24), stated width and height and the preview's turn and cropping come from the header, so
// frames of the wrong length, sizes that disagree with the JPEG's own, and truncated JPEGs all reach the
// preview's decode and process passes. The same bytes also go through the JPEG decoder used for stills
// and the JPEG frame-size reader.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "files/ImageFiles.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewState.h"
#include "source/decode/DecoderEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 4 * 1024 * 1024) return 0;
    static CPreviewState state;
    static PreviewEngine engine(state);

    const uint8_t mode = data[0];
    const int width = ((data[1] | (data[2] << 8)) % 1024);
    const int height = ((data[3] | (data[4] << 8)) % 1024);
    const uint8_t options = data[5];
    const unsigned char* frame = data + 6;
    const size_t length = size - 6;

    static const Guid* const kSubtypes[] = {&MEDIASUBTYPE_MJPG, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24};
    const Guid& subtype = *kSubtypes[(mode & 0x7F) % 3];
    const int slot = (mode & 0x80) ? 1 : 0;

    PreviewSettings& s = state.Settings();
    s.rotation = 90 * (options & 3);
    s.autoCrop = (options & 4) != 0;
    s.detectOnly = (options & 8) != 0;
    s.multiDocument = (options & 16) != 0;
    const int margin = (options & 32) ? (options >> 6) * 4 + 1 : -1;
    s.marginLeft = margin;
    s.marginTop = margin;
    s.marginRight = margin;
    s.marginBottom = margin;

    FUZZ_CHECK(WriteFrameSlot(length, engine.RawSlot(slot), subtype, frame, width, height));
    engine.DecodePass();
    FrameSlot* decoded = engine.DecodedSlot(slot);
    if (FrameSlotUnreadFrame(*decoded)) {
        // a decoded frame is always whole packed BGR of the stated size
        FUZZ_CHECK(decoded->width == width && decoded->height == height);
        FUZZ_CHECK(decoded->length == static_cast<size_t>(width) * height * 3);
    }
    engine.ProcessPass();
    if (slot == 1) ConsumeFrameSlot(*decoded);  // the sub frame's reader is the window, absent here
    FUZZ_CHECK(!FrameSlotUnreadFrame(*engine.RawSlot(slot)));

    const cv::Mat still = imaging::DecodeJpegFromMemory(frame, length);
    if (!still.empty()) FUZZ_CHECK(still.channels() == 3 || still.channels() == 1);
    int jpegWidth = 0, jpegHeight = 0;
    if (ReadJpegFrameSize(frame, length, &jpegWidth, &jpegHeight) && !still.empty())
        FUZZ_CHECK(still.cols == jpegWidth && still.rows == jpegHeight);
    return 0;
}
