#pragma once
// Where the program lives and how text files are appended to and read, without any message
// box. Window-free.
//
// Paths use "/" as the separator on Linux, where a backslash is an ordinary file-name
// character and is left alone; on Windows "\" is the separator and "/" is accepted as well
// (file_system.h). The rules below are written with "/" and mean either there.
//
// Threads: every function except GetExePath holds a recursive mutex of its own while it runs,
// so each may be called from any thread and may call the others. Two appends to the same file
// from different threads are therefore serialised line by line.

#include <wx/string.h>

// Full path of the program file (/proc/self/exe, GetModuleFileNameW); empty if the system
// does not say.
wxString GetExePath();

// Directory part of path without the trailing "/"; empty if path holds no "/" ("/" for a file
// directly in the root folder). With stripBuildDirs the directory is cut at the first
// "/VC_MSW", or failing that the first "/RELEASE", compared without regard to case, so a
// program run from a build output folder finds the settings of the project folder.
// "/work/tool/vc_msw/debug/x" gives "/work/tool"; "/opt/Releases/tool/x" gives "/opt".
wxString GetDirOf(const wxString& path, bool stripBuildDirs);

// GetDirOf (GetExePath (), stripBuildDirs); both forms are computed once, at the first call.
wxString GetAppDir(bool stripBuildDirs);

// File-name part of path. For a path into an archive ("data.zip#zip:dir/file.txt") the part
// behind the first "#zip:" (any case) is taken first. A path without "/" is returned whole.
wxString GetFileNameOf(const wxString& path);

// Removes the file-name extension: cuts at the last "." if it lies behind the last "/".
// Returns whether something was cut ("/my.dir/file" stays, "/dir/f.tar.gz" gives "/dir/f.tar").
bool StripFileExt(wxString& path);

// File name of the program file without its extension; computed once.
wxString GetExeBaseName();

// <GetAppDir (true)>/<GetExeBaseName ()>.ini, the settings file beside the program file;
// computed once. For the program file /opt/norvik/brenta this is /opt/norvik/brenta.ini.
wxString GetIniFileName();

// The same three rules applied to a given program-file path instead of the running one (the
// running program's path is fixed, so these are what tests and tools use).
wxString AppDirOfExe(const wxString& exePath, bool stripBuildDirs);
wxString ExeBaseNameOf(const wxString& exePath);
wxString IniFileNameOf(const wxString& exePath);

// Joins a directory and a name with exactly one "/" between them; an empty directory gives the
// name alone.
wxString JoinPath(const wxString& dir, const wxString& name);

// If name contains "%": replaces it by the current local date and time formatted with name as
// a strftime format ("trace_%Y%m%d.log" gives one name per day) and returns true; otherwise
// leaves it alone and returns false. The time is MyNowMs (my_clock.h), so tests can set it.
bool ExpandDateInName(wxString& name);

// True if name exists and is not a directory.
bool FileExists(const wxString& name);

// Appends text to the file name (date fields expanded first). An existing file must allow
// reading and writing; a new file needs a readable and writable directory (the working
// directory when name has none), is created by the append and begins with header. Opens the
// file with the C library mode string mode ("a" in every caller), writes text as UTF-8 bytes
// unchanged and closes it. Returns false, without any message and without creating anything,
// when name is empty, access is missing, the directory does not exist, or the open, write or
// close fails.
bool AppendToFile(const wxString& name, const wxString& text, const wxString& mode,
                  const wxString& header);

// If name is an existing file that opens with mode: reads all of it into *text (encoding
// detected by the toolkit's automatic conversion: BOM, UTF-8, else 8-bit) and returns true.
// Otherwise returns false and leaves *text alone. text must not be null (false otherwise).
bool ReadTextFile(const wxString& name, wxString* text, const wxString& mode);
