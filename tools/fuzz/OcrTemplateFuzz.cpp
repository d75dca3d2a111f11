// The OCR template record reader and the classifiers' template grammars over any bytes: every record read
// must agree in shape and data with the file; then the same bytes load as a recognition template and, when
// they load, recognise a small glyph.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "matrix/CCmmFileOperatorImp.h"
#include "classify/COCREngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("ocr_template_fuzz", 0);
    if (fd < 0) return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    ocr::CCmmFileOperatorImp reader;
    if (reader.Open("/proc/self/fd/" + std::to_string(fd), false) == 0) {
        uint64_t total = 0;
        while (ocr::OcrMatrix* m = reader.ReadRecord()) {
            uint64_t bytes = 0;
            if (!ocr::OcrDataSize(m->type, m->rows, m->cols, &bytes)) std::abort();
            total += 12 + bytes;
            if (total > size) std::abort();  // a record can never be larger than its file
            if (bytes && !m->data) std::abort();
            const auto* p = static_cast<const volatile uint8_t*>(m->data);
            if (bytes) (void)p[bytes - 1];
            ocr::FreeOcrMatrix(&m);
        }
        reader.Close();
    }
    ocr::COCREngine engine;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (engine.Load(path.c_str())) {
        unsigned char glyph[12 * 10] = {};
        for (int i = 0; i < 10; ++i) glyph[i * 12 + i] = glyph[i * 12 + 5] = 200;
        char labels[2 * 3 + 1];
        double distances[3];
        engine.Recognize(glyph, 12, 10, labels, 3, distances);
        engine.Recognize(glyph, 12, 10, labels, 1, distances);
    }
    close(fd);
    return 0;
}
