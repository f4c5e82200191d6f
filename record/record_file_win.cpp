// RecordFile on Windows: CreateFileW, LockFileEx, WriteFile at the end, FlushFileBuffers.
// Wide calls throughout, so any file name works.
#include "record/record_file.h"

#include <windows.h>

namespace
{

HANDLE H(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// Windows locks are mandatory: a locked range cannot be read by anyone else. The lock
// therefore covers one byte far beyond any real end of file, so that a reader (a spreadsheet,
// the history listing) is never refused while a record is appended.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62

}  // namespace

RecordFile::~RecordFile()
{
    Close();
}

bool RecordFile::Open(const wxString& path, Mode mode, wxString* error)
{
    Close();
    m_path = path;
    m_existed = false;
    m_missing = false;
    const DWORD disposition = mode == Mode::CreateNew      ? CREATE_NEW
                              : mode == Mode::ReadExisting ? OPEN_EXISTING
                                                           : OPEN_ALWAYS;
    const DWORD access = mode == Mode::ReadExisting ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target; it is refused
    // below.
    HANDLE h = ::CreateFileW(
        path.wc_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD err = ::GetLastError();
        m_existed = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
        m_missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
        *error = SystemError(path, err);
        return false;
    }
    m_handle = h;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        ::GetFileType(h) != FILE_TYPE_DISK)
    {
        *error = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? LinkRefused(path)
                                                                        : NotARegularFile(path);
        Close();
        return false;
    }
    return true;
}

RecordFile::LockAttempt RecordFile::TryLock(wxString* error)
{
    OVERLAPPED ov = {};
    ov.Offset = 0;
    ov.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(H(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &ov))
        return LockAttempt::Taken;
    const DWORD err = ::GetLastError();
    if (err == ERROR_LOCK_VIOLATION)
        return LockAttempt::Busy;
    *error = SystemError(m_path, err);
    return LockAttempt::Failed;
}

bool RecordFile::Size(uint64_t* size, wxString* error)
{
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(H(m_handle), &li))
    {
        *error = SystemError(m_path, ::GetLastError());
        return false;
    }
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
}

bool RecordFile::ReadAt(uint64_t offset, void* buffer, size_t n, wxString* error)
{
    char* p = static_cast<char*>(buffer);
    while (n > 0)
    {
        OVERLAPPED ov = {};
        ov.Offset = static_cast<DWORD>(offset & 0xffffffffu);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = n > 0x10000000u ? 0x10000000u : static_cast<DWORD>(n);
        DWORD got = 0;
        if (!::ReadFile(H(m_handle), p, want, &got, &ov) || got == 0)
        {
            const DWORD err = ::GetLastError();
            *error = SystemError(m_path, got == 0 && err == 0 ? ERROR_HANDLE_EOF : err);
            return false;
        }
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

bool RecordFile::Append(const void* data, size_t n, wxString* error)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0)
    {
        // Offset 0xffffffff:0xffffffff writes at the end of the file, as an append handle does.
        OVERLAPPED ov = {};
        ov.Offset = 0xffffffffu;
        ov.OffsetHigh = 0xffffffffu;
        const DWORD want = n > 0x10000000u ? 0x10000000u : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!::WriteFile(H(m_handle), p, want, &put, &ov) || put == 0)
        {
            const DWORD err = ::GetLastError();
            *error = SystemError(m_path, put == 0 && err == 0 ? ERROR_DISK_FULL : err);
            return false;
        }
        p += put;
        n -= put;
    }
    return true;
}

bool RecordFile::FreeSpace(uint64_t* bytes, wxString* error)
{
    // The free space of the volume that holds the file, as the folder of its path names it.
    *bytes = 0;
    wxString folder = m_path.BeforeLast(L'\\');
    if (folder.empty())
        folder = m_path.BeforeLast(L'/');
    if (!folder.empty())
        folder += L'\\';
    ULARGE_INTEGER available;
    if (!::GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.wc_str(), &available, nullptr,
                               nullptr))
    {
        *error = SystemError(m_path, ::GetLastError());
        return false;
    }
    *bytes = available.QuadPart;
    return true;
}

bool RecordFile::Truncate(uint64_t size)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(H(m_handle), li, nullptr, FILE_BEGIN) && ::SetEndOfFile(H(m_handle));
}

bool RecordFile::Sync(wxString* error)
{
    if (!::FlushFileBuffers(H(m_handle)))
    {
        *error = SystemError(m_path, ::GetLastError());
        return false;
    }
    return true;
}

void RecordFile::Close()
{
    if (m_handle != nullptr)
    {
        ::CloseHandle(H(m_handle));  // also releases the lock
        m_handle = nullptr;
    }
}

bool RecordFile::SyncFolder(const wxString&, wxString*)
{
    // NTFS records new names in its journal; FlushFileBuffers on the file is enough.
    return true;
}

bool RecordFile::CheckFolder(const wxString& folder, wxString* error)
{
    const DWORD attributes = ::GetFileAttributesW(folder.wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        *error = SystemError(folder, ::GetLastError());
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        *error = LinkRefused(folder);
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        *error = SystemError(folder, ERROR_DIRECTORY);
        return false;
    }
    return true;
}
