// The card road without widgets: reader results in, display, status, messages, storing and the face
// picture out, against a fake window, a fake card-face library and a fake clock.
#include "road/CardRoad.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "ReaderTestSupport.h"
#include "TessivoMessages.h"
#include "TextCodec.h"
#include "files/FileHelpers.h"
#include "files/ReadTextFile.h"
#include "reader/TTessivo.h"
#include "settings/IniHelpers.h"
#include "settings/IniStruct.h"

using namespace reader_test;

namespace {

// 2024-06-15 12:00 local time, the fake clock's start.
std::time_t Noon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The window as the card road sees it, with a delay timer on a fake clock.
struct FakeView : CardRoadView {
    std::map<int, std::string> status;
    std::optional<CardDisplay> shown;  // what the labels show now
    std::string photoPath;
    std::string extraAddress;
    int cardsShown = 0;
    int clears = 0;
    std::vector<std::string> messages;  // every box, in order
    std::vector<std::string> held;      // the boxes that held the call asking for them until answered
    long long nowMs = 0;
    std::optional<long long> timerDue;  // when the running delay timer fires
    CardRoad* road = nullptr;

    void ShowStatus(int line, const std::string& text) override { status[line] = text; }
    void ShowCard(const CardDisplay& d, const std::string& photo) override {
        shown = d;
        photoPath = photo;
        ++cardsShown;
    }
    void ShowExtraAddress(const std::string& text) override { extraAddress = text; }
    void ClearDisplay() override {
        shown.reset();
        extraAddress.clear();
        ++clears;
    }
    std::function<void()> onMessage;  // runs while a box is open, as the box's own event loop would
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        held.push_back(text);
        if (onMessage) onMessage();
    }
    // The window opens a notice once the call in hand has returned; here it opens at once.
    void ShowNotice(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage();
    }
    void StartDelayTimer(int ms) override { timerDue = nowMs + ms; }
    void StopDelayTimer() override { timerDue.reset(); }
    bool DelayTimerActive() const override { return timerDue.has_value(); }
    // Moves the clock on, firing the delay timer when it comes due.
    void Advance(long long ms) {
        nowMs += ms;
        if (timerDue && nowMs >= *timerDue) road->TimerDelayClearTimer();
    }
};

struct FakeActions : CardRoadActions {
    std::vector<std::string> stored;     // ID numbers
    std::vector<std::time_t> readTimes;  // of the stored reads
    std::vector<std::string> samIds;
    bool storeFails = false;
    int storeError = 0;   // the errno value of a failed store
    bool locked = false;  // another program holds the records locked
    int folderError = 0;  // what FolderWriteError answers
    std::vector<std::pair<std::string, size_t>> folderChecks;
    AppendResult StoreRead(const CardDataRecord& card, std::time_t readTime) override {
        if (locked) return AppendResult{false, {}, "database is locked", EBUSY};
        if (storeFails) return AppendResult{false, {}, "disk full", storeError};
        stored.push_back(CardFieldText(card.text.idNumber));
        readTimes.push_back(readTime);
        return AppendResult{true, {}, {}};
    }
    void SaveSamId(const std::string& text) override { samIds.push_back(text); }
    bool jpegFails = false;  // the JPEG cannot be written (a full disk)
    bool BmpToJpeg(const std::string& bmp, const std::string& jpg) override {
        if (jpegFails) return false;
        return WriteTextFile(jpg, "JPEG of " + ReadTextFile(bmp), false);
    }
    int FolderWriteError(const std::string& folder, size_t bytes) override {
        folderChecks.emplace_back(folder, bytes);
        return folderError;
    }
};

// Composes a "face" by appending the face number to the photo bytes.
struct FakeFaces : CardFaceLibrary {
    std::vector<unsigned> faces;
    bool fails = false;  // the face cannot be composed
    bool SaveCardFaceData2Bmp(const CardTextRecord&, const std::string& bmp, unsigned face) override {
        faces.push_back(face);
        if (fails) return false;
        return WriteTextFile(bmp, ReadTextFile(bmp) + "+face" + std::to_string(face), false);
    }
    bool PrintCard3(const std::string&, const std::string&, short, short, const std::string&, int,
                    int) override {
        return false;
    }
};

class CardRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings("1", "0", "60", "1");
        settings.Open(true, false, "60", true);
        settings.ReadSys();
        view.road = &road;
        road.SetClock([this] { return today; });
        road.SetPage(Page::ReadCard);
        reader.Port = 1001;
        WriteTextFile(folder.File("photo.bmp"), "PHOTO", false);
        WriteTextFile(folder.File("zp.bmp"), "ZP", false);
    }
    void TearDown() override { ReaderAborted = false; }

    void Settings(const char* save, const char* remain, const char* keep, const char* cyc) {
        const std::string file = folder.File("Quillet.ini");
        WriteIniValue("Sys", "SaveReadInfo", save, file);
        WriteIniValue("Sys", "RemainMsg", remain, file);
        WriteIniValue("Sys", "e_CycTime", keep, file);
        WriteIniValue("Sys", "CycRead", cyc, file);
        settings.ReadSys();
    }
    // Puts a card on the simulated reader record.
    void Card(const std::string& name, const std::string& id, const std::string& validTo = "20300101") {
        reader.Card = {};
        SetCardFieldText(reader.Card.text.name, platform::Utf8ToGbk(name));
        SetCardFieldText(reader.Card.text.idNumber, id);
        SetCardFieldText(reader.Card.text.birth, "19800101");
        SetCardFieldText(reader.Card.text.validFrom, "20100101");
        SetCardFieldText(reader.Card.text.validTo, platform::Utf8ToGbk(validTo));
        SetCardFieldText(reader.Card.text.extraAddress, platform::Utf8ToGbk("新址路3号"));
    }
    // One good read: the result, then the complete message, as the reader thread sends them.
    void GoodRead() {
        road.OnReaderResult(kCardRead, reader);
        road.OnCardComplete(reader);
    }
    void NoCard() { road.OnReaderResult(kNoCard, reader); }

    SimFolder folder;
    IniStruct settings;
    FakeView view;
    FakeActions actions;
    FakeFaces faces;
    TTessivo reader{1};
    std::time_t today = Noon(2024, 6, 15);
    CardRoad road{settings, view, actions, faces};
};

TEST_F(CardRoadTest, AutomaticReadingShowsAndStoresACardOnce) {
    Card("张三", "110101198001010010");
    GoodRead();
    ASSERT_TRUE(view.shown.has_value());
    EXPECT_EQ(view.shown->name, "张三");
    EXPECT_EQ(view.shown->birth, "1980     01    01");
    EXPECT_EQ(view.shown->from, "2010.01.01");
    EXPECT_EQ(view.shown->to, "2030.01.01");
    EXPECT_EQ(view.shown->between, "____");
    EXPECT_EQ(view.extraAddress, "新址路3号");
    EXPECT_EQ(view.photoPath, folder.File("photo.bmp"));
    EXPECT_EQ(road.ShownPhoto(), "PHOTO");
    EXPECT_EQ(view.status[0], CardRoad::kReadOk);
    EXPECT_EQ(view.status[1], "USB口1001");
    EXPECT_EQ(actions.stored, std::vector<std::string>{"110101198001010010"});

    // The card stays on the reader: read again and again, shown and stored once.
    for (int i = 0; i < 3; ++i) GoodRead();
    EXPECT_EQ(view.cardsShown, 1);
    EXPECT_EQ(actions.stored.size(), 1u);
    EXPECT_EQ(road.SameCardMark(), -1);

    // Another card is new.
    Card("李四", "310101199203150021");
    GoodRead();
    EXPECT_EQ(view.cardsShown, 2);
    EXPECT_EQ(actions.stored.size(), 2u);

    // A failed read clears the display (RemainMsg off): the same card then counts as new again.
    NoCard();
    EXPECT_FALSE(view.shown.has_value());
    EXPECT_EQ(view.status[0], CardRoad::kPlaceAgain);
    GoodRead();
    EXPECT_EQ(view.cardsShown, 3);
    EXPECT_EQ(actions.stored.size(), 3u);
}

TEST_F(CardRoadTest, KeepTimeClearsTheDisplayWhenItRunsOut) {
    Settings("1", "1", "5", "1");
    Card("张三", "110101198001010010");
    GoodRead();
    NoCard();
    ASSERT_TRUE(view.timerDue.has_value());
    view.Advance(4999);
    EXPECT_TRUE(view.shown.has_value());
    view.Advance(1);
    EXPECT_FALSE(view.shown.has_value());
    EXPECT_FALSE(view.timerDue.has_value());

    // A good read before the time is up stops the timer.
    GoodRead();
    NoCard();
    view.Advance(3000);
    Card("李四", "310101199203150021");
    GoodRead();
    view.Advance(10000);
    ASSERT_TRUE(view.shown.has_value());
    EXPECT_EQ(view.shown->name, "李四");

    // A keep time that is no number keeps nothing.
    Settings("1", "1", "abc", "1");
    NoCard();
    ASSERT_TRUE(view.timerDue.has_value());
    EXPECT_EQ(*view.timerDue, view.nowMs);
}

TEST_F(CardRoadTest, TheReaderPollingOnDoesNotPushTheKeepTimeBack) {
    Settings("1", "1", "5", "1");
    Card("张三", "110101198001010010");
    GoodRead();
    // The card is taken away: the reader reports a failed read on every pass, one each 400 ms.
    const long long firstFailure = view.nowMs;
    while (view.nowMs - firstFailure < 4800) {
        NoCard();
        view.Advance(400);
    }
    EXPECT_TRUE(view.shown.has_value());
    NoCard();
    view.Advance(200);  // 5000 ms after the first failed read
    EXPECT_FALSE(view.shown.has_value());
    EXPECT_EQ(view.status[0], CardRoad::kPlaceAgain);

    // The same card put back afterwards is a new read: shown and stored again.
    NoCard();
    view.Advance(400);
    GoodRead();
    EXPECT_EQ(view.cardsShown, 2);
    EXPECT_EQ(actions.stored.size(), 2u);
    EXPECT_FALSE(view.timerDue.has_value());
}

TEST_F(CardRoadTest, KeepTimesBeyondTheTimersRangeAreBounded) {
    struct Case {
        int seconds;
        int ms;
    } cases[] = {{0, 0}, {60, 60000}, {2147483, 2147483000}, {2147484, INT_MAX}, {INT_MAX, INT_MAX}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(CardRoad::KeepTimeMs(c.seconds), c.ms) << c.seconds;

    Settings("1", "1", "99999999", "1");
    Card("张三", "110101198001010010");
    GoodRead();
    NoCard();
    ASSERT_TRUE(view.timerDue.has_value());
    EXPECT_EQ(*view.timerDue, view.nowMs + INT_MAX);
}

TEST_F(CardRoadTest, ManualReadingShowsAndStoresOneReadPerPressOnTheReadCardPage) {
    Settings("1", "0", "60", "0");
    Card("张三", "110101198001010010");
    // No press: only the port line changes.
    GoodRead();
    NoCard();
    EXPECT_EQ(view.cardsShown, 0);
    EXPECT_TRUE(actions.stored.empty());
    EXPECT_EQ(view.status[1], "USB口1001");

    // A press on the readcard page arms one show and one store.
    road.ArmManualRead();
    GoodRead();
    GoodRead();
    EXPECT_EQ(view.cardsShown, 1);
    EXPECT_EQ(actions.stored.size(), 1u);

    // A press that brings the user back from the find page arms nothing.
    road.SetPage(Page::Find);
    road.ArmManualRead();
    road.SetPage(Page::ReadCard);
    GoodRead();
    EXPECT_EQ(actions.stored.size(), 1u);

    // The same card, pressed again on the readcard page: stored again (it is on screen already).
    road.ArmManualRead();
    GoodRead();
    EXPECT_EQ(actions.stored.size(), 2u);
    EXPECT_EQ(view.cardsShown, 1);

    // An armed press meeting no card clears the display and uses the press up.
    road.ArmManualRead();
    NoCard();
    EXPECT_FALSE(view.shown.has_value());
    EXPECT_FALSE(road.ShowArmed());
}

TEST_F(CardRoadTest, NothingIsStoredWhenStoringIsOffAndAFailedStoreIsShown) {
    Settings("0", "0", "60", "1");
    Card("张三", "110101198001010010");
    GoodRead();
    EXPECT_EQ(view.cardsShown, 1);
    EXPECT_TRUE(actions.stored.empty());

    Settings("1", "0", "60", "1");
    actions.storeFails = true;
    Card("李四", "310101199203150021");
    GoodRead();
    EXPECT_EQ(view.status[0], CardRoad::kStoreFailed);
}

TEST_F(CardRoadTest, AFolderThatCannotTakeThePhotoFilesIsNamedOnceInsteadOfAskingForTheCardAgain) {
    // The reader writes the photo files into the executable's folder during a read and fails the read when
    // it cannot: asking for the card again would go on for ever.
    struct Case {
        int error;
        const char* words;
    } cases[] = {{ENOSPC, "磁盘已满"}, {EROFS, "位于只读的文件系统上"}, {EACCES, "没有写入权限"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        view.messages.clear();
        actions.folderError = c.error;
        for (int i = 0; i < 5; ++i) NoCard();
        EXPECT_EQ(view.status[0], std::string("...相片文件无法写入(") + c.words + ")...");
        ASSERT_EQ(view.messages.size(), 1u);  // once
        EXPECT_EQ(view.messages[0], std::string("读卡器的相片文件无法写入(") + c.words + "):\n" +
                                        folder.Path().string() + "\n读卡时须在此文件夹中写入相片文件。");
        ASSERT_FALSE(actions.folderChecks.empty());
        EXPECT_EQ(actions.folderChecks.back(),
                  std::make_pair(folder.Path().string(), CardRoad::kPhotoFilesRoom));

        // Room again: the card is asked for as before; a fault that comes back is named again.
        actions.folderError = 0;
        NoCard();
        EXPECT_EQ(view.status[0], CardRoad::kPlaceAgain);
        actions.folderError = c.error;
        NoCard();
        EXPECT_EQ(view.messages.size(), 2u);
        actions.folderError = 0;
        NoCard();
    }
}

TEST_F(CardRoadTest, AStoreThatFailsForTheFileSystemNamesTheCauseOnce) {
    actions.storeFails = true;
    actions.storeError = ENOSPC;
    const char* ids[] = {"110101198001010010", "110101198001010029", "110101198001010037"};
    for (const char* id : ids) {
        Card("张三", id);
        GoodRead();
        EXPECT_EQ(view.status[0], "...读卡记录保存失败(磁盘已满)...");
    }
    EXPECT_EQ(view.messages, std::vector<std::string>{"读卡记录无法保存(磁盘已满),新读的卡不会保存。"});
    // A failure without a cause of the file system says what it said before, with no box.
    actions.storeError = 0;
    Card("李四", "310101199203150021");
    GoodRead();
    EXPECT_EQ(view.status[0], CardRoad::kStoreFailed);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(CardRoadTest, ReadsKeptOutByAnotherProgramsLockAreStoredInTheirOrderOnceItPasses) {
    const std::string lockedBox = "读卡记录暂时无法保存(被另一程序锁定):\n" +
                                  folder.File("idcardinfocard.mdb") +
                                  "\n新读的卡已保留,另一程序释放此文件后将按读卡顺序保存。";
    const char* ids[] = {"110101198001010010", "310101199203150021", "110101198001010029",
                         "110101198001010037"};
    const std::time_t firstRead = today;
    actions.locked = true;
    Card("张三", ids[0]);
    GoodRead();
    today += 60;
    Card("李四", ids[1]);
    GoodRead();
    EXPECT_TRUE(actions.stored.empty());
    EXPECT_EQ(road.PendingReads(), 2u);
    EXPECT_EQ(view.status[0], "...读卡记录等待保存(被另一程序锁定)...");
    EXPECT_EQ(view.messages, std::vector<std::string>{lockedBox});  // once, naming the file
    // The line goes on saying that reads wait when the card is taken away.
    NoCard();
    EXPECT_EQ(view.status[0], "...读卡记录等待保存(被另一程序锁定)...");
    road.StorePendingReads();  // the clock tick while the lock lasts
    EXPECT_EQ(road.PendingReads(), 2u);
    EXPECT_EQ(view.messages.size(), 1u);

    // The lock passes: both are stored in the order read, with the times they were read, and only once.
    actions.locked = false;
    today += 60;
    road.StorePendingReads();
    EXPECT_EQ(actions.stored, (std::vector<std::string>{ids[0], ids[1]}));
    EXPECT_EQ(actions.readTimes, (std::vector<std::time_t>{firstRead, firstRead + 60}));
    EXPECT_EQ(view.status[0], CardRoad::kWaitingStored);
    EXPECT_EQ(road.PendingReads(), 0u);
    road.StorePendingReads();
    EXPECT_EQ(actions.stored.size(), 2u);

    // Nothing waiting: a read is stored at once; a lock that comes back is named again.
    Card("王五", ids[2]);
    GoodRead();
    EXPECT_EQ(actions.stored.back(), ids[2]);
    actions.locked = true;
    Card("赵六", ids[3]);
    GoodRead();
    EXPECT_EQ(view.messages, (std::vector<std::string>{lockedBox, lockedBox}));
    EXPECT_EQ(road.PendingReads(), 1u);
}

TEST_F(CardRoadTest, ALockThatPassesWhileItsBoxIsOpenHasTheReadsStoredThenAndOnce) {
    // The box runs the window's event loop, whose clock tick tries the waiting reads again.
    actions.locked = true;
    view.onMessage = [&] {
        actions.locked = false;
        road.StorePendingReads();
    };
    Card("张三", "110101198001010010");
    GoodRead();
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(actions.stored, std::vector<std::string>{"110101198001010010"});
    EXPECT_EQ(road.PendingReads(), 0u);
    road.StorePendingReads();
    EXPECT_EQ(actions.stored.size(), 1u);
}

TEST_F(CardRoadTest, NoticesOfTheRoadDoNotHoldTheReadersMessage) {
    // The reader thread waits while its message is handled: a box that held that handling would stop the
    // reading until someone answers it. Only the expiry box holds it, so the expired card stays on screen.
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> read;
        bool held;
    } cases[] = {
        {"records locked by another program", [&] { actions.locked = true; }, [&] { GoodRead(); }, false},
        {"disk full while storing",
         [&] {
             actions.storeFails = true;
             actions.storeError = ENOSPC;
         },
         [&] { GoodRead(); }, false},
        {"photo files cannot be written", [&] { actions.folderError = EACCES; }, [&] { NoCard(); }, false},
        {"expired card", [] {}, [&] { road.OnReaderResult(kCardRead, reader); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions = FakeActions{};
        view.messages.clear();
        view.held.clear();
        c.fault();
        Card("张三", "11010119800101001" + std::to_string(n++), c.held ? "20240614" : "20300101");
        c.read();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.held, c.held ? view.messages : std::vector<std::string>{});
        NoCard();  // the next card counts as new
    }
}

TEST_F(CardRoadTest, ExpiryIsCheckedByDateOnTheReadCardPageOnly) {
    struct Case {
        const char* validTo;
        Page page;
        bool expired;
    } cases[] = {
        {"20240614", Page::ReadCard, true},   // ended yesterday
        {"20240615", Page::ReadCard, false},  // its last day: still valid
        {"20240616", Page::ReadCard, false}, {"长期", Page::ReadCard, false},
        {"2024061", Page::ReadCard, false},  // no date
        {"20240614", Page::Find, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.validTo);
        view.messages.clear();
        road.SetPage(c.page);
        Card("张三", "11010119800101001" + std::to_string(n++), c.validTo);
        road.OnReaderResult(kCardRead, reader);
        EXPECT_EQ(view.messages,
                  c.expired ? std::vector<std::string>{CardRoad::kExpired} : std::vector<std::string>{});
    }
}

TEST_F(CardRoadTest, ReaderStatusLinesAndTheSamNumber) {
    road.OnReaderResult(kReaderNotFound, reader);
    EXPECT_EQ(view.status[0], CardRoad::kNoReader);
    EXPECT_EQ(view.status[1], CardRoad::kPortFailed);
    EXPECT_EQ(view.clears, 1);

    reader.Port = 2;
    std::memcpy(reader.SamId, " 05.01-2026 ", 12);
    NoCard();
    EXPECT_EQ(view.status[1], "串口2");
    EXPECT_EQ(actions.samIds, std::vector<std::string>{"05.01-2026"});
}

TEST_F(CardRoadTest, TheFacePictureIsNamedAfterTheHolderAndWrittenOncePerNewCard) {
    road.SetAotoJpg(1);
    MakeDirPath(folder.File("JPG"));
    WriteIniValue("print", "Face", "3", folder.File("Quillet.ini"));
    Card("张三", "110101198001010010");
    GoodRead();
    const std::string jpg = folder.File("JPG/张三.jpg");
    EXPECT_EQ(ReadTextFile(jpg), "JPEG of ZP+face3");
    EXPECT_FALSE(std::filesystem::exists(folder.File("JPG/张三.bmp")));
    EXPECT_EQ(faces.faces, std::vector<unsigned>{3});

    // The same card again writes nothing.
    std::filesystem::remove(jpg);
    GoodRead();
    EXPECT_FALSE(std::filesystem::exists(jpg));

    // Names that are no file names: "/" taken out, "." and ".." and an empty name give no picture.
    struct Case {
        const char* name;
        const char* file;  // empty: no picture
    } cases[] = {{"a/b", "ab.jpg"}, {"..", ""}, {".", ""}, {"", ""}, {"/", ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.File("JPG"));
        MakeDirPath(folder.File("JPG"));
        Card(c.name, "2201011990010100" + std::to_string(10 + n++));
        GoodRead();
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder.File("JPG")))
            files.push_back(e.path().filename().string());
        EXPECT_EQ(files, *c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    }
    // Nothing escaped the JPG folder.
    EXPECT_FALSE(std::filesystem::exists(folder.File("b.jpg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File(".jpg")));
}

TEST_F(CardRoadTest, TheEarlierFacePictureStaysUntilANewOneTakesItsPlace) {
    road.SetAotoJpg(1);
    MakeDirPath(folder.File("JPG"));
    WriteIniValue("print", "Face", "3", folder.File("Quillet.ini"));
    const std::string jpg = folder.File("JPG/张三.jpg");
    struct Case {
        const char* what;
        bool composeFails;
        bool jpegFails;
        const char* left;  // the picture after the second read
    } cases[] = {
        {"the face cannot be composed", true, false, "earlier face"},
        {"the JPEG cannot be written", false, true, "earlier face"},
        {"both work", false, false, "JPEG of ZP+face3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTextFile(jpg, "earlier face", false);
        WriteTextFile(folder.File("JPG/张三.JPG"), "the same name in capitals", false);
        faces.fails = c.composeFails;
        actions.jpegFails = c.jpegFails;
        road.TimerDelayClearTimer();  // the card leaves the screen and is read again
        Card("张三", "110101198001010010");
        GoodRead();
        EXPECT_EQ(ReadTextFile(jpg), c.left);
        // the capitals' picture goes with the earlier one, not before a new one is there
        EXPECT_EQ(std::filesystem::exists(folder.File("JPG/张三.JPG")), c.composeFails || c.jpegFails);
    }
}

TEST_F(CardRoadTest, AJpgFolderThatIsALinkIsNotFollowed) {
    // the pictures would land in the link's target, and the same-named picture there would be removed
    road.SetAotoJpg(1);
    const std::string target = folder.File("elsewhere");
    MakeDirPath(target);
    WriteTextFile(target + "/张三.jpg", "someone else's picture", false);
    std::filesystem::create_directory_symlink(target, folder.File("JPG"));
    Card("张三", "110101198001010010");
    GoodRead();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(target))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"张三.jpg"});
    EXPECT_EQ(ReadTextFile(target + "/张三.jpg"), "someone else's picture");
    EXPECT_TRUE(faces.faces.empty());
}

TEST(CardDisplayTest, Rules) {
    EXPECT_EQ(BirthText("19800101"), "1980     01    01");
    EXPECT_EQ(BirthText(" 1980010"), "1980010");  // seven characters: as read (trimmed)
    EXPECT_EQ(ValidityText("20300101"), "2030.01.01");
    EXPECT_EQ(ValidityText(platform::Utf8ToGbk("长期")), "长期");
    // eight bytes that are no date (a damaged or foreign field) show as text, never as raw GBK bytes
    EXPECT_EQ(ValidityText(platform::Utf8ToGbk("长期长期")), "长期长期");
    EXPECT_EQ(BirthText(platform::Utf8ToGbk("一九八零")), "一九八零");
    EXPECT_TRUE(
        platform::IsValidUtf8(ValidityText("\xE0\xFF\xFF\xFF\xFF"
                                           "02X")));
    EXPECT_TRUE(
        platform::IsValidUtf8(BirthText("1980\xD5\xC5"
                                        "01")));
    EXPECT_EQ(PortText(1001), "USB口1001");
    EXPECT_EQ(PortText(1000), "USB口1000");
    EXPECT_EQ(PortText(16), "串口16");
    EXPECT_EQ(FaceFileBase(std::string("a\0b/c", 5)), "abc");
    EXPECT_EQ(FaceFileBase("..."), "...");
    EXPECT_EQ(FaceFileBase(".."), "");
}

}  // namespace
