#include "framework/ini_config.h"

#include <cerrno>
#include <cstdlib>
#include <string>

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
