#include "framework/version_info.h"

#include "framework/app_paths.h"
#include "framework/my_string.h"
#include "framework/version_record.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// The record marker, scrambled so that this file's code never holds it as one piece (the
// search would otherwise find itself in the program file). The key is volatile so that the
// optimiser cannot fold the plain marker back into a constant.
const unsigned char kScrambledMarker[kVersionRecordMarkerSize] = {
    0xE7, 0xF7, 0xE0, 0xEB, 0xF1, 0xE4, 0x88, 0xF3,
    0xE0, 0xF7, 0xF6, 0xEC, 0xEA, 0xEB, 0x88, 0x94};
volatile unsigned char g_markerKey = 0xA5;

std::string RecordMarker()
{
    std::string marker(kVersionRecordMarkerSize, '\0');
    const unsigned char key = g_markerKey;
    for (std::size_t i = 0; i < kVersionRecordMarkerSize; ++i)
        marker[i] = static_cast<char>(kScrambledMarker[i] ^ key);
    return marker;
}

// Text of a NUL-terminated field; false if the field holds no NUL (not a record).
bool FieldText(const char* field, std::size_t size, wxString* out)
{
    const void* nul = std::memchr(field, 0, size);
    if (nul == nullptr)
        return false;
    *out = wxString::FromUTF8(field, static_cast<const char*>(nul) - field);
    return true;
}

std::recursive_mutex& Md5Mutex()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}

wxString DigestText(const unsigned char digest[16])
{
    wxString text;
    for (int i = 0; i < 16; ++i)
        text += wxString::Format(wxT("%02x"), digest[i]);
    return text;
}

}  // namespace

int Md5File(const wxString& path, unsigned char digest[16])
{
    std::lock_guard<std::recursive_mutex> lock(Md5Mutex());
    std::memset(digest, 0, 16);
    std::FILE* f = std::fopen(static_cast<const char*>(path.fn_str()), "rb");
    if (f == nullptr)
        return -1;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1;
    unsigned char buf[4096];
    while (ok)
    {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0)
            ok = EVP_DigestUpdate(ctx.get(), buf, n) == 1;
        if (n < sizeof buf)
            break;
    }
    // A read error would give the digest of part of the file, which is no digest of the file.
    if (std::ferror(f) != 0)
        ok = false;
    std::fclose(f);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    if (ok)
        ok = EVP_DigestFinal_ex(ctx.get(), out, &outLen) == 1 && outLen == 16;
    if (!ok)
        return -1;
    std::memcpy(digest, out, 16);
    return 0;
}

wxString ReadPrivateProfileString(const wxString& section, const wxString& key,
                                  const wxString& defaultValue, const wxString& fileName)
{
    wxString text;
    if (!ReadTextFile(fileName, &text, wxT("r")))
        return defaultValue;
    const wxString wantSection = section.Strip(wxString::both).Lower();
    const wxString wantKey = key.Strip(wxString::both).Lower();
    bool inSection = false;
    wxMyString rest(text);
    wxMyString line;
    while (!rest.empty())
    {
        // No quote character: a quote in a value must not join lines.
        rest.GetToken(&line, wxT('\n'), 0, false);
        line.TrimChars(wxMyString::WhiteSpace);
        if (line.empty() || line[0] == wxT(';') || line[0] == wxT('#'))
            continue;
        if (line[0] == wxT('['))
        {
            const size_t close = line.find(wxT(']'));
            if (close == wxString::npos)
                continue;
            inSection = line.Mid(1, close - 1).Strip(wxString::both).Lower() == wantSection;
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = line.find(wxT('='));
        if (eq == wxString::npos)
            continue;
        if (line.Left(eq).Strip(wxString::both).Lower() != wantKey)
            continue;
        wxMyString value(line.Mid(eq + 1));
        value.TrimChars(wxT(" \t"));
        return value;
    }
    return defaultValue;
}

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

bool wxMyVersionInfo::LoadRecord(const wxString& path)
{
    std::FILE* f = std::fopen(static_cast<const char*>(path.fn_str()), "rb");
    if (f == nullptr)
        return false;
    // The file is scanned in chunks; window holds what is not yet ruled out (the tail of the
    // previous chunk that could begin a marker, or a marker whose record is still incomplete).
    const std::string marker = RecordMarker();
    const std::size_t recordSize = sizeof(BrentaVersionRecord);
    std::string window;
    std::vector<char> chunk(65536);
    bool found = false;
    for (;;)
    {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        const bool end = n < chunk.size();
        window.append(chunk.data(), n);
        std::size_t pos = 0;
        std::size_t keepFrom = std::string::npos;
        while (!found && keepFrom == std::string::npos)
        {
            const void* hit = ::memmem(window.data() + pos, window.size() - pos, marker.data(),
                                       marker.size());
            if (hit == nullptr)
                break;
            pos = static_cast<std::size_t>(static_cast<const char*>(hit) - window.data());
            if (window.size() - pos < recordSize)
                keepFrom = pos;  // the rest of the record comes with the next chunk, if any
            else if (TakeRecord(window.data() + pos))
                found = true;
            else
                ++pos;  // not a record after all (a field holds no NUL)
        }
        // A marker cut off by the end of the file is no record: nothing is read past the end.
        if (found || end)
            break;
        if (keepFrom == std::string::npos)
            keepFrom = window.size() - std::min(window.size(), marker.size() - 1);
        window.erase(0, keepFrom);
    }
    std::fclose(f);
    return found;
}

bool wxMyVersionInfo::TakeRecord(const char* bytes)
{
    BrentaVersionRecord rec;
    std::memcpy(&rec, bytes, sizeof rec);
    wxString product, company, copyright;
    if (!FieldText(rec.product, sizeof rec.product, &product) ||
        !FieldText(rec.company, sizeof rec.company, &company) ||
        !FieldText(rec.copyright, sizeof rec.copyright, &copyright))
        return false;
    const auto number = [&rec](int i) {
        return static_cast<uint16_t>(rec.numbers[2 * i] | (rec.numbers[2 * i + 1] << 8));
    };
    m_major = number(0);
    m_minor = number(1);
    m_release = number(2);
    m_build = number(3);
    m_productName = product;
    m_companyName = company;
    m_legalCopyright = copyright;
    return true;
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
    wxString text = wxString::Format(wxT("V%d.%02d.%03d (Build %04d)"), m_major, m_minor,
                                     m_release, m_build);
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
        const size_t sep = subject.rfind(wxT('/'));
        if (sep != wxString::npos)
            m_qokSection = subject.Mid(sep + 1);
    }
    const wxString key = wxString::Format(wxT("V%d.%02d.%03d.%04d"), m_major, m_minor,
                                          m_release, m_build);
    wxMyString value = ReadPrivateProfileString(m_qokSection, key, wxString(), m_qokFilePath);
    // Everything from the first ";" is a comment. The value is not trimmed again after the
    // cut, so a blank in front of the comment makes it differ from every digest.
    const size_t semicolon = value.find(wxT(';'));
    if (semicolon != wxString::npos)
        value.Truncate(semicolon);
    value.Lower();
    const wxString digest = GetFileDigest();
    // A file that could not be read has the all-zero digest; a listing of zeros must not
    // qualify it.
    m_qualified = (m_digestOk && !value.empty() && value == digest) ? 1 : 0;
    m_qualifiedChecked = 1;
    return m_qualified != 0;
}
