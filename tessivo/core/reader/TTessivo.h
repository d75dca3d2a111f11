#pragma once
// Tessivo's driver for a desktop identity-card reader over the reader SDK libtermb.so, loaded by name from
// the executable's folder. It finds the port on which a reader answers, reads one card's text and photo
// into a CardDataRecord, reads the card's extra address and turns SDK result codes into texts.
//
// Files in the executable's folder: the SDK leaves "XP.wlt" (the compressed photo, 1024 bytes) and
// "zp.bmp" (the decoded photo) after a text-and-photo read, with modes of its own; the driver leaves both
// readable by their owner only (0600) after each read and copies "zp.bmp" to "photo.bmp".
//
// Threads: one TTessivo exists per process. OpenPort, ScanPorts, ReadCard and ReadExtraAddress run on the
// reader thread; the main thread reads Card and Port only while the reader thread waits for it in a
// synchronous hand-over, so no lock guards the object. ReaderAborted is shared between the two threads.
// Texts returned to the program (messages, result texts) are UTF-8; the card record holds GBK bytes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "CardRecords.h"
#include "DynamicLibrary.h"
#include "settings/IniStruct.h"

// Set when opening a port met a fatal reader error (InitComm gave -2); the reader thread's loop ends on it.
extern std::atomic<bool> ReaderAborted;

// The SDK's entry points as Tessivo binds them (C calling convention). Only InitComm, CloseComm,
// Authenticate, Read_Content, GetSAMIDToStr, GetIdCardTxtInfo and GetAppAddress are called; the others are
// bound when present and never called.
struct TermbEntryPoints {
    int (*InitComm)(int port) = nullptr;  // 1 when the port opened, -2 fatal
    int (*CloseComm)() = nullptr;
    int (*Authenticate)() = nullptr;  // result not used
    // 1 text and photo (1 = success), 3 extra address (0x90 success, 0x91 no such content),
    // 5 the card's IINSNDN number (left in "IINSNDN.bin")
    int (*Read_Content)(int what) = nullptr;
    int (*GetPeopleName)(char* buffer, int* length) = nullptr;
    int (*GetPeopleSex)(char* buffer, int* length) = nullptr;
    int (*GetPeopleNation)(char* buffer, int* length) = nullptr;
    int (*GetPeopleAddress)(char* buffer, int* length) = nullptr;
    int (*GetPeopleBirthday)(char* buffer, int* length) = nullptr;
    int (*GetPeopleIDCode)(char* buffer, int* length) = nullptr;
    int (*GetDepartment)(char* buffer, int* length) = nullptr;
    int (*GetStartDate)(char* buffer, int* length) = nullptr;
    int (*GetEndDate)(char* buffer, int* length) = nullptr;
    int (*GetReserve)(char* buffer, int* length) = nullptr;
    int (*GetPhotoBMP)(char* buffer, int* length) = nullptr;
    int (*SetBaseData)(const char* data, int length) = nullptr;
    int (*SetPhotoData)(const char* data, int length) = nullptr;
    int (*GetSAMIDToStr)(int port, char* buffer, int flag) = nullptr;  // buffer: 31 zeroed bytes
    int (*GetIdCardTxtInfo)(CardDataRecord* card) = nullptr;           // fills the text part
    int (*GetAppAddress)(int mode, char* buffer, int size) = nullptr;  // called as (1, field, 70)
};

class TTessivo {
public:
    // Result kinds of ResultText.
    static constexpr int kReaderStatus = 1;
    static constexpr int kPhotoDecoderResult = 2;

    // The message when the SDK library cannot be loaded.
    static constexpr const char* kSdkMissingMessage =
        "错误：未打开termb.dll！请确保termb.dll与执行文件在同一目录下！";

    // Clears CloseAfterUse and ReaderAborted and sets Port. Tessivo creates it with port 1.
    explicit TTessivo(int port);
    // Frees the SDK library when loaded.
    ~TTessivo();
    TTessivo(const TTessivo&) = delete;
    TTessivo& operator=(const TTessivo&) = delete;

    // Loads libtermb.so from the executable's folder and binds the entry points. On success message is
    // empty. A missing library gives kSdkMissingMessage; a library without one of the entry points that are
    // called is freed again and gives a message naming the entry point. Both return false.
    bool LoadSdk(std::string& message);
    bool IsLoaded() const { return SdkModule.IsLoaded(); }
    void SetPort(int port) { Port = port; }

    // Text of an SDK result: kind 1 a reader status byte, kind 2 a photo-decoder result; any other kind
    // gives "未知的调用类型".
    static std::string ResultText(int kind, int code);

    platform::DynamicLibrary SdkModule;
    TermbEntryPoints Sdk;
    // Made by the last successful port scan to write the found port to Quillet.ini.
    std::unique_ptr<IniStruct> PortSettings;
    // When set, CloseComm follows every card read and extra-address read. Nothing sets it.
    bool CloseAfterUse = false;
    // 1001-1016 USB ports 1-16, 1-16 serial ports COM1-COM16; 0 after a failed scan.
    int32_t Port = 0;
    // The reader's SAM number (GBK); nothing fills it.
    char SamId[31] = {};
    // The record of the last read.
    CardDataRecord Card = {};
};

// InitComm(port) after clearing ReaderAborted; a result of -2 sets ReaderAborted. Without a loaded SDK the
// result is 0. The caller treats a result of 1 or more as an open port.
int OpenPort(TTessivo& reader, int port);
// Sets Port to 0, then tries USB ports 1001..1016 and serial ports 1..16 in turn and keeps the first whose
// OpenPort result is exactly 1; stops at once when ReaderAborted is set. A found port becomes Port and is
// written to Quillet.ini [Sys] PortNum. False when no port answered.
bool ScanPorts(TTessivo& reader);
// Authenticate, then Read_Content(1): 1 when the card was read into Card (FetchCardData), 2 when no card
// lay on the reader or the read failed (also without a loaded SDK).
int ReadCard(TTessivo& reader);
// Opens Port again and reads the extra address into the card's extra-address field: true when it was read
// (0x90) or the card has none (0x91, the field is left as it was); false otherwise.
bool ReadExtraAddress(TTessivo& reader);
// After a good read: the text part from the SDK (cleared first, so nothing of the last card stays in a
// field the SDK leaves alone), the photo field from "XP.wlt" (its first 1024 bytes; a
// shorter or missing file leaves the rest zero), and "zp.bmp" copied over "photo.bmp" (readable by its
// owner only). When the SDK left no "zp.bmp", "photo.bmp" is removed, so the last card's photo never
// shows with this one.
void FetchCardData(TTessivo& reader);
// GetAppAddress(1, extra-address field, 70).
void ReadAppAddress(TTessivo& reader);
