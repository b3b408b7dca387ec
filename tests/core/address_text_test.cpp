// Typed addresses and bookmark lines.
#include "core/address_text.h"

#include <gtest/gtest.h>

using namespace ktm;

// Decimal needs no prefix while H, h, $ and 0x mark hex, so "1F" and "0A" alone are refused; empty
// text, signs, spaces and non-ASCII digits are refused too, and 0x7FFFFFFF is the largest value
// taken.
TEST(AddressText, OnlyWhatTheTextSpells)
{
    struct Case {
        const char *text;
        int64_t value; // -1: rejected
    } cases[] = {{"1000", 1000}, {"H1000", 4096}, {"h10", 16},   {"H1F", 31},      {"1F", -1},
                 {"0A", -1},     {"H0A", 10},     {"$ff", 255},  {"", -1},         {"H", -1},
                 {"-5", -1},     {" 12", -1},     {"12 ", -1},   {"0x1F", 31},     {"H7FFFFFFF", 0x7FFFFFFF},
                 {"H80000000", -1}, {"99999999999", -1}, {"١٢", -1}};
    for (const Case &c : cases) {
        const auto v = parseAddressText(QString::fromUtf8(c.text));
        EXPECT_EQ(v ? *v : -1, c.value) << c.text;
    }
}

// A line is the name, a space, a colon and the address in at least six upper-case hex digits; the
// name is cut at the last colon, so "a:b " keeps its own colon and trailing space.
TEST(AddressText, BookmarkLinesSplitAtTheLastColon)
{
    EXPECT_EQ(bookmarkLine(QStringLiteral("Title screen"), 0x1A2C0), QStringLiteral("Title screen :01A2C0"));
    EXPECT_EQ(bookmarkName(QStringLiteral("a:b :000010")), QStringLiteral("a:b "));
    EXPECT_EQ(bookmarkAddress(QStringLiteral("a:b :000010")).value_or(-1), 16);
    // Addresses of seven digits and more are read whole.
    EXPECT_EQ(bookmarkAddress(bookmarkLine(QStringLiteral("far"), 0x1234567)).value_or(-1), 0x1234567);
    EXPECT_FALSE(bookmarkAddress(QStringLiteral("bad :XYZ")).has_value());
    EXPECT_FALSE(bookmarkAddress(QStringLiteral("no colon")).has_value());
}
