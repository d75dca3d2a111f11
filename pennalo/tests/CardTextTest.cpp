#include "CardText.h"

#include <gtest/gtest.h>

#include "CardRecords.h"

using namespace pennalo;

namespace {
const std::string kZhang = "\xD5\xC5";  // 张
const std::string kSan = "\xC8\xFD";    // 三
const std::string kMing = "\xC3\xF7";   // 明
}  // namespace

TEST(CardText, BirthLayoutTable) {
    struct Case {
        std::string stored, drawn;
    } cases[] = {
        {"19800101", "1980      1   1"},   {"19800131", "1980     1   31"}, {"19801201", "1980     12   1"},
        {"19801231", "1980     12   31"},  {"1980123", "1980123"},          {"", ""},
        {"198012319", "1980     12   31"},  // a full-width field: only the first eight bytes count
    };
    for (const auto& c : cases) EXPECT_EQ(BirthText(c.stored), c.drawn) << c.stored;
}

TEST(CardText, NameGetsSpaceOnlyForExactlyTwoDoubleByteCharacters) {
    struct Case {
        std::string stored, drawn;
    } cases[] = {
        {kZhang + kSan, kZhang + " " + kSan},
        {kZhang + kSan + kMing, kZhang + kSan + kMing},  // three characters: as stored
        {"A" + kZhang + kSan, "A" + kZhang + kSan},      // 5 bytes: nothing dropped, nothing split
        {kZhang + "AB", kZhang + "AB"},                  // 4 bytes but not two double-byte characters
        {"ABCD", "ABCD"},
        {kZhang, kZhang},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameText(c.stored), c.drawn) << c.stored;
}

TEST(CardText, ValidityTable) {
    const std::string longTerm = "\xB3\xA4\xC6\xDA";  // 长期
    EXPECT_EQ(ValidityText("20100101", "20300101"), "2010.01.01-2030.01.01");
    EXPECT_EQ(ValidityText("20100101", longTerm), "2010.01.01-" + longTerm);
    EXPECT_EQ(ValidityText("2010011", "203001011"), "2010011-203001011");
    EXPECT_EQ(ValidityText("", ""), "-");
}

TEST(CardText, WrapDoubleByteTextNeverSplitsACharacter) {
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += kZhang;
    const std::string ascii21(21, 'a');
    struct Case {
        std::string text, wrapped;
    } cases[] = {
        {eleven, eleven},                      // 22 bytes: one line
        {ascii21 + kZhang, ascii21 + kZhang},  // 23 bytes, byte 21 starts a character: no break
        {ascii21 + kZhang + "b", ascii21 + kZhang + "\r\nb"},  // the line takes 23 bytes, not 22
        {eleven + eleven, eleven + "\r\n" + eleven},           // no break at the very end
        {std::string(50, 'x'),
         std::string(22, 'x') + "\r\n" + std::string(22, 'x') + "\r\n" + std::string(6, 'x')},
        {ascii21 + "\xD5", ascii21 + "\xD5"},  // a lead byte cut by the end stays
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapDoubleByteText(c.text, 22), c.wrapped) << c.text;
}

TEST(CardText, SplitByDelimiter) {
    std::vector<std::string> out{"untouched"};
    EXPECT_FALSE(SplitByDelimiter(nullptr, "|", out));
    EXPECT_EQ(out, std::vector<std::string>{"untouched"});
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}}, {"a", {"a"}}, {"a|b|", {"a", "b", ""}}, {"||", {"", "", ""}}, {"|x", {"", "x"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SplitByDelimiter(c.text, "|", out));
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST(CardText, CaptionBreaksStayOnCharacterBoundaries) {
    const std::string forty(40, 'c');
    EXPECT_EQ(BreakCaption(forty, 38), std::string(38, 'c') + "\r\n" + "cc");
    EXPECT_EQ(BreakCaption(std::string(38, 'c'), 38), std::string(38, 'c'));
    // byte 37 starts a character that byte 38 would split: the break moves before it
    const std::string split = std::string(37, 'c') + kZhang + "d";
    EXPECT_EQ(BreakCaption(split, 38), std::string(37, 'c') + "\r\n" + kZhang + "d");
}

TEST(CardText, FieldsReadBoundedAndStoredWithoutSplitting) {
    CardTextRecord card{};
    std::memset(card.sex, 'M', sizeof card.sex);  // no NUL in the field
    std::memset(card.nation, 0, sizeof card.nation);
    EXPECT_EQ(CardFieldText(card.sex), std::string(6, 'M'));
    EXPECT_EQ(CardFieldText(card.nation), "");

    // sex is 6 bytes wide: 5 bytes of text at most, and "ab" + two characters (6 bytes) cuts to "ab" + one
    SetCardFieldText(card.sex, "ab" + kZhang + kSan);
    EXPECT_EQ(CardFieldText(card.sex), "ab" + kZhang);
    EXPECT_EQ(card.sex[4], '\0');
    EXPECT_EQ(card.sex[5], '\0');
    SetCardFieldText(card.sex, "a" + kZhang + kSan);
    EXPECT_EQ(CardFieldText(card.sex), "a" + kZhang + kSan);
    // a four-byte GB18030 character is never cut in two
    SetCardFieldText(card.sex,
                     "a\x81\x30\x81\x30"
                     "b");
    EXPECT_EQ(CardFieldText(card.sex), "a\x81\x30\x81\x30");
    SetCardFieldText(card.sex, "ab\x81\x30\x81\x30");
    EXPECT_EQ(CardFieldText(card.sex), "ab");
}

