/*
 * Carries a read card from the reader thread's messages to the screen, the records and the face
 * picture, with every effect going through the view, actions and face-library interfaces.
 * OnReaderResult decides, from the automatic setting or the armed flags, whether a read is shown
 * and checked for expiry. OnCardComplete then decides, from readCount_, storeArmed_ and
 * sameCardMark_, whether the read is queued for storing. shownId_ links the two: a card already on
 * screen sets sameCardMark_ to -1, so its complete message stores nothing. Queued reads are stored
 * first in, first out, and a lock stalls the whole queue.
 */
#include "road/CardRoad.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "FileWrites.h"
#include "Paths.h"
#include "TessivoMessages.h"
#include "TextCodec.h"
#include "files/FileHelpers.h"
#include "files/ReadTextFile.h"
#include "reader/TTessivo.h"
#include "settings/IniStruct.h"

namespace fs = std::filesystem;

namespace {

std::string InExeDir(const std::string& name) {
    return platform::JoinPath(platform::ExecutableDir(), name);
}

}  // namespace

CardRoad::CardRoad(IniStruct& settings, CardRoadView& view, CardRoadActions& actions, CardFaceLibrary& faces)
    : settings_(settings), view_(view), actions_(actions), faces_(faces), now_([] {
          return std::time(nullptr);
      }) {}

bool CardRoad::Automatic() const {
    return settings_.CycRead();
}

void CardRoad::SetPage(Page page) {
    // The first call counts as a change even for ReadCard. So entering the page in manual mode
    // drops any armed show and store, while staying on the page keeps them.
    const bool changed = !pageSet_ || page != page_;
    pageSet_ = true;
    page_ = page;
    if (changed && page == Page::ReadCard && !Automatic()) {
        showArmed_ = false;
        storeArmed_ = false;
    }
}

void CardRoad::ArmManualRead() {
    showArmed_ = true;
    storeArmed_ = true;
}

void CardRoad::OperSAM(const TTessivo& reader) {
    // A SAM id that is blank after trimming is not saved, so the id saved earlier stays.
    const std::string sam(platform::Trim(CardFieldText(reader.SamId), " \t\r\n"));
    if (!sam.empty()) actions_.SaveSamId(FieldText(sam));
}

int CardRoad::KeepTimeMs(int seconds) {
    // The product is computed in long long so it cannot overflow int: 5 gives 5000, -3 clamps to
    // 0, and 3000000 (3e9 ms) clamps to INT_MAX.
    return static_cast<int>(std::clamp<long long>(seconds * 1000LL, 0, INT_MAX));
}

void CardRoad::OnReaderResult(int64_t result, const TTessivo& reader) {
    if (result == kReaderNotFound) {
        view_.ShowStatus(0, kNoReader);
        view_.ShowStatus(1, kPortFailed);
        ClearShowMsg();
        return;
    }
    if (result == kCardRead) {
        // A good read stops the keep-display timer, so a clearing scheduled by an earlier failed
        // read cannot blank the new card.
        view_.StopDelayTimer();
        lastPort_ = reader.Port;
        OperSAM(reader);
        view_.ShowStatus(1, PortText(lastPort_));
        const std::string readId = CardFieldText(reader.Card.text.idNumber);
        if (Automatic()) {
            // If the ID is already on screen, nothing is shown and the mark -1 makes the next
            // complete message store nothing. An empty ID while nothing is shown also matches
            // here.
            if (readId == shownId_) {
                sameCardMark_ = -1;
                return;
            }
            // Only a card with an ID number resets the mark to 0; an empty ID keeps the previous
            // mark.
            if (!readId.empty()) sameCardMark_ = 0;
            ShowIDCardInfo(reader);
            CheckCARDOverdue();
            view_.ShowStatus(0, kReadOk);
        } else if (showArmed_) {
            ShowIDCardInfo(reader);
            CheckCARDOverdue();
            showArmed_ = false;
            sameCardMark_ = 0;
        }
        return;
    }
    // No card, or the read failed.
    OperSAM(reader);
    lastPort_ = reader.Port;
    const std::string folder = platform::ExecutableDir();
    // The folder is checked on every failed read, so a fault that comes or goes shows on the next
    // pass.
    const int photoFault = actions_.FolderWriteError(folder, kPhotoFilesRoom);
    // while reads wait for another program's lock the line keeps saying so, whatever lies on the reader
    view_.ShowStatus(0, photoFault != 0    ? PhotoFilesStatus(photoFault)
                        : pending_.empty() ? std::string(kPlaceAgain)
                                           : StoreWaitingStatus());
    view_.ShowStatus(1, PortText(lastPort_));
    if (Automatic()) {
        if (!settings_.RemainMsg()) {
            ClearShowMsg();
        } else if (!view_.DelayTimerActive()) {
            view_.StartDelayTimer(KeepTimeMs(settings_.CycTimeSeconds()));
        }
    } else if (showArmed_) {
        showArmed_ = false;
        ClearShowMsg();
    }
    // A fault already named repeats no notice. A 0 resets the memory, so a fault that returns is
    // named again.
    NameFaultOnce(photoFault_, photoFault, PhotoFilesFault(photoFault, folder));
}

void CardRoad::NameFaultOnce(int& shown, int error, const std::string& box) {
    if (error != 0 && error != shown) view_.ShowNotice(box);
    shown = error;
}

std::string CardRoad::PhotoFilesStatus(int error) {
    return "...相片文件无法写入(" + ErrnoText(error) + ")...";
}

std::string CardRoad::PhotoFilesFault(int error, const std::string& folder) {
    return "读卡器的相片文件无法写入(" + ErrnoText(error) + "):\n" + folder +
           "\n读卡时须在此文件夹中写入相片文件。";
}

std::string CardRoad::StoreFailedStatus(int error) {
    return error == 0 ? std::string(kStoreFailed) : "...读卡记录保存失败(" + ErrnoText(error) + ")...";
}

std::string CardRoad::StoreFault(int error) {
    return "读卡记录无法保存(" + ErrnoText(error) + "),新读的卡不会保存。";
}

std::string CardRoad::StoreWaitingStatus() {
    return "...读卡记录等待保存(" + ErrnoText(EBUSY) + ")...";
}

std::string CardRoad::StoreLockedFault(const std::string& file) {
    return "读卡记录暂时无法保存(" + ErrnoText(EBUSY) + "):\n" + file +
           "\n新读的卡已保留,另一程序释放此文件后将按读卡顺序保存。";
}

std::string CardRoad::PendingLostFault(size_t count, const std::string& file) {
    return std::to_string(count) + "张新读的卡未能保存(" + ErrnoText(EBUSY) + "):\n" + file +
           "\n退出前已再次尝试保存。程序结束后这些读卡记录将丢失,请重新读卡保存。";
}

void CardRoad::OnCardComplete(const TTessivo& reader) {
    // The extra address is shown whether or not storing is on.
    view_.ShowExtraAddress(FieldText(CardFieldText(reader.Card.text.extraAddress)));
    if (!settings_.SaveReadInfo()) return;
    // On the ReadCard page the count is always 0. On other pages it counts up from the last reset,
    // so after the read button two completions give 1 and 2, and automatic mode stores only the
    // first.
    readCount_ = page_ == Page::ReadCard ? 0 : readCount_ + 1;
    const bool wanted = Automatic() ? readCount_ <= 1 : storeArmed_;
    // A mark of 0 means the last result showed a new card. A mark of -1 (the same card still on
    // the reader) stores nothing.
    if (wanted && sameCardMark_ == 0) {
        // behind the reads that wait already, so the records keep the order of reading
        pending_.push_back({reader.Card, now_()});
        StorePendingReads();
    }
    // The store is disarmed whether or not the read was queued, so one press stores at most one
    // read.
    storeArmed_ = false;
}

void CardRoad::StorePendingReads() {
    // A call made while the loop runs returns at once, so a single loop drains the queue in order.
    if (storing_) return;
    storing_ = true;
    std::string box;
    while (!pending_.empty()) {
        const AppendResult stored = actions_.StoreRead(pending_.front().card, pending_.front().readTime);
        // Only EBUSY without storing counts as locked. That read stays at the front and the loop
        // stops, so later reads wait behind it.
        const bool locked = !stored.stored && stored.systemError == EBUSY;
        if (!locked) pending_.pop_front();  // stored, or lost for the cause the status and the box name
        if (!stored.stored) {
            view_.ShowStatus(0, locked ? StoreWaitingStatus() : StoreFailedStatus(stored.systemError));
            waitingShown_ = locked;
        } else if (pending_.empty() && std::exchange(waitingShown_, false)) {
            view_.ShowStatus(0, kWaitingStored);  // a card left on the reader changes the line no more
        }
        const int error = stored.stored ? 0 : stored.systemError;
        // A notice is built only for a cause that differs from the last one. A successful store
        // sets storeFault_ to 0, so a cause that returns later is named again.
        if (error != 0 && error != storeFault_)
            box = locked ? StoreLockedFault(RecordsDatabase::DefaultPath()) : StoreFault(error);
        storeFault_ = error;
        if (locked) break;
    }
    storing_ = false;
    // The notice opens only after the loop and after storing_ is cleared, and it names only the
    // last new cause of the pass.
    if (!box.empty()) view_.ShowNotice(box);
}

void CardRoad::TimerDelayClearTimer() {
    ClearShowMsg();
    view_.StopDelayTimer();
}

void CardRoad::ClearShowMsg() {
    shownName_.clear();
    shownId_.clear();
    view_.ClearDisplay();
}

void CardRoad::ShowIDCardInfo(const TTessivo& reader) {
    // If the same ID is already shown, nothing is copied and the photo is not read again.
    if (CardFieldText(reader.Card.text.idNumber) == shownId_) return;
    std::memcpy(&shownCard_, &reader.Card, sizeof shownCard_);
    const std::string photo = InExeDir("photo.bmp");
    // These are the bytes of photo.bmp beside the executable, kept for ShownPhoto.
    shownPhoto_ = ReadTextFile(photo);
    const CardDisplay display = DisplayOf(shownCard_.text);
    shownName_ = display.name;
    shownId_ = CardFieldText(shownCard_.text.idNumber);
    view_.ShowCard(display, photo);
    // The face picture is made only when aotoJpg_ is exactly 1.
    if (aotoJpg_ == 1) SaveFaceJpeg();
}

void CardRoad::SaveFaceJpeg() {
    const std::string base = FaceFileBase(shownName_);
    if (base.empty()) return;  // no usable file name: no picture
    const std::string folder = InExeDir("JPG");
    if (!platform::IsOwnFolder(folder)) return;  // a link there would lead the pictures elsewhere
    const std::string bmp = platform::JoinPath(folder, base + ".bmp");
    const std::string jpg = platform::JoinPath(folder, base + ".jpg");
    // zp.bmp is found in the executable's folder without regard to case and copied, owner-only, to
    // base.bmp. The face library then writes the composed face over that copy.
    const std::string decoded = FindFileNoCase(platform::ExecutableDir(), "zp.bmp");
    if (decoded.empty() || !platform::CopyFileReplacing(decoded, bmp, platform::FileAccess::OwnerOnly))
        return;
    const int face = settings_.ReadFace();
    if (!faces_.SaveCardFaceData2Bmp(shownCard_.text, bmp, static_cast<unsigned>(face))) return;
    // the earlier picture goes only once the new one has taken its place (a same name in another case too)
    if (actions_.BmpToJpeg(bmp, jpg)) RemoveFilesNoCase(folder, base + ".jpg", jpg);
    // The temporary bitmap is removed whether or not the JPEG was made, and a failed removal is
    // ignored.
    std::error_code ec;
    fs::remove(bmp, ec);
}

void CardRoad::CheckCARDOverdue() {
    // The expiry box shows only on the ReadCard page; on other pages the check is skipped.
    if (page_ != Page::ReadCard) return;
    if (IsCardExpired(CardFieldText(shownCard_.text.validTo), now_())) view_.ShowMessage(kExpired);
}
