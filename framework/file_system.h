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

// Whether the settings and the other files the program writes may stay in the folder dir:
// whether the effective user may create, change and remove files there. On Linux from the
// permission bits (write and search access; a read-only file system counts as not writable);
// on Windows by creating and removing a file there, since only the file system can apply the
// folder's access list (a 64-bit program under "Program Files" is not redirected anywhere:
// its writes simply fail).
bool FsIsWritableDir(const wxString& dir);
// The running user's own folder for this program, used when the program folder is not
// writable: $XDG_CONFIG_HOME/norvik, else ~/.config/norvik on Linux; <roaming application
// data>\Norvik on Windows (SHGetKnownFolderPath). Empty when the system names none.
wxString FsUserSettingsDir();
// Creates dir and its missing parents; folders made here are private to the user (mode 0700
// on Linux). True when dir is a folder afterwards.
bool FsMakePrivateDirs(const wxString& dir);
// Copies from to a new file to, complete or not at all (written to a temporary name in the
// target folder first), private to the user, never replacing a file that exists meanwhile.
bool FsCopyNewFile(const wxString& from, const wxString& to);
// Whether anything (file, folder, dangling link) exists under name; links are not followed.
bool FsEntryExists(const wxString& name);
