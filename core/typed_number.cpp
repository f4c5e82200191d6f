/*
 * Checks the typed text character by character while rebuilding it as plain ASCII, then lets
 * from_chars convert the result. The caller's value is written only after the last check has
 * passed.
 */
#include "core/typed_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace
{

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t';
}

// ASCII digits only, so the narrowing to char in ParseTypedNumber loses nothing.
bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool ParseTypedNumber(const wxString& text, double* value)
{
    wxString::const_iterator it = text.begin();
    wxString::const_iterator end = text.end();
    while (it != end && IsBlank(*it))
        ++it;
    // Blank text leaves it == end after the first loop, so end - 1 is never taken before the
    // start.
    while (end != it && IsBlank(*(end - 1)))
        --end;

    // Rebuilt in the form from_chars reads under any locale: no "+", "." as separator.
    std::string number;
    if (it != end && (*it == '+' || *it == '-'))
    {
        if (*it == '-')
            number += '-';
        ++it;
    }
    bool digits = false;
    bool separator = false;
    for (; it != end; ++it)
    {
        const wxUniChar c = *it;
        if (IsDigit(c))
        {
            number += static_cast<char>(c.GetValue());
            digits = true;
        }
        else if ((c == '.' || c == ',') && !separator)
        {
            // "-1,5" becomes "-1.5"; a second separator of either kind falls through to the
            // refusal.
            number += '.';
            separator = true;
        }
        else
            return false;
    }
    // Refuses a lone sign or separator, such as "-" or ",".
    if (!digits)
        return false;

    double parsed = 0;
    const char* last = number.data() + number.size();
    const std::from_chars_result r =
        std::from_chars(number.data(), last, parsed, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(parsed))
        return false;
    if (value != nullptr)
        *value = parsed;
    return true;
}
