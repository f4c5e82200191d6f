#pragma once
// The hash chain of the service journal: every line written since the columns record_id,
// previous_hash, record_hash and report_sha256 exist carries a random record id, the
// record_hash of the line before it and its own record_hash, so that a line changed, removed
// or inserted afterwards shows (VerifyServiceLogChain). Window-free.
//
// The canonical text of a line, which record_hash is the SHA-256 of, is the line exactly as
// it stands in the file (its UTF-8 bytes, without the line end CR LF) with the record_hash
// cell left empty: "...,<record_id>,<previous_hash>,,<report_sha256>". Since the line holds
// previous_hash, the hash covers the line and the hash of the line before it. record_hash is
// 64 lower-case hex digits, never quoted. previous_hash is the record_hash of the line just
// before in the file; it is empty for the first line of a log, and for the first line after
// a line that has no record_hash (a line written by an older version, or a line left torn by
// a power cut), where the chain begins anew.
//
// To recompute a line's hash: take the line's bytes, empty the record_hash cell (the cell
// under the header's record_hash column, counting cells by CSV rules: commas inside a quoted
// cell do not separate), take SHA-256 of the result and write it as lower-case hex.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

// The four columns of the chain (service_record.h names them with the others).
struct RecordChainCells
{
    wxString recordId;      // NewRecordId()
    wxString previousHash;  // record_hash of the line before; "" at the start of a chain
    wxString recordHash;    // "" while the canonical text is made
    wxString reportSha256;  // SHA-256 of the report file written for the operation, else ""
};

// The byte spans [first, second) of the cells of a raw CSV line (quotes included); false when
// the line ends inside a quoted cell.
bool CsvCellSpans(const std::string& line, std::vector<std::pair<size_t, size_t>>* spans);

// The previous_hash for a line appended after lastLine (the file's last line, without its
// line end): its record_hash cell when it is a whole record of today's columns with one,
// else "" (a header, an older record, a torn line, nothing).
wxString PreviousHashAfter(const std::string& lastLine);

// Of a raw line with today's columns or more: its canonical text and the record_hash it
// holds. False when the line has no record_hash cell (an older record).
bool CanonicalRecordText(const std::string& line, std::string* canonical, std::string* stored);

// What VerifyServiceLogChain found.
struct ChainCheck
{
    enum class Break
    {
        None,
        Changed,   // the line's content does not match its record_hash
        Removed,   // the line's previous_hash names no line before it: one is missing
        Inserted,  // the line's successor chains past it
    };
    Break found = Break::None;
    size_t lineNumber = 0;  // of the file (1 = the header), when found
    size_t checked = 0;     // lines whose hash and link were checked
    size_t unchained = 0;   // records without the chain's columns (an older version's)
    size_t skipped = 0;     // lines that are no whole record (each begins the chain anew)
};

// Checks the chain of the log at path from its first line to its last. False with *error when
// the file cannot be read or is no service log; else true with what was found.
bool VerifyServiceLogChain(const wxString& path, ChainCheck* check, wxString* error);

// The finding as a sentence for the user ("Zeile 7 wurde geaendert", ...). Translated.
wxString ChainBreakText(const wxString& path, const ChainCheck& check);
