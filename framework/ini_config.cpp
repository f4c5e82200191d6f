#include "framework/ini_config.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/intl.h>

namespace
{

wxString GroupPath(const wxString& group)
{
    if (!group.empty() && group[0] == wxT('/'))
        return group;
    return wxT("/") + group;
}

}  // namespace

wxMyINIConfig::wxMyINIConfig(const wxString& appName, const wxString& vendorName,
                             const wxString& localFilename, const wxString& globalFilename,
                             long style, const wxMBConv& conv)
    : wxFileConfig(appName, vendorName, localFilename, globalFilename, style, conv)
{
}

bool wxMyINIConfig::ReadString(wxString* value, const wxString& group, const wxString& key,
                               const wxString& defaultValue)
{
    if (value == nullptr)
        return false;
    SetPath(GroupPath(group));
    // Read never writes the default back unless recording defaults is switched on, which this
    // program never does; it expands environment variables in the value and in the default.
    return Read(key, value, defaultValue);
}

bool wxMyINIConfig::WriteString(const wxString& value, const wxString& group, const wxString& key)
{
    if (value.find_first_of(wxString(wxT("\r\n")) + wxUniChar(0)) != wxString::npos)
        return false;
    SetPath(GroupPath(group));
    return Write(key, value);
}

bool wxMyINIConfig::Flush(bool currentOnly)
{
    return wxFileConfig::Flush(currentOnly);
}

namespace
{

// Copies the entries of source's current group and, depth first, of its subgroups into
// target under the same paths.
void CopyGroup(wxConfigBase& source, wxConfigBase& target, const wxString& path)
{
    source.SetPath(path);
    wxString name;
    long cookie = 0;
    std::vector<wxString> entries, groups;
    for (bool more = source.GetFirstEntry(name, cookie); more;
         more = source.GetNextEntry(name, cookie))
        entries.push_back(name);
    for (bool more = source.GetFirstGroup(name, cookie); more;
         more = source.GetNextGroup(name, cookie))
        groups.push_back(name);
    const wxString prefix = path == wxT("/") ? path : path + wxT("/");
    for (const wxString& entry : entries)
    {
        wxString value;
        source.Read(entry, &value);
        target.Write(prefix + entry, value);
    }
    for (const wxString& group : groups)
        CopyGroup(source, target, prefix + group);
}

}  // namespace

std::unique_ptr<wxMyINIConfig> wxMyINIConfig::CopyOf(wxConfigBase& source)
{
    // No local or global file: nothing is read at creation and nothing written on Flush.
    auto copy = std::make_unique<wxMyINIConfig>(wxT("Brenta"), wxEmptyString, wxEmptyString,
                                                wxEmptyString, wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    copy->DisableAutoSave();
    const wxString path = source.GetPath();
    const bool expanding = source.IsExpandingEnvVars();
    // The text as the file holds it: the copy expands it at each read, as source would.
    source.SetExpandEnvVars(false);
    CopyGroup(source, *copy, wxT("/"));
    source.SetExpandEnvVars(expanding);
    source.SetPath(path);
    copy->SetPath(wxT("/"));
    return copy;
}

bool wxMyINIConfig::DoReadLong(const wxString& key, long* pl) const
{
    wxString text;
    if (!DoReadString(key, &text))
        return false;
    text.Trim(true);
    const std::string ascii(text.utf8_str());
    if (ascii.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(ascii.c_str(), &end, 10);
    if (end == ascii.c_str() || *end != 0 || errno == ERANGE)
        return false;
    if (pl != nullptr)
        *pl = v;
    return true;
}

bool wxMyINIConfig::DoReadDouble(const wxString& key, double* val) const
{
    wxString text;
    if (!DoReadString(key, &text))
        return false;
    const std::string bytes(text.mb_str());
    if (bytes.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(bytes.c_str(), &end);
    if (end == bytes.c_str() || *end != 0 || errno == ERANGE)
        return false;
    if (val != nullptr)
        *val = v;
    return true;
}

bool wxMyINIConfig::DoWriteLong(const wxString& key, long value)
{
    return wxFileConfig::DoWriteLong(key, value);
}

bool wxMyINIConfig::DoWriteDouble(const wxString& key, double value)
{
    return DoWriteString(key, wxString::Format(wxT("%g"), value));
}

bool wxMyINIConfig::DoWriteBool(const wxString& key, bool value)
{
    return DoWriteLong(key, value ? 1L : 0L);
}

wxString wxMyINIConfig::DescribeProblems(const wxString& path, bool* isText)
{
    if (isText)
        *isText = true;
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        return wxString();
    constexpr int kMaxShown = 10;
    wxString text;
    int problems = 0;
    int lineNumber = 0;
    std::string line;
    while (std::getline(in, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (unsigned char c : line)
            if (c < 0x20 && c != '\t')
            {
                if (isText)
                    *isText = false;
                // TRANSLATORS: the settings file holds binary data (a program file, an image).
                return wxString::Format(_("%s ist keine Textdatei (Zeile %d)"), path, lineNumber);
            }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#')
            continue;
        wxString problem;
        if (line[first] == '[')
        {
            const size_t close = line.find(']', first);
            if (close == std::string::npos)
                // TRANSLATORS: a line of the settings file: a group name without "]".
                problem = _("Gruppenname ohne ']'");
            else
            {
                const size_t after = line.find_first_not_of(" \t", close + 1);
                if (after != std::string::npos && line[after] != ';' && line[after] != '#')
                    // TRANSLATORS: a line of the settings file: text after "[group]".
                    problem = _("Text nach dem Gruppennamen");
            }
        }
        else
        {
            const size_t equals = line.find('=', first);
            if (equals == std::string::npos)
                // TRANSLATORS: a line of the settings file that is no "name=value".
                problem = _("kein Eintrag der Form Name=Wert");
            else if (equals == first)
                // TRANSLATORS: a line of the settings file such as "=x".
                problem = _("Eintrag ohne Namen");
        }
        if (problem.empty())
            continue;
        if (++problems <= kMaxShown)
            // TRANSLATORS: a line number of the settings file and what is wrong with it.
            text += wxString::Format(_("Zeile %d: %s"), lineNumber, problem) + wxT("\n");
    }
    if (problems > kMaxShown)
        // TRANSLATORS: more lines of the settings file have problems than are listed.
        text += wxString::Format(_("... und %d weitere Zeilen"), problems - kMaxShown) + wxT("\n");
    if (!text.empty())
        text.RemoveLast();
    return text;
}
