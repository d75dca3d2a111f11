/*
 * Builds the capture commands' shutter click as a complete WAV file in memory, writes it to disk
 * only where no file is there yet, and returns a player closure that plays WAV files through
 * QSoundEffect. ShutterSoundWav makes the samples and wraps them in a 44-byte RIFF header through
 * PutLe; EnsureShutterSoundFile hands those bytes to platform::WriteNewFile. Every copy of the
 * player shares two heap cells: the QSoundEffect, made on first play and held by a QPointer, and
 * the cached answer of hasOutput, which is asked only once.
 */
#include "main/ShutterSound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "DebugOutput.h"
#include "FileWrites.h"

namespace {

// Sample rate in Hz. It also sets the click's length (a tenth of it, 2205 samples) and the second
// click's offset.
constexpr int kRate = 22050;

// Appends the low `bytes` bytes of value, least significant first, as WAV fields require: 16 with
// 2 bytes gives 0x10 0x00.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string ShutterSoundWav() {
    // Two clicks (the shutter opening and closing): decaying noise over a low thump. The noise comes
    // from a fixed linear congruential sequence, so the file is the same every time.
    const int samples = kRate / 10;
    // Starts at silence so that the second click is added onto the fading tail of the first
    // instead of replacing it.
    std::vector<int16_t> pcm(samples, 0);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes 16 bits from the middle of the seed and maps 0..65535 onto -1.0 up to just under
        // 1.0.
        return static_cast<double>((seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
    };
    // The second click starts at 22050 * 45 / 1000 = 992 samples, 45 ms in. The loop condition
    // cuts it off at sample 2205.
    for (int start : {0, kRate * 45 / 1000}) {
        for (int i = 0; start + i < samples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double click = noise() * std::exp(-t * 220.0);
            const double thump = std::sin(2 * std::numbers::pi * 180.0 * t) * std::exp(-t * 90.0);
            const double v = pcm[start + i] + 14000.0 * (0.7 * click + 0.5 * thump);
            // Clamped to ±32767 before rounding, so where the two clicks overlap the sum saturates
            // instead of wrapping around in int16_t.
            pcm[start + i] = static_cast<int16_t>(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v))));
        }
    }
    // Two bytes per 16-bit sample: 2205 * 2 = 4410.
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string wav;
    wav += "RIFF";
    // The RIFF size counts everything after this field: 36 header bytes plus the data.
    PutLe(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);  // PCM
    PutLe(wav, 1, 2);  // mono
    PutLe(wav, kRate, 4);
    PutLe(wav, kRate * 2, 4);  // bytes per second
    PutLe(wav, 2, 2);          // block align
    PutLe(wav, 16, 2);         // bits per sample
    wav += "data";
    PutLe(wav, dataBytes, 4);
    // Going through uint16_t keeps the two's-complement bit pattern of negative samples when PutLe
    // shifts them.
    for (int16_t s : pcm) PutLe(wav, static_cast<uint16_t>(s), 2);
    return wav;
}

bool EnsureShutterSoundFile(const std::string& path) {
    // Any result other than Failed returns true, so an existing file is kept and still counts as a
    // success.
    return platform::WriteNewFile(path, ShutterSoundWav()) != platform::NewFileResult::Failed;
}

bool HasSoundOutput() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

std::function<void(const std::string&)> MakeSoundPlayer(QObject* parent, std::function<bool()> hasOutput) {
    if (!hasOutput) hasOutput = HasSoundOutput;
    auto effect = std::make_shared<QPointer<QSoundEffect>>();
    auto output = std::make_shared<std::optional<bool>>();
    // The shared_ptrs are captured by value, so every copy of the returned function shares one
    // effect and one cached output answer.
    return [parent, effect, output, hasOutput](const std::string& wavFile) {
        if (!output->has_value()) {
            *output = hasOutput();
            if (!**output) platform::DebugPrint("no sound output: the sounds are not played\n");
        }
        if (!**output) return;
        // The QPointer turns null if the parent deleted the effect. A new one is then made.
        if (!*effect) *effect = new QSoundEffect(parent);
        QSoundEffect* e = effect->data();
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(wavFile));
        // The source is set only when the file changes, so repeated clicks do not reload the same
        // WAV.
        if (e->source() != url) e->setSource(url);
        e->play();  // loads in the background and plays once loaded
    };
}
