#include "framework/version_info.h"

#include "framework/app_paths.h"
#include "framework/my_string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

wxString DigestText(const unsigned char digest[16])
{
    wxString text;
    for (int i = 0; i < 16; ++i)
        text += wxString::Format(wxT("%02x"), digest[i]);
    return text;
}

}  // namespace

bool wxMyVersionInfo::Load(const wxString& path)
{
    if (path.empty())
        return false;
    if (LoadRecord(path) || LoadText(path))
    {
        m_filePath = path;
        return true;
    }
    return false;
}

bool wxMyVersionInfo::LoadText(const wxString& path)
{
    wxString text;
    if (!ReadTextFile(path, &text, wxT("r")))
        return false;
    wxMyString rest(text);
    wxMyString line;
    bool found = false;
    for (int i = 0; i < 10 && !found; ++i)
    {
        if (!rest.GetToken(&line, wxT('\n'), wxT('"'), true))
            return false;
        line.TrimLeftChars(wxT(" -/;"));
        found = line.Left(7).Upper() == wxT("VERSION");
    }
    if (!found)
        return false;
    line.erase(0, 7);
    line.TrimLeftChars(wxT(" :=\t"));
    ParseVersion(line);
    m_productName.clear();
    m_companyName.clear();
    m_legalCopyright.clear();
    return true;
}

void wxMyVersionInfo::ParseVersion(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    ParseVersion(utf8.data());
}

void wxMyVersionInfo::ParseVersion(const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    while (*p != 0 && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == 0)
        return;
    uint16_t* const fields[4] = {&m_major, &m_minor, &m_release, &m_build};
    for (uint16_t* field : fields)
    {
        // atoi's rules (white space, sign, digits), kept modulo 65536 so that no length of
        // digits can overflow.
        const char* q = p;
        while (*q == ' ' || (*q >= '\t' && *q <= '\r'))
            ++q;
        bool negative = false;
        if (*q == '+' || *q == '-')
            negative = *q++ == '-';
        uint32_t v = 0;
        for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
            v = (v * 10 + static_cast<uint32_t>(*q - '0')) & 0xFFFFu;
        *field = static_cast<uint16_t>(negative ? (0x10000u - v) & 0xFFFFu : v);
        const char* dot = std::strchr(p, '.');
        if (dot == nullptr)
            break;
        p = dot + 1;
    }
}

wxString wxMyVersionInfo::GetVersionText(bool withBuild)
{
    wxString text = withBuild ? wxString::Format(wxT("V%d.%02d.%03d.%04d"), m_major, m_minor,
                                                 m_release, m_build)
                              : wxString::Format(wxT("V%d.%02d.%03d"), m_major, m_minor, m_release);
    if (!IsQualified())
        text = m_prefix + text + m_suffix;
    return text;
}

wxString wxMyVersionInfo::GetBuildText()
{
    wxString text =
        wxString::Format(wxT("V%d.%02d.%03d (Build %04d)"), m_major, m_minor, m_release, m_build);
    if (!IsQualified())
        text = m_prefix + text + m_suffix;
    return text;
}

wxString wxMyVersionInfo::SubjectPath() const
{
    return m_filePath.empty() ? GetExePath() : m_filePath;
}

wxString wxMyVersionInfo::ComputeFileDigest(const wxString& path)
{
    unsigned char digest[16];
    Md5File(path, digest);
    return DigestText(digest);
}

wxString wxMyVersionInfo::GetFileDigest()
{
    if (m_digest.empty())
    {
        unsigned char digest[16];
        m_digestOk = Md5File(SubjectPath(), digest) == 0;
        m_digest = DigestText(digest);
    }
    return m_digest;
}

bool wxMyVersionInfo::IsQualified()
{
    if (m_qualifiedChecked)
        return m_qualified != 0;
    const wxString subject = SubjectPath();
    if (m_qokFilePath.empty())
    {
        wxString path = subject;
        StripFileExt(path);
        m_qokFilePath = path + wxT(".qok");
    }
    if (m_qokSection.empty())
    {
        m_qokSection = wxT("Q-Version");
        const wxString name = GetFileNameOf(subject);
        if (!name.empty())
            m_qokSection = name;
    }
    const wxString key =
        wxString::Format(wxT("V%d.%02d.%03d.%04d"), m_major, m_minor, m_release, m_build);
    wxMyString value = ReadPrivateProfileString(m_qokSection, key, wxString(), m_qokFilePath);
    // Everything from the first ";" is a comment. The value is not trimmed again after the
    // cut, so a blank in front of the comment makes it differ from every digest.
    const size_t semicolon = value.find(wxT(';'));
    if (semicolon != wxString::npos)
        value.Truncate(semicolon);
    value.Lower();
    // Without a listing for this version the build is not qualified whatever its digest, so
    // the program file is not read through (megabytes, on every start of brenta-cli).
    // A file that could not be read has the all-zero digest; a listing of zeros must not
    // qualify it.
    m_qualified = (!value.empty() && value == GetFileDigest() && m_digestOk) ? 1 : 0;
    m_qualifiedChecked = 1;
    return m_qualified != 0;
}
