/*
 * Builds JSON scalars as text: strings are converted to UTF-8 and escaped byte by byte, numbers
 * are formatted in a local buffer, and no state is kept between calls.
 */
#include "record/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string JsonString(const wxString& text)
{
    std::string out = "\"";
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        // Unsigned, so that the bytes of multi-byte UTF-8 sequences (0x80 and up) pass through
        // unchanged; as negative chars they would count as below 0x20.
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
            {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            }
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buf[64];
    // to_chars writes no terminating NUL, so r.ptr alone marks the end.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
