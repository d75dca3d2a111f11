#pragma once
// Binding to the outside frame decoder library "libFFmpegEngine.so" (loaded by name from the executable's
// folder), with the system's own decoders as fallback when the library, or an entry point, is missing:
// JPEG decompression from memory (libjpeg-turbo) and the integer YUY2 conversion.
//
// Entry points of the library (C linkage):
//   void* InitializeEngine()                                    non-null handle, or null on failure
//   int DecodeJpegData(void* engine, const unsigned char* data, int length, unsigned char* destination,
//                      int* width, int* height, int* stride)    0 on success: height rows of BGR pixels,
//                                                               top row first, stride bytes apart
//   int DecodeYUY2Data(void* engine, const unsigned char* data, int width, int height,
//                      unsigned char* destination, int* unused) 0 on success: packed top-down BGR rows
//   void DestoryEngine(void* engine)                            releases the handle
// The binding holds when InitializeEngine, DecodeJpegData and DestoryEngine exist and the handle is
// non-null (DecodeYUY2Data may be missing); otherwise nothing of the library is used.
//
// Threads: Bind and Release run on the thread that creates and destroys the preview; DecodeMjpg and
// ConvertYuy2 on one decode thread at a time. The record has no lock.
#include <cstddef>

#include "DynamicLibrary.h"

struct DecoderEngine {
    using InitializeEngineFn = void* (*)();
    using DecodeJpegDataFn = int (*)(void*, const unsigned char*, int, unsigned char*, int*, int*, int*);
    using DestoryEngineFn = void (*)(void*);
    using DecodeYUY2DataFn = int (*)(void*, const unsigned char*, int, int, unsigned char*, int*);

    DecoderEngine() = default;
    ~DecoderEngine() { Release(); }
    DecoderEngine(const DecoderEngine&) = delete;
    DecoderEngine& operator=(const DecoderEngine&) = delete;

    InitializeEngineFn InitializeEngine = nullptr;
    DecodeJpegDataFn DecodeJpegData = nullptr;
    DestoryEngineFn DestoryEngine = nullptr;
    DecodeYUY2DataFn DecodeYUY2Data = nullptr;
    platform::DynamicLibrary module;
    void* engine = nullptr;

    // Clears the record and binds the library (see above). A missing or incomplete library leaves the
    // record cleared, without a message.
    void Bind();
    // Destroys the handle, clears the entry points and unloads the library.
    void Release();
    bool UsesLibraryForJpeg() const { return DecodeJpegData != nullptr && engine != nullptr; }
    bool UsesLibraryForYuy2() const { return DecodeYUY2Data != nullptr && engine != nullptr; }

    // Decodes one MJPG frame of length bytes into destination (capacity bytes) as top-down BGR rows. When
    // expectedWidth and expectedHeight are positive the picture must have exactly that size. The picture
    // must fit: its height times its row stride (rows are packed in the fallback; the library is given a
    // buffer of at least height rows of width * 3 bytes rounded up to a multiple of 4) may not exceed
    // capacity. A frame that is not a complete JPEG (for the library: one that does not end with the
    // end-of-image marker), decodes to another size or does not fit gives false;
    // the fallback then leaves destination untouched. On success the picture's width, height and row
    // stride are reported (each output may be null). A grey JPEG becomes BGR.
    bool DecodeMjpg(const unsigned char* data, size_t length, unsigned char* destination, size_t capacity,
                    int expectedWidth, int expectedHeight, int* width, int* height, int* stride);

    // DecodeMjpg for a destination that holds nothing the caller keeps (a buffer about to be filled): the
    // fallback decodes straight into it, without the intermediate picture and its copy, so a frame that
    // fails part-way (truncated data) may leave part of a picture there. Results and checks are otherwise
    // those of DecodeMjpg, pixel for pixel.
    bool DecodeMjpgInPlace(const unsigned char* data, size_t length, unsigned char* destination,
                           size_t capacity, int expectedWidth, int expectedHeight, int* width, int* height,
                           int* stride);

    // Converts a YUY2 frame of width x height (length bytes, at least width * height * 2) into packed BGR
    // rows in destination (capacity bytes, at least width * height * 3). False for a short frame, a small
    // destination, an odd width or a library failure; an empty frame gives true.
    bool ConvertYuy2(const unsigned char* data, size_t length, unsigned char* destination, size_t capacity,
                     int width, int height);
};

// The width and height in the first frame header (SOF) of a JPEG held in memory; false when data does not
// start a JPEG or no frame header comes before the first scan.
bool ReadJpegFrameSize(const unsigned char* data, size_t length, int* width, int* height);
