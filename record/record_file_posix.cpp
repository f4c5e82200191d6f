// RecordFile on POSIX: open(2) with O_APPEND, flock(2) for the lock, fsync(2).
#include "record/record_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

RecordFile::~RecordFile()
{
    Close();
}

bool RecordFile::Open(const wxString& path, Mode mode, wxString* error)
{
    // An object can be opened again: the earlier file, and any lock on it, is let go first.
    Close();
    m_path = path;
    m_existed = false;
    m_missing = false;
    // O_APPEND: every write lands at the end, whatever another program did to the file since.
    // O_NOFOLLOW: a link in the file's place is refused, not followed. O_NONBLOCK only keeps a
    // pipe in the file's place from blocking the open; it is refused below.
    int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (mode == Mode::CreateNew)
        flags |= O_EXCL;
    else if (mode == Mode::ReadExisting)
        flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // Kept in a local so that the converted name outlives every turn of the open loop.
    const wxCharBuffer name = path.fn_str();
    if (name.data() == nullptr || *name.data() == 0)
    {
        *error = SystemError(path, ENOENT);
        return false;
    }
    // A signal can interrupt the open before it has done anything, so EINTR means try again.
    do
        m_fd = ::open(name.data(), flags, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
    {
        // Saved at once, because building the message could change errno.
        const int err = errno;
        m_existed = err == EEXIST;
        // ENOTDIR counts as missing too: a parent in the path is not a folder, so the file cannot
        // exist.
        m_missing = err == ENOENT || err == ENOTDIR;
        *error = err == ELOOP ? LinkRefused(path) : SystemError(path, err);
        return false;
    }
    // Checks the opened descriptor, not the name, so the answer holds for this very file even if
    // the name is replaced meanwhile.
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        *error = NotARegularFile(path);
        Close();
        return false;
    }
    // Back to blocking writes for a regular file.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// Never waits. An interrupted try counts as Busy, so Lock goes round again until its deadline
// instead of reporting an error.
RecordFile::LockAttempt RecordFile::TryLock(wxString* error)
{
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return LockAttempt::Taken;
    const int err = errno;
    if (err == EWOULDBLOCK || err == EINTR)
        return LockAttempt::Busy;
    *error = SystemError(m_path, err);
    return LockAttempt::Failed;
}

bool RecordFile::Size(uint64_t* size, wxString* error)
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
    {
        *error = SystemError(m_path, errno);
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// pread takes its own offset and leaves the file position alone. Reaching the end early is a
// failure, reported as EIO: with a file of 10 bytes, 4 bytes from offset 8 gives 2, then 0, then
// false. The buffer may be partly filled by then.
bool RecordFile::ReadAt(uint64_t offset, void* buffer, size_t n, wxString* error)
{
    char* p = static_cast<char*>(buffer);
    while (n > 0)
    {
        const ssize_t got = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            *error = SystemError(m_path, got < 0 ? errno : EIO);
            return false;
        }
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// If write takes 60 of 100 bytes, the next turn hands over the remaining 40. A failure can leave
// the first part in the file; a caller that noted the size beforehand can cut it off with
// Truncate.
bool RecordFile::Append(const void* data, size_t n, wxString* error)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0)
    {
        const ssize_t put = ::write(m_fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            *error = SystemError(m_path, put < 0 ? errno : ENOSPC);
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened before
// multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000, more than 32 bits hold.
bool RecordFile::FreeSpace(uint64_t* bytes, wxString* error)
{
    struct statvfs fs;
    if (::fstatvfs(m_fd, &fs) != 0)
    {
        *bytes = 0;
        *error = SystemError(m_path, errno);
        return false;
    }
    *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return true;
}

bool RecordFile::Truncate(uint64_t size)
{
    // No seek is needed afterwards: with O_APPEND the next write goes to the new end.
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool RecordFile::Sync(wxString* error)
{
    if (::fsync(m_fd) != 0)
    {
        *error = SystemError(m_path, errno);
        return false;
    }
    return true;
}

void RecordFile::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        // Marks the object closed, so a second Close, or the destructor after it, does nothing.
        m_fd = -1;
    }
}

bool RecordFile::SyncFolder(const wxString& folder, wxString* error)
{
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        *error = SystemError(folder, errno);
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL); they keep their names safe themselves.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    // Taken before close, which could overwrite the reason fsync left.
    const int err = errno;
    ::close(fd);
    if (!ok)
        *error = SystemError(folder, err);
    return ok;
}

bool RecordFile::CheckFolder(const wxString& folder, wxString* error)
{
    // lstat describes a link itself; stat would follow it and the link test below could never be
    // true.
    struct stat st;
    if (::lstat(folder.fn_str(), &st) != 0)
    {
        *error = SystemError(folder, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode))
    {
        *error = LinkRefused(folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
    {
        *error = SystemError(folder, ENOTDIR);
        return false;
    }
    return true;
}
