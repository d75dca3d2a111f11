#pragma once
// The road of one card through Tessivo, without widgets: what the main window does with the reader
// thread's messages. Results come in (OnReaderResult, OnCardComplete, the delay timer, the read button
// and page changes); display, status lines, messages, the delay timer, storing and the face JPEG go out
// through CardRoadView and CardRoadActions.
//
// Rules:
// - Automatic reading (Quillet.ini CycRead on): a card whose ID number is already on screen is neither
//   shown nor stored again; a new card is shown, checked for expiry and stored.
// - Manual reading: the read button arms one show and one store; arming happens only by a press made
//   while the readcard page is shown (returning to the page disarms).
// - A failed read clears the display at once, or with RemainMsg on e_CycTime seconds after the first
//   failed read (the delay timer, started only when it is not running: the reader reports a failed read
//   on every pass, which must not push the clearing back); a good read stops the timer.
// - With AotoJPG 1 a newly shown card leaves its face as JPG/<name>.jpg beside the executable, only
//   when JPG is a folder of the user itself (a link there is not followed).
// - Storing (SaveReadInfo on) happens on the complete message; a failure shows in status line 0, with its
//   cause when the file system caused it (a full disk, ...), which a notice also names once.
// - A read that another program's lock keeps out of the records is kept, with the time it was read, and
//   so is every read after it: they are stored in the order they were read once the lock passes
//   (StorePendingReads, which the window calls every second). A notice names the records file once per
//   lock and says so; status line 0 says whether reads wait. A store never waits long for the lock
//   (RecordsDatabase::kStoreLockWaitMs), so the window keeps working meanwhile. Reads still kept when the
//   program ends are tried once more; what stays is named by PendingLostFault.
// - A failed read first checks whether the executable's folder can take the reader's photo files (the
//   reader writes them there during a read; one that cannot may fail every read): when it cannot, status
//   line 0 names the cause instead of asking for the card again, and a notice names it once.
// - The road's notices (ShowNotice) never hold the reader: the reader thread waits while its message is
//   handled, and a box opened inside that handling would stop every read until it is answered. Only the
//   expiry box is shown modally inside the handling, so the card it names stays on screen meanwhile.
// Main thread only. The settings object is read at each message, so a changed mode takes effect at once.
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <string>

#include "CardRecords.h"
#include "records/RecordsDatabase.h"
#include "road/CardDisplay.h"
#include "road/CardFaceLibrary.h"

class IniStruct;
class TTessivo;

// Pages of the main window's notebook.
enum class Page { ReadCard, Find, Config, Black };

class CardRoadView {
public:
    virtual ~CardRoadView() = default;
    // Line 0 the message line, line 1 the port line; other lines do nothing.
    virtual void ShowStatus(int line, const std::string& text) = 0;
    // Shows the card's labels and the photo file (a bitmap), shaping the photo panel after it.
    virtual void ShowCard(const CardDisplay& display, const std::string& photoPath) = 0;
    virtual void ShowExtraAddress(const std::string& text) = 0;
    // Empties the eleven card labels and hides the photo panel.
    virtual void ClearDisplay() = 0;
    // The one-button message box, modal: the call returns once it has been answered.
    virtual void ShowMessage(const std::string& text) = 0;
    // The one-button message box for a notice, opened once the call in hand has returned (the reader
    // thread goes on reading while it is open); a notice already open or waiting with the same text is
    // not shown twice.
    virtual void ShowNotice(const std::string& text) = 0;
    // The keep-display timer: after ms milliseconds the window calls TimerDelayClearTimer(). Starting it
    // again while it runs starts it anew.
    virtual void StartDelayTimer(int ms) = 0;
    virtual void StopDelayTimer() = 0;
    virtual bool DelayTimerActive() const = 0;
};

class CardRoadActions {
public:
    virtual ~CardRoadActions() = default;
    // Stores the read with the time it was read; a lock that kept it out gives systemError EBUSY, and
    // then nothing of it is stored.
    virtual AppendResult StoreRead(const CardDataRecord& card, std::time_t readTime) = 0;
    virtual void SaveSamId(const std::string& text) = 0;
    // Leaves a JPEG of the bitmap at jpgPath.
    virtual bool BmpToJpeg(const std::string& bmpPath, const std::string& jpgPath) = 0;
    // Whether a file of `bytes` bytes can be written into folder now: 0, or the errno value of the cause
    // (FolderWriteError).
    virtual int FolderWriteError(const std::string& folder, size_t bytes) = 0;
};

class CardRoad {
public:
    // Status texts.
    static constexpr const char* kNoReader = "...未检测到读卡机具...";
    static constexpr const char* kPortFailed = "端口打开失败";
    static constexpr const char* kReadOk = "...读取信息成功...";
    static constexpr const char* kPlaceAgain = "...请重新放置身份证...";
    static constexpr const char* kStoreFailed = "...读卡记录保存失败...";
    // Status line 0 once the reads that waited for a lock are all stored.
    static constexpr const char* kWaitingStored = "...读卡记录已保存...";
    static constexpr const char* kExpired = " 该身份证已过期!";
    // Room the photo files of one read take in the executable's folder, with their copies.
    static constexpr size_t kPhotoFilesRoom = 256 * 1024;

    // Status line 0 and the message box when the photo files cannot be written into folder for the
    // errno value error, resp. when a read could not be stored for it (UTF-8).
    static std::string PhotoFilesStatus(int error);
    static std::string PhotoFilesFault(int error, const std::string& folder);
    static std::string StoreFailedStatus(int error);
    static std::string StoreFault(int error);
    // Status line 0 and the message box while reads wait for another program's lock on the records file.
    static std::string StoreWaitingStatus();
    static std::string StoreLockedFault(const std::string& file);
    // The box at the end of the program when count reads could still not be stored.
    static std::string PendingLostFault(size_t count, const std::string& file);

    CardRoad(IniStruct& settings, CardRoadView& view, CardRoadActions& actions, CardFaceLibrary& faces);

    // The clock for the expiry check (tests set a fixed one).
    void SetClock(std::function<std::time_t()> now) { now_ = std::move(now); }
    // [print] AotoJPG as read when the window was shown.
    void SetAotoJpg(int value) { aotoJpg_ = value; }
    // The notebook's page changed to page (the first call only sets it).
    void SetPage(Page page);
    Page CurrentPage() const { return page_; }
    // The read button: ReadCount := 0 first, then, when the page guards let the command go on, one show
    // and one store armed (before changing the page).
    void ResetReadCount() { readCount_ = 0; }
    void ArmManualRead();

    // The keep time in milliseconds for e_CycTime seconds: 0 for negative times, at most INT_MAX.
    static int KeepTimeMs(int seconds);

    // WM_READER_RESULT with 0, 1 or 2, and WM_CARD_COMPLETE; the reader is read only during the call.
    void OnReaderResult(int64_t result, const TTessivo& reader);
    void OnCardComplete(const TTessivo& reader);
    // The keep-display timer ran out.
    void TimerDelayClearTimer();
    // Stores the reads kept out by a lock, oldest first, until the lock keeps one out again.
    void StorePendingReads();
    // Reads waiting to be stored.
    size_t PendingReads() const { return pending_.size(); }
    // Empties the display; the next read of any card counts as a new card.
    void ClearShowMsg();

    // The record and photo bytes last shown (printing and hot-key typing use them).
    const CardDataRecord& ShownCard() const { return shownCard_; }
    const std::string& ShownPhoto() const { return shownPhoto_; }
    // The texts of the name and ID number labels; empty when no card is shown.
    const std::string& ShownName() const { return shownName_; }
    const std::string& ShownIdNumber() const { return shownId_; }
    int SameCardMark() const { return sameCardMark_; }
    bool ShowArmed() const { return showArmed_; }
    bool StoreArmed() const { return storeArmed_; }
    int LastPort() const { return lastPort_; }

private:
    void OperSAM(const TTessivo& reader);
    void ShowIDCardInfo(const TTessivo& reader);
    void CheckCARDOverdue();
    void SaveFaceJpeg();
    bool Automatic() const;
    // Gives the fault's notice when it differs from the one last named (0: none now), then remembers it.
    void NameFaultOnce(int& shown, int error, const std::string& box);

    // A read not stored yet, with the time it was read.
    struct PendingRead {
        CardDataRecord card;
        std::time_t readTime;
    };

    IniStruct& settings_;
    CardRoadView& view_;
    CardRoadActions& actions_;
    CardFaceLibrary& faces_;
    std::function<std::time_t()> now_;
    int aotoJpg_ = 0;
    Page page_ = Page::ReadCard;
    bool pageSet_ = false;

    CardDataRecord shownCard_{};
    std::string shownPhoto_;
    std::string shownName_;
    std::string shownId_;  // the ID number label (GBK bytes of the card)
    int sameCardMark_ = 0;
    bool showArmed_ = false;
    bool storeArmed_ = false;
    int readCount_ = 0;
    int lastPort_ = 0;
    int photoFault_ = 0;  // the cause last named for the photo files, 0 while they can be written
    int storeFault_ = 0;  // the cause last named for storing, 0 after a read was stored
    std::deque<PendingRead> pending_;
    bool storing_ = false;       // StorePendingReads is storing
    bool waitingShown_ = false;  // status line 0 says that reads wait for a lock
};
