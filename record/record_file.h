#pragma once
// A file that holds records people rely on (the service log, calibration reports): opened
// for reading and writing without ever being truncated on open, an exclusive lock against
// other programs that append to it, appends that each leave in one write, and a flush to the
// disk before a record counts as written. One implementation per operating system
// (record_file_posix.cpp, record_file_win.cpp) beside what they share (record_file.cpp).
//
// A file is never reached through a symbolic link (or, on Windows, another reparse point): a
// log replaced by a link to some other file must not have records appended to it, nor be read
// back as records. Only a regular file is opened.
//
// Every failure is a false result with a text for the user in *error (the file name and the
// system's reason); nothing is thrown and nothing is logged. Not thread-safe: one object per
// use, on one thread. The lock belongs to the open file and ends when it is closed.

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

class RecordFile
{
public:
    enum class Mode
    {
        OpenOrCreate,  // an existing file is kept as it is; a missing one is created empty
        CreateNew,     // fails when the name exists already (nothing is overwritten)
        ReadExisting,  // reading only; fails when the file is missing (see Missing)
    };

    RecordFile() = default;
    ~RecordFile();  // closes, which releases the lock
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool Open(const wxString& path, Mode mode, wxString* error);
    // Set when Open failed because CreateNew found the name taken.
    bool Existed() const { return m_existed; }
    // Set when Open failed because the file does not exist.
    bool Missing() const { return m_missing; }

    // Exclusive lock against other processes that lock this file; tries again until timeoutMs
    // (milliseconds) have passed, so a program that hangs holding it cannot hang us.
    bool Lock(int timeoutMs, wxString* error);

    // Size in bytes.
    bool Size(uint64_t* size, wxString* error);
    // Exactly n bytes from offset.
    bool ReadAt(uint64_t offset, void* buffer, size_t n, wxString* error);
    // All n bytes at the current end of the file, handed to the system in one write (repeated
    // only for what a short write left over).
    bool Append(const void* data, size_t n, wxString* error);
    // Bytes the file's file system still takes from this user (0 when it cannot tell: false).
    bool FreeSpace(uint64_t* bytes, wxString* error);
    // Cuts the file back to size bytes (takes back a record that could not be written whole).
    bool Truncate(uint64_t size);
    // Waits until what was written is on the disk.
    bool Sync(wxString* error);
    void Close();

    // Waits until the folder's list of names is on the disk, so that a newly created file is
    // still found after a power cut (nothing to do where the file system does this itself).
    static bool SyncFolder(const wxString& folder, wxString* error);

    // True when folder is a folder itself, not a symbolic link (or reparse point) to one;
    // otherwise false with the reason. Files are only created in folders that pass.
    static bool CheckFolder(const wxString& folder, wxString* error);

private:
    enum class LockAttempt
    {
        Taken,
        Busy,    // another program holds it
        Failed,  // *error says why
    };
    // One try without waiting; the waiting is the same on every system (record_file.cpp).
    LockAttempt TryLock(wxString* error);

    // "<path>: <reason>" for a failure: the system's text for an error number (errno, or
    // GetLastError on Windows), a link refused, a path that is no regular file.
    static wxString SystemError(const wxString& path, unsigned long err);
    static wxString LinkRefused(const wxString& path);
    static wxString NotARegularFile(const wxString& path);

    wxString m_path;
    bool m_existed = false;
    bool m_missing = false;
#ifdef _WIN32
    void* m_handle = nullptr;  // HANDLE; nullptr when closed
#else
    int m_fd = -1;
#endif
};

// Creates folder (and missing parents). True when it exists afterwards; else false with the
// folder and the system's reason in *error.
bool MakeFolder(const wxString& folder, wxString* error);
