/*
 * Tests the capture-saving text helpers and CImageSaver: barcode JSON, turning code bytes into
 * file names and checking them, code page conversion, SaveImages across formats and colour modes
 * and under file-size limits, barcode naming, the barcode text file, barcode folders, and the
 * merge functions. SaveImagesTest gives every test a storage folder inside the fixture's folder
 * and clears the barcode folder before and after. That folder is static and is read back through
 * CImageSaver::CurrentBarcodeFolder(), so it outlives each saver object. Messages go to a
 * RecordingNotifier, so the tests compare exact text, caption and icon, and most tests end by
 * requiring that no box was shown.
 */
#include "save/CaptureSaving.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FilesTestSupport.h"
#include "save/ImageSaver.h"
#include "QrTestSupport.h"
#include "SaverTestSupport.h"

namespace fs = std::filesystem;
using imaging::MessageIcon;
using savertest::Message;

namespace {

// ---- Text helpers ----

TEST(BarcodeJson, FormatEscapesAndLength) {
    struct Case {
        const char* label;
        std::vector<std::string> pairs;
        std::string expected;
    };
    // Each type and data pair becomes one {"type":"data"} object in the Code array, and a trailing
    // type without data is dropped. A quote, a backslash and every control character are escaped,
    // NUL included, which is why that string is built with an explicit length of 8. A 5C byte
    // inside a GB18030 character stays unescaped; only the lone backslash after it is doubled.
    const Case cases[] = {
        {"one pair", {"QR-Code", "BOX7"}, R"({"Code":[{"QR-Code":"BOX7"}]})"},
        {"two pairs", {"EAN-13", "123", "QR-Code", "x"}, R"({"Code":[{"EAN-13":"123"},{"QR-Code":"x"}]})"},
        {"quote and backslash", {"QR-Code", "a\"b\\c"}, R"({"Code":[{"QR-Code":"a\"b\\c"}]})"},
        {"controls",
         {"QR-Code", std::string("l1\nl2\t\x01\0", 8)},
         R"({"Code":[{"QR-Code":"l1\nl2\t\u0001\u0000"}]})"},
        // GB18030 誠 (D5 5C) and 亅 (81 7C): the second bytes are not characters of their own.
        {"gb18030", {"QR-Code", "\xD5\x5C\x81\x7C\\"}, "{\"Code\":[{\"QR-Code\":\"\xD5\x5C\x81\x7C\\\\\"}]}"},
        {"utf8", {"QR-Code", "\xE6\xB5\x8B\""}, "{\"Code\":[{\"QR-Code\":\"\xE6\xB5\x8B\\\"\"}]}"},
        {"unpaired tail", {"QR-Code", "a", "EAN-8"}, R"({"Code":[{"QR-Code":"a"}]})"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(imaging::BuildBarcodeJson(c.pairs, &text)) << c.label;
        EXPECT_EQ(text, c.expected) << c.label;
    }
    // Length: 10 plus, per pair, type + data + 8 (lengths after escaping).
    std::string text;
    // Escaped, G"H is 4 characters. The result is 11 characters of wrapper, 7 for the quotes,
    // braces and colon of each pair, and one comma between the two pairs: 11 + 7 + 7 + 1 + 5 + 5 =
    // 36, which is 10 + 13 + 13.
    ASSERT_TRUE(imaging::BuildBarcodeJson({"AB", "CDE", "F", "G\"H"}, &text));
    EXPECT_EQ(text.size(), 10u + (2 + 3 + 8) + (1 + 4 + 8));

    // With no full pair, or with a null output, the build fails and leaves the earlier text
    // untouched.
    text = "kept";
    EXPECT_FALSE(imaging::BuildBarcodeJson({}, &text));
    EXPECT_FALSE(imaging::BuildBarcodeJson({"QR-Code"}, &text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(imaging::BuildBarcodeJson({"QR-Code", "a"}, nullptr));
}

TEST(BarcodeNames, ConversionAndChecks) {
    // BarcodeName keeps valid UTF-8 and converts other bytes from GB18030 to UTF-8. Bytes that are
    // neither valid UTF-8 nor GB18030, such as a lone FF, give an empty name.
    EXPECT_EQ(imaging::BarcodeName("BOX7"), "BOX7");
    EXPECT_EQ(imaging::BarcodeName("\xE6\xB5\x8B"), "\xE6\xB5\x8B");                  // valid UTF-8 stays
    EXPECT_EQ(imaging::BarcodeName("\xB2\xE2\xCA\xD4"), "\xE6\xB5\x8B\xE8\xAF\x95");  // 测试 from GB18030
    EXPECT_EQ(imaging::BarcodeName("\xD5\x5C"), "\xE8\xAA\xA0");                      // 誠
    EXPECT_EQ(imaging::BarcodeName("\x81\x7C"), "\xE4\xBA\x85");                      // 亅
    EXPECT_EQ(imaging::BarcodeName("\xFF"), "");

    struct Case {
        std::string name;
        bool usable;
    };
    // A name may take at most 200 bytes, so 200 'a's pass and 201 fail. Also refused are a leading
    // dot, the path separators, the characters * : ? < > |, control characters (tab, NUL, DEL and
    // the C1 control the "c1" case is labelled for) and bytes that are not valid UTF-8.
    const Case cases[] = {
        {"BOX7", true},
        {"\xE8\xAA\xA0\xE4\xBA\x85", true},
        {"a.b", true},
        {"", false},
        // refused as free names are: a name that starts with '.' would make a hidden file
        {".", false},
        {"..", false},
        {"..x", false},
        {".x", false},
        {".00001", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"*", false},
        {"a:b", false},
        {"a?b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"del\x7F", false},
        {"c1\xC2\x85", false},
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(imaging::IsUsableName(c.name), c.usable) << c.name;
}

TEST(BarcodeNames, ConvertToAnsi) {
    std::string out = "stale";
    // With the ANSI code page the bytes are kept as they are, and UTF-8 input passes unchanged.
    // GB18030 and GBK input comes out as UTF-8. Undecodable input fails and leaves the output
    // empty. A code page outside the named constants, such as 1252 here, is refused, and so is a
    // null input or a null output.
    EXPECT_TRUE(imaging::ConvertToAnsi("\xD5\x5C", &out, imaging::kAnsiCodePage));
    EXPECT_EQ(out, "\xD5\x5C");  // the ANSI code page keeps the bytes
    EXPECT_TRUE(imaging::ConvertToAnsi("\xE6\xB5\x8B", &out, imaging::kUtf8CodePage));
    EXPECT_EQ(out, "\xE6\xB5\x8B");
    EXPECT_TRUE(imaging::ConvertToAnsi("\xD5\x5C", &out, imaging::kGb18030CodePage));
    EXPECT_EQ(out, "\xE8\xAA\xA0");
    EXPECT_TRUE(imaging::ConvertToAnsi("\xB2\xE2", &out, imaging::kGbkCodePage));
    EXPECT_EQ(out, "\xE6\xB5\x8B");
    EXPECT_FALSE(imaging::ConvertToAnsi("\xFF", &out, imaging::kGbkCodePage));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(imaging::ConvertToAnsi("a", &out, 1252));
    EXPECT_FALSE(imaging::ConvertToAnsi(nullptr, &out, imaging::kAnsiCodePage));
    EXPECT_FALSE(imaging::ConvertToAnsi("a", nullptr, imaging::kAnsiCodePage));
}

// ---- SaveImages ----

std::string Magic(const std::string& path) {
    // The format is told from the leading bytes alone, so a file with the wrong extension but the
    // right content still passes.
    const std::vector<unsigned char> b = filestest::ReadBytes(path);
    auto starts = [&](std::initializer_list<unsigned char> m) {
        return b.size() >= m.size() && std::equal(m.begin(), m.end(), b.begin());
    };
    if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
    if (starts({'B', 'M'})) return "bmp";
    if (starts({0x89, 'P', 'N', 'G'})) return "png";
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "tiff";
    if (starts({0x59, 0xA6, 0x6A, 0x95})) return "ras";
    if (starts({'G', 'I', 'F', '8', '9', 'a'}) || starts({'G', 'I', 'F', '8', '7', 'a'})) return "gif";
    // TGA has no signature here, only two header bytes and a minimum size, so this check comes
    // after all the signature checks.
    if (b.size() > 18 && b[1] == 0 && (b[2] == 2 || b[2] == 3)) return "tga";
    return "?";
}

class SaveImagesTest : public savertest::SaverFolder {
protected:
    // The storage folder is made before the barcode folder is cleared, so every test starts with
    // an empty store and no barcode folder left over from the test before.
    void SetUp() override {
        SaverFolder::SetUp();
        storage_ = Path("store");
        fs::create_directories(storage_);
        CImageSaver::ClearBarcodeFolder();
    }
    void TearDown() override {
        CImageSaver::ClearBarcodeFolder();
        SaverFolder::TearDown();
    }
    CSystemInfo Settings() const {
        CSystemInfo s;
        s.effectiveFolder = storage_;
        s.colorMode = 0;
        s.imageFormat = 0;
        return s;
    }
    // Language 2 is the one that gives the English message texts expected by the tests below. The
    // notifier pointer refers to the fixture's member, which outlives every saver that a test
    // makes.
    CImageSaver Saver(const CSystemInfo& s) {
        CImageSaver saver(2);
        saver.SetSettings(s);
        saver.SetNotifier(&notifier_);
        return saver;
    }
    // Every file and folder below the test folder, relative to it.
    std::set<std::string> Tree() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            names.insert(fs::relative(e.path(), dir_).string());
        return names;
    }
    // The path carries no extension: SaveImages adds the _NN suffix when there is more than one
    // page, and then the format's extension.
    std::string Base(const std::string& name = "IMG00001") const { return storage_ + "/" + name; }

    std::string storage_;
    savertest::RecordingNotifier notifier_;
};

cv::Mat Page(int colorMode) {
    cv::Mat page(60, 80, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::rectangle(page, {10, 10}, {50, 40}, cv::Scalar(20, 40, 200), -1);
    if (colorMode == 1 || colorMode == 2) {
        cv::Mat grey;
        cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        if (colorMode == 2) cv::threshold(grey, grey, 128, 255, cv::THRESH_BINARY);
        return grey;
    }
    return page;
}

TEST_F(SaveImagesTest, FormatTable) {
    struct Case {
        int format;
        int colour;
        std::vector<std::string> files;  // extensions written, in addition to those listed
        std::string listed;              // extension of the listed path
        std::string magic;
    };
    // One page keeps the base name, and two pages get _00 and _01. Formats 6 and 7 also write a
    // JPEG beside the listed TGA or RAS file. Format 0 in colour mode 2 writes a TIFF. The case of
    // the extension follows the table: format 4 gives .TIF, except in mode 2, where it gives .tif.
    const Case cases[] = {
        {0, 0, {".jpg"}, ".jpg", "jpeg"},        {0, 1, {".jpg"}, ".jpg", "jpeg"},
        {0, 2, {".tif"}, ".tif", "tiff"},        {1, 0, {".BMP"}, ".BMP", "bmp"},
        {1, 2, {".BMP"}, ".BMP", "bmp"},         {2, 0, {".jpg"}, ".jpg", "jpeg"},
        {2, 2, {".jpg"}, ".jpg", "jpeg"},        {3, 0, {".PNG"}, ".PNG", "png"},
        {3, 1, {".PNG"}, ".PNG", "png"},         {4, 0, {".TIF"}, ".TIF", "tiff"},
        {4, 2, {".tif"}, ".tif", "tiff"},        {5, 0, {".GIF"}, ".GIF", "gif"},
        {5, 2, {".GIF"}, ".GIF", "gif"},         {6, 0, {".jpg", ".tga"}, ".tga", "tga"},
        {6, 1, {".jpg", ".tga"}, ".tga", "tga"}, {7, 0, {".jpg", ".ras"}, ".ras", "ras"},
        {7, 2, {".jpg", ".ras"}, ".ras", "ras"},
    };
    for (const Case& c : cases) {
        for (size_t count : {1u, 2u}) {
            // The store is emptied for every case, so the listing below holds only the files of
            // this case.
            fs::remove_all(storage_);
            fs::create_directories(storage_);
            CSystemInfo s = Settings();
            s.imageFormat = c.format;
            s.colorMode = c.colour;
            CImageSaver saver = Saver(s);
            const std::vector<cv::Mat> images(count, Page(c.colour));
            std::vector<std::string> written;
            EXPECT_EQ(saver.SaveImages(&images, Base(), &written), 0);
            std::vector<std::string> stems = count == 1
                                                 ? std::vector<std::string>{"IMG00001"}
                                                 : std::vector<std::string>{"IMG00001_00", "IMG00001_01"};
            std::vector<std::string> expectedList;
            std::set<std::string> expectedFiles;
            for (const std::string& stem : stems) {
                expectedList.push_back(Base(stem) + c.listed);
                for (const std::string& ext : c.files) expectedFiles.insert(stem + ext);
            }
            const std::string label = "format " + std::to_string(c.format) + " colour " +
                                      std::to_string(c.colour) + " images " + std::to_string(count);
            EXPECT_EQ(written, expectedList) << label;
            std::set<std::string> files;
            for (const auto& e : fs::directory_iterator(storage_)) files.insert(e.path().filename().string());
            EXPECT_EQ(files, expectedFiles) << label;
            // Each listed file's content must match its format, not only its extension.
            for (const std::string& path : written) EXPECT_EQ(Magic(path), c.magic) << label << " " << path;
        }
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(SaveImagesTest, OnAFullDiskEveryFormatSavesWholeFilesOrNone) {
    // Every format and colour mode, one and two pages, under file-size limits from nothing to one byte
    // short of each file: every file left is whole, every listed path is there, nothing half-written or
    // temporary remains, a TGA or RAS never stays without its JPEG picture or the other way round, and a
    // page that could not be written is reported with its path and the reason.
    auto noisy = [](int colour) {
        cv::Mat page(60, 80, CV_8UC3);
        // The fixed seed 7 makes the reference run and every limited run write identical bytes,
        // which the byte-for-byte comparison below depends on.
        cv::RNG(7).fill(page, cv::RNG::UNIFORM, 0, 256);
        if (colour == 0) return page;
        cv::Mat grey;
        cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        if (colour == 2) cv::threshold(grey, grey, 128, 255, cv::THRESH_BINARY);
        return grey;
    };
    auto files = [](const std::string& folder) {
        std::map<std::string, std::vector<unsigned char>> bytes;
        for (const auto& e : fs::directory_iterator(folder))
            bytes[e.path().filename().string()] = filestest::ReadBytes(e.path().string());
        return bytes;
    };
    const std::string reference = Path("reference");
    const std::pair<int, int> cases[] = {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 2},
                                         {4, 0}, {4, 2}, {5, 0}, {6, 0}, {6, 1}, {7, 0}, {7, 2}};
    for (const auto& [format, colour] : cases) {
        for (size_t count : {1u, 2u}) {
            CSystemInfo s = Settings();
            s.imageFormat = format;
            s.colorMode = colour;
            const std::vector<cv::Mat> images(count, noisy(colour));
            fs::remove_all(reference);
            fs::create_directories(reference);
            std::vector<std::string> whole;
            // This run has no limit, so it gives the complete bytes of every output file. The
            // limits tried are then 0, 100, and half and one byte short of each of those files.
            Saver(s).SaveImages(&images, reference + "/IMG", &whole);
            ASSERT_EQ(whole.size(), count);
            const auto complete = files(reference);
            std::set<size_t> limits{0, 100};
            for (const auto& [name, bytes] : complete) limits.insert({bytes.size() / 2, bytes.size() - 1});
            for (size_t limit : limits) {
                const std::string label = "format " + std::to_string(format) + " colour " +
                                          std::to_string(colour) + " pages " + std::to_string(count) +
                                          " limit " + std::to_string(limit);
                fs::remove_all(storage_);
                fs::create_directories(storage_);
                CImageSaver saver = Saver(s);
                std::vector<std::string> written;
                {
                    // The limit lasts only for this block, so reading the files back afterwards is
                    // not limited.
                    filestest::FileSizeLimit full(limit);
                    ASSERT_TRUE(full.ok());
                    saver.SaveImages(&images, Base("IMG"), &written);
                }
                const auto left = files(storage_);
                // Every file left must be one of the reference outputs and match it exactly, so a
                // partly written file or a temporary file fails here.
                for (const auto& [name, bytes] : left) {
                    ASSERT_TRUE(complete.count(name)) << label << ": " << name << " is no output file";
                    EXPECT_EQ(bytes, complete.at(name)) << label << ": " << name << " is not whole";
                }
                for (const std::string& path : written)
                    EXPECT_TRUE(left.count(fs::path(path).filename().string())) << label << " " << path;
                // For each stem the JPEG and its TGA or RAS file must both be there or both be
                // gone.
                if (format == 6 || format == 7) {
                    for (const auto& [name, bytes] : complete) {
                        const std::string stem = name.substr(0, name.rfind('.'));
                        EXPECT_EQ(left.count(stem + ".jpg"),
                                  left.count(stem + (format == 6 ? ".tga" : ".ras")))
                            << label << " " << stem;
                    }
                }
                // The failure record stays empty when every page was written. Otherwise it names a
                // path under the store that starts with IMG and no longer exists, with EFBIG as
                // the error.
                const CImageSaver::WriteFailure& failure = saver.LastWriteFailure();
                if (written.size() == count) {
                    EXPECT_TRUE(failure.path.empty()) << label;
                } else {
                    EXPECT_EQ(failure.path.rfind(storage_ + "/IMG", 0), 0u) << label << " " << failure.path;
                    EXPECT_FALSE(fs::exists(failure.path)) << label;
                    EXPECT_EQ(failure.error, EFBIG) << label;
                }
                if (limit == 0) {
                    EXPECT_TRUE(left.empty()) << label;
                }
            }
        }
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(SaveImagesTest, GifTakesItsNameLikeTheOtherFormatsAndFailedWritesAreNotListed) {
    CSystemInfo s = Settings();
    s.imageFormat = 5;
    CImageSaver saver = Saver(s);
    // An existing file at the target name is replaced under that same name, with no -2 suffix, and
    // no JPEG is made alongside the GIF.
    filestest::WriteBytes(Base() + ".GIF", {'G', 'I', 'F', '8', '9', 'a'});
    const std::vector<cv::Mat> images{Page(0)};
    std::vector<std::string> written;
    saver.SaveImages(&images, Base(), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base() + ".GIF"});
    EXPECT_EQ(Magic(Base() + ".GIF"), "gif");
    EXPECT_FALSE(fs::exists(Base() + ".jpg"));

    // Writes into a folder that does not exist: nothing listed, whatever the format.
    for (int format = 0; format <= 7; ++format) {
        s.imageFormat = format;
        CImageSaver failing = Saver(s);
        written.clear();
        failing.SaveImages(&images, storage_ + "/missing/IMG", &written);
        EXPECT_TRUE(written.empty()) << format;
    }
    // An empty image in the list is skipped; the others keep their numbers.
    s.imageFormat = 3;
    CImageSaver withGap = Saver(s);
    // The numbering follows the position in the list, so the empty middle image leaves _01 unused.
    const std::vector<cv::Mat> gap{Page(0), cv::Mat(), Page(0)};
    written.clear();
    withGap.SaveImages(&gap, Base("G"), &written);
    EXPECT_EQ(written, (std::vector<std::string>{Base("G_00.PNG"), Base("G_02.PNG")}));
}

TEST_F(SaveImagesTest, BaseNameIsTakenLiterally) {
    CImageSaver saver = Saver(Settings());
    const std::vector<cv::Mat> images(3, Page(0));
    std::vector<std::string> written;
    // % sequences in the base name reach the file names unchanged.
    saver.SaveImages(&images, Base("a%s%d"), &written);
    EXPECT_EQ(written,
              (std::vector<std::string>{Base("a%s%d_00.jpg"), Base("a%s%d_01.jpg"), Base("a%s%d_02.jpg")}));
}

cv::Mat QrPage(const std::string& code) {
    return qrtest::PageWithQr({400, 400}, code, 20, 20, code.size() > 100 ? 4 : 6);
}

TEST_F(SaveImagesTest, BarcodeNamingTakesTheNextFreeName) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    const std::vector<cv::Mat> images{QrPage("BOX7")};
    std::vector<std::string> written;
    // Both savers are new objects, so the second one finds BOX7.jpg already on disk and takes
    // BOX7-2.jpg.
    Saver(s).SaveImages(&images, Base(), &written);
    Saver(s).SaveImages(&images, Base(), &written);
    EXPECT_EQ(written, (std::vector<std::string>{Base("BOX7.jpg"), Base("BOX7-2.jpg")}));
    EXPECT_TRUE(notifier_.messages.empty());

    // GB18030 codes name files in UTF-8; both second bytes (5C, 7C) stay inside their characters.
    const std::vector<cv::Mat> chinese{QrPage("\xD5\x5C\x81\x7C")};
    written.clear();
    Saver(s).SaveImages(&chinese, Base(), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base("\xE8\xAA\xA0\xE4\xBA\x85.jpg")});

    // A user's own text file named after the code is never touched by the naming.
    const std::vector<unsigned char> note = {'m', 'i', 'n', 'e'};
    // A file of another type that already bears the code's name keeps its bytes; only the image's
    // own name is chosen around it.
    filestest::WriteBytes(Base("NOTE.txt"), note);
    const std::vector<cv::Mat> noted{QrPage("NOTE")};
    written.clear();
    Saver(s).SaveImages(&noted, Base(), &written);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rfind(Base("NOTE"), 0), 0u) << written[0];
    EXPECT_EQ(filestest::ReadBytes(Base("NOTE.txt")), note);
}

TEST_F(SaveImagesTest, UnusableCodesFallBackToTheBaseName) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    // the message says why: a path, a hidden file, a name too long, or other characters
    const std::string path =
        "Barcode/QR-code contains \"/\" or \"\\\", which would make a folder path, so that can not be used "
        "as file name";
    const std::string hidden =
        "Barcode/QR-code starts with \".\", so that can not be used as file name: such a file is hidden in "
        "its folder.";
    const std::string tooLong =
        "Barcode/QR-code is too long to be used as file name: at most 200 bytes (a Latin letter takes 1 "
        "byte, a Chinese character 3).";
    const std::string other =
        "Barcode/QR-code contains special characters so that can not be used as file name";
    // Each unusable code falls back to the base name and shows exactly one Error box giving the
    // reason, and the tree shows that the code made nothing else. The checks have an order: "../x"
    // is reported as a path although it also starts with a dot, while "..", which has no slash, is
    // reported as hidden. "C:evil" fails on the colon.
    const std::pair<std::string, std::string> cases[] = {
        {"../x", path},
        {"a/b", path},
        {"a\\b", path},
        {"*", other},
        {"..", hidden},
        {"C:evil", other},
        {std::string(201, 'n'), tooLong},
        {".", hidden},
        {".x", hidden},
        {"tab\there", other},
    };
    for (const auto& [code, text] : cases) {
        fs::remove_all(storage_);
        fs::create_directories(storage_);
        notifier_.messages.clear();
        const std::vector<cv::Mat> images{QrPage(code)};
        ASSERT_FALSE(images[0].empty()) << code;
        std::vector<std::string> written;
        Saver(s).SaveImages(&images, Base(), &written);
        EXPECT_EQ(written, std::vector<std::string>{Base() + ".jpg"}) << code;
        EXPECT_EQ(notifier_.messages, (std::vector<Message>{{text, "", MessageIcon::Error}})) << code;
        // Tree lists the store folder itself as well as the files in it.
        EXPECT_EQ(Tree(), (std::set<std::string>{"store", "store/IMG00001.jpg"})) << code;
    }
}

TEST_F(SaveImagesTest, NoCodeFound) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    const std::vector<cv::Mat> images{Page(0), Page(0)};
    std::vector<std::string> written;
    Saver(s).SaveImages(&images, Base(), &written);
    // With no code on either page, one box is shown for the whole call, not one per page, with
    // icon None, and the pages keep their _00 and _01 names.
    EXPECT_EQ(written, (std::vector<std::string>{Base("IMG00001_00.jpg"), Base("IMG00001_01.jpg")}));
    EXPECT_EQ(notifier_.messages,
              (std::vector<Message>{{"It does not recognize a barcode/QR-code", "", MessageIcon::None}}));
}

TEST_F(SaveImagesTest, MessageTextsFollowTheLanguage) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    const std::vector<cv::Mat> blank{Page(0)}, bad{QrPage("a*b")}, hidden{QrPage(".h")}, path{QrPage("p/q")},
        tooLong{QrPage(std::string(201, 'n'))};
    // Each call shows one box: no code found, special characters, hidden name, path, and too long.
    // Language 0 and language 1 give two different Chinese sets of texts, and language 3 is
    // expected to give every box with empty text.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0,
         {"没有识别出条形码/二维码", "条形码/二维码中含有特殊字符，不能作为文件名",
          "条形码/二维码以“.”开头，不能作为文件名：这样的文件在文件夹中是隐藏的，不容易找到。",
          "条形码/二维码中含有“/”或“\\”，会成为文件夹路径，不能作为文件名",
          "条形码/二维码太长，不能作为文件名：最多 200 个字节"
          "（一个英文字母占 1 个字节，一个汉字占 3 个字节）。"}},
        {1,
         {"沒有識別出條碼/二維碼", "條碼/二維碼中含有特殊字元不能作為檔案名",
          "條碼/二維碼以「.」開頭，不能作為檔案名：這樣的檔案在資料夾中是隱藏的，不容易找到。",
          "條碼/二維碼中含有「/」或「\\」，會成為資料夾路徑，不能作為檔案名",
          "條碼/二維碼太長，不能作為檔案名：最多 200 個位元組"
          "（一個英文字母佔 1 個位元組，一個漢字佔 3 個位元組）。"}},
        {3, {"", "", "", "", ""}},
    };
    for (const auto& [language, texts] : cases) {
        notifier_.messages.clear();
        CImageSaver saver(language);
        saver.SetSettings(s);
        saver.SetNotifier(&notifier_);
        std::vector<std::string> written;
        saver.SaveImages(&blank, Base("L"), &written);
        for (const auto* images : {&bad, &hidden, &path, &tooLong})
            saver.SaveImages(images, Base("L"), &written);
        EXPECT_EQ(notifier_.messages, (std::vector<Message>{{texts[0], "", MessageIcon::None},
                                                            {texts[1], "", MessageIcon::Error},
                                                            {texts[2], "", MessageIcon::Error},
                                                            {texts[3], "", MessageIcon::Error},
                                                            {texts[4], "", MessageIcon::Error}}))
            << language;
    }
}

TEST_F(SaveImagesTest, ShadedCodeInBlackAndWhiteMode) {
    // A low-contrast code on a dark ramp; colour mode 2 names the file and writes a G4 TIFF.
    cv::Mat qr = qrtest::MakeQr("FAINT", 6);
    cv::Mat page(qr.size(), CV_8UC1);
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < page.cols; ++x) {
            // The paper runs from 60 to about 209 and the ink is 40 below it. The code must still
            // be read well enough to name the file, and colour mode 2 writes the page as a .tif.
            const int paper = 60 + 150 * x / page.cols;
            page.at<uchar>(y, x) = static_cast<uchar>(qr.at<uchar>(y, x) ? paper : paper - 40);
        }
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.colorMode = 2;
    const std::vector<cv::Mat> images{page};
    std::vector<std::string> written;
    Saver(s).SaveImages(&images, Base(), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base("FAINT.tif")});
}

TEST_F(SaveImagesTest, BarcodeTextFile) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.barcodeToFile = 1;
    // The first page carries a GB18030 code with a quote in it, and the second page has no code.
    const std::vector<cv::Mat> images{QrPage("\xD5\x5C\"q"), Page(0)};
    filestest::WriteBytes(Base() + ".txt", std::vector<unsigned char>(500, 'x'));
    std::vector<std::string> written;
    Saver(s).SaveImages(&images, Base(), &written);
    EXPECT_EQ(written, (std::vector<std::string>{Base("IMG00001_00.jpg"), Base("IMG00001_01.jpg")}));
    const std::vector<unsigned char> bytes = filestest::ReadBytes(Base() + ".txt");
    // The JSON keeps the code's raw GB18030 bytes, escapes only the quote, and replaces the
    // 500-byte file that was there. With barcodeToFile set, the pages keep their base names.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\"Code\":[{\"QR-Code\":\"\xD5\x5C\\\"q\"}]}");
    EXPECT_EQ(notifier_.messages, (std::vector<Message>{{"Barcode/QR-code saved in " + Base() + ".txt !", "",
                                                         MessageIcon::Information}}));
}

TEST_F(SaveImagesTest, PdfOrMergeModeHandsUsableCodesToTheCaller) {
    cv::Mat page(400, 1300, CV_8UC3, cv::Scalar::all(255));
    const std::vector<std::string> codes = {"NAME1", "C:\\bad", "\xD5\x5C"};
    for (size_t i = 0; i < codes.size(); ++i) {
        const cv::Mat qr = QrPage(codes[i]);
        qr.copyTo(page(cv::Rect(static_cast<int>(i) * 430, 0, 400, 400)));
    }
    // In PDF/TIFF mode and in merge mode alike, the page keeps the base name Tmp1.jpg. Usable
    // codes are handed back through BarcodeTexts, converted to UTF-8, while "C:\bad" is dropped
    // and no box is shown; the list is sorted because the test does not fix its order.
    for (int mode : {0, 1}) {
        CSystemInfo s = Settings();
        s.readBarcodes = 1;
        s.pdfOrTiff = mode == 0;
        s.mergeMode = mode == 1;
        CImageSaver saver = Saver(s);
        const std::vector<cv::Mat> images{page};
        std::vector<std::string> written;
        saver.SaveImages(&images, Base("Tmp1"), &written);
        EXPECT_EQ(written, std::vector<std::string>{Base("Tmp1.jpg")});
        std::vector<std::string> texts = saver.BarcodeTexts();
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"NAME1", "\xE8\xAA\xA0"}));
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(SaveImagesTest, SeparatorPagesOpenBarcodeFolders) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.barcodeFolders = 1;
    const std::vector<cv::Mat> separator{QrPage("BOX7")};
    const std::vector<cv::Mat> pages{Page(0)};
    std::vector<std::string> written;

    // A separator page is not saved. Its code makes a folder in the store, and that folder stays
    // current for later saver objects too.
    Saver(s).SaveImages(&separator, Base("IMG00001"), &written);  // separator: nothing saved
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(fs::is_directory(storage_ + "/BOX7"));
    EXPECT_EQ(CImageSaver::CurrentBarcodeFolder(), "BOX7");

    Saver(s).SaveImages(&pages, Base("IMG00002"), &written);  // a second saver object
    EXPECT_EQ(written, std::vector<std::string>{storage_ + "/BOX7/IMG00002.jpg"});
    EXPECT_TRUE(notifier_.messages.empty());

    // The same separator again: the repeated-code box, later pages still go into BOX7.
    Saver(s).SaveImages(&separator, Base("IMG00003"), &written);
    const Message folderBox{"重复的条码或含有特殊字符不能作为目录", "提示", MessageIcon::None};
    EXPECT_EQ(notifier_.messages, std::vector<Message>{folderBox});
    Saver(s).SaveImages(&pages, Base("IMG00004"), &written);
    EXPECT_EQ(written,
              (std::vector<std::string>{storage_ + "/BOX7/IMG00002.jpg", storage_ + "/BOX7/IMG00004.jpg"}));

    // A barcode folder that has gone is made again; a link in its place is not followed.
    fs::remove_all(storage_ + "/BOX7");
    written.clear();
    Saver(s).SaveImages(&pages, Base("IMG00005"), &written);
    EXPECT_EQ(written, std::vector<std::string>{storage_ + "/BOX7/IMG00005.jpg"});
    fs::remove_all(storage_ + "/BOX7");
    fs::create_directories(Path("outside"));
    fs::create_directory_symlink(Path("outside"), storage_ + "/BOX7");
    written.clear();
    Saver(s).SaveImages(&pages, Base("IMG00006"), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base("IMG00006.jpg")});
    EXPECT_TRUE(fs::is_empty(Path("outside")));
    fs::remove(storage_ + "/BOX7");

    // In PDF/TIFF mode the barcode folder is not used.
    CSystemInfo pdf = s;
    pdf.pdfOrTiff = 1;
    written.clear();
    Saver(pdf).SaveImages(&pages, Base("Tmp"), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base("Tmp.jpg")});
}

TEST_F(SaveImagesTest, UnsafeSeparatorCodesCreateNothing) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.barcodeFolders = 1;
    const Message folderBox{"重复的条码或含有特殊字符不能作为目录", "提示", MessageIcon::None};
    // Each bad separator code shows the folder box, clears the current folder and makes nothing,
    // so the store holds only the empty GOOD folder, and the next page lands in the store itself.
    for (const std::string code : {"../x", "a/b", "*", "..", "."}) {
        // Start from a valid folder, which the bad code must empty.
        const std::vector<cv::Mat> good{QrPage("GOOD")};
        std::vector<std::string> written;
        Saver(s).SaveImages(&good, Base(), &written);
        ASSERT_EQ(CImageSaver::CurrentBarcodeFolder(), "GOOD");
        notifier_.messages.clear();

        const std::vector<cv::Mat> bad{QrPage(code)};
        Saver(s).SaveImages(&bad, Base(), &written);
        EXPECT_TRUE(written.empty()) << code;
        EXPECT_EQ(notifier_.messages, std::vector<Message>{folderBox}) << code;
        EXPECT_EQ(CImageSaver::CurrentBarcodeFolder(), "") << code;
        EXPECT_EQ(Tree(), (std::set<std::string>{"store", "store/GOOD"})) << code;

        // The next page goes straight into the storage folder.
        const std::vector<cv::Mat> pages{Page(0)};
        Saver(s).SaveImages(&pages, Base("NEXT"), &written);
        EXPECT_EQ(written, std::vector<std::string>{Base("NEXT.jpg")}) << code;
        fs::remove(Base("NEXT.jpg"));
    }
}

TEST_F(SaveImagesTest, BarcodeFolderLinkIsNotFollowed) {
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.barcodeFolders = 1;
    fs::create_directories(Path("outside"));
    fs::create_directory_symlink(Path("outside"), storage_ + "/LINK");
    const std::vector<cv::Mat> separator{QrPage("LINK")};
    std::vector<std::string> written;
    // A link that bears the code's name is not taken as the barcode folder, so no folder becomes
    // current.
    Saver(s).SaveImages(&separator, Base(), &written);
    EXPECT_EQ(CImageSaver::CurrentBarcodeFolder(), "");
    const std::vector<cv::Mat> pages{Page(0)};
    Saver(s).SaveImages(&pages, Base(), &written);
    EXPECT_EQ(written, std::vector<std::string>{Base() + ".jpg"});
    EXPECT_TRUE(fs::is_empty(Path("outside")));
}

// A barcode folder that another account made first (or a link) takes no page: the message names it, the
// barcode folder is given up and the pages stay in the storage folder.
TEST_F(SaveImagesTest, ABarcodeFolderOfAnotherAccountTakesNothing) {
    // Only root can hand a folder to another owner with chown.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    CSystemInfo s = Settings();
    s.readBarcodes = 1;
    s.barcodeFolders = 1;
    s.language = 2;
    const std::vector<cv::Mat> pages{Page(0)};
    for (const bool atSeparator : {true, false}) {
        SCOPED_TRACE(atSeparator ? "made first, before the separator" : "made first, after the separator");
        fs::remove_all(storage_);
        fs::create_directories(storage_);
        const std::string box = storage_ + "/BOX9";
        auto plant = [&] {
            fs::create_directories(box);
            // The folder is writable by anyone, so refusing it can only be down to its owner, not
            // to access rights.
            fs::permissions(box, fs::perms(0777));
            ASSERT_EQ(0, ::chown(box.c_str(), 65534, 65534));
        };
        if (atSeparator) plant();
        notifier_.messages.clear();
        std::vector<std::string> written;
        const std::vector<cv::Mat> separator{QrPage("BOX9")};
        CImageSaver saver(2);
        saver.SetSettings(s);
        saver.SetNotifier(&notifier_);
        saver.SaveImages(&separator, Base("IMG00001"), &written);
        // In this case the saver first makes the folder itself and takes it as current; the folder
        // is then replaced by one of another owner before the page is saved.
        if (!atSeparator) {
            // the folder is the program's own; then it goes, and another account makes that name first
            ASSERT_EQ(CImageSaver::CurrentBarcodeFolder(), "BOX9");
            fs::remove_all(box);
            plant();
        }
        saver.SaveImages(&pages, Base("IMG00002"), &written);
        const Message refused{"Cannot use the folder " + box +
                                  ": it is a link or belongs to another user; nothing is saved there.",
                              "", MessageIcon::Error};
        // Either way the page save shows one English Error box naming the folder, saves into the
        // store, clears the current folder and leaves the planted folder empty.
        EXPECT_EQ(notifier_.messages, std::vector<Message>{refused});
        EXPECT_EQ(written, std::vector<std::string>{Base("IMG00002.jpg")});
        EXPECT_EQ(CImageSaver::CurrentBarcodeFolder(), "");
        EXPECT_TRUE(fs::is_empty(box));
    }
}

// ---- Merging ----

class MergeTest : public savertest::SaverFolder {};

TEST_F(MergeTest, SizesAndColourModes) {
    cv::Mat a(50, 100, CV_8UC3, cv::Scalar(0, 0, 255));
    cv::Mat b(70, 80, CV_8UC3, cv::Scalar(255, 0, 0));
    ASSERT_TRUE(cv::imwrite(Path("a.png"), a));
    ASSERT_TRUE(cv::imwrite(Path("b.png"), b));
    CImageSaver saver;
    std::string out;

    // Stacked, the result is 50 + 10 + 70 = 130 high and as wide as the wider image (100). The
    // first image is on top, the gap rows 50 to 59 are white, and the second image is at the left
    // of rows 60 to 129. Colour mode 0 writes a .jpg.
    saver.MergeStacked(&out, Path("a.png"), Path("b.png"), Path("s"), 0, 10);
    ASSERT_EQ(out, Path("s.jpg"));
    cv::Mat m = cv::imread(out);
    EXPECT_EQ(m.size(), cv::Size(100, 130));
    EXPECT_GT(m.at<cv::Vec3b>(20, 50)[2], 200);  // first image on top
    EXPECT_GT(m.at<cv::Vec3b>(55, 50)[0], 200);  // white gap
    EXPECT_GT(m.at<cv::Vec3b>(55, 50)[2], 200);
    EXPECT_GT(m.at<cv::Vec3b>(100, 40)[0], 200);  // second image below
    EXPECT_LT(m.at<cv::Vec3b>(100, 40)[2], 60);

    // Side by side, the result is 100 + 10 + 80 = 190 wide and as high as the taller image (70).
    saver.MergeSideBySide(&out, Path("a.png"), Path("b.png"), Path("h"), 0, 10);
    ASSERT_EQ(out, Path("h.jpg"));
    EXPECT_EQ(cv::imread(out).size(), cv::Size(190, 70));

    // The -5 gap counts as 0, giving 180 wide, and colour mode 1 writes a single-channel grey
    // JPEG.
    saver.MergeSideBySide(&out, Path("a.png"), Path("b.png"), Path("g"), 1, -5);  // negative gap is 0
    ASSERT_EQ(out, Path("g.jpg"));
    m = cv::imread(out, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(m.size(), cv::Size(180, 70));
    EXPECT_EQ(m.channels(), 1);

    // Colour mode 2 writes a G4 TIFF, and its width of 100 is padded to 104, the next multiple of
    // 8.
    saver.MergeStacked(&out, Path("a.png"), Path("b.png"), Path("t"), 2, 0);
    ASSERT_EQ(out, Path("t.tif"));
    m = cv::imread(out, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(m.size(), cv::Size(104, 120));  // G4 pages are whole bytes wide

    CSystemInfo s;
    s.colorMode = 0;
    saver.SetSettings(s);
    // MergeImageFiles takes its colour mode from the settings. Its fifth argument picks the
    // layout: 1 gives the stacked size and 0 the side-by-side size.
    saver.MergeImageFiles(&out, Path("a.png"), Path("b.png"), Path("m"), 1, 10);
    EXPECT_EQ(cv::imread(out).size(), cv::Size(100, 130));
    saver.MergeImageFiles(&out, Path("a.png"), Path("b.png"), Path("m2"), 0, 10);
    EXPECT_EQ(cv::imread(out).size(), cv::Size(190, 70));
}

TEST_F(MergeTest, FailuresGiveAnEmptyPath) {
    cv::imwrite(Path("a.png"), cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(1)));
    CImageSaver saver;
    struct Case {
        std::string f1, f2, base;
    };
    // An empty input path, an empty base, a missing input file or an output folder that does not
    // exist must each leave the output path empty, whatever the merge direction.
    const Case cases[] = {{"", Path("a.png"), Path("x")},
                          {Path("a.png"), "", Path("x")},
                          {Path("a.png"), Path("a.png"), ""},
                          {Path("a.png"), Path("missing.png"), Path("x")},
                          {Path("a.png"), Path("a.png"), Path("no/such/folder/x")}};
    for (const Case& c : cases) {
        std::string out = "stale";
        saver.MergeStacked(&out, c.f1, c.f2, c.base, 0, 0);
        EXPECT_EQ(out, "");
        out = "stale";
        saver.MergeSideBySide(&out, c.f1, c.f2, c.base, 2, 0);
        EXPECT_EQ(out, "");
    }
}

}  // namespace
