#pragma once
// Reading translation catalogues (gettext .po files, through the gettext tools' own PO reader)
// and checking that a translation keeps what the program relies on in its identifier.

#include <string>
#include <vector>

namespace catalogue
{
// One message of a catalogue: the identifier and its translation(s). Plural messages give one
// translation per form; the first form is checked against msgid, the others against
// msgidPlural.
struct Entry
{
    std::string msgid;
    std::string msgidPlural;          // empty: no plural forms
    std::vector<std::string> msgstr;  // UTF-8; an empty text means "not translated"
    bool fuzzy = false;
};

// Reads every current (not obsolete) message of the file except the header. False, with the
// reader's complaints in *error, when the file cannot be read or is not a valid catalogue.
bool ReadCatalogue(const std::string& path, std::vector<Entry>* entries, std::string* error);

// The printf conversions of a text in order ("%s", "%.1f", "%03u"; "%%" is no conversion).
std::vector<std::string> FormatSpecifiers(const std::string& text);
// The "&" mnemonics of a text ("&&" is a literal ampersand and no mnemonic).
int MnemonicCount(const std::string& text);

// What a translation breaks of its identifier: another sequence of format specifiers (the
// program passes its arguments in the identifier's order), another number of mnemonics, line
// breaks or tabs (the transmitter summary lines up its columns with tabs). Empty when it
// keeps all of them; an untranslated (empty) text keeps everything.
std::vector<std::string> TranslationProblems(const std::string& msgid, const std::string& msgstr);
}  // namespace catalogue
