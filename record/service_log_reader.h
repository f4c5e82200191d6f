#pragma once
// The service log read back one line at a time, in memory that does not grow with the file:
// the header's column names first, then record after record. A line that is not a whole
// record is handed out as skipped, with its line number and the reason, so that a reader can
// say what it left out. Window-free; never reached through a symbolic link (RecordFile).

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "record/record_file.h"

// Why a line of the log is not a record.
enum class SkippedLine
{
    NotUtf8,         // bytes that are not UTF-8 (a file saved in another encoding)
    Torn,            // ends inside a quoted cell, or is the last line and has no line end
    WrongCellCount,  // a whole line, but with more or fewer cells than the header
    TooLong,         // longer than any record (kMaxServiceLogLine)
};

// The reason as a text for the technician. Translated.
wxString SkippedLineText(SkippedLine reason);

// A line longer than this is no record (a record is a few hundred bytes).
constexpr size_t kMaxServiceLogLine = 1 << 20;

class ServiceLogReader
{
public:
    enum class Item
    {
        Record,   // the cells in *cells, outside text restored to what was written
        Skipped,  // LineNumber() and Reason() tell which and why
        End,
        Error,  // the file could not be read; *error says why
    };

    // Opens the log at path and reads its header (once per reader). A missing file is an empty log (true, no
    // columns, Next gives End). False with *error when the file cannot be read (a link, a
    // folder, no access).
    bool Open(const wxString& path, wxString* error);

    // The header's column names (all of today's when the header is an older program's, which
    // is their start); empty for a missing or empty file.
    const std::vector<wxString>& Columns() const { return m_columns; }
    int ColumnIndex(const wxString& name) const;

    Item Next(std::vector<wxString>* cells, wxString* error);

    // Of the last item: its line number (1 = the first line of the file); of a Skipped one
    // also why.
    size_t LineNumber() const { return m_lineNumber; }
    // Of the last Record item: the line's bytes as they stand in the file, without its line
    // end (what the hash chain is computed over, record_chain.h).
    const std::string& RawLine() const { return m_raw; }
    SkippedLine Reason() const { return m_reason; }

private:
    // The next line without its line end; false at the end of the file. *ended: the line had
    // a line end; *tooLong: the line was cut at kMaxServiceLogLine.
    bool ReadLine(std::string* line, bool* ended, bool* tooLong, wxString* error, bool* failed);
    // Decodes and splits one line; false with m_reason when it is no record.
    bool Decode(const std::string& raw, bool ended, bool tooLong, std::vector<wxString>* cells);

    RecordFile m_file;
    bool m_open = false;
    uint64_t m_size = 0;    // bytes to read, as the file was at Open
    uint64_t m_offset = 0;  // of m_buffer's first byte in the file
    std::string m_buffer;
    std::string m_raw;  // the last line read
    size_t m_pos = 0;   // in m_buffer
    size_t m_lineNumber = 0;
    SkippedLine m_reason = SkippedLine::Torn;
    std::vector<wxString> m_columns;
    size_t m_headerSize = 0;      // cells of the file's own header line
    std::vector<bool> m_restore;  // per column: outside text, neutralised in the file
    // The header line, when it was not whole (given out as the first Skipped item).
    bool m_headerSkipped = false;
};
