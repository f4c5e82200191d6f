#include "record/service_log_reader.h"

#include <algorithm>
#include <set>

#include <wx/intl.h>

#include "record/csv_text.h"
#include "record/service_record.h"

wxString SkippedLineText(SkippedLine reason)
{
    switch (reason)
    {
    case SkippedLine::NotUtf8:
        // TRANSLATORS: why a line of the service log was skipped.
        return _("kein gueltiges UTF-8");
    case SkippedLine::Torn:
        return _("abgerissene Zeile (unvollstaendig geschrieben)");
    case SkippedLine::WrongCellCount:
        return _("falsche Spaltenzahl");
    case SkippedLine::TooLong:
        return _("zu lang fuer einen Eintrag");
    }
    return wxString();
}

int ServiceLogReader::ColumnIndex(const wxString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool ServiceLogReader::Open(const wxString& path, wxString* error)
{
    if (!m_file.Open(path, RecordFile::Mode::ReadExisting, error))
        return m_file.Missing();  // a missing log is an empty one
    if (!m_file.Size(&m_size, error))
        return false;
    m_open = true;

    std::set<wxString> textColumns;
    for (size_t i = 0; i < ServiceLogColumns().size(); ++i)
        if (IsServiceLogTextColumn(i))
            textColumns.insert(ServiceLogColumns()[i]);

    // The first line that is not empty names the columns.
    std::string& raw = m_raw;
    bool ended = false;
    bool tooLong = false;
    bool failed = false;
    while (ReadLine(&raw, &ended, &tooLong, error, &failed))
    {
        if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a byte order mark left by an editor
            raw.erase(0, 3);
        if (raw.empty())
            continue;
        std::vector<wxString> cells;
        if (!Decode(raw, ended, tooLong, &cells))
        {
            m_headerSkipped = true;
            return true;
        }
        m_columns = cells;
        m_headerSize = cells.size();
        // A header written by an older program is the start of today's columns, and its file
        // gets today's records (with the columns added since) under that header: the columns
        // are known by name, and a record of either age is read with all of them.
        const std::vector<wxString>& known = ServiceLogColumns();
        if (cells.size() < known.size() && std::equal(cells.begin(), cells.end(), known.begin()))
            m_columns = known;
        for (const wxString& name : m_columns)
            m_restore.push_back(textColumns.count(name) > 0);
        return true;
    }
    return !failed;
}

ServiceLogReader::Item ServiceLogReader::Next(std::vector<wxString>* cells, wxString* error)
{
    if (m_headerSkipped)
    {
        m_headerSkipped = false;
        return Item::Skipped;
    }
    if (!m_open)
        return Item::End;
    std::string& raw = m_raw;
    bool ended = false;
    bool tooLong = false;
    bool failed = false;
    while (ReadLine(&raw, &ended, &tooLong, error, &failed))
    {
        if (raw.empty())
            continue;
        if (!Decode(raw, ended, tooLong, cells))
            return Item::Skipped;
        // Under an older header: an older record lacks the columns added since.
        if (cells->size() >= m_headerSize && cells->size() < m_columns.size())
            cells->resize(m_columns.size());
        if (cells->size() != m_columns.size())
        {
            m_reason = SkippedLine::WrongCellCount;
            return Item::Skipped;
        }
        for (size_t i = 0; i < cells->size(); ++i)
            if (m_restore[i])
                (*cells)[i] = RestoreFormulaText((*cells)[i]);
        return Item::Record;
    }
    return failed ? Item::Error : Item::End;
}

bool ServiceLogReader::ReadLine(std::string* line, bool* ended, bool* tooLong, wxString* error,
                                bool* failed)
{
    line->clear();
    *ended = false;
    *tooLong = false;
    for (;;)
    {
        if (m_pos >= m_buffer.size())
        {
            m_offset += m_buffer.size();
            m_buffer.clear();
            m_pos = 0;
            if (m_offset >= m_size)
                break;
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(m_size - m_offset, 65536));
            m_buffer.resize(chunk);
            if (!m_file.ReadAt(m_offset, &m_buffer[0], chunk, error))
            {
                m_buffer.clear();
                m_size = m_offset;
                *failed = true;
                return false;
            }
        }
        const size_t lf = m_buffer.find('\n', m_pos);
        const size_t end = lf == std::string::npos ? m_buffer.size() : lf;
        const size_t room = kMaxServiceLogLine - std::min(line->size(), kMaxServiceLogLine);
        if (end - m_pos > room)
            *tooLong = true;
        line->append(m_buffer, m_pos, std::min(end - m_pos, room));
        m_pos = end;
        if (lf != std::string::npos)
        {
            ++m_pos;
            *ended = true;
            break;
        }
    }
    if (!*ended && line->empty() && !*tooLong)
        return false;  // the end of the file
    ++m_lineNumber;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool ServiceLogReader::Decode(const std::string& raw, bool ended, bool tooLong,
                              std::vector<wxString>* cells)
{
    if (tooLong)
    {
        m_reason = SkippedLine::TooLong;
        return false;
    }
    const wxString line = wxString::FromUTF8(raw.data(), raw.size());
    if (line.empty())
    {
        m_reason = SkippedLine::NotUtf8;
        return false;
    }
    // A record always leaves with its line end: a last line without one was cut short.
    if (!SplitCsvLine(line, cells) || !ended)
    {
        m_reason = SkippedLine::Torn;
        return false;
    }
    return true;
}
