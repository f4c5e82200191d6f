// The grammar of a typed number: what is a number, what is refused, and that the result does
// not follow the C locale.

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "core/typed_number.h"

namespace
{

TEST(TypedNumber, AcceptsWholeNumbersWithEitherSeparator)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"15", 15},         {"15,5", 15.5},   {"15.5", 15.5}, {"  3600.5 ", 3600.5}, {"+20", 20},
        {"-20", -20},       {"-1,25", -1.25}, {",5", 0.5},    {"-.5", -0.5},         {"5.", 5},
        {"\t1000\t", 1000}, {"0", 0},         {"007", 7},     {"1.234", 1.234},
    };
    for (const auto& c : cases)
    {
        double value = NAN;
        EXPECT_TRUE(ParseTypedNumber(wxString::FromUTF8(c.text), &value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(TypedNumber, RefusesEverythingElse)
{
    const char* const cases[] = {
        "",
        "   ",
        "-",
        ".",
        ",",
        "+",
        "1000abc",
        "20s",
        "20 s",
        "15sec",
        "1.234,5",
        "1,234.5",
        "1 000",
        "1e3",
        "1E+2",
        "0x14",
        "nan",
        "NaN",
        "inf",
        "-inf",
        "infinity",
        "--5",
        "+-5",
        "5-",
        "1..5",
        "1,,5",
        "abc",
        "x15",
        "\xd9\xa1\xd9\xa2" /* Arabic-Indic 12 */,
        "\xef\xbc\x91" /* full-width 1 */,
        "1\n",
        "1\xc2\xa0" /* no-break space */,
    };
    for (const char* text : cases)
    {
        double value = 42;
        EXPECT_FALSE(ParseTypedNumber(wxString::FromUTF8(text), &value)) << '"' << text << '"';
        EXPECT_EQ(value, 42) << "untouched on refusal: " << text;
    }
    // Beyond the range of double.
    EXPECT_FALSE(ParseTypedNumber(wxString(wxT('9'), 400), nullptr));
}

TEST(TypedNumber, SeparatorDoesNotDependOnLocale)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    double a = 0;
    double b = 0;
    EXPECT_TRUE(ParseTypedNumber(wxT("15.5"), &a));
    EXPECT_TRUE(ParseTypedNumber(wxT("15,5"), &b));
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_DOUBLE_EQ(a, 15.5);
    EXPECT_DOUBLE_EQ(b, 15.5);
}

}  // namespace
