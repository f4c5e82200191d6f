// The translation catalogues keep what the program relies on in every identifier: the format
// specifiers (the program passes its arguments in the identifier's order), the "&" mnemonics,
// line breaks and tabs. The checker itself is shown to catch each kind of fault.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/lang/catalogue_check.h"

using namespace catalogue;

namespace
{
struct Case
{
    const char* msgid;
    const char* msgstr;
    const char* problem;  // a word of the expected complaint; nullptr: none
};

// Every catalogue of the source tree: lang/<language>/brenta.po.
std::vector<std::filesystem::path> Catalogues()
{
    std::vector<std::filesystem::path> files;
    for (const auto& dir : std::filesystem::directory_iterator(BRENTA_LANG_SOURCE_DIR))
        if (dir.is_directory() && std::filesystem::exists(dir.path() / "brenta.po"))
            files.push_back(dir.path() / "brenta.po");
    return files;
}
}  // namespace

TEST(CatalogueCheck, FindsWhatATranslationBreaks)
{
    const Case cases[] = {
        {"Fehler beim Oeffnen des COM-Ports %s!", "Fehler beim Öffnen des COM-Ports %s!", nullptr},
        {"(min: %.0f, max: %.0f)!", "(min: %.0f, max: %.0f)!", nullptr},
        {"(min: %.0f, max: %.0f)!", "(min: %.0f, max: %d)!", "format"},
        {"%.1f Sekunden", "%.2f Sekunden", "format"},
        {"%.1f Sekunden", "Sekunden", "format"},
        {"Type:\tZT%03u%s", "Type:\tZT%s%03u", "format"},
        {"100%% von %s", "100 %% von %s", nullptr},
        {"%rH", "%rH", nullptr},
        {"%s", "", nullptr},  // not translated: the identifier is shown
        {"&Merken fuer's naechste Mal", "Merken für's nächste Mal", "mnemonic"},
        {"&Lesen", "&Le&sen", "mnemonic"},
        {"Sichern && &beenden", "Sichern && b&eenden", nullptr},
        {"Sichern && beenden", "Sichern & beenden", "mnemonic"},
        {"Zeile 1!\nZeile 2!", "Zeile 1! Zeile 2!", "line break"},
        {"Language: %s\n", "Sprache: %s\n", nullptr},
        {"Type:\tZT%03u%s", "Type: ZT%03u%s", "tab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.msgid) + " -> " + c.msgstr);
        const std::vector<std::string> problems = TranslationProblems(c.msgid, c.msgstr);
        if (!c.problem)
        {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

TEST(CatalogueCheck, ReportsFilesItCannotRead)
{
    std::vector<Entry> entries;
    std::string error;
    EXPECT_FALSE(ReadCatalogue("/nonexistent/brenta.po", &entries, &error));
    EXPECT_FALSE(error.empty());

    const std::string path = testing::TempDir() + "broken-brenta.po";
    std::ofstream(path) << "msgid \"Bereit\"\nmsgstr \"Bereit\"\n\nmsgid \"Lesen\nmsgstr \"\"\n";
    error.clear();
    EXPECT_FALSE(ReadCatalogue(path, &entries, &error));
    EXPECT_FALSE(error.empty());
    std::remove(path.c_str());
}

TEST(Catalogues, EveryTranslationKeepsSpecifiersMnemonicsAndLineBreaks)
{
    const std::vector<std::filesystem::path> files = Catalogues();
    ASSERT_GE(files.size(), 2u) << "German and English catalogues in " BRENTA_LANG_SOURCE_DIR;
    for (const std::filesystem::path& file : files)
    {
        SCOPED_TRACE(file.string());
        std::vector<Entry> entries;
        std::string error;
        ASSERT_TRUE(ReadCatalogue(file.string(), &entries, &error)) << error;
        size_t translated = 0;
        for (const Entry& e : entries)
        {
            // msgfmt leaves fuzzy entries out: the text would silently fall back to the
            // identifier.
            EXPECT_FALSE(e.fuzzy) << "fuzzy: " << e.msgid;
            for (size_t i = 0; i < e.msgstr.size(); ++i)
            {
                const std::string& source = i == 0 ? e.msgid : e.msgidPlural;
                for (const std::string& problem : TranslationProblems(source, e.msgstr[i]))
                    ADD_FAILURE() << "\"" << e.msgid << "\" -> \"" << e.msgstr[i]
                                  << "\": " << problem;
                translated += e.msgstr[i].empty() ? 0 : 1;
            }
        }
        EXPECT_GT(translated, 0u);
    }
}
