#pragma once
// Where the program lives and how text files are appended to and read, without any message
// box. Window-free.
//
// Paths use "/" as the separator on Linux, where a backslash is an ordinary file-name
// character and is left alone; on Windows "\" is the separator and "/" is accepted as well
// (file_system.h). The rules below are written with "/" and mean either there.
//
// Threads: every function may be called from any thread. The folders found once (GetAppDir,
// GetSettingsDir, ...) are initialised once; appends are serialised by one lock, so two
// appends to the same file from different threads never mix their lines.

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

// The folder of the settings file and of every file the program writes (log files, traces,
// service records): "where do my writable files live". The application directory
// (GetAppDir (true)) when the running user may write there; otherwise, as for a program
// installed into a system folder, the user's own folder for it (GetUserSettingsDir: on Linux
// $XDG_CONFIG_HOME/norvik, else ~/.config/norvik; on Windows %APPDATA%\Norvik). The same rule
// on every system; only the user's folder differs. Computed once. The folder may not exist
// yet: PrepareSettingsDir creates it.
wxString GetSettingsDir();

// The running user's own folder for this program's settings and written files, used when the
// program folder is not writable; empty when the system names none. May not exist yet.
wxString GetUserSettingsDir();

// <GetSettingsDir ()>/<GetExeBaseName ()>.ini; computed once. For the program file
// /opt/norvik/brenta this is /opt/norvik/brenta.ini when the user may write into /opt/norvik,
// else ~/.config/norvik/brenta.ini.
wxString GetIniFileName();

// <GetAppDir (true)>/<GetExeBaseName ()>.ini: the settings file beside the program file,
// whether or not it is the one in use.
wxString GetAppIniFileName();

// When the settings live apart from the program (GetSettingsDir differs from GetAppDir (true)):
// creates the settings folder (mode 0700, parents as needed) and, when it holds no settings
// file yet, starts one as a copy of the file beside the program, if there is one. Does nothing
// otherwise. Returns whether the folder exists afterwards; reports nothing.
bool PrepareSettingsDir();

// The decisions behind GetSettingsDir and PrepareSettingsDir, on given values, for tests and
// tools. The program folder appDir when it is writable, else userDir; an empty userDir leaves
// the settings in appDir (there is nowhere else to put them).
wxString SettingsDirFor(const wxString& appDir, bool appDirWritable, const wxString& userDir);
bool PrepareSettingsDirFor(const wxString& settingsDir, const wxString& appDir,
                           const wxString& iniName);

// The user's folder on Linux from the base-directory rules: <xdgConfigHome>/norvik when
// xdgConfigHome is an absolute path, else <home>/.config/norvik, else empty.
wxString XdgSettingsDirFor(const wxString& xdgConfigHome, const wxString& home);

// SettingsDirFor (appDir, appDirWritable, XdgSettingsDirFor (xdgConfigHome, home)).
wxString SettingsDirFor(const wxString& appDir, bool appDirWritable, const wxString& xdgConfigHome,
                        const wxString& home);

// Whether the running user may create, change and remove files in the folder dir (an existing
// folder the system lets this user create files in; a folder on a read-only file system, or
// one whose access list refuses the user, as "Program Files" refuses a standard user, is not
// writable).
bool IsWritableDir(const wxString& dir);

// Name of the user's configuration folder of this program below $XDG_CONFIG_HOME (or ~/.config).
extern const char kUserConfigFolder[];

// The same three rules applied to a given program-file path instead of the running one (the
// running program's path is fixed, so these are what tests and tools use). IniFileNameOf is
// the file beside that program file.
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
