/*
 * Loads a translation file from the folder into memory, checks it there and builds the catalogue
 * from the very bytes that were checked. LoadCatalog picks the path and reads the file, then
 * IsSoundMoCatalogue tests the header and lets a MoReader walk both string tables. The toolkit's
 * own loader is asked only when the folder holds no file for the language; a file that is present
 * but rejected ends the search with null. GetAvailableTranslations merges the languages of both
 * sources.
 */
#include "framework/mo_catalogue.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderSize = 28;

class MoReader
{
public:
    MoReader(const uint8_t* data, size_t size, bool swapped)
        : m_data(data), m_size(size), m_swapped(swapped)
    {
    }

    // The 32-bit word at offset (the caller has checked offset + 4 <= size).
    uint32_t Word(uint64_t offset) const
    {
        uint32_t v;
        // Copied bytewise because string tables may start at an offset that is not a multiple of
        // four.
        std::memcpy(&v, m_data + offset, 4);
        // Reverses the four bytes: a count of 28 stored in the other byte order reads as
        // 0x1c000000 and becomes 0x0000001c.
        if (m_swapped)
            v = ((v & 0xffu) << 24) | ((v & 0xff00u) << 8) | ((v >> 8) & 0xff00u) | (v >> 24);
        return v;
    }

    // A table of count (length, offset) pairs at tableOffset: the table and every string it
    // names lie inside the file, each string followed by a NUL.
    bool TableIsSound(uint32_t tableOffset, uint32_t count) const
    {
        // Summed in 64 bits: offset 0xfffffff8 with one entry gives 0x100000000 and is refused,
        // where a 32-bit sum would wrap to 0 and pass.
        if (static_cast<uint64_t>(tableOffset) + 8ull * count > m_size)
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t entry = static_cast<uint64_t>(tableOffset) + 8ull * i;
            const uint64_t length = Word(entry);
            const uint64_t offset = Word(entry + 4);
            // The length excludes the NUL, hence the + 1: in a 100-byte file, offset 95 and length
            // 4 just fit, with the NUL at index 99. The range test must come first, since it keeps
            // the NUL lookup inside the data.
            if (offset + length + 1 > m_size || m_data[offset + length] != 0)
                return false;
        }
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_swapped;
};

}  // namespace

bool IsSoundMoCatalogue(const void* data, size_t size)
{
    if (!data || size < kHeaderSize || size > kMaxMoCatalogueSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t magic;
    std::memcpy(&magic, bytes, 4);
    if (magic != kMagic && magic != kMagicSwapped)
        return false;
    const MoReader mo(bytes, size, magic == kMagicSwapped);
    const uint32_t revision = mo.Word(4);
    const uint32_t count = mo.Word(8);
    const uint32_t originals = mo.Word(12);
    const uint32_t translations = mo.Word(16);
    const uint32_t hashSize = mo.Word(20);
    const uint32_t hashOffset = mo.Word(24);
    // The major revision is the upper half of the word, so any minor revision is accepted.
    if ((revision >> 16) > 1 || count == 0)
        return false;
    // Hash slots are 4 bytes each; with a size of 0 there is no table and its offset is ignored.
    if (hashSize != 0 && static_cast<uint64_t>(hashOffset) + 4ull * hashSize > size)
        return false;
    return mo.TableIsSound(originals, count) && mo.TableIsSound(translations, count);
}

MyCheckedTranslationsLoader::MyCheckedTranslationsLoader(const wxString& folder)
    : m_folder(folder), m_fallback(std::make_unique<wxFileTranslationsLoader>())
{
}

wxMsgCatalog* MyCheckedTranslationsLoader::LoadCatalog(const wxString& domain, const wxString& lang)
{
    // The first of the toolkit's places that holds the file is the one it would parse.
    const wxString name = domain + ".mo";
    wxString path;
    for (const wxString& candidate :
         {wxFileName(m_folder + "/" + lang + "/LC_MESSAGES", name).GetFullPath(),
          wxFileName(m_folder + "/" + lang, name).GetFullPath()})
    {
        if (wxFileExists(candidate))
        {
            path = candidate;
            break;
        }
    }
    if (path.empty())
        return m_fallback->LoadCatalog(domain, lang);

    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return nullptr;
    const wxFileOffset length = file.Length();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxMoCatalogueSize)
        return nullptr;
    wxCharBuffer buffer(static_cast<size_t>(length));
    // A short read counts as failure; an empty file passes here and is refused by the header size
    // check.
    if (file.Read(buffer.data(), static_cast<size_t>(length)) != static_cast<size_t>(length))
        return nullptr;
    if (!IsSoundMoCatalogue(buffer.data(), static_cast<size_t>(length)))
        return nullptr;
    return wxMsgCatalog::CreateFromData(buffer, domain);
}

wxArrayString MyCheckedTranslationsLoader::GetAvailableTranslations(const wxString& domain) const
{
    wxArrayString languages = m_fallback->GetAvailableTranslations(domain);
    wxDir dir(m_folder);
    wxString lang;
    const wxString name = domain + ".mo";
    for (bool more = dir.IsOpened() && dir.GetFirst(&lang, wxEmptyString, wxDIR_DIRS); more;
         more = dir.GetNext(&lang))
    {
        const wxString base = m_folder + "/" + lang;
        // Only the file's existence is tested here, and a language the fallback already listed is
        // not added twice.
        if ((wxFileExists(wxFileName(base + "/LC_MESSAGES", name).GetFullPath()) ||
             wxFileExists(wxFileName(base, name).GetFullPath())) &&
            languages.Index(lang) == wxNOT_FOUND)
            languages.Add(lang);
    }
    return languages;
}
