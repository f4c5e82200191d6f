/*
 * Maps the shared CSV writer's outcomes to exit statuses for checking and opening, and to plain
 * success or failure for rows and closing.
 */
#include "cli/values_csv.h"

#include "cli/cli_options.h"
#include "cli/console_ui.h"

namespace
{
int ExitStatusOf(ReadingsCsvStatus status, const wxString& error)
{
    if (status == ReadingsCsvStatus::Ok)
        return kExitDone;
    PrintErr(wxT("brenta-cli: ") + error);
    // Any status other than Ok and Refused ends as kExitFailed.
    return status == ReadingsCsvStatus::Refused ? kExitUsage : kExitFailed;
}
}  // namespace

int CheckValuesCsvTarget(const wxString& path, const wxString& serviceFolder,
                         const wxString& iniPath)
{
    wxString error;
    // ExitStatusOf takes error by reference, so it reads the filled-in text whatever order the
    // arguments are evaluated in.
    return ExitStatusOf(CheckReadingsCsvTarget(path, serviceFolder, iniPath, &error), error);
}

int ValuesCsvFile::Open(const wxString& path, const std::string& header)
{
    wxString error;
    return ExitStatusOf(m_file.Open(path, header, &error), error);
}

bool ValuesCsvFile::WriteRow(const std::string& row)
{
    wxString error;
    if (m_file.WriteRow(row, &error))
        return true;
    // Without a reason nothing is printed, yet the row still counts as failed.
    if (!error.empty())
        PrintErr(wxT("brenta-cli: ") + error);
    return false;
}

bool ValuesCsvFile::Close()
{
    wxString error;
    if (m_file.Close(&error))
        return true;
    PrintErr(wxT("brenta-cli: ") + error);
    return false;
}
