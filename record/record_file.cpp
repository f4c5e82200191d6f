// What RecordFile does the same way on every system: waiting for the lock, and the texts of
// its failures.
#include "record/record_file.h"

#include <chrono>
#include <thread>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

bool RecordFile::Lock(int timeoutMs, wxString* error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        switch (TryLock(error))
        {
        case LockAttempt::Taken:
            return true;
        case LockAttempt::Failed:
            return false;
        case LockAttempt::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // TRANSLATORS: the service log stayed locked by another program; %d seconds waited.
            *error = m_path + wxT(": ") +
                     wxString::Format(_("von einem anderen Programm gesperrt, nach %d Sekunden "
                                        "aufgegeben"),
                                      (timeoutMs + 999) / 1000);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

wxString RecordFile::SystemError(const wxString& path, unsigned long err)
{
    return path + wxT(": ") + wxSysErrorMsgStr(err);
}

wxString RecordFile::LinkRefused(const wxString& path)
{
    // TRANSLATORS: a service log or report path that is a symbolic link.
    return path + wxT(": ") +
           _("ist eine symbolische Verknuepfung; das Serviceprotokoll folgt keinen "
             "Verknuepfungen");
}

wxString RecordFile::NotARegularFile(const wxString& path)
{
    // TRANSLATORS: a service log path that is a folder, a pipe or a device.
    return path + wxT(": ") + _("ist keine gewoehnliche Datei");
}

bool MakeFolder(const wxString& folder, wxString* error)
{
    // Another thread or program may make a level of the path at the same moment (several
    // transmitters recording at once): then this attempt fails on that level, and the next one
    // finds it and goes further. A level that is a file fails every attempt.
    constexpr int kAttempts = 16;
    unsigned long err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (wxFileName::DirExists(folder))
            return true;
        wxLogNull quiet;  // the toolkit would log its own message; ours goes to the caller
        if (wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            return true;
        err = wxSysErrorCode();
    }
    if (wxFileName::DirExists(folder))
        return true;
    *error = folder + wxT(": ") + wxSysErrorMsgStr(err);
    return false;
}
