#include "record/record_chain.h"

#include <algorithm>

#include <wx/intl.h>

#include "record/record_digest.h"
#include "record/service_log_reader.h"
#include "record/service_record.h"

namespace
{
size_t ColumnOf(const wxChar* name)
{
    const std::vector<wxString>& columns = ServiceLogColumns();
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

// Where the chain's cells stand in a line of today's columns.
const size_t kPreviousHashColumn = ColumnOf(wxT("previous_hash"));
const size_t kRecordHashColumn = ColumnOf(wxT("record_hash"));

bool IsHexHash(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The chain's state while the lines are read in file order.
struct ChainWalk
{
    std::string expected;        // previous_hash the next line must hold
    std::string expectedBefore;  // what the last line read had to hold
    size_t lastLine = 0;         // file line of the last line read
    bool chained = false;        // a line with a hash was read
};

// One record line; false with check->found set at a break.
bool CheckLine(const std::string& raw, size_t lineNumber, ChainWalk* walk, ChainCheck* check)
{
    std::string canonical;
    std::string stored;
    if (!CanonicalRecordText(raw, &canonical, &stored) || stored.empty())
    {
        // An older version's record: only before the chain began.
        if (walk->chained)
        {
            check->found = ChainCheck::Break::Changed;
            check->lineNumber = lineNumber;
            return false;
        }
        ++check->unchained;
        walk->expectedBefore = walk->expected;
        walk->expected.clear();
        walk->lastLine = lineNumber;
        return true;
    }
    std::vector<std::pair<size_t, size_t>> spans;
    CsvCellSpans(raw, &spans);
    const auto& p = spans[kPreviousHashColumn];
    const std::string previous = raw.substr(p.first, p.second - p.first);
    if (Sha256Hex(canonical) != stored)
    {
        check->found = ChainCheck::Break::Changed;
        check->lineNumber = lineNumber;
        return false;
    }
    if (previous != walk->expected)
    {
        // Chaining past the last line to the one before it: that line was put in between.
        const bool pastLast = walk->lastLine > 0 && previous == walk->expectedBefore;
        check->found = pastLast ? ChainCheck::Break::Inserted : ChainCheck::Break::Removed;
        check->lineNumber = pastLast ? walk->lastLine : lineNumber;
        return false;
    }
    ++check->checked;
    walk->expectedBefore = walk->expected;
    walk->expected = stored;
    walk->lastLine = lineNumber;
    walk->chained = true;
    return true;
}
}  // namespace

bool CsvCellSpans(const std::string& line, std::vector<std::pair<size_t, size_t>>* spans)
{
    spans->clear();
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;  // a doubled quote inside a cell toggles twice
        else if (c == ',' && !quoted)
        {
            spans->emplace_back(start, i);
            start = i + 1;
        }
    }
    spans->emplace_back(start, line.size());
    return !quoted;
}

bool CanonicalRecordText(const std::string& line, std::string* canonical, std::string* stored)
{
    std::vector<std::pair<size_t, size_t>> spans;
    if (!CsvCellSpans(line, &spans) || spans.size() <= kRecordHashColumn)
        return false;
    const auto& h = spans[kRecordHashColumn];
    *stored = line.substr(h.first, h.second - h.first);
    *canonical = line.substr(0, h.first) + line.substr(h.second);
    return true;
}

wxString PreviousHashAfter(const std::string& lastLine)
{
    std::vector<std::pair<size_t, size_t>> spans;
    if (!CsvCellSpans(lastLine, &spans) || spans.size() != ServiceLogColumns().size())
        return wxString();
    const auto& h = spans[kRecordHashColumn];
    const std::string hash = lastLine.substr(h.first, h.second - h.first);
    return IsHexHash(hash) ? wxString::FromAscii(hash.c_str()) : wxString();
}

bool VerifyServiceLogChain(const wxString& path, ChainCheck* check, wxString* error)
{
    *check = ChainCheck();
    ServiceLogReader reader;
    if (!reader.Open(path, error))
        return false;
    if (!IsServiceLogHeader(reader.Columns()))
    {
        // TRANSLATORS: the file in the service log's place begins with another header.
        *error = path + wxT(": ") +
                 _("die erste Zeile ist nicht die Kopfzeile dieses Protokolls; es wird nichts "
                   "angehaengt");
        return false;
    }
    ChainWalk walk;
    std::vector<wxString> cells;
    for (;;)
    {
        switch (reader.Next(&cells, error))
        {
        case ServiceLogReader::Item::Record:
            if (!CheckLine(reader.RawLine(), reader.LineNumber(), &walk, check))
                return true;
            break;
        case ServiceLogReader::Item::Skipped:
            // No whole record (a power cut, an edit): the writer begins the chain anew after
            // it, and so does the check. A line put in between shows at the next line.
            ++check->skipped;
            walk.expectedBefore = walk.expected;
            walk.expected.clear();
            walk.lastLine = reader.LineNumber();
            break;
        case ServiceLogReader::Item::End:
            return true;
        case ServiceLogReader::Item::Error:
            return false;
        }
    }
}

wxString ChainBreakText(const wxString& path, const ChainCheck& check)
{
    switch (check.found)
    {
    case ChainCheck::Break::Changed:
        // TRANSLATORS: brenta-cli history --verify: the service log and a line number of it.
        return wxString::Format(_("%s, Zeile %zu: der Eintrag wurde nachtraeglich geaendert "
                                  "(seine Pruefsumme stimmt nicht)"),
                                path, check.lineNumber);
    case ChainCheck::Break::Removed:
        // TRANSLATORS: brenta-cli history --verify: the line before the one named is missing
        // (or was replaced by another with a hash of its own).
        return wxString::Format(_("%s, Zeile %zu: der Eintrag davor wurde entfernt oder ersetzt "
                                  "(die Kette verweist auf keinen vorhandenen Eintrag)"),
                                path, check.lineNumber);
    case ChainCheck::Break::Inserted:
        // TRANSLATORS: brenta-cli history --verify: the line named was put in afterwards.
        return wxString::Format(_("%s, Zeile %zu: der Eintrag wurde nachtraeglich eingefuegt "
                                  "(der naechste Eintrag verweist an ihm vorbei)"),
                                path, check.lineNumber);
    case ChainCheck::Break::None:
        break;
    }
    // TRANSLATORS: brenta-cli history --verify: the chain is whole; %zu lines were checked.
    return wxString::Format(_("%s: %zu Eintraege geprueft, die Kette ist unversehrt"), path,
                            check.checked);
}
