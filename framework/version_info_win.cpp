// Windows side of the version information: the program file's VERSIONINFO resource read with
// the version API (so Explorer shows the same numbers), MD5 from the system's CNG (bcrypt),
// and the release-qualification file read with the system's private-profile reader.

#include "framework/version_info.h"

#include "framework/file_system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <bcrypt.h>

namespace
{

// One string value of the version resource, or false when the block does not hold it.
bool QueryString(std::vector<unsigned char>& block, const wxString& subBlock, wxString* out)
{
    void* value = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), subBlock.wc_str(), &value, &chars) || value == nullptr)
        return false;
    // The length counts characters and, for most writers, the terminating NUL.
    const wchar_t* text = static_cast<const wchar_t*>(value);
    size_t n = chars;
    while (n > 0 && text[n - 1] == L'\0')
        --n;
    *out = wxString(text, n);
    return true;
}

// Closes the CNG handles on every way out.
struct Md5Handles
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Md5Handles()
    {
        if (hash)
            ::BCryptDestroyHash(hash);
        if (alg)
            ::BCryptCloseAlgorithmProvider(alg, 0);
    }
};

}  // namespace

int Md5File(const wxString& path, unsigned char digest[16])
{
    std::memset(digest, 0, 16);
    std::FILE* f = FsOpen(path, "rb");
    if (f == nullptr)
        return -1;
    Md5Handles h;
    // NTSTATUS: 0 (STATUS_SUCCESS) and other non-negative values are success.
    bool ok = ::BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 &&
              ::BCryptCreateHash(h.alg, &h.hash, nullptr, 0, nullptr, 0, 0) >= 0;
    unsigned char buf[4096];
    while (ok)
    {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0)
            ok = ::BCryptHashData(h.hash, buf, static_cast<ULONG>(n), 0) >= 0;
        if (n < sizeof buf)
            break;
    }
    // A read error would give the digest of part of the file, which is no digest of the file.
    if (std::ferror(f) != 0)
        ok = false;
    std::fclose(f);
    unsigned char out[16];
    if (ok)
        ok = ::BCryptFinishHash(h.hash, out, sizeof out, 0) >= 0;
    if (!ok)
        return -1;
    std::memcpy(digest, out, 16);
    return 0;
}

bool wxMyVersionInfo::LoadRecord(const wxString& path)
{
    const std::wstring file = path.ToStdWstring();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<unsigned char> block(size, 0);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return false;
    void* value = nullptr;
    UINT len = 0;
    if (!::VerQueryValueW(block.data(), L"\\", &value, &len) || value == nullptr ||
        len < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    m_major = HIWORD(fixed->dwFileVersionMS);
    m_minor = LOWORD(fixed->dwFileVersionMS);
    m_release = HIWORD(fixed->dwFileVersionLS);
    m_build = LOWORD(fixed->dwFileVersionLS);

    struct LanguageCodePage
    {
        WORD language;
        WORD codePage;
    };
    if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &len) &&
        value != nullptr && len >= sizeof(LanguageCodePage))
    {
        const auto* t = static_cast<const LanguageCodePage*>(value);
        const wxString base =
            wxString::Format(wxT("\\StringFileInfo\\%04x%04x\\"), t->language, t->codePage);
        QueryString(block, base + wxT("ProductName"), &m_productName);
        QueryString(block, base + wxT("CompanyName"), &m_companyName);
        QueryString(block, base + wxT("LegalCopyright"), &m_legalCopyright);
    }
    return true;
}

wxString ReadPrivateProfileString(const wxString& section, const wxString& key,
                                  const wxString& defaultValue, const wxString& fileName)
{
    if (!FsIsFile(fileName))
        return defaultValue;
    std::vector<wchar_t> buf(1024, L'\0');
    const DWORD n =
        ::GetPrivateProfileStringW(section.wc_str(), key.wc_str(), defaultValue.wc_str(),
                                   buf.data(), static_cast<DWORD>(buf.size()), fileName.wc_str());
    return wxString(buf.data(), n);
}
