#pragma once
// Translation catalogues (gettext .mo files) checked before the toolkit parses them.
//
// The toolkit's catalogue parser trusts the offsets in a file: a damaged catalogue (a valid
// magic number with garbage after it, a header claiming a million strings) makes it read far
// outside the file and crash at every start, before any window. A catalogue that fails the
// check here is not loaded: the texts stay untranslated, the program runs.

#include <wx/string.h>
#include <wx/translation.h>

#include <cstddef>
#include <memory>

// True when data (size bytes) is a sound .mo file: at least the 28-byte header; the magic
// number in either byte order; major revision 0 or 1; at least one string (the toolkit reads
// the first entry unconditionally); both string tables and the hash table inside the file;
// every original and translated string inside the file and followed by its NUL. Window-free,
// touches only [data, data + size).
bool IsSoundMoCatalogue(const void* data, size_t size);

// Largest catalogue that is loaded (bytes); the program's own are a few kilobytes.
constexpr size_t kMaxMoCatalogueSize = 16u * 1024 * 1024;

// Loads catalogues from one folder (<folder>/<lang>/LC_MESSAGES/<domain>.mo, else
// <folder>/<lang>/<domain>.mo, the toolkit's layout), checking each file before it is parsed;
// a file that fails the check, or cannot be read, gives no catalogue. Catalogues that are not
// in the folder come from the toolkit's own loader (its lookup paths and the system's).
class MyCheckedTranslationsLoader : public wxTranslationsLoader
{
public:
    explicit MyCheckedTranslationsLoader(const wxString& folder);

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override;
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;

private:
    wxString m_folder;
    std::unique_ptr<wxFileTranslationsLoader> m_fallback;
};
