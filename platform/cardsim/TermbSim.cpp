// libtermb.so: a simulated desktop identity-card reader with the entry points of the vendor's reader SDK,
// driven by the scenario file described in CardScenario.h. InitComm reads the scenario again whenever the
// file changed (or another executable folder is set), which also resets the queue. All entry points take one
// process-wide lock, so they may be called from any thread.
//
// Entry points (C calling convention):
//   int InitComm(int port)             1 open, -2 fatal error on the scenario's FatalPort, 0 otherwise
//   int CloseComm(void)                closes the port; 1
//   int Authenticate(void)             1 when a readable card lies on the reader, else 0x80
//   int Read_Content(int what)         1: text and photo (1 read, else the card's status or 0x80 no card);
//                                      it writes "XP.wlt" and "zp.bmp" into the executable's folder;
//                                      3: extra address (0x90 present, 0x91 none); 5: writes the 29 bytes
//                                      of "IINSNDN.bin" (1); any call without an open port gives 0
//   int GetIdCardTxtInfo(void* record) the 304-byte text record of the last read card (1; 0 without one)
//   int GetAppAddress(int, char* buffer, int size)   at most size bytes of the extra address (0x90)
//   int GetSAMIDToStr(int port, char* buffer, int flag)   the SAM number into a 31-byte buffer (0x90)
//   int GetPeopleName(char* buffer, int* length) and the other GetPeople*, GetDepartment, GetStartDate,
//       GetEndDate, GetReserve: one text field of the last read card; *length is the buffer size on entry
//       and the bytes written on return; GetPhotoBMP copies "zp.bmp" the same way
//   int SetBaseData(const char*, int), int SetPhotoData(const char*, int): not supported here; 0
// For tests, beyond the vendor's entry points:
//   int CardSim_PortLog(int* ports, int capacity)   the ports InitComm was asked for since the scenario
//       was (re)loaded, oldest first (the first 4096); returns how many there are and copies at most
//       capacity of them
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CardRecords.h"
#include "CardScenario.h"
#include "Paths.h"
#include "TextCodec.h"
#include "WltCodec.h"

#define CARDSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using cardsim::CardScenario;
using cardsim::ScenarioCard;

constexpr int kNoCard = 0x80;
constexpr int kOperationOk = 0x90;
constexpr int kNoContent = 0x91;

struct Reader {
    std::mutex lock;
    std::string scenarioPath;
    struct timespec stamp {};
    off_t size = -1;
    CardScenario scenario;
    int openPort = 0;
    size_t next = 0;                   // queue entry that answers the next read
    int readsOnNext = 0;               // reads that entry has answered so far
    std::optional<ScenarioCard> card;  // the last card read successfully
    std::vector<int> portLog;          // InitComm arguments since the scenario was loaded
};

Reader& State() {
    static Reader reader;
    return reader;
}

// Re-reads the scenario when its file changed; the caller holds the lock.
void Refresh(Reader& r) {
    const std::string path = cardsim::ScenarioPath();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const off_t size = exists ? st.st_size : -1;
    if (path == r.scenarioPath && size == r.size && st.st_mtim.tv_sec == r.stamp.tv_sec &&
        st.st_mtim.tv_nsec == r.stamp.tv_nsec)
        return;
    r.scenarioPath = path;
    r.size = size;
    r.stamp = st.st_mtim;
    r.scenario = cardsim::LoadCardScenario(path);
    r.openPort = 0;
    r.next = 0;
    r.readsOnNext = 0;
    r.card.reset();
    r.portLog.clear();
}

// The queue entry the next read meets, or nullptr when the queue is used up.
const ScenarioCard* Current(Reader& r) {
    if (r.next >= r.scenario.cards.size()) {
        if (!r.scenario.loop || r.scenario.cards.empty()) return nullptr;
        r.next = 0;
        r.readsOnNext = 0;
    }
    return &r.scenario.cards[r.next];
}

void Consume(Reader& r) {
    if (++r.readsOnNext >= r.scenario.cards[r.next].reads) {
        ++r.next;
        r.readsOnNext = 0;
    }
}

uint32_t Seed(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Leaves the card's photo files in the executable's folder the way the vendor's SDK does.
void WritePhotoFiles(const ScenarioCard& card, int mode) {
    const std::string dir = platform::ExecutableDir();
    if (!card.photoFiles) {
        ::unlink(platform::JoinPath(dir, "XP.wlt").c_str());
        ::unlink(platform::JoinPath(dir, "zp.bmp").c_str());
        return;
    }
    cardsim::RgbImage photo;
    if (card.photoPath.empty() || !cardsim::ReadBmp24(card.photoPath, photo))
        photo = cardsim::PlaceholderPhoto(Seed(card.idNumber));
    std::vector<uint8_t> wlt = cardsim::EncodeWlt(photo);
    cardsim::RgbImage decoded;
    cardsim::DecodeWlt(wlt, decoded);
    wlt.resize(std::min<size_t>(wlt.size(), static_cast<size_t>(card.wltBytes)));
    cardsim::WriteWholeFile(platform::JoinPath(dir, "XP.wlt"), wlt, mode);
    cardsim::WriteWholeFile(platform::JoinPath(dir, "zp.bmp"), cardsim::EncodeBmp24(decoded), mode);
}

int CopyText(const std::string& text, char* buffer, int* length) {
    if (buffer == nullptr || length == nullptr || *length <= 0) return 0;
    const int n = std::min(*length, static_cast<int>(text.size()));
    std::memcpy(buffer, text.data(), n);
    if (n < *length) buffer[n] = '\0';
    *length = n;
    return 1;
}

template <typename Pick>
int CardText(char* buffer, int* length, Pick pick) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.card) return 0;
    return CopyText(pick(*r.card), buffer, length);
}

}  // namespace

CARDSIM_EXPORT int InitComm(int port) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    Refresh(r);
    if (r.portLog.size() < 4096) r.portLog.push_back(port);  // the reader thread calls it on every pass
    if (r.scenario.fatalPort != 0 && port == r.scenario.fatalPort) {
        r.openPort = 0;
        return -2;
    }
    if (r.scenario.port != 0 && port == r.scenario.port) {
        r.openPort = port;
        return 1;
    }
    r.openPort = 0;
    return 0;
}

CARDSIM_EXPORT int CloseComm() {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    r.openPort = 0;
    return 1;
}

CARDSIM_EXPORT int Authenticate() {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.openPort == 0) return 0;
    const ScenarioCard* c = Current(r);
    return c != nullptr && c->status == 1 ? 1 : kNoCard;
}

CARDSIM_EXPORT int Read_Content(int what) {
    Reader& r = State();
    std::unique_lock<std::mutex> guard(r.lock);
    if (r.openPort == 0) return 0;
    switch (what) {
        case 1: {
            if (r.scenario.readMs > 0) {
                const int ms = r.scenario.readMs;
                guard.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                guard.lock();
                if (r.openPort == 0) return 0;
            }
            const ScenarioCard* c = Current(r);
            if (c == nullptr) return kNoCard;
            const int status = c->status;
            if (status == 1) {
                r.card = *c;
                WritePhotoFiles(*c, r.scenario.photoFileMode);
            }
            Consume(r);
            return status;
        }
        case 3:
            if (!r.card) return kNoCard;
            return r.card->extraStatus;
        case 5: {
            std::vector<uint8_t> bytes(29, 0);
            std::memcpy(bytes.data(), r.scenario.iinsndn.data(),
                        std::min<size_t>(28, r.scenario.iinsndn.size()));
            cardsim::WriteWholeFile(platform::JoinPath(platform::ExecutableDir(), "IINSNDN.bin"), bytes);
            return 1;
        }
        default:
            return kNoContent;
    }
}

CARDSIM_EXPORT int GetIdCardTxtInfo(void* record) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    if (record == nullptr || !r.card) return 0;
    const ScenarioCard& c = *r.card;
    CardTextRecord text{};  // the extra address stays empty: the extra-address read fills it
    SetCardFieldText(text.name, c.name);
    SetCardFieldText(text.sex, c.sex);
    SetCardFieldText(text.nation, c.nation);
    SetCardFieldText(text.birth, c.birth);
    SetCardFieldText(text.address, c.address);
    SetCardFieldText(text.idNumber, c.idNumber);
    SetCardFieldText(text.authority, c.authority);
    SetCardFieldText(text.validFrom, c.validFrom);
    SetCardFieldText(text.validTo, c.validTo);
    SetCardFieldText(text.reserve, c.reserve);
    std::memcpy(record, &text, sizeof text);
    return 1;
}

CARDSIM_EXPORT int GetAppAddress(int /*mode*/, char* buffer, int size) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    if (buffer == nullptr || size <= 0 || !r.card) return 0;
    // at most size bytes, never half a character, the rest of the buffer zeroed
    const std::string_view kept = platform::GbkPrefix(r.card->extraAddress, static_cast<size_t>(size));
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, kept.data(), kept.size());
    return kOperationOk;
}

CARDSIM_EXPORT int GetSAMIDToStr(int /*port*/, char* buffer, int /*flag*/) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.openPort == 0) return 1;
    if (buffer == nullptr) return 0;
    const size_t n = std::min<size_t>(30, r.scenario.samId.size());
    std::memcpy(buffer, r.scenario.samId.data(), n);
    buffer[n] = '\0';
    return kOperationOk;
}

CARDSIM_EXPORT int GetPeopleName(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.name; });
}
CARDSIM_EXPORT int GetPeopleSex(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.sex; });
}
CARDSIM_EXPORT int GetPeopleNation(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.nation; });
}
CARDSIM_EXPORT int GetPeopleAddress(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.address; });
}
CARDSIM_EXPORT int GetPeopleBirthday(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.birth; });
}
CARDSIM_EXPORT int GetPeopleIDCode(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.idNumber; });
}
CARDSIM_EXPORT int GetDepartment(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.authority; });
}
CARDSIM_EXPORT int GetStartDate(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.validFrom; });
}
CARDSIM_EXPORT int GetEndDate(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.validTo; });
}
CARDSIM_EXPORT int GetReserve(char* b, int* n) {
    return CardText(b, n, [](const ScenarioCard& c) { return c.reserve; });
}
CARDSIM_EXPORT int GetPhotoBMP(char* b, int* n) {
    std::vector<uint8_t> bytes;
    if (!cardsim::ReadWholeFile(platform::JoinPath(platform::ExecutableDir(), "zp.bmp"), bytes)) return 0;
    return CopyText(std::string(bytes.begin(), bytes.end()), b, n);
}
CARDSIM_EXPORT int SetBaseData(const char* /*data*/, int /*length*/) {
    return 0;
}
CARDSIM_EXPORT int SetPhotoData(const char* /*data*/, int /*length*/) {
    return 0;
}

CARDSIM_EXPORT int CardSim_PortLog(int* ports, int capacity) {
    Reader& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    const int n = static_cast<int>(r.portLog.size());
    if (ports != nullptr)
        for (int i = 0; i < std::min(n, capacity); ++i) ports[i] = r.portLog[i];
    return n;
}
