#pragma once
// The system's string class and its number syntax.
//
// Numbers typed by the user or stored in the INI file are read here, so the whole program
// accepts the same forms: decimal integers, hexadecimal integers written with "0x", and real
// numbers with either "," or "." as decimal separator, whatever language the user interface
// uses. Window-free: include only from wx/string.h.
//
// Threads: a wxMyString object belongs to one thread. The free functions below keep no state,
// so they may be called from any thread.

#include <wx/string.h>

#include <type_traits>
#include <utility>

class wxMyString : public wxString
{
public:
    using wxString::wxString;
    wxMyString() = default;
    wxMyString(const wxString& s) : wxString(s) {}
    wxMyString(const wxMyString&) = default;
    wxMyString& operator=(const wxMyString&) = default;
    // Everything else a wxString can be assigned from (literals, characters, std strings).
    template <typename T,
              typename = std::enable_if_t<!std::is_base_of<wxString, std::decay_t<T>>::value>>
    wxMyString& operator=(T&& value)
    {
        wxString::operator=(std::forward<T>(value));
        return *this;
    }
    wxMyString& operator=(const wxString& s)
    {
        wxString::operator=(s);
        return *this;
    }
    virtual ~wxMyString() = default;

    // White space and the characters a number may hold besides the digits.
    static constexpr const wxChar* WhiteSpace = wxT(" \r\n\t");
    static constexpr const wxChar* NumberChars = wxT("-.,Ee+");

    // Integer parser. Sets *value to 0, trims white space off the string itself, then reads a
    // "0x"/"0X" text as hexadecimal (ToHex), otherwise requires digits and "-.,Ee+" only and
    // reads like the C library's atol: optional sign, digits, stop at the first other
    // character ("12.7" gives 12, "1-2" gives 1, "-" gives 0 and true). Values outside the
    // range of int are clamped to INT_MIN/INT_MAX. Returns false (value 0) for an empty text or
    // a text with other characters. value may be null.
    bool ToInt(int* value);

    // Hexadecimal parser with the rules of sscanf "%x" on a lower-cased copy: leading white
    // space is skipped, an optional sign and an optional "0x" are accepted, reading stops at
    // the first non-hex character ("0x1Fzz" gives 31 and true). A value that does not fit in
    // 32 bits gives false and 0; 32-bit values are stored with their bits unchanged, so
    // "0xFFFFFFFF" gives -1. The string is not changed.
    bool ToHex(int* value) const;

    // Real-number parser. Sets *value to 0.0, trims white space off the string itself and, with
    // anySeparator, turns both "," and "." into the C locale's decimal point (so "1,5" and
    // "1.5" both give 1.5 under any language). Requires digits and "-.,Ee+" only, then reads
    // like atof in the current C locale, stopping at the first character that does not fit.
    // A result too large for a double ("1e999") gives false and 0.0. value may be null.
    bool ToDouble(double* value, bool anySeparator);

    // False for an empty string; otherwise true if every character is in chars, or is a decimal
    // digit and allowDigits is set, or is a letter (C library, current locale) and allowLetters
    // is set.
    bool ContainsOnly(const wxString& chars, bool allowLetters, bool allowDigits) const;
    bool ContainsOnly(const wxString& chars) const { return ContainsOnly(chars, false, true); }

    // Turns "," and "." into the decimal point of the current C locale ("." when the locale
    // reports none); a locale with any other decimal point changes nothing.
    void FixDecimalSeparator();

    // Removes leading (trailing) characters that are in chars, at most count of them; a
    // negative count means no limit.
    void TrimLeftChars(const wxString& chars, int count = -1);
    void TrimRightChars(const wxString& chars, int count = -1);
    void TrimChars(const wxString& chars);

    // Cuts the next token off the front of the string. The token ends at the first separator
    // outside quotes; quote characters are removed, a doubled quote inside quotes gives one
    // literal quote, an unterminated quote takes the rest of the string. quote 0 disables
    // quoting. With trim, the string is trimmed of white space first and the token afterwards.
    // Returns false (token empty) when nothing is left. *quoted (if given) tells whether a
    // quote character was met. token must not be null (false otherwise).
    bool GetToken(wxMyString* token, wxChar separator, wxChar quote, bool trim,
                  bool* quoted = nullptr);

    // Flags for Matches.
    enum
    {
        MATCH_EQUAL = 1,      // whole text equals pattern
        MATCH_CASE = 2,       // compare with regard to case
        MATCH_BEGINS = 4,     // text begins with pattern
        MATCH_ENDS = 8,       // text ends with pattern
        MATCH_CONTAINS = 16,  // text contains pattern
        MATCH_REPLACE = 32    // replace the matched part by replacement
    };
    // True if any requested test (checked in the order equal, begins, ends, contains)
    // succeeds. With MATCH_REPLACE the part matched by the last successful test is replaced.
    // An empty pattern matches only under MATCH_EQUAL with an empty text.
    bool Matches(const wxString& pattern, int flags, const wxString& replacement = wxString());

    // Replaces every occurrence of from, left to right, by to; inserted text is not searched
    // again. An empty from changes nothing.
    void ReplaceAll(const wxString& from, const wxString& to, bool caseSensitive);

    // Case changes in place: C library case change in the current C locale, then every from
    // (if not 0) becomes to, then the German umlauts by their code points (U+00E4 etc.), so
    // they change case even under the plain "C" locale. sharp s stays. Unlike
    // wxString::Upper/Lower these change the string itself and return nothing.
    void Upper(wxChar from, wxChar to);
    void Upper() { Upper(0, 0); }
    void Lower(wxChar from, wxChar to);
    void Lower() { Lower(0, 0); }

    // Lower case for comparing file and folder names. On Windows forward slashes also become
    // backslashes; on Linux "/" is already the separator and a backslash is an ordinary file
    // name character, so only the case changes.
    void LowerPath();
};

// The work of wxMyString::Upper/Lower on a NUL-terminated UTF-8 buffer, in place. Only ASCII
// letters and the UTF-8 umlaut sequences change (both keep their length), so the buffer never
// grows and stays valid UTF-8; from/to are single bytes (0: none). A null buffer is ignored.
void StrUpper(char* text, char from, char to);
void StrLower(char* text, char from, char to);
// StrLower for file names; see wxMyString::LowerPath.
void StrLowerPath(char* text);

// x + 0.5 for x >= 0, else x - 0.5; truncating the result rounds half away from zero.
double RoundHalf(double x);

// Month index of wxDateTime (0 = January .. 11 = December) to 1..12; any other value gives 0.
int MonthNumber(int month);
