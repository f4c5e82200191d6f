// Translation catalogues are checked before the toolkit parses them: a table of damaged files
// against the check, and the checking loader on real files (a damaged catalogue leaves the
// texts untranslated instead of crashing).
#include "framework/mo_catalogue.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Entries = std::vector<std::pair<std::string, std::string>>;

// The entry with the empty original is the gettext header, which carries the charset and the
// plural rule. Originals stand in byte order ("", Bereit, Lesen), as the format needs for its
// binary search, so a new entry must go in its sorted place. Bereit is entry 1, which some damage
// cases below reach as table + 8.
const Entries kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n"},
    {"Bereit", "Fertig"},
    {"Lesen", "Auslesen"},
};

// Offsets of the header fields.
enum : size_t
{
    kRevision = 4,
    kCount = 8,
    kOriginals = 12,
    kTranslations = 16,
    kHashSize = 20,
    kHashOffset = 24
};

// Writes byte by byte, so the result does not depend on the byte order of the machine: 0x950412de
// becomes de 12 04 95, or 95 04 12 de with bigEndian. It overwrites and never grows the vector, so
// mo must already hold at + 4 bytes.
void Put(std::vector<uint8_t>& mo, size_t at, uint32_t v, bool bigEndian = false)
{
    for (int i = 0; i < 4; ++i)
        mo[at + i] = static_cast<uint8_t>(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
}

// Reads little-endian, so it fits catalogues built without bigEndian. The top byte is cast before
// the shift because 0x80 << 24 no longer fits a signed int.
uint32_t Get(const std::vector<uint8_t>& mo, size_t at)
{
    return mo[at] | (mo[at + 1] << 8) | (mo[at + 2] << 16) |
           (static_cast<uint32_t>(mo[at + 3]) << 24);
}

// A catalogue as msgfmt lays it out: header, table of originals, table of translations, an
// empty hash table, then the strings with their NULs.
std::vector<uint8_t> BuildMo(const Entries& entries = kEntries, bool bigEndian = false)
{
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // A table entry takes 8 bytes, a length and an offset. With the three default entries the
    // originals start at 28, the translations at 28 + 24 = 52 and the strings at 76.
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    std::vector<uint8_t> mo(strings);
    Put(mo, 0, 0x950412de, bigEndian);
    Put(mo, kRevision, 0, bigEndian);
    Put(mo, kCount, n, bigEndian);
    Put(mo, kOriginals, originals, bigEndian);
    Put(mo, kTranslations, translations, bigEndian);
    Put(mo, kHashSize, 0, bigEndian);
    Put(mo, kHashOffset, strings, bigEndian);
    // The offset is taken from mo.size() before the text is appended, so both Puts have to come
    // before the insert. The length leaves out the NUL: the empty first original gets length 0 and
    // offset 76, and Bereit then starts at 77.
    auto add = [&](uint32_t table, uint32_t i, const std::string& text)
    {
        Put(mo, table + 8 * i, static_cast<uint32_t>(text.size()), bigEndian);
        Put(mo, table + 8 * i + 4, static_cast<uint32_t>(mo.size()), bigEndian);
        mo.insert(mo.end(), text.begin(), text.end());
        mo.push_back(0);
    };
    for (uint32_t i = 0; i < n; ++i)
        add(originals, i, entries[i].first);
    // Translations go last, so the final byte of the file is the NUL of the last translation; the
    // cases that change or drop that byte rely on this.
    for (uint32_t i = 0; i < n; ++i)
        add(translations, i, entries[i].second);
    return mo;
}

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(MoCatalogue, DamagedFilesAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool sound;
    };
    // An originals table at size - 8 has room for one entry where three are needed. Offset
    // 0xFFFFFFF8 plus 24 bytes of table is 16 in 32 bits, so a wrapped sum would look in range.
    // Revision 1 changes the minor half and passes, while 0x20000 makes the major half 2 and is
    // refused.
    const Case cases[] = {
        {"as built", [](std::vector<uint8_t>&) {}, true},
        {"big-endian", [](std::vector<uint8_t>& mo) { mo = BuildMo(kEntries, true); }, true},
        {"minor revision", [](std::vector<uint8_t>& mo) { Put(mo, kRevision, 1); }, true},
        {"empty", [](std::vector<uint8_t>& mo) { mo.clear(); }, false},
        {"shorter than the header", [](std::vector<uint8_t>& mo) { mo.resize(27); }, false},
        {"wrong magic", [](std::vector<uint8_t>& mo) { mo[0] ^= 1; }, false},
        {"magic and garbage",
         [](std::vector<uint8_t>& mo)
         {
             // Starting at 4 keeps the magic, so the refusal has to come from what follows it.
             for (size_t i = 4; i < mo.size(); ++i)
                 mo[i] = static_cast<uint8_t>(i * 97 + 13);
         },
         false},
        {"a million strings", [](std::vector<uint8_t>& mo) { Put(mo, kCount, 1000000); }, false},
        {"no strings", [](std::vector<uint8_t>& mo) { Put(mo, kCount, 0); }, false},
        {"major revision 2", [](std::vector<uint8_t>& mo) { Put(mo, kRevision, 0x20000); }, false},
        {"originals table past the end",
         [](std::vector<uint8_t>& mo)
         { Put(mo, kOriginals, static_cast<uint32_t>(mo.size()) - 8); },
         false},
        {"translations table offset wraps",
         [](std::vector<uint8_t>& mo) { Put(mo, kTranslations, 0xFFFFFFF8u); }, false},
        {"string length past the end",
         [](std::vector<uint8_t>& mo) { Put(mo, Get(mo, kOriginals) + 8, 0x7FFFFFFF); }, false},
        {"string offset past the end",
         [](std::vector<uint8_t>& mo)
         { Put(mo, Get(mo, kTranslations) + 8 + 4, static_cast<uint32_t>(mo.size())); },
         false},
        {"string offset wraps",
         [](std::vector<uint8_t>& mo) { Put(mo, Get(mo, kTranslations) + 4, 0xFFFFFFFFu); }, false},
        {"string without its NUL", [](std::vector<uint8_t>& mo) { mo.back() = 'x'; }, false},
        {"last byte cut off", [](std::vector<uint8_t>& mo) { mo.pop_back(); }, false},
        {"hash table past the end", [](std::vector<uint8_t>& mo) { Put(mo, kHashSize, 1000); },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one damage cannot leak into the next.
        std::vector<uint8_t> mo = BuildMo();
        c.damage(mo);
        EXPECT_EQ(c.sound, IsSoundMoCatalogue(mo.data(), mo.size()));
    }
    EXPECT_FALSE(IsSoundMoCatalogue(nullptr, 100));
}

TEST(MoCatalogue, LoaderTranslatesWithASoundFileAndNotWithADamagedOne)
{
    fwtest::TempDir dir;
    // WriteAll creates no folders, so they have to exist first, fr before fr/LC_MESSAGES.
    ASSERT_EQ(0, ::mkdir((dir / "de").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((dir / "fr").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((dir / "fr/LC_MESSAGES").c_str(), 0755));
    struct Case
    {
        const char* name;
        const char* lang;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* bereit;  // translation of "Bereit", or null when untranslated
    };
    std::vector<uint8_t> garbage = BuildMo();
    for (size_t i = 4; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> million = BuildMo();
    Put(million, kCount, 1000000);
    // A table far outside the file: the toolkit's own parser reads there and crashes.
    std::vector<uint8_t> farTable = BuildMo();
    Put(farTable, kOriginals, 0x7FFFFFF0u);
    const Case cases[] = {
        {"sound", "de", "de/brenta.mo", BuildMo(), "Fertig"},
        {"sound in LC_MESSAGES", "fr", "fr/LC_MESSAGES/brenta.mo",
         BuildMo({{"", ""}, {"Bereit", "Pret"}}), "Pret"},
        {"magic and garbage", "de", "de/brenta.mo", garbage, nullptr},
        {"a million strings", "de", "de/brenta.mo", million, nullptr},
        {"table far outside the file", "de", "de/brenta.mo", farTable, nullptr},
        {"empty file", "de", "de/brenta.mo", {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fwtest::WriteAll(dir / c.file, AsText(c.bytes));
        wxLogNull quiet;  // the toolkit's complaint about a catalogue it cannot use
        // A new object per case, because a catalogue loaded earlier could still answer for Bereit.
        // The de cases also overwrite the same file.
        wxTranslations translations;
        // The translations object takes ownership of the loader and deletes it.
        translations.SetLoader(new MyCheckedTranslationsLoader(wxString::FromUTF8(dir.Path())));
        translations.SetLanguage(c.lang);
        EXPECT_EQ(c.bereit != nullptr, translations.AddCatalog("brenta"));
        const wxString* text = translations.GetTranslatedString("Bereit", "brenta");
        if (c.bereit)
        {
            // ASSERT rather than EXPECT, since the next line dereferences text.
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(c.bereit, *text);
        }
        else
        {
            EXPECT_EQ(nullptr, text);
        }
    }
}
