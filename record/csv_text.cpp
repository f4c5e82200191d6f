/*
 * Turns text and numbers into CSV cells and splits a line back into cells. On the way out, outside
 * text goes through the formula rule, then line-break flattening, then quoting. On the way back
 * SplitCsvLine undoes the quoting only, so a leading apostrophe stays until RestoreFormulaText is
 * called. The functions share no state.
 */
#include "record/csv_text.h"

#include <charconv>
#include <cmath>

wxString NeutraliseFormulaText(const wxString& text)
{
    if (text.empty())
        return text;
    switch (text[0].GetValue())
    {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
        return wxT("'") + text;
    default:
        return text;
    }
}

wxString RestoreFormulaText(const wxString& cell)
{
    // Any leading apostrophe goes, so apply this only to cells that went through
    // NeutraliseFormulaText.
    if (!cell.empty() && cell[0] == wxT('\''))
        return cell.Mid(1);
    return cell;
}

wxString FlattenLineBreaks(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wxUniChar c = text[i];
        if (c == wxT('\r'))
        {
            out += wxT(' ');
            // CR LF counts as one break: "a\r\nb" becomes "a b".
            if (i + 1 < text.length() && text[i + 1] == wxT('\n'))
                ++i;
        }
        else if (c == wxT('\n'))
            out += wxT(' ');
        else
            out += c;
    }
    return out;
}

wxString QuoteCsvCell(const wxString& cell)
{
    if (cell.find_first_of(wxT(",\"\r\n")) == wxString::npos)
        return cell;
    wxString out = wxT("\"");
    for (const wxUniChar c : cell)
    {
        if (c == wxT('"'))
            out += wxT("\"\"");
        else
            out += c;
    }
    out += wxT("\"");
    return out;
}

// Quoting comes last: an added opening quote would hide the first character from the formula
// check.
wxString CsvTextCell(const wxString& text)
{
    // Neutralised before flattening, so a leading CR counts as the formula rule says.
    return QuoteCsvCell(FlattenLineBreaks(NeutraliseFormulaText(text)));
}

bool SplitCsvLine(const wxString& line, std::vector<wxString>* cells)
{
    cells->clear();
    wxString cell;
    bool quoted = false;     // inside a quoted cell
    bool wasQuoted = false;  // the current cell began with a quote
    for (size_t i = 0; i < line.length(); ++i)
    {
        const wxUniChar c = line[i];
        if (quoted)
        {
            if (c == wxT('"'))
            {
                // A doubled quote is one literal quote, a single one ends the quoting: "a""b"
                // reads as a"b.
                if (i + 1 < line.length() && line[i + 1] == wxT('"'))
                {
                    cell += c;
                    ++i;
                }
                else
                    quoted = false;
            }
            else
                cell += c;
        }
        else if (c == wxT(','))
        {
            cells->push_back(cell);
            cell.clear();
            wasQuoted = false;
        }
        else if (c == wxT('"') && cell.empty() && !wasQuoted)
        {
            quoted = true;
            wasQuoted = true;
        }
        else
            cell += c;
    }
    // The last cell has no comma after it; an empty line thus gives one empty cell.
    cells->push_back(cell);
    return !quoted;
}

wxString FormatFileNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return wxString();
    // The bound keeps the cast within long long.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return wxString::Format(wxT("%lld"), static_cast<long long>(value));
    // to_chars ignores the C locale (the toolkit's FromCDouble follows a German LC_NUMERIC).
    char buf[400];
    // The largest double has 309 integer digits; a result too long for the buffer gives an empty
    // cell.
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return wxString();
    wxString text = wxString::FromAscii(buf, static_cast<size_t>(r.ptr - buf));
    // Without a point, zeros are significant: 99.6 with 0 decimals is "100".
    if (text.find(wxT('.')) != wxString::npos)
    {
        while (text.EndsWith(wxT("0")))
            text.RemoveLast();
        if (text.EndsWith(wxT(".")))
            text.RemoveLast();
    }
    // -0.0004 rounds to "-0.000" and is trimmed to "-0".
    if (text == wxT("-0"))
        text = wxT("0");
    return text;
}
