/*
 * Tests the conversion of compact digit dates into dashed text and the check of dashed text, each
 * driven by fixed inputs. In the table, a text that does not fit its kind's layout, or names no
 * real date or time, comes back unchanged, while an unknown kind (0 or 5 here) gives an empty
 * string.
 */
#include "records/DateText.h"

#include <gtest/gtest.h>

TEST(CompactDateToText, Table) {
    struct Case {
        const char* text;
        int kind;
        const char* expected;
    };
    // Kind 4 reads eight digits, kind 1 fourteen, kind 2 six as a time on 1899-12-30, and kind 3
    // seventeen with the last three dropped; 20230229 stays as it is because 2023 has no February
    // 29.
    const Case cases[] = {
        {"20240315", 4, "2024-03-15"},
        {"20240315extra", 4, "2024-03-15"},  // characters past the layout are ignored
        {"20240229", 4, "2024-02-29"},
        {"20230229", 4, "20230229"},  // no such day: unchanged
        {"20241301", 4, "20241301"},
        {"00000101", 4, "00000101"},
        {"长期", 4, "长期"},
        {"2024031", 4, "2024031"},  // too short
        {"2024 315", 4, "2024 315"},
        {"", 4, ""},
        {"20240315103045", 1, "2024-03-15 10:30:45"},
        {"20240315000000", 1, "2024-03-15"},  // midnight shows as the date alone
        {"20240315246000", 1, "20240315246000"},
        {"103045", 2, "1899-12-30 10:30:45"},
        {"103075", 2, "103075"},
        {"20240315103045123", 3, "2024-03-15 10:30:45"},
        {"20240315103045", 3, "20240315103045"},  // milliseconds missing
        {"20240315", 0, ""},
        {"20240315", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompactDateToText(c.text, c.kind), c.expected) << c.text << " kind " << c.kind;
}

// Only the dash-and-colon layout, with a space before the time, passes, and the day and hour must
// exist, so February 30 and hour 24 fail.
TEST(DateText, IsDateTimeText) {
    EXPECT_TRUE(IsDateTimeText("2024-03-15"));
    EXPECT_TRUE(IsDateTimeText("2024-03-15 23:59:59"));
    EXPECT_FALSE(IsDateTimeText("2024-02-30"));
    EXPECT_FALSE(IsDateTimeText("2024-03-15 24:00:00"));
    EXPECT_FALSE(IsDateTimeText("2024/03/15"));
    EXPECT_FALSE(IsDateTimeText("20240315"));
    EXPECT_FALSE(IsDateTimeText("2024-03-15T10:00:00"));
}
