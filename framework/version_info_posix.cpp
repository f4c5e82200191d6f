// Linux side of the version information: the version record that the build embeds in the
// program file (Linux programs have no version resource), and MD5 from OpenSSL.

#include "framework/version_info.h"

#include "framework/app_paths.h"
#include "framework/file_system.h"
#include "framework/my_string.h"
#include "framework/version_record.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The record marker, scrambled so that this file's code never holds it as one piece (the
// search would otherwise find itself in the program file). The key is volatile so that the
// optimiser cannot fold the plain marker back into a constant.
const unsigned char kScrambledMarker[kVersionRecordMarkerSize] = {
    0xE7, 0xF7, 0xE0, 0xEB, 0xF1, 0xE4, 0x88, 0xF3, 0xE0, 0xF7, 0xF6, 0xEC, 0xEA, 0xEB, 0x88, 0x94};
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

}  // namespace

int Md5File(const wxString& path, unsigned char digest[16])
{
    std::memset(digest, 0, 16);
    std::FILE* f = FsOpen(path, "rb");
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

bool wxMyVersionInfo::LoadRecord(const wxString& path)
{
    std::FILE* f = FsOpen(path, "rb");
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
            const void* hit =
                ::memmem(window.data() + pos, window.size() - pos, marker.data(), marker.size());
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
    const auto number = [&rec](int i)
    { return static_cast<uint16_t>(rec.numbers[2 * i] | (rec.numbers[2 * i + 1] << 8)); };
    m_major = number(0);
    m_minor = number(1);
    m_release = number(2);
    m_build = number(3);
    m_productName = product;
    m_companyName = company;
    m_legalCopyright = copyright;
    return true;
}

// Linux has no private-profile reader; this one follows its rules.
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
