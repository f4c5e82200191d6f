#pragma once
// The operating system's side of app_paths: the program file's own path, the path separator,
// and the few file-system questions and the file open that the path and text-file functions
// need. One implementation file per system (file_system_posix.cpp, file_system_win.cpp), so
// the path rules themselves stay the same code everywhere. Window-free; any thread.

#include <wx/string.h>

#include <cstdio>

// Full path of the running program file; empty if the system does not say.
wxString FsExePath();

// The separator the system writes ('/' on Linux, '\' on Windows).
wxUniChar FsPathSeparator();

// Whether c separates path components: '/' on Linux; '\' and '/' on Windows.
bool FsIsPathSeparator(wxUniChar c);

bool FsIsDirectory(const wxString& path);
// Exists and is not a directory.
bool FsIsFile(const wxString& path);
// The current user may read and write path (file or directory).
bool FsMayReadAndWrite(const wxString& path);
// The working directory; empty if it cannot be told.
wxString FsCurrentDir();
// fopen for a name in the toolkit's string: every file name works (UTF-8 bytes on Linux,
// UTF-16 on Windows). mode is a C library mode such as "rb" or "a".
std::FILE* FsOpen(const wxString& name, const char* mode);
