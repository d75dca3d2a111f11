// The reader driver against the simulated reader SDK (libtermb.so / libWltRS.so of the build folder),
// linked into a fresh executable folder per test together with a scenario file.
#include "reader/TTessivo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/IniHelpers.h"
#include "Paths.h"
#include "files/ReadTextFile.h"
#include "reader/WltDecoder.h"

namespace fs = std::filesystem;

namespace {

// The expected name is spelled as the raw GBK bytes the reader stores, because the record fields
// are compared byte for byte.
const std::string kZhangSan = "\xD5\xC5\xC8\xFD";  // 张三 in GBK

// Gives each test its own folder under the temp directory and points ORVANE_EXE_DIR at it, so the
// code under test treats it as the executable's folder.
class TTessivoTest : public ::testing::Test {
protected:
    void SetUp() override {
        binDir_ = platform::ExecutableDir();
        // The pid and test name keep concurrent runs and different tests apart. remove_all clears
        // whatever a previous run left behind.
        root_ = fs::temp_directory_path() / ("tessivo_reader_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        UseFolder("exe");
    }
    // Unsetting the variable keeps the plain TEST cases from seeing a removed folder.
    // ReaderAborted is process-global, so it is reset for the next test.
    void TearDown() override {
        ::unsetenv("ORVANE_EXE_DIR");
        ReaderAborted = false;
        fs::remove_all(root_);
    }
    // Makes root/name the executable's folder, with the simulator libraries in it.
    void UseFolder(const std::string& name, bool withLibraries = true) {
        // UseFolder may be called again in one test, for each PortScan case or the "wrong" folder.
        // Each call moves dir_ and the environment variable to a fresh folder, so files from one
        // case do not show up in the next.
        dir_ = root_ / name;
        fs::create_directories(dir_);
        ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
        if (withLibraries) {
            // The libraries are symlinked from the build folder. withLibraries false leaves an
            // empty folder for the missing-library case.
            for (const char* lib : {"libtermb.so", "libWltRS.so"})
                fs::create_symlink(fs::path(binDir_) / lib, dir_ / lib);
        }
    }
    // The scenario goes into the current folder as cardsim.ini, so it must be written after
    // UseFolder and before the reader loads.
    void Scenario(const std::string& text) { std::ofstream(dir_ / "cardsim.ini") << text; }
    // A missing file reads as empty, as the ReadTextFile test shows.
    std::string File(const char* name) { return ReadTextFile((dir_ / name).string()); }
    std::vector<int> PortsTried(TTessivo& reader) {
        // Asks the loaded simulator library for its own exported port log. A library without that
        // export gives an empty list, which fails any case that expects ports.
        auto log = reader.SdkModule.Function<int (*)(int*, int)>("CardSim_PortLog");
        if (log == nullptr) return {};
        std::vector<int> ports(64);
        // The log call returns a count. Clipping it at 64 keeps resize from exposing slots the
        // call did not fill.
        ports.resize(std::min(64, log(ports.data(), 64)));
        return ports;
    }
    void LoadOk(TTessivo& reader) {
        // Seeding "x" proves LoadSdk clears the message on success. An ASSERT failing here returns
        // only from this helper, not from the calling test.
        std::string message = "x";
        ASSERT_TRUE(reader.LoadSdk(message));
        EXPECT_EQ(message, "");
    }

    std::string binDir_;
    fs::path root_;
    fs::path dir_;
};

// Both ends are included; for example, Range(1001, 1003) gives {1001, 1002, 1003}.
std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int p = first; p <= last; ++p) v.push_back(p);
    return v;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The expected tries show the scan order: 1001-1016 first, then 1-16, stopping at the first reader
// or at a fatal port. For example, "com2" tries 16 USB ports and then 1 and 2, 18 tries in all.
// "fatal" stops at 1005 before serial port 3 is reached, and "none" makes all 32 tries.
TEST_F(TTessivoTest, PortScan) {
    struct Case {
        const char* name;
        const char* reader;
        bool found;
        int port;
        bool aborted;
        std::vector<int> tried;
    } cases[] = {
        {"usb3", "Port=1003", true, 1003, false, Range(1001, 1003)},
        {"com2", "Port=2", true, 2, false, Concat(Range(1001, 1016), Range(1, 2))},
        {"fatal", "Port=3\nFatalPort=1005", false, 0, true, Range(1001, 1005)},
        {"fatalSerial", "Port=9\nFatalPort=4", false, 0, true, Concat(Range(1001, 1016), Range(1, 4))},
        {"none", "Port=0", false, 0, false, Concat(Range(1001, 1016), Range(1, 16))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseFolder(c.name);
        Scenario(std::string("[Reader]\n") + c.reader + "\n");
        TTessivo reader(1);
        LoadOk(reader);
        EXPECT_EQ(ScanPorts(reader), c.found);
        EXPECT_EQ(reader.Port, c.port);
        EXPECT_EQ(ReaderAborted.load(), c.aborted);
        EXPECT_EQ(PortsTried(reader), c.tried);
        // A found port is stored as Sys/PortNum in Quillet.ini of the current folder. A failed
        // scan leaves the value empty.
        const std::string stored = ReadIniValue("Sys", "PortNum", (dir_ / "Quillet.ini").string());
        EXPECT_EQ(stored, c.found ? std::to_string(c.port) : "");
        EXPECT_EQ(reader.PortSettings != nullptr, c.found);
        // TearDown runs only once per test, so the global is cleared here between cases.
        ReaderAborted = false;
    }
}

TEST_F(TTessivoTest, OpenPortResults) {
    Scenario("[Reader]\nPort=1001\nFatalPort=7\n");
    TTessivo reader(1);
    LoadOk(reader);
    // Setting the flag first shows that a successful open clears it.
    ReaderAborted = true;
    EXPECT_EQ(OpenPort(reader, 1001), 1);
    EXPECT_FALSE(ReaderAborted);  // cleared on every open
    EXPECT_EQ(OpenPort(reader, 5), 0);
    EXPECT_FALSE(ReaderAborted);
    // A port the scenario marks fatal gives -2 and sets the global abort flag.
    EXPECT_EQ(OpenPort(reader, 7), -2);
    EXPECT_TRUE(ReaderAborted);
}

TEST_F(TTessivoTest, ReadFillsTheRecordAndLeavesThePhoto) {
    Scenario(
        "[Reader]\nPort=1001\nSamId=05.01-20260101\n"
        "[Card1]\nName=张三\nSex=男\nNation=汉\nBirth=19800101\nAddress=北京市东城区示例路1号\n"
        "IdNumber=11010519491231002X\nAuthority=北京市公安局\nValidFrom=20100101\nValidTo=长期\n"
        "Reserve=R\nExtraAddress=新址路3号\n"
        "[Card2]\nStatus=128\n");
    TTessivo reader(1001);
    LoadOk(reader);
    ASSERT_EQ(OpenPort(reader, reader.Port), 1);
    // Filling every byte shows which fields the read overwrites. The read leaves extraAddress
    // empty, and only ReadExtraAddress below fills it.
    std::memset(&reader.Card, 0x5A, sizeof reader.Card);  // leftovers of an earlier card
    ASSERT_EQ(ReadCard(reader), 1);

    const CardTextRecord& t = reader.Card.text;
    EXPECT_EQ(CardFieldText(t.name), kZhangSan);
    EXPECT_EQ(CardFieldText(t.sex), "\xC4\xD0");  // 男
    EXPECT_EQ(CardFieldText(t.birth), "19800101");
    EXPECT_EQ(CardFieldText(t.idNumber), "11010519491231002X");
    EXPECT_EQ(CardFieldText(t.validTo), "\xB3\xA4\xC6\xDA");  // 长期
    EXPECT_EQ(CardFieldText(t.reserve), "R");
    EXPECT_EQ(CardFieldText(t.extraAddress), "");  // nothing of the earlier card stays

    // the photo field holds XP.wlt as read; photo.bmp is the decoded photo the read left
    const std::string wlt = File("XP.wlt");
    // The photo field takes exactly the 1024 bytes of the XP.wlt the read left.
    ASSERT_EQ(wlt.size(), 1024u);
    EXPECT_EQ(std::memcmp(reader.Card.photo, wlt.data(), 1024), 0);
    const std::string zp = File("zp.bmp");
    ASSERT_FALSE(zp.empty());
    EXPECT_EQ(File("photo.bmp"), zp);

    // the stored photo field decodes to the same bitmap later (database photo export)
    {
        // The stream is a temporary in its own block, so the file is flushed and closed before
        // GetBmp opens it.
        std::ofstream(dir_ / "zp2.wlt", std::ios::binary)
            .write(reinterpret_cast<const char*>(reader.Card.photo), sizeof reader.Card.photo);
    }
    WltDecoder decoder;
    // Result 1 is the "正确" entry of the kind-2 table. The decoder writes zp2.bmp next to the .wlt
    // file.
    EXPECT_EQ(decoder.GetBmp((dir_ / "zp2.wlt").string(), 1), 1);
    EXPECT_EQ(File("zp2.bmp"), zp);

    // extra address, then the SAM number as the device test reads it
    EXPECT_TRUE(ReadExtraAddress(reader));
    EXPECT_EQ(CardFieldText(t.extraAddress), "\xD0\xC2\xD6\xB7\xC2\xB7\x33\xBA\xC5");  // 新址路3号
    char sam[31] = {};
    // 0x90 is 144, the "操作成功" status in the kind-1 table. The zeroed 31-byte buffer keeps the
    // result terminated.
    EXPECT_EQ(reader.Sdk.GetSAMIDToStr(reader.Port, sam, 0), 0x90);
    EXPECT_STREQ(sam, "05.01-20260101");

    // the next read finds no card
    EXPECT_EQ(ReadCard(reader), 2);
    EXPECT_EQ(CardFieldText(t.name), kZhangSan);
}

// WltBytes=100 makes a short XP.wlt, so the photo field must hold those 100 bytes and zeros after
// them, none of the 0xAA prefill.
TEST_F(TTessivoTest, DamagedPhotoFiles) {
    Scenario(
        "[Reader]\nPort=1001\n"
        "[Card1]\nName=A\nWltBytes=100\n"
        "[Card2]\nName=B\nPhotoFiles=0\n");
    TTessivo reader(1);
    LoadOk(reader);
    ASSERT_EQ(OpenPort(reader, 1001), 1);
    std::memset(reader.Card.photo, 0xAA, sizeof reader.Card.photo);
    ASSERT_EQ(ReadCard(reader), 1);
    const std::string wlt = File("XP.wlt");
    ASSERT_EQ(wlt.size(), 100u);
    EXPECT_EQ(std::memcmp(reader.Card.photo, wlt.data(), 100), 0);
    for (size_t i = 100; i < sizeof reader.Card.photo; ++i) ASSERT_EQ(reader.Card.photo[i], 0) << i;
    ASSERT_TRUE(fs::exists(dir_ / "photo.bmp"));

    // card B leaves no photo files: the photo of card A must not stay behind as B's photo, and the photo
    // field is all zero
    std::memset(reader.Card.photo, 0xAA, sizeof reader.Card.photo);
    // PhotoFiles=0 makes the read remove the earlier photo.bmp and clear the whole photo field.
    ASSERT_EQ(ReadCard(reader), 1);
    EXPECT_EQ(CardFieldText(reader.Card.text.name), "B");
    EXPECT_FALSE(fs::exists(dir_ / "photo.bmp"));
    for (unsigned char b : reader.Card.photo) ASSERT_EQ(b, 0);
}

TEST_F(TTessivoTest, PhotoFilesTheReaderLibraryLeavesOpenAreMadePrivateAfterEachRead) {
    // a vendor's library writes the photo files with modes of its own
    Scenario("[Reader]\nPort=1001\nPhotoFileMode=0644\n[Card1]\nName=A\n");
    // The simulator writes photo files with mode 0644. A umask of 022 lets that mode stand, so the
    // checks below see the reader's own chmod. The decoder's output tt.bmp from a 0600 copy is
    // checked the same way.
    const mode_t old = ::umask(022);
    TTessivo reader(1001);
    LoadOk(reader);
    ASSERT_EQ(OpenPort(reader, 1001), 1);
    ASSERT_EQ(ReadCard(reader), 1);
    WltDecoder decoder;
    fs::copy_file(dir_ / "XP.wlt", dir_ / "tt.wlt");
    ASSERT_EQ(::chmod((dir_ / "tt.wlt").c_str(), 0600), 0);
    EXPECT_EQ(decoder.GetBmp((dir_ / "tt.wlt").string(), 1), 1);
    ::umask(old);
    // The umask is process-wide, so it is restored before the assertions, which may return early.
    for (const char* name : {"XP.wlt", "zp.bmp", "photo.bmp", "tt.bmp"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(TTessivoTest, ExtraAddressResults) {
    Scenario(
        "[Reader]\nPort=1001\nLoop=1\n"
        "[Card1]\nName=A\n"                    // no extra address: 0x91
        "[Card2]\nName=B\nExtraStatus=65\n");  // a failed extra-address read
    TTessivo reader(1001);
    LoadOk(reader);
    ASSERT_EQ(OpenPort(reader, reader.Port), 1);
    // Card1 has no extra address. The resulting 0x91 (145, "没有该项内容") counts as success and leaves
    // the field as it was, so "kept" survives.
    ASSERT_EQ(ReadCard(reader), 1);
    std::strcpy(reader.Card.text.extraAddress, "kept");
    EXPECT_TRUE(ReadExtraAddress(reader));
    EXPECT_EQ(CardFieldText(reader.Card.text.extraAddress), "kept");

    ASSERT_EQ(ReadCard(reader), 1);
    EXPECT_FALSE(ReadExtraAddress(reader));

    // 1002 is not the scenario's port, so the open inside ReadExtraAddress fails.
    reader.SetPort(1002);  // the port no longer opens
    EXPECT_FALSE(ReadExtraAddress(reader));
}

TEST_F(TTessivoTest, CloseAfterUseClosesThePort) {
    Scenario("[Reader]\nPort=1001\nLoop=1\n[Card1]\nName=A\n");
    TTessivo reader(1001);
    LoadOk(reader);
    ASSERT_EQ(OpenPort(reader, 1001), 1);
    ASSERT_EQ(ReadCard(reader), 1);
    // Authenticate answers 1 while the port is open and 0 once it is closed.
    EXPECT_EQ(reader.Sdk.Authenticate(), 1);  // still open
    reader.CloseAfterUse = true;
    ASSERT_EQ(ReadCard(reader), 1);
    EXPECT_EQ(reader.Sdk.Authenticate(), 0);  // closed
    // ReadExtraAddress opens the port itself and, with CloseAfterUse set, closes it again.
    EXPECT_TRUE(ReadExtraAddress(reader));    // opens the port itself
    EXPECT_EQ(reader.Sdk.Authenticate(), 0);
}

TEST_F(TTessivoTest, MissingLibraries) {
    UseFolder("empty", false);
    TTessivo reader(1);
    std::string message;
    // Without the library, every call below fails quietly: no crash, no port, ReadCard 2, and no
    // abort.
    EXPECT_FALSE(reader.LoadSdk(message));
    EXPECT_EQ(message, "错误：未打开termb.dll！请确保termb.dll与执行文件在同一目录下！");
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_EQ(OpenPort(reader, 1), 0);
    EXPECT_FALSE(ScanPorts(reader));
    EXPECT_EQ(ReadCard(reader), 2);
    EXPECT_FALSE(ReadExtraAddress(reader));
    EXPECT_FALSE(ReaderAborted);

    WltDecoder decoder;
    EXPECT_FALSE(decoder.Load(message));
    EXPECT_EQ(message, WltDecoder::kMissingMessage);
    EXPECT_EQ(decoder.GetBmp((dir_ / "x.wlt").string()), 0);

    // a library of that name without the reader's entry points is refused as a whole
    UseFolder("wrong", false);
    // libWltRS.so is linked under the reader library's name, so the load fails for lack of
    // InitComm. GetAppAddress is null afterwards, meaning no entry point from a partial load is
    // kept.
    fs::create_symlink(fs::path(binDir_) / "libWltRS.so", dir_ / "libtermb.so");
    EXPECT_FALSE(reader.LoadSdk(message));
    EXPECT_EQ(message, "错误：termb.dll缺少函数InitComm！");
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_EQ(reader.Sdk.GetAppAddress, nullptr);
}

TEST(TTessivoResultText, Table) {
    struct Case {
        int kind, code;
        const char* text;
    } cases[] = {
        {1, 1, "端口打开失败/端口尚未打开/端口号不合法"},
        {1, 2, "PC接收超时，在规定的时间内未接收到规定长度的数据。"},
        {1, 5, "该SAM串口不可用，只在SDT_GetCOMBaud时才有可能返回"},
        {1, 17, "SAM接收超时，在规定的时间内未接收到规定长度的数据。"},
        {1, 102, "KDC没有下载正式密钥"},
        {1, 128, "找卡不成功"},
        {1, 144, "操作成功"},
        {1, 145, "没有该项内容"},
        {1, 159, "返回找卡成功信息"},
        {1, 255, "未选择需要测试的函数！"},
        {1, 0, "未知的sdtapi.dll错误类型"},
        {1, 7, "未知的sdtapi.dll错误类型"},
        {1, -2, "未知的sdtapi.dll错误类型"},
        {2, 0, "读卡错误"},
        {2, 1, "正确"},
        {2, -1, "相片解码错误"},
        {2, -2, "wlt文件后缀错误"},
        {2, -3, "wlt文件打开错误"},
        {2, -4, "wlt文件格式错误"},
        {2, -5, "未知的WltRS.dll错误类型"},
        {2, -6, "设备连接错误"},
        {2, 144, "未知的WltRS.dll错误类型"},
        {0, 1, "未知的调用类型"},
        {3, 144, "未知的调用类型"},
    };
    // Kind 1 maps reader status codes and kind 2 maps decoder results. Unknown codes fall back to
    // a per-kind text, and unknown kinds to "未知的调用类型".
    for (const auto& c : cases)
        EXPECT_EQ(TTessivo::ResultText(c.kind, c.code), c.text) << c.kind << "/" << c.code;
}

TEST(TTessivoCreate, StartsClean) {
    // Set beforehand to show that the constructor clears the global flag.
    ReaderAborted = true;
    TTessivo reader(1);
    EXPECT_FALSE(ReaderAborted);
    EXPECT_FALSE(reader.CloseAfterUse);
    EXPECT_EQ(reader.Port, 1);
    EXPECT_EQ(reader.SamId[0], '\0');
    EXPECT_FALSE(reader.IsLoaded());
}

TEST(ReadTextFile, WholeRegularFilesOnly) {
    const fs::path dir = fs::temp_directory_path() / ("tessivo_readtext_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "bytes", std::ios::binary) << std::string("a\0b\r\n", 5);
    // The file comes back byte for byte, with the NUL and CRLF kept.
    EXPECT_EQ(ReadTextFile((dir / "bytes").string()), std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadTextFile((dir / "missing").string()), "");
    // Missing paths and folders both give an empty string.
    EXPECT_EQ(ReadTextFile((dir / "folder").string()), "");  // a folder gives empty, it does not throw
    fs::remove_all(dir);
}
