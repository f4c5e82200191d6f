#include "framework/my_string.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

namespace
{

// The German umlauts by code point, lower and upper case.
constexpr wchar_t kUmlautLower[] = {0xE4, 0xF6, 0xFC};  // a, o, u with diaeresis
constexpr wchar_t kUmlautUpper[] = {0xC4, 0xD6, 0xDC};  // A, O, U with diaeresis

// On Windows file names are compared with "\" as the separator; on Linux "/" already is the
// separator and "\" may be part of a name, so nothing is replaced.
#ifdef _WIN32
constexpr wchar_t kForeignSeparator = L'/';
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kForeignSeparator = 0;
constexpr wchar_t kPathSeparator = 0;
#endif

wchar_t UpperChar(wchar_t c, wchar_t from, wchar_t to)
{
    c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (from != 0 && c == from)
        c = to;
    for (int i = 0; i < 3; ++i)
        if (c == kUmlautLower[i])
            c = kUmlautUpper[i];
    return c;
}

wchar_t LowerChar(wchar_t c, wchar_t from, wchar_t to)
{
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (from != 0 && c == from)
        c = to;
    for (int i = 0; i < 3; ++i)
        if (c == kUmlautUpper[i])
            c = kUmlautLower[i];
    return c;
}

// The case change of a whole wxString, one code point at a time (length never changes, so
// positions found in an upper-cased copy apply to the original).
wxString UpperCopy(const wxString& s)
{
    wxString out;
    out.reserve(s.length());
    for (wxString::const_iterator it = s.begin(); it != s.end(); ++it)
        out += wxUniChar(UpperChar(static_cast<wchar_t>((*it).GetValue()), 0, 0));
    return out;
}

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// True if the text is not empty and holds only decimal digits and number characters. Such a
// text is plain ASCII, so AsciiOf below is lossless.
bool IsNumberText(const wxString& s)
{
    if (s.empty())
        return false;
    const wxString numberChars(wxMyString::NumberChars);
    for (wxString::const_iterator it = s.begin(); it != s.end(); ++it)
        if (!IsDigit(*it) && numberChars.Find(*it) == wxNOT_FOUND)
            return false;
    return true;
}

std::string AsciiOf(const wxString& s)
{
    std::string out;
    out.reserve(s.length());
    for (wxString::const_iterator it = s.begin(); it != s.end(); ++it)
        out += static_cast<char>((*it).GetValue() & 0x7F);
    return out;
}

int HexDigit(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c.GetValue() - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c.GetValue() - 'A' + 10);
    return -1;
}

bool IsCSpace(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// UTF-8 umlauts are two bytes, 0xC3 followed by the low six bits of the code point | 0x80.
// Lower and upper case differ only in the second byte, so a case change keeps the length.
void ChangeCaseUtf8(char* text, char from, char to, bool upper)
{
    if (text == nullptr)
        return;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p)
    {
        if (*p < 0x80)
        {
            *p = static_cast<unsigned char>(upper ? std::toupper(*p) : std::tolower(*p));
            if (from != 0 && *p == static_cast<unsigned char>(from))
                *p = static_cast<unsigned char>(to);
            continue;
        }
        if (*p == 0xC3 && p[1] != 0)
        {
            for (int i = 0; i < 3; ++i)
            {
                const unsigned char lo =
                    static_cast<unsigned char>(0x80 | (kUmlautLower[i] & 0x3F));
                const unsigned char up =
                    static_cast<unsigned char>(0x80 | (kUmlautUpper[i] & 0x3F));
                if (upper && p[1] == lo)
                {
                    p[1] = up;
                    break;
                }
                if (!upper && p[1] == up)
                {
                    p[1] = lo;
                    break;
                }
            }
            ++p;  // the second byte of the pair is done
        }
    }
}

}  // namespace

bool wxMyString::ToInt(int* value)
{
    if (value != nullptr)
        *value = 0;
    TrimChars(WhiteSpace);
    if (length() >= 2 && (*this)[0] == '0' && ((*this)[1] == 'x' || (*this)[1] == 'X'))
        return ToHex(value);
    if (!IsNumberText(*this))
        return false;
    // atol's rules (sign, digits, stop at the first other character); strtol saturates where
    // atol would be undefined, and the int range is clamped rather than wrapped.
    const std::string ascii = AsciiOf(*this);
    errno = 0;
    long v = std::strtol(ascii.c_str(), nullptr, 10);
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    if (value != nullptr)
        *value = static_cast<int>(v);
    return true;
}

bool wxMyString::ToHex(int* value) const
{
    if (value != nullptr)
        *value = 0;
    size_t i = 0;
    const size_t n = length();
    while (i < n && IsCSpace((*this)[i]))
        ++i;
    bool negative = false;
    if (i < n && ((*this)[i] == '+' || (*this)[i] == '-'))
    {
        negative = (*this)[i] == '-';
        ++i;
    }
    if (i >= n || HexDigit((*this)[i]) < 0)
        return false;
    // "0x" is skipped only when it is followed by a hex digit; "0x" alone reads as 0, like
    // sscanf does.
    if ((*this)[i] == '0' && i + 1 < n && ((*this)[i + 1] == 'x' || (*this)[i + 1] == 'X'))
    {
        if (i + 2 < n && HexDigit((*this)[i + 2]) >= 0)
            i += 2;
        else
            return true;  // *value is already 0
    }
    uint64_t v = 0;
    for (; i < n && HexDigit((*this)[i]) >= 0; ++i)
    {
        v = v * 16 + static_cast<uint64_t>(HexDigit((*this)[i]));
        if (v > 0xFFFFFFFFull)
            return false;  // does not fit in 32 bits: refuse rather than truncate
    }
    uint32_t bits = static_cast<uint32_t>(v);
    if (negative)
        bits = 0u - bits;
    if (value != nullptr)
        *value = static_cast<int>(bits);
    return true;
}

bool wxMyString::ToDouble(double* value, bool anySeparator)
{
    if (value != nullptr)
        *value = 0.0;
    TrimChars(WhiteSpace);
    if (anySeparator)
        FixDecimalSeparator();
    if (!IsNumberText(*this))
        return false;
    const std::string ascii = AsciiOf(*this);
    const double v = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(v))
        return false;
    if (value != nullptr)
        *value = v;
    return true;
}

bool wxMyString::ContainsOnly(const wxString& chars, bool allowLetters, bool allowDigits) const
{
    if (empty())
        return false;
    for (const_iterator it = begin(); it != end(); ++it)
    {
        const wxUniChar c = *it;
        if (chars.Find(c) != wxNOT_FOUND)
            continue;
        if (allowDigits && IsDigit(c))
            continue;
        if (allowLetters && std::iswalpha(static_cast<wint_t>(c.GetValue())))
            continue;
        return false;
    }
    return true;
}

void wxMyString::FixDecimalSeparator()
{
    const lconv* lc = std::localeconv();
    const char* point = (lc != nullptr && lc->decimal_point != nullptr && *lc->decimal_point != 0)
                            ? lc->decimal_point
                            : ".";
    if (std::strcmp(point, ".") == 0)
        Replace(wxT(","), wxT("."));
    else if (std::strcmp(point, ",") == 0)
        Replace(wxT("."), wxT(","));
}

void wxMyString::TrimLeftChars(const wxString& chars, int count)
{
    size_t n = 0;
    while (n < length() && (count < 0 || n < static_cast<size_t>(count)) &&
           chars.Find((*this)[n]) != wxNOT_FOUND)
        ++n;
    if (n > 0)
        erase(0, n);
}

void wxMyString::TrimRightChars(const wxString& chars, int count)
{
    size_t n = 0;
    while (n < length() && (count < 0 || n < static_cast<size_t>(count)) &&
           chars.Find((*this)[length() - 1 - n]) != wxNOT_FOUND)
        ++n;
    if (n > 0)
        erase(length() - n, n);
}

void wxMyString::TrimChars(const wxString& chars)
{
    TrimLeftChars(chars, -1);
    TrimRightChars(chars, -1);
}

bool wxMyString::GetToken(wxMyString* token, wxChar separator, wxChar quote, bool trim,
                          bool* quoted)
{
    if (quoted != nullptr)
        *quoted = false;
    if (token == nullptr)
        return false;
    token->clear();
    if (trim)
        TrimChars(WhiteSpace);
    if (empty())
        return false;

    bool inside = false;
    for (;;)
    {
        const size_t sepPos = find(separator);
        const size_t quotePos = quote != 0 ? find(quote) : npos;
        if (!inside && sepPos != npos && (quotePos == npos || sepPos < quotePos))
        {
            token->append(*this, 0, sepPos);
            erase(0, sepPos + 1);
            if (trim)
                token->TrimChars(WhiteSpace);
            return true;
        }
        if (quotePos == npos)
            break;
        if (quoted != nullptr)
            *quoted = true;
        token->append(*this, 0, quotePos);
        erase(0, quotePos + 1);
        if (inside && !empty() && (*this)[0] == quote)
        {
            // A doubled quote inside quotes is one literal quote character.
            token->append(1, quote);
            erase(0, 1);
        }
        else
        {
            inside = !inside;
        }
    }
    token->append(*this);
    clear();
    if (trim)
        token->TrimChars(WhiteSpace);
    return true;
}

bool wxMyString::Matches(const wxString& pattern, int flags, const wxString& replacement)
{
    wxString text = *this;
    wxString pat = pattern;
    if (!(flags & MATCH_CASE))
    {
        // Text and pattern are upper-cased the same way, so umlauts compare without regard to
        // case also under the "C" locale.
        text = UpperCopy(text);
        pat = UpperCopy(pat);
    }
    bool found = false;
    size_t pos = 0;
    size_t len = 0;
    if ((flags & MATCH_EQUAL) && text == pat)
    {
        found = true;
        pos = 0;
        len = text.length();
    }
    if (!pat.empty())
    {
        if ((flags & MATCH_BEGINS) && text.StartsWith(pat))
        {
            found = true;
            pos = 0;
            len = pat.length();
        }
        if ((flags & MATCH_ENDS) && text.EndsWith(pat))
        {
            found = true;
            pos = text.length() - pat.length();
            len = pat.length();
        }
        if (flags & MATCH_CONTAINS)
        {
            const size_t p = text.find(pat);
            if (p != npos)
            {
                found = true;
                pos = p;
                len = pat.length();
            }
        }
    }
    if (found && (flags & MATCH_REPLACE))
        replace(pos, len, replacement);
    return found;
}

void wxMyString::ReplaceAll(const wxString& from, const wxString& to, bool caseSensitive)
{
    if (from.empty() || empty())
        return;
    const wxString text = caseSensitive ? wxString(*this) : UpperCopy(*this);
    const wxString pat = caseSensitive ? from : UpperCopy(from);
    wxString result;
    size_t start = 0;
    for (;;)
    {
        const size_t p = text.find(pat, start);
        if (p == npos)
            break;
        result.append(*this, start, p - start);
        result += to;
        start = p + pat.length();
    }
    if (start == 0)
        return;  // nothing found
    result.append(*this, start, npos);
    wxString::operator=(result);
}

void wxMyString::Upper(wxChar from, wxChar to)
{
    for (iterator it = begin(); it != end(); ++it)
        *it = wxUniChar(UpperChar(static_cast<wchar_t>((*it).GetValue()), from, to));
}

void wxMyString::Lower(wxChar from, wxChar to)
{
    for (iterator it = begin(); it != end(); ++it)
        *it = wxUniChar(LowerChar(static_cast<wchar_t>((*it).GetValue()), from, to));
}

void wxMyString::LowerPath()
{
    Lower(kForeignSeparator, kPathSeparator);
}

void StrUpper(char* text, char from, char to)
{
    ChangeCaseUtf8(text, from, to, true);
}

void StrLower(char* text, char from, char to)
{
    ChangeCaseUtf8(text, from, to, false);
}

void StrLowerPath(char* text)
{
    StrLower(text, static_cast<char>(kForeignSeparator), static_cast<char>(kPathSeparator));
}

double RoundHalf(double x)
{
    return x >= 0 ? x + 0.5 : x - 0.5;
}

int MonthNumber(int month)
{
    return (month >= 0 && month <= 11) ? month + 1 : 0;
}
