/*
 * Tests for the settings record: binding it to a Sys.ini file, loading it with the rules each key
 * has for defaults, spellings and ranges, saving the keys back, and handing out capture, temporary
 * and watermark names. The fixture points each folder variable at its own TestDir, so the record
 * only touches files under the test folder. Loaded is the usual entry point: it writes the given
 * text, calls EnsureFile and then Load, and returns the record. Load also writes the file, so many
 * checks read the saved text back with ReadAll or IniLoad. Looping tests remove the file after
 * each case so the next case starts from its own text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "CSystemInfo.h"
#include "OutputNames.h"
#include "IniEngine.h"
#include "TestDir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Creates or truncates the file; binary mode keeps the newlines as written. A failure is not
// reported.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
// Leaves an empty file, truncating one that already exists.
void Touch(const std::string& path) {
    WriteAll(path, "");
}

// 2024-03-05 09:07:02
std::tm FixedTime() {
    // tm_year counts from 1900 and tm_mon from 0. These fields make the date digits in the
    // expected names, and the fields left unset stay zero.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 2;
    return t;
}

// Every folder the record may touch lives in the test's own folder.
class SystemInfoTest : public ::testing::Test {
protected:
    // Only d and c are created here. user, common and exe are only pointed at, left for the code
    // under test to create or to find missing.
    void SetUp() override {
        fs::create_directories(dir.path() / "d");
        fs::create_directories(dir.path() / "c");
        ::setenv("ORVANE_DRIVE_D", (dir / "d").c_str(), 1);
        ::setenv("ORVANE_DRIVE_C", (dir / "c").c_str(), 1);
        ::setenv("ORVANE_USER_APPDATA", (dir / "user").c_str(), 1);
        ::setenv("ORVANE_COMMON_APPDATA", (dir / "common").c_str(), 1);
        ::setenv("ORVANE_EXE_DIR", (dir / "exe").c_str(), 1);
    }

    // A record bound to a Sys.ini holding text (no file when text is null), loaded.
    CSystemInfo Loaded(const char* text) {
        // ini is kept in the fixture so tests can read or remove the file afterwards. A null text
        // means no file at all, while "" means an empty file.
        ini = dir / "user/Sys.ini";
        fs::create_directories(dir / "user");
        if (text) WriteAll(ini, text);
        CSystemInfo s;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(s.EnsureFile(ini));
        EXPECT_TRUE(s.Load());
        return s;
    }
    // Loads a Sys.ini holding only key=value in section: field reads expected, and the file is saved with
    // it. The file is removed afterwards.
    void ExpectReadAndSaved(const char* section, const char* key, const char* value, int CSystemInfo::*field,
                            int expected) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        // Builds a one-key file such as "[IMAGE]\nXDPI=401\n".
        const std::string file = std::string("[") + section + "]\n" + key + "=" + value + "\n";
        CSystemInfo s = Loaded(file.c_str());
        EXPECT_EQ(s.*field, expected);
        // The saved file is parsed again, and the key must now hold the decimal of the expected
        // value. An out-of-range or non-numeric value is therefore written back as its default.
        const auto doc = platform::IniLoad(ini);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->Get(section, key).value_or(""), std::to_string(expected));
        fs::remove(ini);
    }

    TestDir dir;
    std::string ini;
};

// The text Load writes for a missing or empty file, compared byte for byte, so key order and the
// TRUE/FALSE versus true/false spellings are fixed per key. @FOLDER@ stands for the default
// folder, which depends on where the TestDir is.
const char kGoldenAfterEmptyLoad[] =
    "[FILE]\nFOLDPATH=@FOLDER@\nTypeofImageName=1\nPREFIX=IMG\nPRECHOOSE=IMG|TXT|JPG\n"
    "[IMAGE]\nXDPI=-1\nYDPI=-1\nJPGQuality=70\nINDEX=0\nNoiseSize=5\nDocCamWidth=-1\nDocCamHeight=-1\n"
    "PorCamWidth=-1\nPorCamHeight=-1\nAdvCamWidth=-1\nAdvCamHeight=-1\nCutLeft=0\nCutTop=0\nCutRight=0\n"
    "CutBottom=0\nIMG_FORMAT=0\nVDO_FORMAT=0\nPDFORTIF=0\nCUTPAGETYPE=0\nSHADOW=FALSE\n2IMAGEIN1=FALSE\n"
    "ISMUTICUTPAGE=FALSE\nDOCCHECK=FALSE\nBARCODETOFILE=FALSE\nDEFORMATION=FALSE\nMULTIDOC=FALSE\n"
    "COLOR=0\nDATEFOLDER=1\nCHANNELS=false\n"
    "[SOUND]\nPlay=true\n"
    "[Camera]\nExposure=-3\nStillCapture=false\nAutoExposure=true\n"
    "[WaterMark]\nDateMark=FALSE\nCustom=FALSE\nName=\nColor=255\nPosition=4\nSize=256\nTransparency=50\n"
    "[PRINT]\nTYPE=0\n"
    "[OTHER]\nENGOCR=FALSE\nROTATION=0\nMERGE=FALSE\nRECOGNIZE=FALSE\nSRC=TRUE\nKEYFUNC=0\nMJPGMODE=FALSE\n"
    "[Device]\nType=-1\n"
    "[POSITION]\nDocument=0,0,100,100\nPortrait=0,0,100,100\n"
    "[Language]\nCurrent=CN\n";

}  // namespace

// Constructor values differ from the defaults Load gives for missing keys. For example, xDpi is 96
// here and -1 after loading, jpegQuality 80 and 70, noiseSize 1 and 5. The record starts unbound.
TEST_F(SystemInfoTest, ConstructorValues) {
    CSystemInfo s;
    EXPECT_EQ(s.cameraModel, -1);
    EXPECT_EQ(s.exposure, -3);
    EXPECT_TRUE(s.autoExposure);
    EXPECT_EQ(s.prefix, "IMG");
    EXPECT_EQ(s.namingMode, 1);
    EXPECT_EQ(s.documentBox, (IntRect{0, 0, 100, 100}));
    EXPECT_EQ(s.xDpi, 96);
    EXPECT_EQ(s.jpegQuality, 80);
    EXPECT_EQ(s.dateFolder, 1);
    EXPECT_EQ(s.keepOriginals, 1);
    EXPECT_EQ(s.noiseSize, 1);
    EXPECT_EQ(s.playSound, 1);
    EXPECT_EQ(s.pipPreview, 1);
    EXPECT_EQ(s.stillCapability, -1);
    EXPECT_EQ(s.iniFile.Path(), "");
}

TEST_F(SystemInfoTest, EmptyFileLoadsDefaultsAndSavesEveryKey) {
    // A missing file (null) and an empty file ("") must give the same record and the same saved
    // text.
    for (const char* initial : {static_cast<const char*>(nullptr), ""}) {
        CSystemInfo s = Loaded(initial);
        const std::string folder = dir / "d/Pellory";
        EXPECT_EQ(s.folderPath, folder);
        // Load creates the default folder under drive d when the file names none.
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(s.prefix, "IMG");
        EXPECT_EQ(s.prefixList, "IMG|TXT|JPG");
        EXPECT_EQ(s.counter, 0);
        EXPECT_EQ(s.namingMode, 1);
        EXPECT_EQ(s.xDpi, -1);
        EXPECT_EQ(s.yDpi, -1);
        EXPECT_EQ(s.jpegQuality, 70);
        EXPECT_EQ(s.playSound, 1);
        EXPECT_TRUE(s.autoExposure);
        EXPECT_EQ(s.exposure, -3);
        EXPECT_EQ(s.noiseSize, 5);
        for (int v :
             {s.docWidth, s.docHeight, s.portraitWidth, s.portraitHeight, s.extraWidth, s.extraHeight})
            EXPECT_EQ(v, -1);
        for (int v : {s.cutLeft, s.cutTop, s.cutRight, s.cutBottom, s.cropMode, s.printType}) EXPECT_EQ(v, 0);
        EXPECT_EQ(s.dateMark, 0);
        EXPECT_EQ(s.customMark, 0);
        EXPECT_EQ(s.markColor, 255);
        EXPECT_EQ(s.markPosition, 4);
        EXPECT_EQ(s.markSize, 256);
        EXPECT_EQ(s.markTransparency, 50);
        for (int v : {s.imageFormat, s.videoFormat, s.pdfOrTiff, s.colorMode, s.rotation}) EXPECT_EQ(v, 0);
        for (int v : {s.removeShadow, s.pipPreview, s.englishOcr, s.orientationCheck, s.repairDeformation,
                      s.barcodeFolders, s.barcodeToFile, s.mergeMode, s.readBarcodes, s.mjpgMode})
            EXPECT_EQ(v, 0);
        EXPECT_FALSE(s.multiDocument);
        EXPECT_EQ(s.keepOriginals, 1);
        EXPECT_EQ(s.language, 0);
        EXPECT_EQ(s.dateFolder, 1);
        EXPECT_FALSE(s.stillChannel);
        EXPECT_FALSE(s.stillCapture);
        EXPECT_EQ(s.middleKeyFunction, 0);
        EXPECT_EQ(s.cameraModel, -1);
        EXPECT_EQ(s.documentBox, (IntRect{0, 0, 100, 100}));

        std::string golden = kGoldenAfterEmptyLoad;
        // 8 is the length of "@FOLDER@".
        golden.replace(golden.find("@FOLDER@"), 8, folder);
        EXPECT_EQ(ReadAll(ini), golden);
        fs::remove(ini);
    }
}

TEST_F(SystemInfoTest, EnsureFileCreatesTheFolderAndFile) {
    CSystemInfo s;
    const auto path = dir / "user/nested/Sys.ini";
    // EnsureFile creates the missing nested folder and an empty file, and binds the record to that
    // path.
    ASSERT_TRUE(s.EnsureFile(path));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(s.iniFile.Path(), path);

    // impossible place: unbound, every write fails, every read is empty
    Touch(dir / "plain");
    CSystemInfo t;
    EXPECT_FALSE(t.EnsureFile(dir / "plain/Sys.ini"));
    EXPECT_EQ(t.iniFile.Path(), "");
    EXPECT_FALSE(t.Save());
    // Load on an unbound record succeeds. It gives jpegQuality 70, the missing-key default rather
    // than the constructor's 80, which shows the load rules ran on nothing.
    EXPECT_TRUE(t.Load());
    EXPECT_EQ(t.jpegQuality, 70);
}

TEST_F(SystemInfoTest, SysIniPathIsInTheUserFolder) {
    // The path follows ORVANE_USER_APPDATA as set in SetUp.
    EXPECT_EQ(SysIniPath(), dir / "user/Sys.ini");
}

TEST_F(SystemInfoTest, LoadRulesForSingleKeys) {
    // Each case is a one-key file, a getter for the field, and the value it must hold after
    // loading.
    struct Case {
        const char* file;
        std::function<int(const CSystemInfo&)> field;
        int expected;
    };
    auto naming = [](const CSystemInfo& s) { return s.namingMode; };
    auto shadow = [](const CSystemInfo& s) { return s.removeShadow; };
    auto rotation = [](const CSystemInfo& s) { return s.rotation; };
    auto video = [](const CSystemInfo& s) { return s.videoFormat; };
    auto image = [](const CSystemInfo& s) { return s.imageFormat; };
    auto pdf = [](const CSystemInfo& s) { return s.pdfOrTiff; };
    auto color = [](const CSystemInfo& s) { return s.colorMode; };
    auto dateFolder = [](const CSystemInfo& s) { return s.dateFolder; };
    auto play = [](const CSystemInfo& s) { return s.playSound; };
    auto autoExp = [](const CSystemInfo& s) { return static_cast<int>(s.autoExposure); };
    auto keep = [](const CSystemInfo& s) { return s.keepOriginals; };
    auto lang = [](const CSystemInfo& s) { return s.language; };
    auto channels = [](const CSystemInfo& s) { return static_cast<int>(s.stillChannel); };
    auto still = [](const CSystemInfo& s) { return static_cast<int>(s.stillCapture); };
    auto merge = [](const CSystemInfo& s) { return s.mergeMode; };
    auto counter = [](const CSystemInfo& s) { return s.counter; };
    auto quality = [](const CSystemInfo& s) { return s.jpegQuality; };
    auto keyFunc = [](const CSystemInfo& s) { return s.middleKeyFunction; };
    // The cases below fix several rules. For TypeofImageName, "0" and "1" are taken as they are,
    // any other present text gives 2, and an empty value counts as missing (1). SHADOW counts only
    // the exact spelling TRUE, while section and key names match in any case. Out of 45, 270 and
    // -90, ROTATION keeps only 270. INDEX reads a leading number after spaces and clamps
    // 99999999999 to 2147483647. Language maps CNT to 1, EN to 2 and anything else to 0, with case
    // mattering.
    const Case cases[] = {
        {"[FILE]\nTypeofImageName=0\n", naming, 0},
        {"[FILE]\nTypeofImageName=1\n", naming, 1},
        {"[FILE]\nTypeofImageName=2\n", naming, 2},
        {"[FILE]\nTypeofImageName=x\n", naming, 2},
        {"[FILE]\nTypeofImageName=01\n", naming, 2},
        {"[FILE]\nTypeofImageName=\n", naming, 1},
        {"[IMAGE]\nSHADOW=TRUE\n", shadow, 1},
        {"[IMAGE]\nSHADOW=True\n", shadow, 0},
        {"[IMAGE]\nSHADOW=true\n", shadow, 0},
        {"[image]\nshadow=TRUE\n", shadow, 1},  // names match regardless of case
        {"[OTHER]\nROTATION=45\n", rotation, 0},
        {"[OTHER]\nROTATION=270\n", rotation, 270},
        {"[OTHER]\nROTATION=-90\n", rotation, 0},
        {"[IMAGE]\nVDO_FORMAT=2\n", video, 2},
        {"[IMAGE]\nVDO_FORMAT=3\n", video, 0},
        {"[IMAGE]\nIMG_FORMAT=7\n", image, 7},
        {"[IMAGE]\nIMG_FORMAT=8\n", image, 0},
        {"[IMAGE]\nIMG_FORMAT=-1\n", image, 0},
        {"[IMAGE]\nPDFORTIF=2\n", pdf, 2},
        {"[IMAGE]\nPDFORTIF=3\n", pdf, 0},
        {"[IMAGE]\nCOLOR=3\n", color, 3},
        {"[IMAGE]\nCOLOR=4\n", color, 0},
        {"[IMAGE]\nDATEFOLDER=0\n", dateFolder, 0},
        {"[IMAGE]\nDATEFOLDER=1\n", dateFolder, 1},
        {"[IMAGE]\nDATEFOLDER=no\n", dateFolder, 1},
        {"[IMAGE]\nDATEFOLDER=\n", dateFolder, 1},
        {"[SOUND]\nPlay=true\n", play, 1},
        {"[SOUND]\nPlay=TRUE\n", play, 0},
        {"[SOUND]\nPlay=false\n", play, 0},
        {"[Camera]\nAutoExposure=false\n", autoExp, 0},
        {"[Camera]\nAutoExposure=\n", autoExp, 1},
        {"[OTHER]\nSRC=FALSE\n", keep, 0},
        {"[OTHER]\nSRC=false\n", keep, 1},
        {"[Language]\nCurrent=CNT\n", lang, 1},
        {"[Language]\nCurrent=EN\n", lang, 2},
        {"[Language]\nCurrent=en\n", lang, 0},
        {"[Language]\nCurrent=FR\n", lang, 0},
        {"[IMAGE]\nCHANNELS=true\n", channels, 1},
        {"[IMAGE]\nCHANNELS=TRUE\n", channels, 0},
        {"[Camera]\nStillCapture=true\n", still, 1},
        {"[Camera]\nStillCapture=True\n", still, 0},
        {"[OTHER]\nMerge=TRUE\n", merge, 1},
        {"[OTHER]\nMERGE=TRUE\n", merge, 1},
        {"[IMAGE]\nINDEX=42abc\n", counter, 42},
        {"[IMAGE]\nINDEX= -7\n", counter, -7},
        {"[IMAGE]\nINDEX=abc\n", counter, 0},
        {"[IMAGE]\nINDEX=99999999999\n", counter, 2147483647},
        {"[IMAGE]\nJPGQuality=abc\n", quality, 70},
        {"[IMAGE]\nJPGQuality=85abc\n", quality, 85},
        {"[OTHER]\nKEYFUNC=1\n", keyFunc, 1},
    };
    // Each case writes and loads its own file and then removes it, so one case's saved keys never
    // leak into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CSystemInfo s = Loaded(c.file);
        EXPECT_EQ(c.field(s), c.expected);
        fs::remove(ini);
    }
}

// Values that size, scale or index something read as missing outside the settings dialog's ranges, and
// the file is saved with the value read.
TEST_F(SystemInfoTest, ValuesOutsideTheDialogsRangesReadAsMissing) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        int CSystemInfo::*field;
        int expected;
    };
    // The ranges shown by these cases: XDPI and YDPI run 1..400, with -1 when missing. JPGQuality
    // runs 0..100, with 70. NoiseSize runs 1..20, with 5. The cut margins run 0..9999 (10000 gives
    // 0). WaterMark Size runs 1..1000, with 256. Position runs 0..4, with 4.
    const Case cases[] = {
        {"IMAGE", "XDPI", "400", &CSystemInfo::xDpi, 400},
        {"IMAGE", "XDPI", "1", &CSystemInfo::xDpi, 1},
        {"IMAGE", "XDPI", "401", &CSystemInfo::xDpi, -1},
        {"IMAGE", "XDPI", "0", &CSystemInfo::xDpi, -1},
        {"IMAGE", "YDPI", "100000", &CSystemInfo::yDpi, -1},
        {"IMAGE", "YDPI", "-7", &CSystemInfo::yDpi, -1},
        {"IMAGE", "JPGQuality", "100", &CSystemInfo::jpegQuality, 100},
        {"IMAGE", "JPGQuality", "0", &CSystemInfo::jpegQuality, 0},
        {"IMAGE", "JPGQuality", "101", &CSystemInfo::jpegQuality, 70},
        {"IMAGE", "JPGQuality", "-1", &CSystemInfo::jpegQuality, 70},
        {"IMAGE", "NoiseSize", "20", &CSystemInfo::noiseSize, 20},
        {"IMAGE", "NoiseSize", "21", &CSystemInfo::noiseSize, 5},
        {"IMAGE", "NoiseSize", "0", &CSystemInfo::noiseSize, 5},
        {"IMAGE", "NoiseSize", "100000", &CSystemInfo::noiseSize, 5},
        {"IMAGE", "CUTPAGETYPE", "2", &CSystemInfo::cropMode, 2},
        {"IMAGE", "CUTPAGETYPE", "3", &CSystemInfo::cropMode, 0},
        {"IMAGE", "CUTPAGETYPE", "-1", &CSystemInfo::cropMode, 0},
        {"PRINT", "TYPE", "1", &CSystemInfo::printType, 1},
        {"PRINT", "TYPE", "2", &CSystemInfo::printType, 0},
        {"WaterMark", "Position", "0", &CSystemInfo::markPosition, 0},
        {"WaterMark", "Position", "5", &CSystemInfo::markPosition, 4},
        {"WaterMark", "Position", "-1", &CSystemInfo::markPosition, 4},
        {"WaterMark", "Transparency", "100", &CSystemInfo::markTransparency, 100},
        {"WaterMark", "Transparency", "101", &CSystemInfo::markTransparency, 50},
        {"WaterMark", "Transparency", "-5", &CSystemInfo::markTransparency, 50},
        {"IMAGE", "CutLeft", "0", &CSystemInfo::cutLeft, 0},
        {"IMAGE", "CutLeft", "9999", &CSystemInfo::cutLeft, 9999},
        {"IMAGE", "CutLeft", "-100000", &CSystemInfo::cutLeft, 0},
        {"IMAGE", "CutTop", "99999999", &CSystemInfo::cutTop, 0},
        {"IMAGE", "CutTop", "120", &CSystemInfo::cutTop, 120},
        {"IMAGE", "CutRight", "10000", &CSystemInfo::cutRight, 0},
        {"IMAGE", "CutBottom", "-1", &CSystemInfo::cutBottom, 0},
        {"IMAGE", "CutBottom", "44", &CSystemInfo::cutBottom, 44},
        {"WaterMark", "Size", "1", &CSystemInfo::markSize, 1},
        {"WaterMark", "Size", "1000", &CSystemInfo::markSize, 1000},
        {"WaterMark", "Size", "-20", &CSystemInfo::markSize, 256},
        {"WaterMark", "Size", "0", &CSystemInfo::markSize, 256},
        {"WaterMark", "Size", "1001", &CSystemInfo::markSize, 256},
    };
    for (const Case& c : cases) ExpectReadAndSaved(c.section, c.key, c.value, c.field, c.expected);
}

// A numeric key whose text does not start with a number reads as the key missing (its default), and is
// saved so.
TEST_F(SystemInfoTest, TextThatIsNoNumberReadsAsMissing) {
    struct Key {
        const char* section;
        const char* key;
        int CSystemInfo::*field;
        int missing;
    };
    const Key keys[] = {
        {"IMAGE", "INDEX", &CSystemInfo::counter, 0},
        {"IMAGE", "XDPI", &CSystemInfo::xDpi, -1},
        {"IMAGE", "YDPI", &CSystemInfo::yDpi, -1},
        {"IMAGE", "JPGQuality", &CSystemInfo::jpegQuality, 70},
        {"Camera", "Exposure", &CSystemInfo::exposure, -3},
        {"IMAGE", "NoiseSize", &CSystemInfo::noiseSize, 5},
        {"IMAGE", "DocCamWidth", &CSystemInfo::docWidth, -1},
        {"IMAGE", "DocCamHeight", &CSystemInfo::docHeight, -1},
        {"IMAGE", "PorCamWidth", &CSystemInfo::portraitWidth, -1},
        {"IMAGE", "PorCamHeight", &CSystemInfo::portraitHeight, -1},
        {"IMAGE", "AdvCamWidth", &CSystemInfo::extraWidth, -1},
        {"IMAGE", "AdvCamHeight", &CSystemInfo::extraHeight, -1},
        {"PRINT", "TYPE", &CSystemInfo::printType, 0},
        {"IMAGE", "CutLeft", &CSystemInfo::cutLeft, 0},
        {"IMAGE", "CutTop", &CSystemInfo::cutTop, 0},
        {"IMAGE", "CutRight", &CSystemInfo::cutRight, 0},
        {"IMAGE", "CutBottom", &CSystemInfo::cutBottom, 0},
        {"IMAGE", "CUTPAGETYPE", &CSystemInfo::cropMode, 0},
        {"WaterMark", "Color", &CSystemInfo::markColor, 255},
        {"WaterMark", "Position", &CSystemInfo::markPosition, 4},
        {"WaterMark", "Size", &CSystemInfo::markSize, 256},
        {"WaterMark", "Transparency", &CSystemInfo::markTransparency, 50},
        {"IMAGE", "IMG_FORMAT", &CSystemInfo::imageFormat, 0},
        {"IMAGE", "VDO_FORMAT", &CSystemInfo::videoFormat, 0},
        {"IMAGE", "PDFORTIF", &CSystemInfo::pdfOrTiff, 0},
        {"OTHER", "ROTATION", &CSystemInfo::rotation, 0},
        {"IMAGE", "COLOR", &CSystemInfo::colorMode, 0},
        {"OTHER", "KEYFUNC", &CSystemInfo::middleKeyFunction, 0},
        {"Device", "Type", &CSystemInfo::cameraModel, -1},
    };
    // None of the four texts is digits after an optional sign. "-" is a sign alone, "+x1" is a
    // sign then a letter, and "x12" has its digits only after a letter.
    for (const Key& k : keys)
        for (const char* text : {"abc", "-", "+x1", "x12"})
            ExpectReadAndSaved(k.section, k.key, text, k.field, k.missing);
}

TEST_F(SystemInfoTest, RectangleTexts) {
    struct Case {
        const char* text;
        IntRect expected;
    };
    // Traced results: "5" gives {0,0,0,5}, "10,20" gives {10,0,10,20}, "abc" gives all zeros, and
    // a fifth number is dropped.
    const Case cases[] = {
        {"10,20,300,400", {10, 20, 300, 400}}, {"abc", {0, 0, 0, 0}},       {"5", {0, 0, 0, 5}},
        {"-1,-2,-3,-4", {-1, -2, -3, -4}},     {"1,2,3,4,5", {1, 2, 3, 4}}, {"10,20", {10, 0, 10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both keys get the same text, so each must parse it the same way.
        std::string file = std::string("[POSITION]\nDocument=") + c.text + "\nPortrait=" + c.text + "\n";
        CSystemInfo s = Loaded(file.c_str());
        EXPECT_EQ(s.documentBox, c.expected);
        EXPECT_EQ(s.portraitBox, c.expected);
        fs::remove(ini);
    }
    // an empty value keeps the constructor's box
    CSystemInfo s = Loaded("[POSITION]\nDocument=\n");
    EXPECT_EQ(s.documentBox, (IntRect{0, 0, 100, 100}));
}

TEST_F(SystemInfoTest, EveryKeyedFieldSurvivesSaveAndLoad) {
    // Each keyed field is set below to a value other than its default, so a key that was not saved
    // or not read back shows up as a mismatch.
    CSystemInfo s = Loaded("");
    // A non-ASCII byte sequence in the folder path and in the mark text checks that such bytes
    // survive the save and the load.
    s.folderPath = dir / "store \xE4\xB8\xAD";
    s.prefix = "DOC";
    s.prefixList = "DOC|A|B";
    s.counter = 12;
    s.namingMode = 2;
    s.xDpi = 300;
    s.yDpi = 200;
    s.jpegQuality = 95;
    s.playSound = 0;
    s.autoExposure = false;
    s.exposure = -7;
    s.noiseSize = 9;
    s.docWidth = 3264;
    s.docHeight = 2448;
    s.portraitWidth = 640;
    s.portraitHeight = 480;
    s.extraWidth = 1280;
    s.extraHeight = 720;
    s.printType = 1;
    s.cutLeft = 1;
    s.cutTop = 2;
    s.cutRight = 3;
    s.cutBottom = 4;
    s.cropMode = 2;
    s.multiDocument = true;
    s.dateMark = 1;
    s.customMark = 1;
    s.markText = "\xE6\xB5\x8B\xE8\xAF\x95 mark";
    s.markColor = 0x00FF8040;
    s.markPosition = 2;
    s.markSize = 48;
    s.markTransparency = 20;
    s.imageFormat = 5;
    s.videoFormat = 2;
    s.pdfOrTiff = 1;
    s.removeShadow = 1;
    s.pipPreview = 1;
    s.englishOcr = 1;
    s.orientationCheck = 1;
    s.repairDeformation = 1;
    s.barcodeFolders = 1;
    s.barcodeToFile = 1;
    s.rotation = 180;
    s.mergeMode = 1;
    s.readBarcodes = 1;
    s.colorMode = 3;
    s.documentBox = {10, 20, 300, 400};
    s.portraitBox = {-5, 6, 70, 80};
    s.keepOriginals = 0;
    s.language = 1;
    s.dateFolder = 0;
    s.stillChannel = true;
    s.stillCapture = true;
    s.mjpgMode = 1;
    s.middleKeyFunction = 1;
    s.cameraModel = 17;
    ASSERT_TRUE(s.Save());

    // A fresh record bound to the same file, so every value it holds comes from the file and none
    // from s.
    CSystemInfo t;
    ASSERT_TRUE(t.EnsureFile(ini));
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.folderPath, s.folderPath);
    EXPECT_EQ(t.prefix, s.prefix);
    EXPECT_EQ(t.prefixList, s.prefixList);
    EXPECT_EQ(t.markText, s.markText);
    EXPECT_EQ(t.documentBox, s.documentBox);
    EXPECT_EQ(t.portraitBox, s.portraitBox);
    EXPECT_EQ(t.autoExposure, s.autoExposure);
    EXPECT_EQ(t.multiDocument, s.multiDocument);
    EXPECT_EQ(t.stillChannel, s.stillChannel);
    EXPECT_EQ(t.stillCapture, s.stillCapture);
    // Each int member is paired with its name so a failing comparison says which field it was.
    const std::pair<const char*, int CSystemInfo::*> ints[] = {
        {"counter", &CSystemInfo::counter},
        {"namingMode", &CSystemInfo::namingMode},
        {"xDpi", &CSystemInfo::xDpi},
        {"yDpi", &CSystemInfo::yDpi},
        {"jpegQuality", &CSystemInfo::jpegQuality},
        {"playSound", &CSystemInfo::playSound},
        {"exposure", &CSystemInfo::exposure},
        {"noiseSize", &CSystemInfo::noiseSize},
        {"docWidth", &CSystemInfo::docWidth},
        {"docHeight", &CSystemInfo::docHeight},
        {"portraitWidth", &CSystemInfo::portraitWidth},
        {"portraitHeight", &CSystemInfo::portraitHeight},
        {"extraWidth", &CSystemInfo::extraWidth},
        {"extraHeight", &CSystemInfo::extraHeight},
        {"printType", &CSystemInfo::printType},
        {"cutLeft", &CSystemInfo::cutLeft},
        {"cutTop", &CSystemInfo::cutTop},
        {"cutRight", &CSystemInfo::cutRight},
        {"cutBottom", &CSystemInfo::cutBottom},
        {"cropMode", &CSystemInfo::cropMode},
        {"dateMark", &CSystemInfo::dateMark},
        {"customMark", &CSystemInfo::customMark},
        {"markColor", &CSystemInfo::markColor},
        {"markPosition", &CSystemInfo::markPosition},
        {"markSize", &CSystemInfo::markSize},
        {"markTransparency", &CSystemInfo::markTransparency},
        {"imageFormat", &CSystemInfo::imageFormat},
        {"videoFormat", &CSystemInfo::videoFormat},
        {"pdfOrTiff", &CSystemInfo::pdfOrTiff},
        {"removeShadow", &CSystemInfo::removeShadow},
        {"pipPreview", &CSystemInfo::pipPreview},
        {"englishOcr", &CSystemInfo::englishOcr},
        {"orientationCheck", &CSystemInfo::orientationCheck},
        {"repairDeformation", &CSystemInfo::repairDeformation},
        {"barcodeFolders", &CSystemInfo::barcodeFolders},
        {"barcodeToFile", &CSystemInfo::barcodeToFile},
        {"rotation", &CSystemInfo::rotation},
        {"mergeMode", &CSystemInfo::mergeMode},
        {"readBarcodes", &CSystemInfo::readBarcodes},
        {"colorMode", &CSystemInfo::colorMode},
        {"keepOriginals", &CSystemInfo::keepOriginals},
        {"language", &CSystemInfo::language},
        {"dateFolder", &CSystemInfo::dateFolder},
        {"mjpgMode", &CSystemInfo::mjpgMode},
        {"middleKeyFunction", &CSystemInfo::middleKeyFunction},
        {"cameraModel", &CSystemInfo::cameraModel},
    };
    for (const auto& [name, member] : ints) EXPECT_EQ(t.*member, s.*member) << name;
}

TEST_F(SystemInfoTest, SavedSpellings) {
    // A key from a section the dialog does not edit is read into companionCaption.
    CSystemInfo s = Loaded("[BrisdelQt]\nCaption=Brisdel Pro\n");
    EXPECT_EQ(s.companionCaption, "Brisdel Pro");
    s.companionCaption = "changed";
    s.playSound = 0;
    s.stillCapture = true;
    s.removeShadow = 5;  // any non-zero switch is TRUE
    s.englishOcr = 2;    // ENGOCR is TRUE only for exactly 1
    s.mjpgMode = 2;
    // Out-of-range values are saved as a fallback: namingMode 9 is written as TypeofImageName=2
    // and language 7 as Current=CN.
    s.namingMode = 9;
    s.language = 7;
    s.dateFolder = 0;
    s.markColor = 16777215;
    ASSERT_TRUE(s.Save());
    const std::string text = ReadAll(ini);
    for (const char* line :
         {"Caption=Brisdel Pro\n", "Play=false\n", "StillCapture=true\n", "SHADOW=TRUE\n", "ENGOCR=FALSE\n",
          "MJPGMODE=FALSE\n", "TypeofImageName=2\n", "Current=CN\n", "DATEFOLDER=0\n", "Color=16777215\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Caption is written back as the file held it, not from the changed field.
    EXPECT_EQ(text.find("changed"), std::string::npos);

    // a colour mode outside 0..3 leaves the stored value
    s.colorMode = 2;
    ASSERT_TRUE(s.Save());
    s.colorMode = 9;
    ASSERT_TRUE(s.Save());
    EXPECT_NE(ReadAll(ini).find("COLOR=2\n"), std::string::npos);
}

TEST_F(SystemInfoTest, RotationIsSavedWithinOneTurn) {
    struct Case {
        int set, saved;
    };
    // Save brings rotation into 0..359: 450 gives 90, -90 and -450 give 270, and 360 gives 0.
    for (const Case c : {Case{450, 90}, Case{-90, 270}, Case{360, 0}, Case{-450, 270}, Case{180, 180}}) {
        CSystemInfo s = Loaded("");
        s.rotation = c.set;
        ASSERT_TRUE(s.Save());
        // The field itself is changed by Save, and the reloaded value must match it.
        EXPECT_EQ(s.rotation, c.saved);
        CSystemInfo t;
        ASSERT_TRUE(t.EnsureFile(ini));
        ASSERT_TRUE(t.Load());
        EXPECT_EQ(t.rotation, c.saved) << c.set;
        fs::remove(ini);
    }
}

TEST_F(SystemInfoTest, FailedSaveChangesNothingAndSaysSo) {
    CSystemInfo s = Loaded("[IMAGE]\nXDPI=300\n");
    const std::string before = ReadAll(ini);
    s.xDpi = 600;
    s.markText = "two\nlines";  // would inject a key
    // The refused save writes nothing at all, not even the valid xDpi change.
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(ReadAll(ini), before);
}

TEST_F(SystemInfoTest, UnreadableFileIsNotOverwritten) {
    // a folder in place of the file: it cannot be read, and must not be replaced
    fs::create_directories(dir / "user/Sys.ini");
    CSystemInfo s;
    ASSERT_TRUE(s.EnsureFile(dir / "user/Sys.ini"));
    // Load reports the failure but still fills in the defaults, as jpegQuality 70 shows.
    EXPECT_FALSE(s.Load());
    EXPECT_TRUE(fs::is_directory(dir / "user/Sys.ini"));
    EXPECT_EQ(s.jpegQuality, 70);
}

TEST_F(SystemInfoTest, FileWithoutReadPermissionIsNotOverwritten) {
    // The test is skipped for root, since permission bits would not stop root from reading.
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    const std::string path = dir / "locked.ini";
    const std::string text = "[IMAGE]\nXDPI=300\n";
    WriteAll(path, text);
    ::chmod(path.c_str(), 0200);
    CSystemInfo t;
    ASSERT_TRUE(t.EnsureFile(path));
    EXPECT_FALSE(t.Load());
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadAll(path), text);
}

TEST_F(SystemInfoTest, WindowsStyleFolderIsMapped) {
    CSystemInfo s = Loaded("[FILE]\nFOLDPATH=D:\\scans\\2024\n");
    EXPECT_EQ(s.folderPath, dir / "d/scans/2024");
}

// A hand-written Sys.ini may hold prefixes the settings dialog refuses: one that would hide the file
// (".", ".x"), make a path ("a/b", "../up") or a name too long. The prefix reads as missing ("IMG"), and
// a list keeps only its usable pieces (all of it missing: the default list), so no capture is named by them.
TEST_F(SystemInfoTest, PrefixesThatWouldHideOrMisplaceTheFileReadAsMissing) {
    // Exactly kMaxOutputStemBytes bytes is already refused as too long.
    const std::string tooLong(kMaxOutputStemBytes, 'p');
    struct Case {
        std::string prefix, list;
        std::string expectedPrefix, expectedList;
    } const cases[] = {
        {".", ".|IMG", "IMG", "IMG"},
        {".x", "A|.x|B", "IMG", "A|B"},
        {"../up", "../up|a/b", "IMG", "IMG|TXT|JPG"},
        {tooLong, tooLong + "|OK", "IMG", "OK"},
        {"SCAN", "SCAN||X.", "SCAN", "SCAN|X."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " / " + c.list);
        const std::string text =
            "[FILE]\nPREFIX=" + c.prefix + "\nPRECHOOSE=" + c.list + "\nTypeofImageName=0\n";
        CSystemInfo s = Loaded(text.c_str());
        EXPECT_EQ(s.prefix, c.expectedPrefix);
        EXPECT_EQ(s.prefixList, c.expectedList);
        // effectiveFolder is set by hand, so the name must land in that exact folder and not start
        // with a dot.
        s.effectiveFolder = dir / "names";
        const std::string name = s.GetOutputName(FixedTime());
        EXPECT_EQ(fs::path(name).parent_path(), dir / "names");
        EXPECT_NE(fs::path(name).filename().string().front(), '.');
        fs::remove(ini);
    }
}

TEST_F(SystemInfoTest, OutputNamesByMode) {
    CSystemInfo s;
    s.effectiveFolder = dir / "out/20240305";
    s.prefix = "IMG";
    s.counter = 7;
    // Mode 0 uses the prefix plus the counter padded to five digits, so 7 gives 00007 while 123456
    // stays as it is. Naming does not advance the counter.
    s.namingMode = 0;
    EXPECT_EQ(s.GetOutputName(FixedTime()), dir / "out/20240305/IMG00007");
    EXPECT_TRUE(fs::is_directory(s.effectiveFolder));  // created on the way
    EXPECT_EQ(s.counter, 7);
    s.counter = 123456;
    EXPECT_EQ(s.GetOutputName(FixedTime()), dir / "out/20240305/IMG123456");

    // Mode 1 names by the date-and-time digits, and the temporary name puts Tmp in front of them.
    s.namingMode = 1;
    EXPECT_EQ(s.GetOutputName(FixedTime()), dir / "out/20240305/20240305090702");
    EXPECT_EQ(s.GetTempName(FixedTime()), dir / "out/20240305/Tmp20240305090702");

    // Mode 2 asks the callback for a name and passes it the record's language. A cancel, or no
    // callback at all, gives an empty name.
    s.namingMode = 2;
    s.language = 2;
    int askedLanguage = -1;
    auto ok = [&](int lang, std::string& name) {
        askedLanguage = lang;
        name = "report 1";
        return true;
    };
    auto cancel = [](int, std::string&) { return false; };
    EXPECT_EQ(s.GetOutputName(FixedTime(), ok), dir / "out/20240305/report 1");
    EXPECT_EQ(askedLanguage, 2);
    EXPECT_EQ(s.GetOutputName(FixedTime(), cancel), "");
    EXPECT_EQ(s.GetOutputName(FixedTime()), "");  // nobody to ask

    s.namingMode = 3;
    // A naming mode outside 0..2 gives an empty name even when a callback is given.
    EXPECT_EQ(s.GetOutputName(FixedTime(), ok), "");
}

// In a storage folder that others may write in (1777, like /tmp), another account may make today's
// folder first, as a folder of its own or as a link to one: no name is given out there, and the record
// names the folder refused. The storage folder itself is the user's choice, whoever owns it.
TEST_F(SystemInfoTest, ADateFolderAnotherAccountMadeFirstIsRefused) {
    // The test needs root, since chown to another account fails for others.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    // The shared folder belongs to another account, which must not matter for the storage folder
    // itself.
    ASSERT_EQ(0, ::chown(shared.c_str(), 65534, 65534));  // another's folder, chosen by the user
    const std::string theirs = dir / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(0, ::chown(theirs.c_str(), 65534, 65534));
    const std::string today = shared + "/20240305";
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool refused;
    } const cases[] = {
        {"no folder yet", [] {}, false},
        {"the user's own folder", [&] { fs::create_directories(today); }, false},
        {"another account's folder",
         [&] {
             fs::create_directories(today);
             fs::permissions(today, fs::perms(0777));
             ASSERT_EQ(0, ::chown(today.c_str(), 65534, 65534));
         },
         true},
        {"a link to another account's folder",
         [&] {
             fs::create_symlink(theirs, today);
             ASSERT_EQ(0, ::lchown(today.c_str(), 65534, 65534));
         },
         true},
        {"a link to a folder of the user's", [&] { fs::create_symlink(dir / "d", today); }, true},
    };
    // today is removed before each plant so every case starts with nothing at the date folder's
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(today);
        c.plant();
        CSystemInfo s;
        s.folderPath = shared;
        s.dateFolder = 1;
        // EffectiveFolderOf appends the date subfolder when dateFolder is 1, giving today's path.
        s.effectiveFolder = EffectiveFolderOf(shared, 1, FixedTime());
        // Both naming modes must apply the same folder check.
        for (const int mode : {0, 1}) {
            s.namingMode = mode;
            const std::string output = s.GetOutputName(FixedTime());
            const std::string temp = s.GetTempName(FixedTime());
            if (c.refused) {
                EXPECT_EQ(output, "");
                EXPECT_EQ(temp, "");
                EXPECT_EQ(s.refusedFolder, today);
            } else {
                EXPECT_EQ(fs::path(output).parent_path(), today);
                EXPECT_EQ(fs::path(temp).parent_path(), today);
                EXPECT_EQ(s.refusedFolder, "");
                struct stat st {};
                // lstat, not stat, so that a link at today is seen as a link and not as the folder
                // it points to.
                ASSERT_EQ(::lstat(today.c_str(), &st), 0);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(st.st_uid, ::geteuid());
            }
        }
        // Nothing may be created through a link, so theirs must stay empty.
        EXPECT_TRUE(fs::is_empty(theirs));
    }
    // Without the date folder the shared storage folder itself takes the captures.
    fs::remove_all(today);
    CSystemInfo s;
    s.folderPath = s.effectiveFolder = shared;
    s.dateFolder = 0;
    EXPECT_EQ(fs::path(s.GetOutputName(FixedTime())).parent_path(), shared);
    EXPECT_EQ(s.refusedFolder, "");
}

// The default storage folder "Pellory" is the program's own: one that another account made first (or a
// link) is passed over, and named.
TEST_F(SystemInfoTest, ADefaultStorageFolderAnotherAccountMadeIsPassedOver) {
    // The test needs root to give the default folder to another account.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directories(dir / "d/Pellory");
    ASSERT_EQ(0, ::chown((dir / "d/Pellory").c_str(), 65534, 65534));
    std::string refused;
    // The folder under drive d belongs to another account, so the common folder's default folder
    // is used and the refused one is named.
    EXPECT_EQ(GetDefaultImageFolder(&refused), dir / "common/Pellory");
    EXPECT_EQ(refused, dir / "d/Pellory");
    EXPECT_TRUE(fs::is_empty(dir / "d/Pellory"));

    fs::remove_all(dir / "common/Pellory");
    fs::create_symlink(dir / "c", dir / "common/Pellory");
    // A link at the common folder's default name is passed over too, leaving the common folder
    // itself. refused still names the first folder passed over.
    EXPECT_EQ(GetDefaultImageFolder(&refused), dir / "common");
    EXPECT_EQ(refused, dir / "d/Pellory");  // the first one passed over

    // Load names it too
    CSystemInfo s = Loaded("");
    EXPECT_EQ(s.folderPath, dir / "common");
    EXPECT_EQ(s.refusedFolder, dir / "d/Pellory");
}

TEST_F(SystemInfoTest, NamesNeverReuseTakenOnes) {
    // Names are checked against what is already in the folder, not only against the counter.
    CSystemInfo s;
    s.effectiveFolder = dir / "out";
    fs::create_directories(s.effectiveFolder);
    auto at = [&](const char* name) { return s.effectiveFolder + "/" + name; };

    // prefix mode: the counter moves past files of earlier runs and is handed back
    for (const char* name : {"IMG00007.jpg", "IMG00008_00.jpg", "IMG00009.txt"}) Touch(at(name));
    // A page suffix needs two digits, as "_00" and "_01" show. "_1", a letter after the number,
    // and a folder all leave 00010 free.
    Touch(at("IMG00010_1.jpg"));  // one digit: not a page of IMG00010
    Touch(at("IMG00010x.jpg"));
    fs::create_directories(at("IMG00010"));  // a folder without extension is no capture
    s.namingMode = 0;
    s.counter = 7;
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("IMG00010"));
    // The counter is set to the number handed out: past 7, 8 and 9, it becomes 10.
    EXPECT_EQ(s.counter, 10);

    // date and time mode: suffixes
    s.namingMode = 1;
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("20240305090702"));
    Touch(at("20240305090702.jpg"));
    // Each taken date name adds a suffix: a file at the plain name gives -2, and a page of -2
    // gives -3.
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("20240305090702-2"));
    Touch(at("20240305090702-2_01.tif"));
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("20240305090702-3"));

    // temporary names likewise
    Touch(at("Tmp20240305090702.bmp"));
    EXPECT_EQ(s.GetTempName(FixedTime()), at("Tmp20240305090702-2"));

    // asked names likewise
    s.namingMode = 2;
    Touch(at("report.pdf"));
    auto ask = [](int, std::string& name) {
        name = "report";
        return true;
    };
    // An asked name that is already taken gets a suffix in the same way.
    EXPECT_EQ(s.GetOutputName(FixedTime(), ask), at("report-2"));
}

TEST_F(SystemInfoTest, TheCounterStartsAgainAtZeroAfterTheLargestIntAndSkipsTakenNames) {
    // NextCounter adds one and wraps from 2147483647 to 0, so the counter never goes past the int
    // range.
    EXPECT_EQ(CSystemInfo::NextCounter(0), 1);
    EXPECT_EQ(CSystemInfo::NextCounter(-1), 0);
    EXPECT_EQ(CSystemInfo::NextCounter(2147483646), 2147483647);
    EXPECT_EQ(CSystemInfo::NextCounter(2147483647), 0);

    CSystemInfo s;
    s.effectiveFolder = dir / "out";
    fs::create_directories(s.effectiveFolder);
    auto at = [&](const char* name) { return s.effectiveFolder + "/" + name; };
    s.namingMode = 0;
    s.counter = 2147483647;
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("IMG2147483647"));
    // the last number taken: the search goes on from 0 past the names there, never over a file
    for (const char* name : {"IMG2147483647.jpg", "IMG00000.jpg", "IMG00001_01.tif"}) Touch(at(name));
    // Traced: 2147483647 is taken and wraps to 0, 0 is taken, 1 is taken by a page file, so the
    // name uses 2.
    EXPECT_EQ(s.GetOutputName(FixedTime()), at("IMG00002"));
    EXPECT_EQ(s.counter, 2);
}

TEST_F(SystemInfoTest, WatermarkText) {
    CSystemInfo s;
    s.markText = "ABC";
    struct Case {
        int date, custom;
        const char* expected;
    };
    // With both parts on, the date text comes first, then a space, then the custom text. With both
    // off, the text is empty.
    for (const Case c : {Case{1, 1, "2024/03/05-09:07:02 ABC"}, Case{1, 0, "2024/03/05-09:07:02"},
                         Case{0, 1, "ABC"}, Case{0, 0, ""}}) {
        s.dateMark = c.date;
        s.customMark = c.custom;
        EXPECT_EQ(s.GetWatermarkText(FixedTime()), c.expected);
    }
}

TEST(EffectiveFolder, DateSubFolderWhenSet) {
    EXPECT_EQ(EffectiveFolderOf("/data/Pellory", 1, FixedTime()), "/data/Pellory/20240305");
    EXPECT_EQ(EffectiveFolderOf("/data/Pellory", 0, FixedTime()), "/data/Pellory");
    // An empty storage folder still gets the date part, appended after a slash.
    EXPECT_EQ(EffectiveFolderOf("", 1, FixedTime()), "/20240305");
}

TEST_F(SystemInfoTest, CreatePath) {
    // CreatePath creates the folders above the last part of the path but never the last part
    // itself. It must leave the working directory as it found it.
    const auto cwd = fs::current_path();
    EXPECT_TRUE(CSystemInfo::CreatePath("no-folder-part"));
    EXPECT_FALSE(fs::exists("no-folder-part"));
    EXPECT_TRUE(CSystemInfo::CreatePath(dir / "a/b/c/name"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c/name"));
    EXPECT_EQ(fs::current_path(), cwd);

    Touch(dir / "plain");
    // It fails when a regular file stands where a folder is needed.
    EXPECT_FALSE(CSystemInfo::CreatePath(dir / "plain/x/name"));
    std::string tooLong = dir / "long";
    while (tooLong.size() <= 260) tooLong += "/d";
    EXPECT_FALSE(CSystemInfo::CreatePath(tooLong));
    EXPECT_FALSE(fs::exists(dir / "long"));
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(SystemInfoTest, DefaultImageFolderFallbacks) {
    // drive D present: its Pellory folder, created
    EXPECT_EQ(GetDefaultImageFolder(), dir / "d/Pellory");
    EXPECT_TRUE(fs::is_directory(dir / "d/Pellory"));

    // drive D missing: never created; Pellory under the common folder
    ::setenv("ORVANE_DRIVE_D", (dir / "nodrive").c_str(), 1);
    EXPECT_EQ(GetDefaultImageFolder(), dir / "common/Pellory");
    EXPECT_FALSE(fs::exists(dir / "nodrive"));

    // Pellory cannot be created under the common folder: the common folder itself
    fs::remove_all(dir / "common/Pellory");
    Touch(dir / "common/Pellory");
    EXPECT_EQ(GetDefaultImageFolder(), dir / "common");

    // no common folder: beside the executable
    Touch(dir / "blocked");
    ::setenv("ORVANE_COMMON_APPDATA", (dir / "blocked/common").c_str(), 1);
    EXPECT_EQ(GetDefaultImageFolder(), dir / "exe/Pellory");

    // nothing works: empty
    ::setenv("ORVANE_EXE_DIR", (dir / "blocked/exe").c_str(), 1);
    EXPECT_EQ(GetDefaultImageFolder(), "");
}

TEST_F(SystemInfoTest, CopiesShareNothing) {
    CSystemInfo s = Loaded("");
    // The copy must hold its own string and box, while staying bound to the same path.
    CSystemInfo copy = s;
    copy.prefix = "X";
    copy.documentBox.left = 99;
    EXPECT_EQ(s.prefix, "IMG");
    EXPECT_EQ(s.documentBox.left, 0);
    EXPECT_EQ(copy.iniFile.Path(), s.iniFile.Path());
}
