#pragma once
// brenta-cli's lines on stdout and stderr. Each call writes whole lines under one lock, so
// that the lines of several ports driven at once never run into each other. A thread that
// works for one port of several sets its line prefix ("COM7: "): every line it writes then
// begins with it. Window-free.

#include <string>

#include <wx/string.h>

// UTF-8 text, one line each (a text with line ends: each of its lines). PrintOut writes on
// stdout and flushes. PrintErr is for a message to the user on stderr: it begins with the
// program's name ("brenta-cli: "), added when the text does not carry it already.
// PrintErrLines writes text as it is on stderr (help).
void PrintOut(const wxString& text);
void PrintErr(const wxString& text);
void PrintErrLines(const wxString& text);

// One line of a result on stdout (a row of values), flushed at once; false when it could not
// be written (the system's error number is left for the caller).
bool WriteOutLine(const std::string& line);

// The calling thread's line prefix; empty (the default) for a run on one port.
void SetThreadLinePrefix(const wxString& prefix);
// What PrintOut writes on the calling thread is kept in *capture instead (without the prefix);
// null (the default): written. For a port's result that goes into a common one (a JSON array).
void SetThreadStdoutCapture(std::string* capture);
// The last message the calling thread wrote on stderr (without the prefix).
wxString ThreadLastError();
