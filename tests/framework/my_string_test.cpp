// Number parsers, trimming, tokens, matching and case changes of wxMyString.
#include "framework/my_string.h"
#include "test_util.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Umlauts by code point so the test texts do not depend on the source encoding or C locale.
const wxString ae(wxUniChar(0xE4)), oe(wxUniChar(0xF6)), ue(wxUniChar(0xFC));
const wxString AE(wxUniChar(0xC4)), OE(wxUniChar(0xD6)), UE(wxUniChar(0xDC));
const wxString sz(wxUniChar(0xDF));

// The value is compared after a refused parse too: ToInt then has to store 0, not leave the
// variable alone.
struct IntCase
{
    const char* text;
    bool ok;
    int value;
    const char* after;  // the string after the call (trimmed)
};

TEST(MyStringToInt, Table)
{
    // Hex reading stops at the first character that is no hex digit, so 0x1Fzz gives 31 and a bare
    // 0x gives 0, both accepted. Eight hex digits fill the int's bit pattern, which makes
    // 0xFFFFFFFF -1, while nine digits are refused. Decimal text is refused for a foreign
    // character such as the a in 12a, but signs, separators and E merely end the number: 1E3 gives
    // 1. Decimal values out of range are clamped to INT_MAX or INT_MIN.
    const std::vector<IntCase> cases = {
        {"  42\r\n", true, 42, "42"},
        {"0x1A", true, 26, "0x1A"},
        {"0X1f", true, 31, "0X1f"},
        {"0x1Fzz", true, 31, "0x1Fzz"},
        {" \t0x10 ", true, 16, "0x10"},
        {"0x", true, 0, "0x"},
        {"0xFFFFFFFF", true, -1, "0xFFFFFFFF"},
        {"0x100000000", false, 0, "0x100000000"},
        {"0xzz", true, 0, "0xzz"},
        {"abc", false, 0, "abc"},
        {"", false, 0, ""},
        {" \r\n\t", false, 0, ""},
        {"1-2", true, 1, "1-2"},
        {"12.7", true, 12, "12.7"},
        {"1,5", true, 1, "1,5"},
        {"1E3", true, 1, "1E3"},
        {"+7", true, 7, "+7"},
        {"-15", true, -15, "-15"},
        {"-", true, 0, "-"},
        {",,,", true, 0, ",,,"},
        {"1 2", false, 0, "1 2"},
        {"12a", false, 0, "12a"},
        {"99999999999999999999", true, INT_MAX, "99999999999999999999"},
        {"-99999999999", true, INT_MIN, "-99999999999"},
        {"2147483647", true, INT_MAX, "2147483647"},
        {"2147483648", true, INT_MAX, "2147483648"},
    };
    for (const IntCase& c : cases)
    {
        wxMyString s(c.text);
        // A start value that no case expects, so a parser that forgets to write shows up.
        int v = 12345;
        EXPECT_EQ(s.ToInt(&v), c.ok) << "[" << c.text << "]";
        EXPECT_EQ(v, c.value) << "[" << c.text << "]";
        // The string is trimmed in place even when the parse fails: blanks and line ends alone
        // become an empty string.
        EXPECT_EQ(s, wxString(c.after)) << "[" << c.text << "]";
    }
}

// A null pointer drops the value and nothing else: the result is still reported and the text still
// trimmed. The two strings take the decimal and the hex way.
TEST(MyStringToInt, NullValueIsHarmless)
{
    wxMyString s(" 7 ");
    EXPECT_TRUE(s.ToInt(nullptr));
    EXPECT_EQ(s, "7");
    wxMyString h("0x10");
    EXPECT_TRUE(h.ToInt(nullptr));
}

TEST(MyStringToHex, Table)
{
    struct C
    {
        const char* text;
        bool ok;
        int value;
    };
    // The prefix is optional and a sign may lead, but a sign behind the prefix ends the number, so
    // 0x-1 gives 0. Unlike ToInt, a lone minus is refused here. Nine digits are refused with value
    // 0.
    const std::vector<C> cases = {
        {"ff", true, 255},
        {"FF", true, 255},
        {" 0x10", true, 16},
        {"-1", true, -1},
        {"zz", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"+1f", true, 31},
        {"0x-1", true, 0},
        {"7fffffff", true, INT_MAX},
        {"123456789", false, 0},
    };
    for (const C& c : cases)
    {
        // Const on purpose: ToHex has to work without trimming the string in place, so " 0x10" is
        // read past its blank.
        const wxMyString s(c.text);
        int v = 99;
        EXPECT_EQ(s.ToHex(&v), c.ok) << "[" << c.text << "]";
        EXPECT_EQ(v, c.value) << "[" << c.text << "]";
    }
}

// For refused texts the value is 0.0, which overflow such as 1e999 gives as well; underflow such
// as 1e-999 is accepted as 0.0.
struct DoubleCase
{
    const char* text;
    bool ok;
    double value;
};

// Cases that hold with anySeparator under any C locale.
const std::vector<DoubleCase> kAnySeparatorCases = {
    {" 3,25 ", true, 3.25},   {"3.25", true, 3.25},
    {"1,5", true, 1.5},       {"1.5", true, 1.5},
    {"1.234,5", true, 1.234}, {"2E-3", true, 0.002},
    {"-2,5e1", true, -25.0},  {"-", true, 0.0},
    {"1e", true, 1.0},        {"1 5", false, 0.0},
    {"", false, 0.0},         {"\r\n", false, 0.0},
    {"abc", false, 0.0},      {"1.5x", false, 0.0},
    {"1e999", false, 0.0},    {"-1e999", false, 0.0},
    {"1e-999", true, 0.0},    {"00000000000000000000000000000000000000000000000001", true, 1.0},
};

// The caller must have set the C locale already; localeSeparator does not switch it and merely
// tells which separator may be left in the text. The numbers are the same for both locales, since
// a second separator ends the number: 1.234,5 gives 1.234.
void RunAnySeparatorCases(char localeSeparator)
{
    for (const DoubleCase& c : kAnySeparatorCases)
    {
        wxMyString s(c.text);
        double v = 42.0;
        EXPECT_EQ(s.ToDouble(&v, true), c.ok) << "[" << c.text << "]";
        EXPECT_DOUBLE_EQ(v, c.value) << "[" << c.text << "]";
        if (c.ok)
        {
            // Trimmed, and only the locale's separator is left.
            EXPECT_EQ(s, s.Strip(wxString::both));
            // The separator that must be gone: the comma where the locale uses a point, the point
            // otherwise.
            const char other = localeSeparator == '.' ? ',' : '.';
            EXPECT_EQ(s.Find(other), wxNOT_FOUND) << "[" << c.text << "]";
        }
    }
}

TEST(MyStringToDouble, AnySeparatorCLocale)
{
    fwtest::LocaleGuard guard("C");
    RunAnySeparatorCases('.');
    wxMyString s(" 3,25 ");
    double v = 0;
    ASSERT_TRUE(s.ToDouble(&v, true));
    EXPECT_EQ(s, "3.25");
}

TEST(MyStringToDouble, AnySeparatorGermanLocale)
{
    // Declares the guard in this scope and skips the test when the locale is not installed, so
    // nothing below runs with the wrong separator.
    FWTEST_GERMAN_LOCALE(guard);
    RunAnySeparatorCases(',');
    wxMyString s(" 3,25 ");
    double v = 0;
    ASSERT_TRUE(s.ToDouble(&v, true));
    // The same input that ends as 3.25 in the C locale keeps its comma here.
    EXPECT_EQ(s, "3,25");
}

// With anySeparator off, the separator foreign to the locale ends the number: 1,5 in the C locale
// and 1.5 in the German one both give 1.0. The call still succeeds and the text is not rewritten.
TEST(MyStringToDouble, WithoutAnySeparatorFollowsLocale)
{
    {
        // The inner scope restores the locale before the German one is set. It also runs first, so
        // this half is checked even where the macro then skips the rest.
        fwtest::LocaleGuard guard("C");
        wxMyString s("1,5");
        double v = 0;
        EXPECT_TRUE(s.ToDouble(&v, false));
        EXPECT_DOUBLE_EQ(v, 1.0);
        EXPECT_EQ(s, "1,5");
    }
    FWTEST_GERMAN_LOCALE(guard);
    wxMyString s("1.5");
    double v = 0;
    EXPECT_TRUE(s.ToDouble(&v, false));
    EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_EQ(s, "1.5");
}

// FixDecimalSeparator turns both commas and points into the locale's separator without asking
// whether the text is a number, so 1,2.3 ends up with two equal separators.
TEST(MyStringFixDecimalSeparator, BothLocales)
{
    {
        fwtest::LocaleGuard guard("C");
        wxMyString s("1,2.3");
        s.FixDecimalSeparator();
        EXPECT_EQ(s, "1.2.3");
    }
    FWTEST_GERMAN_LOCALE(guard);
    wxMyString s("1,2.3");
    s.FixDecimalSeparator();
    EXPECT_EQ(s, "1,2,3");
}

TEST(MyStringContainsOnly, Table)
{
    struct C
    {
        wxString text;
        wxString chars;
        bool letters;
        bool digits;
        bool result;
    };
    // The characters in chars are allowed in addition to the classes switched on, so 1-2.3 passes
    // with "-." and digits. An empty text is refused even when both classes are allowed; callers
    // cannot take true for "nothing forbidden found".
    const std::vector<C> cases = {
        {"", "", true, true, false},      {"123", "", false, true, true},
        {"123", "", false, false, false}, {"12a", "", false, true, false},
        {"12a", "", true, true, true},    {"1-2.3", "-.", false, true, true},
        {"a b", "", true, false, false},  {"a b", " ", true, false, true},
        {"--", "-", false, false, true},
    };
    for (const C& c : cases)
        EXPECT_EQ(wxMyString(c.text).ContainsOnly(c.chars, c.letters, c.digits), c.result)
            << "[" << c.text << "] [" << c.chars << "]";
    // With the defaults, digits pass and letters do not.
    EXPECT_TRUE(wxMyString("0123").ContainsOnly(""));
    EXPECT_FALSE(wxMyString("x").ContainsOnly(""));
}

TEST(MyStringContainsOnly, UmlautIsALetterInGermanLocale)
{
    FWTEST_GERMAN_LOCALE(guard);
    // Digits are off and no extra characters are given, so the umlaut can pass only as a letter of
    // the locale.
    EXPECT_TRUE(wxMyString(wxString("gr") + ue + "n").ContainsOnly("", true, false));
}

TEST(MyStringTrim, Table)
{
    struct C
    {
        const char* text;
        const char* chars;
        int count;
        int side;  // 0 left, 1 right, 2 both
        const char* result;
    };
    // chars is a set, not a prefix: " -/;" takes the slashes and the blank off "// Version 1". A
    // count of -1 sets no limit, 0 removes nothing, and 5 on xxab stops after the two x there are.
    // Blanks inside the text stay.
    const std::vector<C> cases = {
        {"text\n\n", "\n", -1, 1, "text"},
        {"// Version 1", " -/;", -1, 0, "Version 1"},
        {"xxab", "x", 1, 0, "xab"},
        {"abxx", "x", 1, 1, "abx"},
        {"xxab", "x", 0, 0, "xxab"},
        {"xxab", "x", 5, 0, "ab"},
        {"////", "/", -1, 0, ""},
        {"////", "/", -1, 1, ""},
        {"", " ", -1, 2, ""},
        {"  a b  ", " ", -1, 2, "a b"},
        {" \r\n\t", " \r\n\t", -1, 2, ""},
        {"abc", "", -1, 2, "abc"},
    };
    for (const C& c : cases)
    {
        wxMyString s(c.text);
        // TrimChars is called without a count, so cases for both sides can only use -1.
        if (c.side == 0)
            s.TrimLeftChars(c.chars, c.count);
        else if (c.side == 1)
            s.TrimRightChars(c.chars, c.count);
        else
            s.TrimChars(c.chars);
        EXPECT_EQ(s, wxString(c.result)) << "[" << c.text << "]";
    }
}

// Collects every token of text with the given rules.
struct TokenRun
{
    // Runs parallel to quoted: entry i of both belongs to the same token.
    std::vector<wxString> tokens;
    std::vector<bool> quoted;
};

TokenRun Tokens(const wxString& text, wxChar sep, wxChar quote, bool trim)
{
    TokenRun run;
    wxMyString s(text);
    wxMyString token;
    bool q = false;
    // GetToken takes the returned token off the front of s and gives false when nothing is left.
    // The bound of 100 ends the loop should s ever stop shrinking; a text with more tokens would
    // be cut there.
    for (int guard = 0; guard < 100 && s.GetToken(&token, sep, quote, trim, &q); ++guard)
    {
        run.tokens.push_back(token);
        run.quoted.push_back(q);
    }
    return run;
}

TEST(MyStringGetToken, LinesWithQuotedLineFeed)
{
    const TokenRun r = Tokens("first\n\"second\nstill\"\nthird", '\n', '"', true);
    ASSERT_EQ(r.tokens.size(), 3u);
    EXPECT_EQ(r.tokens[0], "first");
    EXPECT_EQ(r.tokens[1], "second\nstill");
    EXPECT_EQ(r.tokens[2], "third");
    // The flag is set anew per token, so the quoted middle line does not mark the third.
    EXPECT_EQ(r.quoted, (std::vector<bool>{false, true, false}));
}

TEST(MyStringGetToken, Table)
{
    struct C
    {
        const char* text;
        char sep;
        char quote;
        bool trim;
        std::vector<wxString> tokens;
    };
    // A separator at the end opens no further token: a;b; gives two and ;; gives two empty ones. A
    // doubled quote inside quotes stands for one, an unclosed quote runs to the end of the text,
    // and quotes may start in mid-token, so ab"c"d gives abcd. Quote 0 switches quoting off, and
    // x;y is then split. With trim, text made of blanks and separators gives no token.
    const std::vector<C> cases = {
        {"a;b;c", ';', '"', false, {"a", "b", "c"}},
        {"a;;c", ';', '"', false, {"a", "", "c"}},
        {"a;b;", ';', '"', false, {"a", "b"}},
        {";", ';', '"', false, {""}},
        {";;", ';', '"', false, {"", ""}},
        {"", ';', '"', false, {}},
        {" \n \n", '\n', '"', true, {}},
        {"\n\n", '\n', '"', false, {"", ""}},
        {" a ; b ", ';', '"', true, {"a", "b"}},
        {"\"x;y\";z", ';', '"', false, {"x;y", "z"}},
        {"\"say \"\"hi\"\"\";next", ';', '"', false, {"say \"hi\"", "next"}},
        {"\"open;rest", ';', '"', false, {"open;rest"}},
        {"ab\"c\"d;e", ';', '"', false, {"abcd", "e"}},
        {"\"x;y\";z", ';', 0, false, {"\"x", "y\"", "z"}},
        {"\"\"", ';', '"', false, {""}},
        {"\"", ';', '"', false, {""}},
        {"no separator", ';', '"', false, {"no separator"}},
    };
    for (const C& c : cases)
        EXPECT_EQ(Tokens(c.text, c.sep, c.quote, c.trim).tokens, c.tokens) << "[" << c.text << "]";
}

// Without a token to fill, the call fails, clears the flag and consumes nothing. On an empty
// string the token is emptied, so a caller does not go on with the previous one.
TEST(MyStringGetToken, NullTokenAndEmptyText)
{
    wxMyString s("a;b");
    bool q = true;
    EXPECT_FALSE(s.GetToken(nullptr, ';', '"', false, &q));
    EXPECT_FALSE(q);
    EXPECT_EQ(s, "a;b");
    wxMyString empty;
    wxMyString token("stale");
    EXPECT_FALSE(empty.GetToken(&token, ';', '"', true));
    EXPECT_TRUE(token.empty());
}

TEST(MyStringMatches, Table)
{
    struct C
    {
        wxString text;
        wxString pattern;
        int flags;
        wxString replacement;
        bool result;
        wxString after;
    };
    // As the cases show, 1 compares the whole text, 4 its start, 8 its end and 16 any place; 2
    // makes case count and 32 replaces the part found. With start and end both allowed the end
    // wins, so abab becomes abX. A replacement changes one place only: abcabc becomes aXcabc. An
    // empty pattern matches just an empty text under flag 1, and flags 0 match nothing.
    const std::vector<C> cases = {
        {"Hello", "hello", 1, "", true, "Hello"},
        {"Hello", "hello", 1 | 2, "", false, "Hello"},
        {"Hello", "Hello", 1 | 2, "", true, "Hello"},
        {"Hello World", "hello", 4, "", true, "Hello World"},
        {"Hello World", "WORLD", 8, "", true, "Hello World"},
        {"Hello World", "world", 4, "", false, "Hello World"},
        {"Hello World", "lo w", 16, "", true, "Hello World"},
        {"Hello World", "lo w", 16 | 2, "", false, "Hello World"},
        {"Hello", "", 4 | 8 | 16, "", false, "Hello"},
        {"", "", 1, "", true, ""},
        {"", "", 4 | 8 | 16, "", false, ""},
        {"abc", "", 1, "", false, "abc"},
        {"ab", "abc", 4 | 8 | 16, "", false, "ab"},
        {"Hello World", "world", 8 | 32, "There", true, "Hello There"},
        {"Hello World", "hello", 4 | 32, "Bye", true, "Bye World"},
        {"abcabc", "B", 16 | 32, "X", true, "aXcabc"},
        {"abc", "ABC", 1 | 32, "z", true, "z"},
        {"abab", "ab", 4 | 8 | 32, "X", true, "abX"},
        {"abab", "ab", 4 | 32, "", true, "ab"},
        {"abc", "x", 1 | 4 | 8 | 16 | 32, "y", false, "abc"},
        {"abc", "abc", 0, "", false, "abc"},
        {wxString("gr") + ue + sz + "e", wxString("GR") + UE, 4, "", true,
         wxString("gr") + ue + sz + "e"},
        {wxString("gr") + ue + sz + "e", wxString("gr") + ue, 4 | 2, "", true,
         wxString("gr") + ue + sz + "e"},
    };
    for (const C& c : cases)
    {
        wxMyString s(c.text);
        EXPECT_EQ(s.Matches(c.pattern, c.flags, c.replacement), c.result)
            << "[" << c.text << "] [" << c.pattern << "] " << c.flags;
        // Checked for refused patterns as well, where the text has to stay as it was.
        EXPECT_EQ(s, c.after) << "[" << c.text << "] [" << c.pattern << "] " << c.flags;
    }
}

TEST(MyStringReplaceAll, Table)
{
    struct C
    {
        const char* text;
        const char* from;
        const char* to;
        bool caseSensitive;
        const char* after;
    };
    // The search goes on behind the inserted text, otherwise replacing a comma by two would never
    // end. It runs from the left without overlap, so aaa becomes ba. An empty search text changes
    // nothing.
    const std::vector<C> cases = {
        {"a,b,c", ",", ",,", true, "a,,b,,c"},
        {",,", ",", ",,", true, ",,,,"},
        {"AbcABC", "abc", "x", false, "xx"},
        {"AbcABC", "ABC", "x", true, "Abcx"},
        {"aaa", "aa", "b", true, "ba"},
        {"abc", "", "x", true, "abc"},
        {"", "a", "x", true, ""},
        {"abc", "abc", "", true, ""},
        {"abc", "d", "x", false, "abc"},
    };
    for (const C& c : cases)
    {
        wxMyString s(c.text);
        s.ReplaceAll(c.from, c.to, c.caseSensitive);
        EXPECT_EQ(s, wxString(c.after)) << "[" << c.text << "] [" << c.from << "]";
    }
}

// Called under the C and the German locale with the same expectations, so the case change of
// umlauts must not depend on the C locale.
void CheckCaseChanges()
{
    wxMyString s(wxString("gr") + ue + sz + "e");
    s.Upper();
    // Sharp s has no single-letter partner here and stays, which keeps the length and lets Lower
    // restore the original text.
    EXPECT_EQ(s, wxString("GR") + UE + sz + "E");
    s.Lower();
    EXPECT_EQ(s, wxString("gr") + ue + sz + "e");

    wxMyString umlauts(AE + OE + UE + " ABC " + ae + oe + ue);
    umlauts.Lower();
    EXPECT_EQ(umlauts, ae + oe + ue + " abc " + ae + oe + ue);
    umlauts.Upper();
    EXPECT_EQ(umlauts, AE + OE + UE + " ABC " + AE + OE + UE);

    // from/to is applied after the case change.
    wxMyString banana("banana");
    // The A to replace is given in upper case because it is looked for in BANANA, not in banana.
    banana.Upper('A', '-');
    EXPECT_EQ(banana, "B-N-N-");
    wxMyString path("A/B");
    path.Lower('/', '\\');
    EXPECT_EQ(path, "a\\b");

    // On Linux "/" stays the path separator.
    wxMyString p(wxString("C:/Dir/") + AE + "B");
    p.LowerPath();
    EXPECT_EQ(p, wxString("c:/dir/") + ae + "b");
}

TEST(MyStringCase, CLocale)
{
    fwtest::LocaleGuard guard("C");
    CheckCaseChanges();
}

TEST(MyStringCase, GermanLocale)
{
    FWTEST_GERMAN_LOCALE(guard);
    CheckCaseChanges();
}

TEST(StrUpperLower, Utf8BuffersKeepTheirLength)
{
    struct C
    {
        std::string text;
        bool upper;
        char from;
        char to;
        std::string result;
    };
    // The literal is split before the e because a hex escape takes in as many hex digits as
    // follow; \x9F and e would be read as one escape.
    const std::string uml = "gr\xC3\xBC\xC3\x9F"
                            "e";  // gruesse with u-umlaut and sharp s
    const std::vector<C> cases = {
        {uml, true, 0, 0,
         "GR\xC3\x9C\xC3\x9F"
         "E"},
        {"\xC3\x84\xC3\x96\xC3\x9C XY", false, 0, 0, "\xC3\xA4\xC3\xB6\xC3\xBC xy"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", true, 0, 0, "\xC3\x84\xC3\x96\xC3\x9C"},
        {"A/B", false, '/', '\\', "a\\b"},
        {"a\xC3", true, 0, 0, "A\xC3"},                // cut-off sequence at the end
        {"\xE4\xB8\xAD", true, 0, 0, "\xE4\xB8\xAD"},  // a CJK character is left alone
        {"", true, 0, 0, ""},
    };
    for (const C& c : cases)
    {
        // The functions change the text in place, so they get a writable copy. The NUL is added by
        // hand and also gives the empty text a valid buffer.
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back(0);
        if (c.upper)
            StrUpper(buf.data(), c.from, c.to);
        else
            StrLower(buf.data(), c.from, c.to);
        EXPECT_EQ(std::string(buf.data()), c.result);
    }
    std::string path = "C:/Dir/\xC3\x84"
                       "B";
    StrLowerPath(path.data());
    EXPECT_EQ(path, "c:/dir/\xC3\xA4"
                    "b");
    // Null must simply return; a crash here is the failure.
    StrUpper(nullptr, 0, 0);
    StrLower(nullptr, 0, 0);
    StrLowerPath(nullptr);
}

TEST(RoundHalf, Table)
{
    const std::vector<std::pair<double, int>> cases = {
        {2.5, 3},   {-2.5, -3}, {2.49, 2}, {-2.49, -2},
        {-0.5, -1}, {0.0, 0},   {0.49, 0}, {1e6 + 0.5, 1000001},
    };
    // RoundHalf leaves the cut to the caller: 0.0 gives 0.5, which the cast turns into 0, and -0.5
    // gives -1.0. Without the cast the result is not yet a rounded number.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(RoundHalf(c.first)), c.second) << c.first;
    EXPECT_DOUBLE_EQ(RoundHalf(-0.5), -1.0);
    EXPECT_DOUBLE_EQ(RoundHalf(0.0), 0.5);
}

TEST(MonthNumber, Table)
{
    for (int m = 0; m <= 11; ++m)
        EXPECT_EQ(MonthNumber(m), m + 1);
    // Months count from 0, so 12 is already outside and gives 0. INT_MAX is here because adding 1
    // before the range check would overflow.
    for (int m : {-1, 12, 100, INT_MIN, INT_MAX})
        EXPECT_EQ(MonthNumber(m), 0) << m;
}

}  // namespace

namespace
{

// Assigns narrow, wide, wxString and std::string text to the same object and parses or changes it
// afterwards, so a value left over from the step before would show.
TEST(MyStringConversions, AssignFromTextsAndBack)
{
    wxMyString s;
    s = " 12 ";
    int v = 0;
    EXPECT_TRUE(s.ToInt(&v));
    EXPECT_EQ(v, 12);
    s = L"0x20";
    EXPECT_TRUE(s.ToInt(&v));
    EXPECT_EQ(v, 32);
    const wxString w("3,5");
    s = w;
    double d = 0;
    EXPECT_TRUE(s.ToDouble(&d, true));
    EXPECT_DOUBLE_EQ(d, 3.5);
    wxString back = s;
    EXPECT_EQ(back, s);
    s = std::string("abc");
    s.Upper();
    EXPECT_EQ(s, "ABC");
}

}  // namespace
