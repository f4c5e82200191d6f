#include "record/report_file.h"

#include <string>

#include <wx/filename.h>
#include <wx/log.h>

#include "record/record_digest.h"
#include "record/record_file.h"
#include "record/service_record.h"

bool WriteReportFile(const wxString& reportsFolder, const wxString& fileName,
                     const std::function<wxString(const wxString& reportNumber)>& page,
                     wxString* path, wxString* error, wxString* sha256)
{
    if (!MakeFolder(reportsFolder, error) || !RecordFile::CheckFolder(reportsFolder, error))
        return false;
    RecordFile file;
    wxString candidate;
    for (int n = 1;; ++n)
    {
        wxFileName fn(reportsFolder, fileName);
        if (n > 1)
            fn.SetName(fn.GetName() + wxString::Format(wxT("_%d"), n));
        candidate = fn.GetFullPath();
        if (file.Open(candidate, RecordFile::Mode::CreateNew, error))
            break;
        // Two reports of one name within a second: the next free name. Any other failure (or
        // an implausible number of them) ends here.
        if (!file.Existed() || n >= 100)
            return false;
    }
    // The report number is the file's name, which no other report in the folder has. The page
    // stays alive while its UTF-8 form is used: utf8_str() may point into it.
    const wxString text = page(ReportNumberOf(candidate));
    const wxScopedCharBuffer html = text.utf8_str();
    if (!file.Append(html.data(), html.length(), error) || !file.Sync(error))
    {
        file.Close();
        wxLogNull quiet;
        wxRemoveFile(candidate);
        return false;
    }
    file.Close();
    if (!RecordFile::SyncFolder(reportsFolder, error))
        return false;
    *path = candidate;
    if (sha256)
        *sha256 = wxString::FromAscii(Sha256Hex(std::string(html.data(), html.length())).c_str());
    return true;
}
