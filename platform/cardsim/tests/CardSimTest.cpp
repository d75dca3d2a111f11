/*
 * Tests the photo codec directly, then loads the simulated reader and photo-decoder libraries and
 * drives them through their exported functions. Fixture tests write a scenario file into a private
 * temporary folder that stands in for the executable folder. They then check both the return codes
 * and the files the libraries leave there. TwoColours provides a picture whose layout survives the
 * coarse grid, so decoded pixels can be checked by position.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CardRecords.h"
#include "CardScenario.h"
#include "DynamicLibrary.h"
#include "Paths.h"
#include "WltCodec.h"

namespace fs = std::filesystem;
using namespace cardsim;

namespace {

// Top half red, bottom half blue; with h 5, rows 0 and 1 are red (y < 2) and rows 2 to 4 are blue.
RgbImage TwoColours(int w, int h) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.bgr[(static_cast<size_t>(y) * w + x) * 3];
            if (y < h / 2) {
                p[0] = 0, p[1] = 0, p[2] = 255;  // red on top
            } else {
                p[0] = 255, p[1] = 0, p[2] = 0;  // blue below
            }
        }
    return img;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next call reads them.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<uint8_t> b;
    // A failed read is reported here and yields an empty vector, so the caller's comparison also
    // fails.
    EXPECT_TRUE(ReadWholeFile(p.string(), b)) << p;
    return b;
}

// A fresh executable folder per test; the simulator libraries are loaded from the build folder.
class CardSim : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the environment variable is set, so it keeps the build folder rather than
        // the temporary one.
        binDir_ = platform::ExecutableDir();
        // The process id and test name keep concurrent runs and different tests out of each
        // other's folders; remove_all clears what an aborted run left.
        dir_ = fs::temp_directory_path() / ("cardsim_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ORVANE_EXE_DIR");
        fs::remove_all(dir_);
    }
    // The scenario file goes into dir_, the folder the libraries are expected to look in once the
    // variable is set (checked in ScenarioFileParsing).
    void Scenario(const std::string& text) { std::ofstream(dir_ / "cardsim.ini") << text; }
    platform::DynamicLibrary Lib(const char* name) {
        platform::DynamicLibrary lib;
        EXPECT_TRUE(lib.LoadPath(binDir_ + "/lib" + name + ".so")) << lib.Error();
        return lib;
    }

    std::string binDir_;
    fs::path dir_;
};

}  // namespace

TEST(WltCodec, RoundTripKeepsTheLayoutOfThePhoto) {
    // From a 300 x 370 source, grid rows 0 to 11 are pure red and 13 to 24 pure blue, since only
    // row 12 straddles the split at y 185.
    const auto wlt = EncodeWlt(TwoColours(300, 370));
    ASSERT_EQ(wlt.size(), 1024u);
    RgbImage out;
    ASSERT_EQ(DecodeWlt(wlt, out), kWltOk);
    ASSERT_EQ(out.width, kPhotoWidth);
    ASSERT_EQ(out.height, kPhotoHeight);
    auto px = [&](int x, int y) { return &out.bgr[(static_cast<size_t>(y) * out.width + x) * 3]; };
    // Row 10 maps to grid 1.58 and row 120 to 23.41, so both blend only pure cells and come out at
    // 255 and 0.
    EXPECT_GE(px(50, 10)[2], 250);
    EXPECT_LE(px(50, 10)[0], 5);
    EXPECT_GE(px(50, 120)[0], 250);
    EXPECT_LE(px(50, 120)[2], 5);

    // an empty photo encodes as grey; damaged data is refused and leaves out untouched
    ASSERT_EQ(DecodeWlt(EncodeWlt(RgbImage{}), out), kWltOk);
    // Grey 128 packs to blue 16, which decodes to 16 * 255 / 31 = 132, within 4 of 128.
    EXPECT_NEAR(out.bgr[0], 128, 4);
    struct Case {
        size_t size;
        int at;
        uint8_t value;
        int expected;
    } cases[] = {
        {1024, 0, 'X', kWltBadFormat},     // magic
        {1024, 4, 2, kWltBadFormat},       // version
        {11, -1, 0, kWltBadFormat},        // shorter than the header
        {1024, 5, 0, kWltDecodeError},     // empty grid
        {1024, 9, 0x40, kWltDecodeError},  // decoded width beyond 1024
        {500, -1, 0, kWltDecodeError},     // cells cut off
    };
    for (const auto& c : cases) {
        auto bad = wlt;
        // Writing 0x40 at byte 9 makes the width 0x4000 + 102 = 16486. Size 500 falls short of the
        // 1012 bytes 500 cells need, and 11 is shorter than the header.
        bad.resize(c.size);
        if (c.at >= 0) bad[c.at] = c.value;
        // A copy of the last good result, compared afterwards to show a refused decode leaves out
        // unchanged.
        RgbImage untouched = out;
        EXPECT_EQ(DecodeWlt(bad, untouched), c.expected) << c.size << " " << c.at;
        EXPECT_EQ(untouched.bgr, out.bgr);
    }
}

TEST(WltCodec, BmpRoundTripAndRefusals) {
    const auto dir = fs::temp_directory_path() / ("cardsim_bmp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const RgbImage img = TwoColours(7, 5);  // 21-byte rows: padding to 24
    const auto bmp = EncodeBmp24(img);
    // 7 pixels give 21 bytes, padded to 24 per row, over 5 rows after the 54-byte header.
    EXPECT_EQ(bmp.size(), 54u + 24 * 5);
    WriteBytes(dir / "a.bmp", bmp);
    RgbImage back;
    ASSERT_TRUE(ReadBmp24((dir / "a.bmp").string(), back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.bgr, img.bgr);

    auto topDown = bmp;  // negative height: rows from the top
    const int32_t h = -5;
    // Overwrites the height field at offset 22 in place, leaving the stored rows in bottom-up
    // order.
    std::memcpy(&topDown[22], &h, 4);
    WriteBytes(dir / "b.bmp", topDown);
    ASSERT_TRUE(ReadBmp24((dir / "b.bmp").string(), back));
    EXPECT_EQ(back.bgr[0], 255);  // the first stored row (blue) is now the top one

    auto eightBit = bmp;
    // Byte 28 is the bit count; 100 bytes cannot hold five 24-byte rows after offset 54.
    eightBit[28] = 8;
    auto shortFile = bmp;
    shortFile.resize(100);
    for (auto* bad : {&eightBit, &shortFile}) {
        WriteBytes(dir / "c.bmp", *bad);
        EXPECT_FALSE(ReadBmp24((dir / "c.bmp").string(), back));
    }
    EXPECT_FALSE(ReadBmp24((dir / "missing.bmp").string(), back));
    fs::remove_all(dir);
}

TEST_F(CardSim, ScenarioFileParsing) {
    Scenario(
        "[Reader]\nPort=1003\nFatalPort=0x3ED\nSamId=05.01\nReadMs=-5\nLoop=1\n"
        "[Card1]\nName=张三\nIdNumber=11010519491231002X\nExtraAddress=新址\nPhoto=p.bmp\n"
        "[card2]\nStatus=128\nReads=0\nExtraStatus=7\n"
        "[Card4]\nName=unreached\n");
    // The assertions expect hex values to parse, a negative ReadMs to become 0, and Reads=0 to
    // become 1. They also expect section names to match in any case and cards to stop at the first
    // missing number, so Card4 after an absent Card3 is not read.
    const CardScenario sc = LoadCardScenario(ScenarioPath());
    EXPECT_EQ(ScenarioPath(), (dir_ / "cardsim.ini").string());
    EXPECT_EQ(sc.port, 1003);
    EXPECT_EQ(sc.fatalPort, 1005);
    EXPECT_EQ(sc.samId, "05.01");
    EXPECT_EQ(sc.readMs, 0);
    EXPECT_TRUE(sc.loop);
    ASSERT_EQ(sc.cards.size(), 2u);
    EXPECT_EQ(sc.cards[0].name, "\xD5\xC5\xC8\xFD");  // GBK
    EXPECT_EQ(sc.cards[0].extraStatus, 0x90);
    EXPECT_EQ(sc.cards[0].photoPath, (dir_ / "p.bmp").string());
    EXPECT_EQ(sc.cards[0].wltBytes, 1024);
    EXPECT_EQ(sc.cards[1].status, 128);
    EXPECT_EQ(sc.cards[1].reads, 1);
    EXPECT_EQ(sc.cards[1].extraStatus, 7);

    // A missing scenario file is expected to give no cards, not an error.
    EXPECT_TRUE(LoadCardScenario((dir_ / "none.ini").string()).cards.empty());
}

TEST_F(CardSim, ReaderQueueAndFiles) {
    Scenario(
        "[Reader]\nPort=5\nFatalPort=6\nIinsndn=ABC\n"
        "[Card1]\nReads=2\nName=A\nIdNumber=1\n[Card2]\nStatus=128\n[Card3]\nName=B\nPhotoFiles=0\n");
    auto lib = Lib("termb");
    auto init = lib.Function<int (*)(int)>("InitComm");
    auto read = lib.Function<int (*)(int)>("Read_Content");
    auto auth = lib.Function<int (*)()>("Authenticate");
    auto text = lib.Function<int (*)(void*)>("GetIdCardTxtInfo");
    auto name = lib.Function<int (*)(char*, int*)>("GetPeopleName");
    ASSERT_TRUE(init && read && auth && text && name);

    // Reading before InitComm is expected to fail with 0; port 4 is unknown and FatalPort 6 yields
    // -2.
    EXPECT_EQ(read(1), 0);  // no port open yet
    EXPECT_EQ(init(4), 0);
    EXPECT_EQ(init(6), -2);
    EXPECT_EQ(init(5), 1);
    EXPECT_EQ(auth(), 1);
    // Card1 answers twice (Reads=2), Card2 returns its status while the name stays A, Card3 (B)
    // follows, and reads after the queue ends give 0x80 with B still loaded.
    const int expected[] = {1, 1, 128, 1, 0x80, 0x80};
    const char* names[] = {"A", "A", "A", "B", "B", "B"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(read(1), expected[i]) << i;
        char buf[8] = {};
        int len = sizeof buf;
        EXPECT_EQ(name(buf, &len), 1);
        EXPECT_STREQ(buf, names[i]) << i;
        // After the second read of card A the photo files exist; they are removed so the later
        // check can show card B writes none.
        if (i == 1) {
            EXPECT_EQ(fs::file_size(dir_ / "XP.wlt"), 1024u);
            RgbImage zp;
            EXPECT_TRUE(ReadBmp24((dir_ / "zp.bmp").string(), zp));
            EXPECT_EQ(zp.width, kPhotoWidth);
            fs::remove(dir_ / "XP.wlt");
            fs::remove(dir_ / "zp.bmp");
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "zp.bmp"));  // card B leaves no photo files
    EXPECT_EQ(auth(), 0x80);

    // 0xEE marks bytes the call must not write.
    unsigned char record[1328];
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(text(record), 1);
    EXPECT_EQ(record[0], 'B');
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(record[303], 0);     // the text part is written whole
    EXPECT_EQ(record[304], 0xEE);  // the photo part is not touched
    // A read on port 5 is expected to write IINSNDN.bin, holding the Iinsndn text in its first 4
    // bytes.
    EXPECT_EQ(read(5), 1);
    const auto iinsndn = Bytes(dir_ / "IINSNDN.bin");
    ASSERT_EQ(iinsndn.size(), 29u);
    EXPECT_EQ(std::string(iinsndn.begin(), iinsndn.begin() + 4), std::string("ABC\0", 4));
}

TEST_F(CardSim, TextRecordIsTheSharedCardRecord) {
    // most fields longer than they hold, some so that the cut would fall inside a character
    Scenario("[Reader]\nPort=5\n[Card1]\nName=" + std::string(26, 'a') +
             "张三丰\nSex=男性男\nNation=汉族汉族汉族\nBirth=198012310\nAddress=" + std::string(69, 'x') +
             "地址\nIdNumber=11010519491231002X9\nAuthority=公安局公安局公安局公安局公安局公安局\n"
             "ValidFrom=20100101\nValidTo=长期有效\nReserve=R\nExtraAddress=新址\n");
    auto lib = Lib("termb");
    auto init = lib.Function<int (*)(int)>("InitComm");
    auto read = lib.Function<int (*)(int)>("Read_Content");
    auto text = lib.Function<int (*)(void*)>("GetIdCardTxtInfo");
    ASSERT_TRUE(init && read && text);
    ASSERT_EQ(init(5), 1);
    ASSERT_EQ(read(1), 1);
    // The parsed scenario supplies the expected values, so the test compares against the library's
    // own field widths.
    const ScenarioCard card = LoadCardScenario(ScenarioPath()).cards.at(0);

    CardDataRecord record;
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(text(&record), 1);
    struct Field {
        const char* name;
        std::string got, given;
        size_t width;
    } fields[] = {
        {"name", CardFieldText(record.text.name), card.name, sizeof record.text.name},
        {"sex", CardFieldText(record.text.sex), card.sex, sizeof record.text.sex},
        {"nation", CardFieldText(record.text.nation), card.nation, sizeof record.text.nation},
        {"birth", CardFieldText(record.text.birth), card.birth, sizeof record.text.birth},
        {"address", CardFieldText(record.text.address), card.address, sizeof record.text.address},
        {"idNumber", CardFieldText(record.text.idNumber), card.idNumber, sizeof record.text.idNumber},
        {"authority", CardFieldText(record.text.authority), card.authority, sizeof record.text.authority},
        {"validFrom", CardFieldText(record.text.validFrom), card.validFrom, sizeof record.text.validFrom},
        {"validTo", CardFieldText(record.text.validTo), card.validTo, sizeof record.text.validTo},
        {"reserve", CardFieldText(record.text.reserve), card.reserve, sizeof record.text.reserve},
        {"extraAddress", CardFieldText(record.text.extraAddress), "", sizeof record.text.extraAddress},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        // Each field is expected to be the given text cut to whole GBK characters within its width
        // minus one, leaving room for a terminator; extraAddress is expected to stay empty.
        EXPECT_EQ(f.got, std::string(platform::GbkPrefix(f.given, f.width - 1)));
        EXPECT_LT(f.got.size(), f.width);
    }
    EXPECT_EQ(CardFieldText(record.text.name), std::string(26, 'a') + "\xD5\xC5\xC8\xFD");  // 张三 of 张三丰
    // 69 x's plus the first byte of 地址 would exceed the width, so the whole character is dropped
    // rather than split.
    EXPECT_EQ(CardFieldText(record.text.address), std::string(69, 'x'));
    EXPECT_EQ(CardFieldText(record.text.birth), "19801231");
    EXPECT_EQ(record.photo[0], 0xEE);  // the photo part is not touched
}

TEST_F(CardSim, LoopingQueueStartsAgain) {
    Scenario("[Reader]\nPort=1001\nLoop=1\n[Card1]\nName=A\n[Card2]\nStatus=65\n");
    auto lib = Lib("termb");
    auto init = lib.Function<int (*)(int)>("InitComm");
    auto read = lib.Function<int (*)(int)>("Read_Content");
    ASSERT_EQ(init(1001), 1);
    // With Loop=1, reads after the last card start again at Card1.
    for (int expected : {1, 65, 1, 65, 1}) EXPECT_EQ(read(1), expected);
}

TEST_F(CardSim, GetBmpResults) {
    auto lib = Lib("WltRS");
    auto getBmp = lib.Function<int (*)(const char*, int)>("GetBmp");
    ASSERT_NE(getBmp, nullptr);
    const auto wlt = EncodeWlt(TwoColours(102, 126));
    WriteBytes(dir_ / "tt.wlt", wlt);
    // Upper-case .WLT passes the suffix check, and its bytes of 7 fail the magic test, giving -4.
    WriteBytes(dir_ / "junk.WLT", std::vector<uint8_t>(1024, 7));
    WriteBytes(dir_ / "tt.bin", wlt);
    struct Case {
        std::string path;
        int port;
        int expected;
    } cases[] = {
        {(dir_ / "tt.wlt").string(), 3, -6},   {(dir_ / "tt.bin").string(), 1, -2},
        {(dir_ / "none.wlt").string(), 1, -3}, {(dir_ / "junk.WLT").string(), 2, -4},
        {(dir_ / "tt.wlt").string(), 1, 1},
    };
    // Cases run in order: port 3 gives -6, the .bin name -2, a missing file -3, bad content -4,
    // and the valid file 1.
    for (const auto& c : cases) EXPECT_EQ(getBmp(c.path.c_str(), c.port), c.expected) << c.path;
    RgbImage decoded;
    ASSERT_EQ(DecodeWlt(wlt, decoded), kWltOk);
    // The written bitmap must match, byte for byte, the codec's own decode of the same grid.
    EXPECT_EQ(Bytes(dir_ / "tt.bmp"), EncodeBmp24(decoded));
    EXPECT_FALSE(fs::exists(dir_ / "junk.bmp"));
}
