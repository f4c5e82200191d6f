#pragma once
// Version of a file (normally the program file), the version texts of the window title and
// the About box, the file's MD5 digest, and release qualification: a build counts as
// qualified when the side file <program without extension>.qok lists its digest under its
// version; every version text of a build that is not qualified carries " TEST".
//
// Where the version comes from (brenta_embed_version in framework/CMakeLists.txt): on Windows
// the program file's VERSIONINFO resource, read with the version API; on Linux, which has no
// version resources, a version record embedded in the program file (version_record.h) that
// Load finds in the file's bytes. A file without either is read as text: a line
// "Version 2.1.0.7" (after leading " -/;", so "// Version: 2.1.0.7" works too) among its first
// ten lines. MD5 comes from CNG on Windows and OpenSSL on Linux; the .qok file is read with
// GetPrivateProfileStringW on Windows and with the same rules by ReadPrivateProfileString on
// Linux (version_info_win.cpp, version_info_posix.cpp).
//
// Thread: GUI thread (one object per owner); Md5File may be called from any thread.

#include <wx/string.h>

#include <cstdint>

class wxMyVersionInfo
{
public:
    wxMyVersionInfo() = default;
    virtual ~wxMyVersionInfo() = default;

    // Reads the version of the file path: the embedded version record if the file holds one
    // (numbers and the three texts), otherwise the text rule (numbers only; the texts are
    // emptied). Returns false, changing nothing but possibly the numbers, if neither works.
    bool Load(const wxString& path);

    // Takes up to four numbers (major, minor, release, build) from a dotted version text:
    // starts at the first decimal digit (no digit: nothing changes), reads each number like
    // atoi (stored modulo 65536), moves behind the next "." and stops when there is none.
    // "V4.1" sets major 4 and minor 1 and keeps release and build.
    void ParseVersion(const char* text);
    void ParseVersion(const wxString& text);

    // "V1.02.003", with build "V1.02.003.0042"; with prefix and suffix (" TEST") when the build
    // is not qualified.
    wxString GetVersionText(bool withBuild);
    // "V1.02.003 (Build 0042)", same qualification rule.
    wxString GetBuildText();

    // MD5 of the loaded file (or of the running program file if none was loaded) as 32
    // lower-case hex digits; computed once.
    wxString GetFileDigest();
    // MD5 of the file's bytes as 32 lower-case hex digits; 32 zeros if it cannot be read.
    static wxString ComputeFileDigest(const wxString& path);

    // Whether <file without extension>.qok lists this build's digest in the section named
    // after the file (file name with extension) under the key "V%d.%02d.%03d.%04d". Checked
    // once; later changes of the .qok file count from the next start.
    bool IsQualified();

    unsigned GetMajor() const { return m_major; }
    unsigned GetMinor() const { return m_minor; }
    unsigned GetRelease() const { return m_release; }
    unsigned GetBuild() const { return m_build; }
    const wxString& GetProductName() const { return m_productName; }
    const wxString& GetCompanyName() const { return m_companyName; }
    const wxString& GetLegalCopyright() const { return m_legalCopyright; }
    const wxString& GetFilePath() const { return m_filePath; }

private:
    // The platform's version information of the file (resource or embedded record); false
    // when the file has none.
    bool LoadRecord(const wxString& path);
    // Takes the numbers and texts of the record at bytes (sizeof(BrentaVersionRecord) bytes)
    // if its text fields are NUL-terminated; false (nothing changed) otherwise.
    bool TakeRecord(const char* bytes);
    bool LoadText(const wxString& path);
    // The file version information is about: the loaded file, else the running program.
    wxString SubjectPath() const;

    uint16_t m_build = 0;
    uint16_t m_release = 0;
    uint16_t m_minor = 0;
    uint16_t m_major = 0;
    wxString m_productName;
    wxString m_companyName;
    wxString m_legalCopyright;
    wxString m_filePath;     // the file last loaded successfully
    wxString m_qokFilePath;  // set at the first qualification check
    wxString m_qokSection;   // set at the first qualification check
    wxString m_prefix;
    wxString m_suffix = wxT(" TEST");
    wxString m_digest;        // cached digest text
    bool m_digestOk = false;  // the cached digest was computed from the file's bytes
    int m_qualifiedChecked = 0;
    int m_qualified = 0;
};

// MD5 (RFC 1321) of the whole file. Returns 0 on success; -1 if the file cannot be opened or
// read, in which case digest holds 16 zero bytes. Keeps no state: any thread.
int Md5File(const wxString& path, unsigned char digest[16]);

// Reads one value from an INI-format file with the usual private-profile rules: section and
// key names compared without regard to case, blanks around names and the value removed, lines
// beginning with ";" or "#" are comments. Returns defaultValue if the file, section or key is
// missing.
wxString ReadPrivateProfileString(const wxString& section, const wxString& key,
                                  const wxString& defaultValue, const wxString& fileName);
