#pragma once
// Cells and lines of a CSV file in the form spreadsheets and RFC 4180 readers take: comma as
// separator, double quotes around a cell that holds a comma, a quote or a line break, quotes
// inside doubled. Window-free and pure; any thread.
//
// Text that came from outside the program (a transmitter's serial number, a setting, a typed
// value) is made harmless for spreadsheet programs before it becomes a cell: a cell that starts
// with "=", "+", "-", "@", a tab or a carriage return would be taken as a formula, so it gets a
// leading apostrophe. A cell that already starts with an apostrophe gets one more, so that
// RestoreFormulaText gives back exactly what was written. Numbers the program formats itself
// are not outside text and stay as they are ("-25" must stay a number).

#include <vector>

#include <wx/string.h>

// The text with the spreadsheet rule applied (see above).
wxString NeutraliseFormulaText(const wxString& text);
// Undoes NeutraliseFormulaText: removes one leading apostrophe.
wxString RestoreFormulaText(const wxString& cell);

// Line breaks (CR, LF, CR LF) replaced by one blank each, so that every record stays on one
// physical line of the file: a line-by-line reader (and the repair of a torn last line, which
// looks only at the last line) can then rely on one line per record.
wxString FlattenLineBreaks(const wxString& text);

// The cell as it appears in the line: quoted when it holds a comma, a double quote, CR or LF,
// with inner quotes doubled; otherwise unchanged.
wxString QuoteCsvCell(const wxString& cell);

// Outside text as a cell: neutralised, line breaks flattened, quoted as needed.
wxString CsvTextCell(const wxString& text);

// Splits one line (without its line end) into cells, undoing the quoting. Returns false when
// a quoted cell is not closed by the end of the line (a torn or damaged line); cells holds
// what could be read.
bool SplitCsvLine(const wxString& line, std::vector<wxString>* cells);

// A number formatted for a file: "." as decimal separator under any locale, whole numbers
// without decimals, otherwise at most `decimals` places without trailing zeros; empty for NaN
// or infinity.
wxString FormatFileNumber(double value, int decimals = 3);
