/*
 * Writes multi-page TIFF files through libtiff into a ReplacingFile's temporary file, so the
 * output path changes only on Commit. Create and Append build a TiffFile around that file and open
 * libtiff on it through the Io procedures, which use its descriptor and record the first errno in
 * error_. Callers set page tags, then end each page with WriteG4Page or WriteJpegPage, which write
 * one strip and close the directory. Commit flushes libtiff, frees its handle and has the
 * ReplacingFile put the file in place.
 */
#include "files/TiffFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <tiffio.h>

#include "FileReads.h"
#include "FileWrites.h"

namespace imaging {

struct TiffFile::Io {
    // libtiff hands back the TiffFile pointer given to TIFFClientOpen as the client handle, so
    // each procedure reaches the temporary file's descriptor through it.
    static int Fd(thandle_t self) { return static_cast<TiffFile*>(self)->target_->Fd(); }

    static tmsize_t Read(thandle_t self, void* buffer, tmsize_t size) {
        auto* out = static_cast<char*>(buffer);
        tmsize_t done = 0;
        // read may return fewer bytes than asked, so it loops; an interrupted call is retried, and
        // end of file stops early with a short count.
        while (done < size) {
            const ssize_t n = ::read(Fd(self), out + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                static_cast<TiffFile*>(self)->NoteError(errno);
                return -1;
            }
            if (n == 0) break;
            done += n;
        }
        return done;
    }
    static tmsize_t Write(thandle_t self, void* buffer, tmsize_t size) {
        const auto* in = static_cast<const char*>(buffer);
        tmsize_t done = 0;
        // write may take only part of the buffer, so it loops until every byte is out; any error
        // other than EINTR is recorded and given to libtiff as -1.
        while (done < size) {
            const ssize_t n = ::write(Fd(self), in + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                static_cast<TiffFile*>(self)->NoteError(errno);
                return -1;
            }
            done += n;
        }
        return done;
    }
    static toff_t Seek(thandle_t self, toff_t offset, int whence) {
        const off_t at = ::lseek(Fd(self), static_cast<off_t>(offset), whence);
        if (at < 0) {
            static_cast<TiffFile*>(self)->NoteError(errno);
            return static_cast<toff_t>(-1);
        }
        return static_cast<toff_t>(at);
    }
    // The temporary file belongs to the ReplacingFile, which closes it.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t self) {
        struct stat st {};
        return ::fstat(Fd(self), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
    }
    // Returning 0 tells libtiff the file cannot be mapped, so it reads through Read.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

TiffFile::TiffFile(std::unique_ptr<platform::ReplacingFile> target) : target_(std::move(target)) {}

std::unique_ptr<TiffFile> TiffFile::OpenOn(std::unique_ptr<platform::ReplacingFile> target,
                                           const char* mode) {
    std::unique_ptr<TiffFile> file(new TiffFile(std::move(target)));
    file->tif_ = TIFFClientOpen(file->target_->TempPath().c_str(), mode, file.get(), &Io::Read, &Io::Write,
                                &Io::Seek, &Io::Close, &Io::Size, &Io::Map, &Io::Unmap);
    if (!file->tif_) {
        // A failure inside the Io procedures gives their errno; a refusal by libtiff itself gives
        // EIO.
        errno = file->error_ != 0 ? file->error_ : EIO;
        return nullptr;
    }
    return file;
}

std::unique_ptr<TiffFile> TiffFile::Create(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    auto target = std::make_unique<platform::ReplacingFile>(path);
    if (!target->Valid()) {
        errno = target->Error();
        return nullptr;
    }
    // 'w' starts an empty file; 'm' keeps libtiff from memory-mapping it.
    return OpenOn(std::move(target), "wm");
}

std::unique_ptr<TiffFile> TiffFile::Append(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // the pages so far, copied into the temporary file (none when the file is not there yet)
    platform::WholeFile pages = platform::ReadWholeFile(path, platform::kDataFileMaxBytes);
    if (!pages.Ok() && pages.fault != platform::ReadFault::Missing) {
        errno = pages.error;
        return nullptr;
    }
    std::string& bytes = pages.bytes;
    auto target = std::make_unique<platform::ReplacingFile>(path);
    if (!target->Valid()) return nullptr;
    std::unique_ptr<TiffFile> file(new TiffFile(std::move(target)));
    // The existing pages are copied into the temporary file and the offset set back to 0, because
    // libtiff in append mode reads the header and directory chain from the start before adding
    // directories.
    if (Io::Write(file.get(), bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0 ||
        ::lseek(file->target_->Fd(), 0, SEEK_SET) != 0) {
        errno = file->error_ != 0 ? file->error_ : EIO;
        return nullptr;
    }
    return OpenOn(std::move(file->target_), "am");
}

void TiffFile::NoteError(int error) {
    // Only the first failure is kept, so Error and Commit report the cause and not its aftermath;
    // 0 becomes EIO so a noted failure never reads as success.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

int TiffFile::ProbeBitsPerPixel(const std::string& path) {
    if (path.empty()) return 0;
    // A file that is not TIFF at all is an ordinary answer here: look at its signature before libtiff
    // would report it as an error.
    unsigned char magic[4] = {};
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    const size_t got = fread(magic, 1, sizeof magic, file);
    fclose(file);
    // 'II' then 42 (43 for BigTIFF) is the little-endian signature, 'MM' then 0 and 42 or 43 the
    // big-endian one.
    const bool little =
        magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
    const bool big =
        magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
    if (got != sizeof magic || (!little && !big)) return 0;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    // Tags the file leaves out take libtiff's defaults; an 8-bit RGB page gives 8 × 3 = 24.
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFClose(tif);
    return bits * samples;
}

TiffFile::~TiffFile() {
    // nothing more is written; the ReplacingFile then removes the temporary file
    if (tif_) TIFFCleanup(tif_);
}

bool TiffFile::SetPageType() {
    return TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1;
}

bool TiffFile::SetPageNumber(int index, int count) {
    return TIFFSetField(tif_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index),
                        static_cast<uint16_t>(count)) == 1;
}

bool TiffFile::WriteStrip(const uint8_t* data, size_t size) {
    // libtiff takes a non-const buffer but only reads it when the codec works on its own copy.
    std::vector<uint8_t> copy(data, data + size);
    // Strip 0 holds the whole page because ROWSPERSTRIP equals the row count; TIFFWriteDirectory
    // then closes the page, so later tags go to a new directory.
    if (TIFFWriteEncodedStrip(tif_, 0, copy.data(), static_cast<tmsize_t>(size)) < 0) return false;
    return TIFFWriteDirectory(tif_) == 1;
}

bool TiffFile::WriteG4Page(const uint8_t* bits, int bytesPerRow, int rows, int xDpi, int yDpi) {
    if (!tif_ || !bits || bytesPerRow <= 0 || rows <= 0) return false;
    // Each TIFFSetField runs only if the one before succeeded, and all of them come before the
    // strip, since libtiff sets up the encoder from them. ImageWidth is bytesPerRow × 8: 216 bytes
    // per row give 1728 pixels, and padding bits at a row's end become image columns.
    bool ok = TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bytesPerRow * 8)) &&
              TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows)) &&
              TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows)) &&
              TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
              TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
              TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    return ok && WriteStrip(bits, static_cast<size_t>(bytesPerRow) * rows);
}

bool TiffFile::WriteJpegPage(const uint8_t* pixels, size_t rowBytes, int columns, int rows, int samples,
                             int xDpi, int yDpi, int quality) {
    if (!tif_ || !pixels || columns <= 0 || rows <= 0 || (samples != 1 && samples != 3)) return false;
    // For 100 RGB columns packedRow is 300; with rowBytes 304 the last 4 bytes of each row are
    // left out when the rows are packed into the strip.
    const size_t packedRow = static_cast<size_t>(columns) * samples;
    if (rowBytes < packedRow) return false;
    // JPEGCOLORMODE and JPEGQUALITY belong to the JPEG codec, which libtiff accepts only after
    // COMPRESSION_JPEG is set, hence their place at the end.
    bool ok =
        TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(columns)) &&
        TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows)) &&
        TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples) &&
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows)) &&
        TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_JPEG) &&
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
        TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
        TIFFSetField(tif_, TIFFTAG_JPEGQUALITY, quality);
    if (!ok) return false;
    std::vector<uint8_t> strip(packedRow * rows);
    for (int y = 0; y < rows; ++y)
        std::copy(pixels + y * rowBytes, pixels + y * rowBytes + packedRow, strip.begin() + y * packedRow);
    if (TIFFWriteEncodedStrip(tif_, 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) return false;
    return TIFFWriteDirectory(tif_) == 1;
}

bool TiffFile::Commit() {
    if (!tif_) {
        NoteError(EBADF);
        errno = error_;
        return false;
    }
    // TIFFFlush writes the pending directory; TIFFCleanup then frees libtiff's state without
    // calling Close, so the descriptor stays with target_.
    if (TIFFFlush(tif_) != 1) NoteError(EIO);
    TIFFCleanup(tif_);  // everything pending is written; the file itself stays open
    tif_ = nullptr;
    if (error_ == 0) {
        // errno is cleared first so that a ReplacingFile::Commit failing without setting it is
        // recorded as EIO.
        errno = 0;
        if (!target_->Commit()) NoteError(errno);
    }
    target_.reset();
    if (error_ != 0) {
        errno = error_;
        return false;
    }
    return true;
}

}  // namespace imaging
