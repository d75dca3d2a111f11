#include "TextCodec.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace platform;

TEST(TextCodec, Utf16AndWideRoundTripThroughUtf8) {
    const std::u16string s16 = u"D:\\Pellory\\图像 😀 é";
    const std::string u8 = Utf16ToUtf8(s16);
    EXPECT_EQ(u8, "D:\\Pellory\\图像 😀 é");
    EXPECT_EQ(Utf8ToUtf16(u8), s16);
    EXPECT_EQ(Utf8ToWide(u8), L"D:\\Pellory\\图像 😀 é");
    EXPECT_EQ(Utf8ToUtf32(u8), U"D:\\Pellory\\图像 😀 é");
    EXPECT_EQ(Utf32ToUtf8(U"D:\\Pellory\\图像 😀 é"), u8);
    EXPECT_EQ(WideToAnsi(std::wstring_view(L"图像.jpg")), "图像.jpg");
    EXPECT_EQ(WideToAnsi(std::u16string_view(u"图像.jpg")), "图像.jpg");
}

TEST(TextCodec, MalformedInputBecomesReplacementCharacter) {
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAFz"), u"a\uFFFD\uFFFDz");  // overlong '/'
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf16ToUtf8(lone),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TextCodec, WalkingUtf8KeepsEachCharactersByteOffsets) {
    // 张 (3 bytes), a stray continuation byte, é (2 bytes), a lead byte its text cuts, 😀 (4 bytes)
    const std::string text = "张\x80é\xE4😀";
    std::vector<std::pair<char32_t, size_t>> walked;
    for (size_t at = 0; at < text.size();) {
        const char32_t cp = NextUtf8CodePoint(text, at);
        walked.emplace_back(cp, at);
    }
    EXPECT_EQ(walked, (std::vector<std::pair<char32_t, size_t>>{
                          {U'张', 3}, {0xFFFD, 4}, {U'é', 6}, {0xFFFD, 7}, {U'😀', 11}}));
}

TEST(TextCodec, Utf8Validation) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"中文", true},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xE4\xB8", false},
        {"\xC1\xBF", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextCodec, GbkRoundTripAndFailures) {
    const std::string gbk = "\xD5\xC5\xC8\xFD";  // 张三
    std::string out;
    ASSERT_TRUE(GbkToUtf8(gbk, out));
    EXPECT_EQ(out, "张三");
    std::string back;
    ASSERT_TRUE(Utf8ToGbk(out, back));
    EXPECT_EQ(back, gbk);
    // a second byte in the ASCII letter range: 誠 is D5 5C in GBK (the second byte is a backslash)
    ASSERT_TRUE(Utf8ToGbk("誠", back));
    EXPECT_EQ(back, "\xD5\x5C");
    // truncated double-byte character
    EXPECT_FALSE(GbkToUtf8("\xD5", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Utf8ToGbk("\xFF", back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(GbkToUtf8(std::string_view("")), "");
}

// A setting written by a Linux editor (UTF-8) or a Windows program (GBK) comes out as GBK either way.
TEST(TextCodec, Utf8OrGbkTextAsGbk) {
    struct Case {
        std::string text;
        std::string gbk;
    } cases[] = {
        {"北京市东城区", "\xB1\xB1\xBE\xA9\xCA\xD0\xB6\xAB\xB3\xC7\xC7\xF8"},  // UTF-8
        {"\xB1\xB1\xBE\xA9\xCA\xD0", "\xB1\xB1\xBE\xA9\xCA\xD0"},              // GBK as it stands
        {"Title 2024-01-02", "Title 2024-01-02"},
        {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},  // outside GBK: its GB18030 four bytes
        {"\xD5", "\xD5"},                          // neither: kept byte for byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8OrGbkToGbk(c.text), c.gbk) << c.text;
}

TEST(TextCodec, LossyGbkReplacesOnlyTheBadCharacters) {
    struct Case {
        std::string gbk;
        std::string utf8;
        bool replaced;
    } cases[] = {
        {"\xD5\xC5\xC8\xFD", "张三", false},
        {"A\xFF"
         "B",
         "A\uFFFD"
         "B",
         true},                              // a byte that starts no character
        {"\xD5\xC5\xD5", "张\uFFFD", true},  // a character cut by the end
        {"", "", false},
    };
    for (const auto& c : cases) {
        bool replaced = !c.replaced;
        EXPECT_EQ(GbkToUtf8Lossy(c.gbk, &replaced), c.utf8) << c.gbk;
        EXPECT_EQ(replaced, c.replaced) << c.gbk;
    }
    EXPECT_EQ(GbkToUtf8Lossy("\xFF"), "\uFFFD");
}

TEST(TextCodec, TrimCutsOnlyTheGivenCharactersAtTheEnds) {
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    EXPECT_EQ(Trim(" \r\n"), "\r\n");  // blanks and tabs unless told
    EXPECT_EQ(Trim(" x\r\n", " \t\r\n"), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("\xD5\xC5 "), "\xD5\xC5");
}

TEST(TextCodec, AsciiCaseFolding) {
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Page Up", "PAGE up"));
    EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Ctrl", "Ctr"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));  // only letters fold
    EXPECT_TRUE(EqualsIgnoringAsciiCase("张a", "张A"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));  // é and É: not ASCII
}

TEST(TextCodec, GbkCharLength) {
    const std::string s = std::string("a") + "\xD5\x5C" + "\x81\x30\x81\x30" + "\xD5";
    EXPECT_EQ(GbkCharLength(s, 0), 1u);
    EXPECT_EQ(GbkCharLength(s, 1), 2u);
    EXPECT_EQ(GbkCharLength(s, 3), 4u);
    EXPECT_EQ(GbkCharLength(s, 7), 1u);  // lead byte cut by the end
    EXPECT_EQ(GbkCharLength(s, 8), 0u);
}

TEST(TextCodec, GbkPrefixNeverSplitsACharacter) {
    const std::string zhang = "\xD5\xC5", four = "\x81\x30\x81\x30";
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string prefix;
    } cases[] = {
        {"ab" + zhang, 3, "ab"},
        {"ab" + zhang, 4, "ab" + zhang},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"a" + four + "b", 5, "a" + four},
        {"ab" + four, 5, "ab"},         // a four-byte character is never cut in two
        {"a\xD5\x5C", 2, "a"},          // a trail byte in the ASCII range belongs to its lead
        {"a\xFF" + zhang, 2, "a\xFF"},  // 0xFF starts no character: one byte
        {"a\x81\x20", 3, "a\x81\x20"},  // a lead byte without a trail is a stray byte
        {zhang + "\xD5", 8, zhang},     // a character cut by the end of the text is left out
        {"a\x81\x30\x81", 8, "a"},
        {"", 4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkPrefix(c.text, c.maxBytes), c.prefix) << c.text << " " << c.maxBytes;
}

TEST(TextCodec, AsciiUpperTouchesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiUpper("vid_046d&pid_0a1b"), "VID_046D&PID_0A1B");
    EXPECT_EQ(AsciiUpper("varchar(32)"), "VARCHAR(32)");
    EXPECT_EQ(AsciiUpper("\xD5\x61z"), "\xD5\x41Z");  // bytes are folded alone, as a GBK trail byte too
    EXPECT_EQ(AsciiUpper("\xC3\xA9"), "\xC3\xA9");    // é is not ASCII
    EXPECT_EQ(AsciiUpper(""), "");
}

TEST(TextCodec, XmlTextKeepsOnlyWhatXmlCarries) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"张三 <&> \"x\"", "张三 <&> \"x\""},            // markup characters are the writer's to escape
        {"a\tb\nc\rd", "a\tb\nc\rd"},                    // the three blanks XML allows
        {std::string("a\0b\x01\x1f\x7f", 6), "ab\x7f"},  // other controls go
        {"x\xFFy", "x\xEF\xBF\xBDy"},                    // a broken byte becomes U+FFFD
        {"\xD5\xC5", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // GBK is no UTF-8
        {"a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c",
         "abc"},                           // U+FFFE and U+FFFF go
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD itself stays
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.in), c.out) << c.in;
}
