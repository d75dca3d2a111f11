/*
 * Tests the one-key input engine against a fake registrar, a fake typist and a fake timer. Each
 * test writes the two GBK ini files, drives the engine through WMHotKey or StartItemInput, then
 * steps the 25 ms timer by hand with Tick and compares the typist's log with what should have been
 * typed. Field texts show in that log as "focus:" and item entries as "fg:", "key:" or "list:".
 * SetUp installs callbacks that read the fixture's cardShown, card, prints and reports on each
 * call, so a test changes them between calls and the engine sees the new values.
 */
#include "OneKeyInput.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CardFieldTexts.h"
#include "OneKeyTestSupport.h"
#include "settings/IniHelpers.h"

using namespace onekeytest;
using Events = std::vector<std::string>;

namespace {

// Virtual-key codes of the modifiers; putting them in typist.down makes the fake typist report
// them held, which holds back typing.
constexpr int kCtrl = 17, kShift = 16, kAlt = 18;

class OneKeyInputTest : public testsupport::TestFolder {
protected:
    OneKeyInputTest() : TestFolder("onekey_") {}
    // The callbacks capture this, so they read the fixture's fields when called, not as they were
    // in SetUp; the engine is built after the paths exist because it takes them.
    void SetUp() override {
        TestFolder::SetUp();
        quillet = Path("Quillet.ini");
        items = Path("OneKeyInput.ini");
        engine = std::make_unique<OneKeyInput>(registrar, typist, ticker, quillet, items);
        engine->isCardShown = [this] { return cardShown; };
        engine->shownCard = [this] { return card; };
        engine->printCard = [this] { ++prints; };
        engine->reportUnregistered = [this](const std::string& text) { reports.push_back(text); };
    }
    // One timeout of the input timer: only while it is on, and at 25 ms.
    void Tick() {
        // A tick while the timer is off would hide that the engine had already stopped it, so Tick
        // fails instead.
        ASSERT_TRUE(ticker.active) << "the timer is off";
        ASSERT_EQ(ticker.interval, 25);
        ticker.Tick();
    }

    std::string quillet, items;
    FakeRegistrar registrar;
    FakeTypist typist;
    FakeTicker ticker;
    std::unique_ptr<OneKeyInput> engine;
    // True by default, so hot keys act; tests set it false to check that nothing happens without a
    // card.
    bool cardShown = true;
    // The default card types as 张三, 11010119800101123X, 男, 1980-01-01, 北京市东城区1号, 东城分局,
    // 2010.01.01-2020.01.01 and 汉 in the cases below.
    CardTextRecord card = MakeCard();
    int prints = 0;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(OneKeyInputTest, FieldHotKeysRegisterFromTheirTexts) {
    WriteGbkIni(quillet,
                "[HotKey]\n"
                "NameKey=Ctrl+Alt+F5\n"
                "IdKey=Ctrl+Page Up\n"
                "SexKey=Ctrl\n"
                "BirthKey=\n"
                "AddrKey=Alt+Nothing\n"
                "PrintKey=F9\n");
    // an earlier registration of the sex key, and one of the birth key
    registrar.Register(kSexHotKey, kHotKeyAlt, 65);
    // These earlier registrations make the unregister calls of RegisterFieldHotKeys visible; calls
    // is cleared so that only its own calls are compared.
    registrar.Register(kBirthHotKey, kHotKeyAlt, 66);
    // A key in taken makes the fake's Register fail for it.
    registrar.taken.insert(HotKey{120, 0});  // another program holds F9
    registrar.calls.clear();

    engine->RegisterFieldHotKeys();
    // Only the name and id keys register; the birth key keeps its earlier Alt+66 because its text
    // is empty, while "Ctrl" and "Alt+Nothing" parse to code 0 and only unregister.
    EXPECT_EQ(registrar.registered, (std::map<int, HotKey>{{kNameHotKey, {116, kHotKeyCtrl | kHotKeyAlt}},
                                                           {kIdHotKey, {33, kHotKeyCtrl}},
                                                           {kBirthHotKey, {66, kHotKeyAlt}}}));
    // "Ctrl" alone and a key without a name drop the old key and register nothing (code 0 would take
    // every key); an empty text leaves the id alone
    EXPECT_EQ(registrar.calls,
              (Events{"unregister 11001", "register 11001", "unregister 11002", "register 11002",
                      "unregister 11003", "unregister 11005", "unregister 11007", "register 11007"}));
    ASSERT_EQ(reports.size(), 1u);
    // The failing print key is reported once, through the engine's own report text.
    EXPECT_EQ(reports[0], OneKeyInput::UnregisteredText({"F9"}));

    // the same failure again is not reported again; a new one is, alone
    engine->RegisterFieldHotKeys();
    EXPECT_EQ(reports.size(), 1u);
    // A second failing key is reported with its own text only; F9, still failing, is not named
    // again.
    WriteIniValue("HotKey", "NationKey", "Shift+F10", quillet);
    registrar.taken.insert(HotKey{121, kHotKeyShift});
    engine->RegisterFieldHotKeys();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], OneKeyInput::UnregisteredText({"Shift+F10"}));
    // once the key registered, a later failure of it is news again
    registrar.taken.clear();
    engine->RegisterFieldHotKeys();
    EXPECT_TRUE(registrar.registered.count(kPrintHotKey));
    registrar.taken.insert(HotKey{120, 0});
    engine->RegisterFieldHotKeys();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], OneKeyInput::UnregisteredText({"F9"}));

    // Unregistering drops every field key, the kept birth key too.
    engine->UnregisterFieldHotKeys();
    EXPECT_TRUE(registrar.registered.empty());
}

TEST_F(OneKeyInputTest, ItemHotKeysOfEnabledItemsOneToEight) {
    // Item ids are 21000 plus the section number: 1, 2 and 8 register; 3 has no key code, 4 is
    // disabled and 9 lies outside one to eight.
    WriteGbkIni(items,
                "[1]\nKey=Ctrl+1\nEnable=1\n"
                "[2]\nKey=Ctrl+2\nEnable=1\n"
                "[3]\nKey=Ctrl\nEnable=1\n"
                "[4]\nKey=Ctrl+4\nEnable=0\n"
                "[8]\nKey=Alt+8\nEnable=1\n"
                "[9]\nKey=Ctrl+9\nEnable=1\n");
    engine->RegisterItemHotKeys();
    EXPECT_EQ(registrar.registered,
              (std::map<int, HotKey>{
                  {21001, {49, kHotKeyCtrl}}, {21002, {50, kHotKeyCtrl}}, {21008, {56, kHotKeyAlt}}}));
    // a disabled item keeps the hot key it had
    WriteIniValue("2", "Enable", "0", items);
    registrar.calls.clear();
    engine->RegisterItemHotKeys();
    EXPECT_TRUE(registrar.registered.count(21002));
    EXPECT_EQ(std::count(registrar.calls.begin(), registrar.calls.end(), "unregister 21002"), 0);

    // item 9, enabled with a key, never reacts: it is not registered, and its id starts nothing
    WriteIniValue("9", "ItemText", "姓名|", items);
    engine->WMHotKey(21009);
    EXPECT_FALSE(ticker.active);
    EXPECT_EQ(engine->RunningItem(), 0);
}

TEST_F(OneKeyInputTest, FieldHotKeysTypeOnceTheModifiersAreUp) {
    struct Case {
        int id;
        CardTexts card;
        std::string typed;
    } cases[] = {
        {kNameHotKey, {}, "张三"},
        {kIdHotKey, {}, "11010119800101123X"},
        {kSexHotKey, {}, "男"},
        {kBirthHotKey, {}, "1980-01-01"},
        {kAddressHotKey, {}, "北京市东城区1号"},
        {kDepartmentHotKey, {}, "东城分局"},
        {kValidityHotKey, {}, "2010.01.01-2020.01.01"},
        {kNationHotKey, {}, "汉"},
        {kValidityHotKey, {.to = "长期"}, "2010.01.01-长期"},
        {kValidityHotKey, {.from = "2010011", .to = "2020010"}, "2010.01.1-2020010"},
        {kBirthHotKey, {.birth = "1980"}, "1980--"},
    };
    // Each case takes three ticks: Ctrl and Alt down, Alt alone down, then nothing down, and only
    // the third types. Worked values: a from of "2010011" gives "2010.01.1", and a birth of "1980"
    // gives "1980--", pieces as far as the text goes.
    for (const Case& c : cases) {
        card = MakeCard(c.card);
        typist.down = {kCtrl, kAlt};
        engine->WMHotKey(c.id);
        EXPECT_TRUE(ticker.active) << c.id;
        Tick();
        typist.down = {kAlt};
        Tick();
        EXPECT_TRUE(typist.events.empty()) << c.id;  // still held: nothing typed
        typist.down.clear();
        Tick();
        EXPECT_EQ(typist.Take(), Events{"focus:" + c.typed}) << c.id;
        EXPECT_FALSE(ticker.active) << c.id;
    }
}

TEST_F(OneKeyInputTest, FieldsPressedTogetherAreTypedWholeInTheOrderOfTheirKeys) {
    // Name, ID number and address pressed at once; the typist can type only part of a text, or nothing,
    // when a key went down meanwhile or keys are still in use: the rest comes first at the next tick.
    typist.down = {kCtrl};
    for (int id : {kNameHotKey, kIdHotKey, kAddressHotKey}) engine->WMHotKey(id);
    // WMHotKey only queues the three texts; nothing is typed before a tick.
    EXPECT_EQ(engine->PendingFieldTexts(), 3u);
    Tick();
    typist.down.clear();
    // Each entry of parts is used by one typing call: 0 types nothing and 3 types only 张; once
    // parts is used up, whole texts go out. So the ticks give nothing, 张, nothing, then the rest 三
    // followed by the id and the address.
    typist.parts = {0, 3, 0};
    for (const Events& tick : {Events{}, Events{"focus:张"}, Events{},
                               Events{"focus:三", "focus:11010119800101123X", "focus:北京市东城区1号"}}) {
        Tick();
        EXPECT_EQ(typist.Take(), tick);
    }
    EXPECT_FALSE(ticker.active);
    EXPECT_EQ(engine->PendingFieldTexts(), 0u);

    // an item's text typed in part is finished before a field key pressed meanwhile is typed
    WriteGbkIni(items, "[1]\nItemText=住址|Tab键|姓名|\n");
    engine->StartItemInput(21001);
    // parts of 6 lets only 北京 of the item's address out in this tick.
    typist.parts = {6};
    Tick();
    EXPECT_EQ(typist.Take(), Events{"fg:北京"});
    engine->WMHotKey(kNationHotKey);
    Tick();
    // The item's partly typed address finishes first, then the waiting nation text, and the item's
    // Tab ends the tick.
    EXPECT_EQ(typist.Take(), (Events{"fg:市东城区1号", "focus:汉", "key:9"}));
    Tick();
    EXPECT_EQ(typist.Take(), Events{"fg:张三"});
    EXPECT_FALSE(ticker.active);
}

TEST_F(OneKeyInputTest, KeysHeldBackAfterAHotKeyGoOnAfterItsText) {
    // "pass": the keys pressed after the oldest hot key not answered go on; "release": all that are left
    typist.logReleases = true;
    // Ctrl is held when both keys arrive, so the first tick neither types nor passes anything.
    typist.down = {kCtrl};
    for (int id : {kIdHotKey, kNameHotKey}) engine->WMHotKey(id);
    Tick();  // the modifier is still down: nothing typed, nothing let through
    EXPECT_TRUE(typist.Take().empty());
    typist.down.clear();
    typist.parts = {4};
    Tick();
    EXPECT_EQ(typist.Take(), Events{"focus:1101"});
    typist.refuseReleases = 1;  // a key is down when the texts are out: the next tick tries again
    Tick();
    // Each hot key's held-back keys pass right after its own text; the final release is refused,
    // so the timer stays on for one more tick.
    EXPECT_EQ(typist.Take(), (Events{"focus:0119800101123X", "pass", "focus:张三", "pass"}));
    EXPECT_TRUE(ticker.active);
    Tick();
    EXPECT_EQ(typist.Take(), Events{"release"});
    EXPECT_FALSE(ticker.active);

    // a key that types nothing, pressed while texts wait, is answered in its turn
    typist.down = {kCtrl};
    for (int id : {kNameHotKey, kPrintHotKey, kIdHotKey}) engine->WMHotKey(id);
    // Print runs at once even while the name text waits, yet its "pass" comes in its turn, between
    // the name and the id.
    EXPECT_EQ(prints, 1);
    typist.down.clear();
    Tick();
    EXPECT_EQ(typist.Take(),
              (Events{"focus:张三", "pass", "pass", "focus:11010119800101123X", "pass", "release"}));

    // an item: after its last entry
    WriteGbkIni(items, "[1]\nItemText=姓名|Tab键|住址|\n");
    engine->WMHotKey(21001);
    Tick();
    // The item's Tab ends the tick and no pass follows it; the pass waits for the item's last
    // entry.
    EXPECT_EQ(typist.Take(), (Events{"fg:张三", "key:9"}));
    Tick();
    EXPECT_EQ(typist.Take(), (Events{"fg:北京市东城区1号", "pass", "release"}));
    EXPECT_FALSE(ticker.active);

    // keys that type nothing let the keys through at once: print (before printing), no card
    engine->WMHotKey(kPrintHotKey);
    EXPECT_EQ(typist.Take(), (Events{"pass", "release"}));
    EXPECT_EQ(prints, 2);
    cardShown = false;
    engine->WMHotKey(kNameHotKey);
    EXPECT_EQ(typist.Take(), (Events{"pass", "release"}));
    // With the release refused once, the engine turns on the timer to retry it, although there is
    // no text to type.
    typist.refuseReleases = 1;
    engine->WMHotKey(kNameHotKey);
    EXPECT_EQ(typist.Take(), Events{"pass"});
    EXPECT_TRUE(ticker.active);
    Tick();
    EXPECT_EQ(typist.Take(), Events{"release"});
    EXPECT_FALSE(ticker.active);
}

TEST_F(OneKeyInputTest, PrintKeyPrintsAtOnceAndNothingWorksWithoutACard) {
    // Print needs no typing, so it starts no timer.
    engine->WMHotKey(kPrintHotKey);
    EXPECT_EQ(prints, 1);
    EXPECT_FALSE(ticker.active);

    cardShown = false;
    WriteGbkIni(items, "[1]\nItemText=姓名|\n");
    // Without a card, none of the three keys acts: no print, no queued text and no running item.
    for (int id : {kNameHotKey, kPrintHotKey, 21001}) engine->WMHotKey(id);
    EXPECT_EQ(prints, 1);
    EXPECT_FALSE(ticker.active);
    EXPECT_EQ(engine->PendingFieldTexts(), 0u);
    EXPECT_EQ(engine->RunningItem(), 0);
}

TEST_F(OneKeyInputTest, ATrailingLeadByteIsTypedAsAReplacementCharacter) {
    // 张 and the lead byte of 三 (the record's own setter would not cut a character)
    const std::string bytes = platform::Utf8ToGbk("张三").substr(0, 3);
    // The name buffer is cleared first, so no bytes of the default name follow the cut one.
    std::memset(card.name, 0, sizeof card.name);
    std::memcpy(card.name, bytes.data(), bytes.size());
    engine->WMHotKey(kNameHotKey);
    Tick();
    // The lone lead byte comes out as the UTF-8 of U+FFFD after 张.
    EXPECT_EQ(typist.Take(), Events{"focus:张\xEF\xBF\xBD"});
}

TEST_F(OneKeyInputTest, ItemTypesFieldsAndOneKeyPerTick) {
    WriteGbkIni(items, "[1]\nItemText=姓名|Tab键|身份证号|\n");
    // A held Shift delays an item just as it delays field texts.
    typist.down = {kShift};
    engine->WMHotKey(21001);
    EXPECT_EQ(engine->RunningItem(), 1);
    EXPECT_EQ(engine->RemainingSequence(), (std::deque<int>{kItemName, kItemTab, kItemIdNumber}));
    Tick();
    EXPECT_TRUE(typist.events.empty());
    typist.down.clear();
    Tick();
    // The name and then the Tab go out in one tick, and the Tab ends it.
    EXPECT_EQ(typist.Take(), (Events{"fg:张三", "key:9"}));
    EXPECT_TRUE(ticker.active);
    Tick();
    EXPECT_EQ(typist.Take(), (Events{"fg:11010119800101123X"}));
    // The timer stops in the tick that empties the sequence.
    EXPECT_FALSE(ticker.active);
    EXPECT_TRUE(engine->RemainingSequence().empty());
}

TEST_F(OneKeyInputTest, EveryNavigationKeyEndsItsTick) {
    WriteGbkIni(items, "[2]\nItemText=Tab键|Enter键|←键|→键|↑键|↓键|签发机关|\n");
    engine->StartItemInput(21002);
    // The six navigation entries go out one per tick as codes 9, 13, 37, 39, 38 and 40, and the
    // department text follows in the seventh tick.
    for (const char* expected : {"key:9", "key:13", "key:37", "key:39", "key:38", "key:40"}) {
        Tick();
        EXPECT_EQ(typist.Take(), Events{expected});
    }
    Tick();
    EXPECT_EQ(typist.Take(), Events{"fg:东城分局"});
    EXPECT_FALSE(ticker.active);
}

TEST_F(OneKeyInputTest, SexAndNationAsTextOrListChoice) {
    struct Case {
        const char* what;
        std::string section;
        CardTexts card;
        std::vector<Events> ticks;
    } cases[] = {
        {"sex as text", "SexType=0\nItemText=性别|住址|\n", {}, {{"fg:男", "fg:北京市东城区1号"}}},
        {"sex in the list",
         "SexType=1\nSexList=男|女\nItemText=性别|住址|\n",
         {.sex = "女"},
         {{"list:38", "list:40"}, {"fg:北京市东城区1号"}}},
        {"sex first in the list",
         "SexType=1\nSexList=男|女\nItemText=性别|住址|\n",
         {},
         {{"list:38"}, {"fg:北京市东城区1号"}}},
        {"sex not in the list",
         "SexType=1\nSexList=男|女\nItemText=性别|住址|\n",
         {.sex = "未知"},
         {{"list:38", "fg:北京市东城区1号"}}},
        {"nation as text", "NationType=0\nItemText=民族|\n", {.nation = "回"}, {{"fg:回"}}},
        {"nation in the list",
         "NationType=1\nNationList=汉族|蒙古族|回族|\nItemText=民族|姓名|\n",
         {.nation = "回"},
         {{"list:38", "list:38", "list:38", "list:38", "list:40", "list:40"}, {"fg:张三"}}},
        {"nation not in the list",
         "NationType=1\nNationList=汉族|蒙古族|\nItemText=民族|姓名|\n",
         {.nation = "回"},
         {{"fg:张三"}}},
        {"a type that is not a number types", "SexType=x\nItemText=性别|\n", {}, {{"fg:男"}}},
    };
    // In the list cases the engine first presses up (38), then presses down (40) once for each
    // place the chosen name sits below the first. 回 selects 回族, the third name, so it takes two
    // downs, and a list name need not equal the card's text exactly. A nation missing from the
    // list types nothing and goes on to the next entry.
    for (const Case& c : cases) {
        WriteGbkIni(items, "[3]\n" + c.section);
        card = MakeCard(c.card);
        engine->StartItemInput(21003);
        for (const Events& tick : c.ticks) {
            Tick();
            EXPECT_EQ(typist.Take(), tick) << c.what;
        }
        EXPECT_FALSE(ticker.active) << c.what;
    }
}

TEST_F(OneKeyInputTest, DefaultNationListChoosesByPosition) {
    // The list and the item text are written in GBK, the encoding the ini files use throughout
    // these tests.
    WriteIniValue("4", "NationType", "1", items);
    WriteIniValue("4", "NationList", platform::Utf8ToGbk(DefaultNationList()), items);
    WriteIniValue("4", "ItemText", platform::Utf8ToGbk("民族|"), items);
    card = MakeCard({.nation = "壮"});  // 8th of the 58
    engine->StartItemInput(21004);
    Tick();
    const Events events = typist.Take();
    // up to the top of the list (58 names and the empty piece after the last "|"), then 7 down
    ASSERT_EQ(events.size(), 59u + 7u);
    EXPECT_EQ(std::count(events.begin(), events.begin() + 59, "list:38"), 59);
    EXPECT_EQ(std::count(events.begin() + 59, events.end(), "list:40"), 7);
}

TEST_F(OneKeyInputTest, DatesInTheItemsFormat) {
    // DateType 4 writes year, month and day with 年月日; a to of 长期 stays as it is, and the validity
    // joins its two parts with a space.
    WriteGbkIni(items, "[5]\nDateType=4\nItemText=出生日期|开始日期|结束日期|有效期限|\n");
    card = MakeCard({.to = "长期"});
    engine->StartItemInput(21005);
    Tick();
    EXPECT_EQ(typist.Take(),
              (Events{"fg:1980年01月01日", "fg:2010年01月01日", "fg:长期", "fg:2010年01月01日 长期"}));
}

TEST(ItemDateFormats, DateAndValidityTable) {
    const std::string birth = "19800101";
    struct Case {
        int dateType;
        std::string date;
    } dates[] = {{0, "19800101"},       {1, "1980-01-01"}, {2, "1980.01.01"}, {3, "1980/01/01"},
                 {4, "1980年01月01日"}, {5, "19800101"},   {-1, "19800101"}};
    // Types 0 and 5 and the out-of-range -1 keep the eight digits unchanged.
    for (const Case& c : dates)
        EXPECT_EQ(platform::GbkToUtf8(FormatItemDate(birth, c.dateType)), c.date) << c.dateType;
    EXPECT_EQ(platform::GbkToUtf8(FormatItemDate(platform::Utf8ToGbk("长期"), 1)), "长期");
    EXPECT_EQ(FormatItemDate("198001", 1), "1980-01-");  // pieces as far as the text goes

    struct Validity {
        int dateType, limitChar;
        std::string text;
    } validities[] = {
        {1, 0, "2010-01-01 2020-01-01"},
        {1, 1, "2010-01-01-2020-01-01"},
        {0, 2, "20100101.20200101"},
        {3, 7, "2010/01/01/2020/01/01"},
        {4, 9, "2010年01月01日年2020年01月01日"},
        {0, 3, "2010010120200101"},
    };
    // limitChar sets the character between the two dates: 0 gives a space, 3 gives nothing, and
    // the other rows show what goes between as their expected texts.
    for (const Validity& v : validities)
        EXPECT_EQ(platform::GbkToUtf8(FormatItemValidity("20100101", "20200101", v.dateType, v.limitChar)),
                  v.text)
            << v.dateType << "/" << v.limitChar;
}

TEST_F(OneKeyInputTest, SequencesSkipUnknownEntriesAndANewItemReplacesTheRunningOne) {
    WriteGbkIni(items,
                "[6]\nItemText=姓名|bogus||Tab键|住址|\n"
                "[7]\nItemText=身份证号|\n"
                "[8]\nItemText=|x|\n");
    // Entries with no known name, "bogus" and the empty one, are dropped when the sequence is
    // built.
    engine->StartItemInput(21006);
    EXPECT_EQ(engine->RemainingSequence(), (std::deque<int>{kItemName, kItemTab, kItemAddress}));
    Tick();
    EXPECT_EQ(typist.Take(), (Events{"fg:张三", "key:9"}));
    // Starting item 7 drops item 6's remaining address: the next tick types only item 7's id
    // number.
    engine->WMHotKey(21007);
    EXPECT_EQ(engine->RunningItem(), 7);
    Tick();
    EXPECT_EQ(typist.Take(), (Events{"fg:11010119800101123X"}));
    EXPECT_FALSE(ticker.active);

    // an item without entries starts nothing; one out of range neither
    engine->StartItemInput(21008);
    EXPECT_FALSE(ticker.active);
    engine->StartItemInput(21000);
    engine->StartItemInput(21009);
    EXPECT_EQ(engine->RunningItem(), 8);
    EXPECT_FALSE(ticker.active);
}

TEST_F(OneKeyInputTest, FieldTextWaitingWhileAnItemRuns) {
    WriteGbkIni(items, "[1]\nItemText=姓名|Tab键|住址|\n");
    engine->StartItemInput(21001);
    Tick();
    EXPECT_EQ(typist.Take(), (Events{"fg:张三", "key:9"}));
    engine->WMHotKey(kNationHotKey);
    Tick();
    // The field text pressed between two of the item's entries is typed before the item's next
    // entry, in the same tick.
    EXPECT_EQ(typist.Take(), (Events{"focus:汉", "fg:北京市东城区1号"}));
    EXPECT_FALSE(ticker.active);
}

TEST_F(OneKeyInputTest, SavingTheConfigPageWritesTheEditsAndDropsTheFieldKeys) {
    WriteGbkIni(quillet, "[HotKey]\nNameKey=Ctrl+1\n");
    engine->RegisterFieldHotKeys();
    ASSERT_TRUE(registrar.registered.count(kNameHotKey));
    // The nine edits are written in this order: Id, Name, Addr, Print, Sex, Birth, Department,
    // Validate, Nation.
    const std::array<std::string, 9> edits = {"Ctrl+I", "Ctrl+N", "Ctrl+A", "Ctrl+P", "Ctrl+S",
                                              "Ctrl+B", "Ctrl+D", "Ctrl+V", ""};
    // Saving drops every registered field key, and nothing registers again until
    // RegisterFieldHotKeys is called.
    EXPECT_TRUE(engine->SaveFieldHotKeys(edits));
    EXPECT_TRUE(registrar.registered.empty());
    EXPECT_EQ(ReadIniValue("HotKey", "IdKey", quillet), "Ctrl+I");
    EXPECT_EQ(ReadIniValue("HotKey", "NameKey", quillet), "Ctrl+N");
    EXPECT_EQ(ReadIniValue("HotKey", "AddrKey", quillet), "Ctrl+A");
    EXPECT_EQ(ReadIniValue("HotKey", "PrintKey", quillet), "Ctrl+P");
    EXPECT_EQ(ReadIniValue("HotKey", "SexKey", quillet), "Ctrl+S");
    EXPECT_EQ(ReadIniValue("HotKey", "BirthKey", quillet), "Ctrl+B");
    EXPECT_EQ(ReadIniValue("HotKey", "DepartmentKey", quillet), "Ctrl+D");
    EXPECT_EQ(ReadIniValue("HotKey", "ValidateKey", quillet), "Ctrl+V");
    EXPECT_EQ(ReadIniValue("HotKey", "NationKey", quillet), "");
    EXPECT_EQ(ReadHotKeyEditTexts(quillet), edits);
    // back on the read-card page they register again
    engine->RegisterFieldHotKeys();
    // Eight keys register again, because the nation edit was saved empty.
    EXPECT_EQ(registrar.registered.size(), 8u);
}
