/*
 * Reads gettext catalogues into plain entries and compares a translation with its identifier.
 * ReadCatalogue drives the libgettextpo reader, whose error callbacks collect text in g_readErrors
 * and leave a fatal error by a jump back into ReadFile; both globals are shared, so reads must not
 * overlap. TranslationProblems needs no catalogue: it works on two strings, using the specifier,
 * mnemonic and character counts computed here.
 */
#include "tests/lang/catalogue_check.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <sstream>

#include <gettext-po.h>

// Under the leak checker: the PO reader of gettext 0.21 keeps a copy of the name of each file
// it has read (its lexer's position) and never frees it. That one is not ours; the full stack
// is needed to tell it from a leak of our own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgettextpo_lex_start\n";
}
// The sanitizer runtime finds this hook by its unmangled name, hence the C linkage.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace catalogue
{
namespace
{
// The reader's complaints while ReadCatalogue runs (it runs on one thread at a time).
std::string g_readErrors;
std::jmp_buf g_fatal;

void OnProblem(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
               const char* text)
{
    // Warnings add no text, so they don't make ReadCatalogue fail.
    if (severity != PO_SEVERITY_WARNING)
    {
        if (filename)
            g_readErrors += std::string(filename) + ":" +
                            (lineno == size_t(-1) ? std::string("?") : std::to_string(lineno)) +
                            ": ";
        g_readErrors += text ? text : "error";
        g_readErrors += "\n";
    }
    // The reader must not continue after a fatal error; nothing of ours lives in the frames
    // that the jump leaves.
    if (severity == PO_SEVERITY_FATAL_ERROR)
        std::longjmp(g_fatal, 1);
}

void OnProblem2(int severity, po_message_t m1, const char* f1, size_t l1, size_t c1, int ml1,
                const char* t1, po_message_t, const char*, size_t, size_t, int, const char*)
{
    // Only the first of the two messages is reported; a fatal severity jumps out from here as
    // well.
    OnProblem(severity, m1, f1, l1, c1, ml1, t1);
}

const po_xerror_handler kHandler = {OnProblem, OnProblem2};

po_file_t ReadFile(const char* path)
{
    // setjmp returns 0 when called directly and 1 when OnProblem jumps back. The jump is valid
    // only while this function is active, so the read has to happen in this same frame.
    if (setjmp(g_fatal) != 0)
        return nullptr;
    return po_file_read(path, &kHandler);
}

size_t Count(const std::string& text, char c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}
}  // namespace

bool ReadCatalogue(const std::string& path, std::vector<Entry>* entries, std::string* error)
{
    entries->clear();
    // Text left from an earlier failed read would make this one fail too.
    g_readErrors.clear();
    po_file_t file = ReadFile(path.c_str());
    // The reader can hand back a file object despite errors, so a non-null result alone doesn't
    // count as success.
    if (!file || !g_readErrors.empty())
    {
        *error = g_readErrors.empty() ? "cannot read " + path + ": " + std::strerror(errno)
                                      : g_readErrors;
        if (file)
            po_file_free(file);
        return false;
    }
    for (const char* const* domain = po_file_domains(file); domain && *domain; ++domain)
    {
        po_message_iterator_t it = po_message_iterator(file, *domain);
        while (po_message_t m = po_next_message(it))
        {
            // The catalogue header is the entry with an empty msgid.
            if (po_message_is_obsolete(m) || *po_message_msgid(m) == '\0')
                continue;
            Entry e;
            e.msgid = po_message_msgid(m);
            if (const char* plural = po_message_msgid_plural(m))
            {
                e.msgidPlural = plural;
                // The reader returns null past the last plural form, which ends the loop.
                for (int i = 0; const char* s = po_message_msgstr_plural(m, i); ++i)
                    e.msgstr.push_back(s);
            }
            else
            {
                e.msgstr.push_back(po_message_msgstr(m));
            }
            e.fuzzy = po_message_is_fuzzy(m) != 0;
            entries->push_back(std::move(e));
        }
        po_message_iterator_free(it);
    }
    po_file_free(file);
    return true;
}

std::vector<std::string> FormatSpecifiers(const std::string& text)
{
    std::vector<std::string> specs;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%')
        {
            ++i;
            continue;
        }
        // %[argument$][flags][width][.precision][length]conversion
        size_t j = i + 1;
        const auto skip = [&](const char* set)
        {
            // strchr also matches the terminating zero of the set, so a zero byte in the text must
            // be excluded explicitly.
            while (j < text.size() && std::strchr(set, text[j]) && text[j] != '\0')
                ++j;
        };
        // This also swallows a plain width: in "%03u" it takes "03", the next skips find nothing,
        // and "u" is left as the conversion.
        skip("0123456789$");
        skip("-+ #0'");
        skip("0123456789*$");
        if (j < text.size() && text[j] == '.')
        {
            ++j;
            skip("0123456789*$");
        }
        skip("hlLqjzt");
        // Any character is accepted as the conversion, so "%rH" yields "%r"; a lone "%" at the end
        // of the text yields "%".
        if (j < text.size())
            ++j;  // the conversion character
        specs.push_back(text.substr(i, j - i));
        // The loop's own increment then moves to the first character after the specifier.
        i = j - 1;
    }
    return specs;
}

int MnemonicCount(const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
            continue;
        // Pairs are consumed from the left: "&&&x" is a literal ampersand followed by one
        // mnemonic.
        if (i + 1 < text.size() && text[i + 1] == '&')
            ++i;
        else
            ++count;
    }
    return count;
}

std::vector<std::string> TranslationProblems(const std::string& msgid, const std::string& msgstr)
{
    std::vector<std::string> problems;
    if (msgstr.empty())
        return problems;
    const auto join = [](const std::vector<std::string>& v)
    {
        std::ostringstream out;
        // Comparing addresses, not texts, singles out the first element even when specifiers
        // repeat.
        for (const std::string& s : v)
            out << (&s == &v.front() ? "" : " ") << s;
        return "[" + out.str() + "]";
    };
    // Order and exact spelling both count: "%.1f" against "%.2f" is a problem, as is "%03u%s"
    // against "%s%03u".
    if (FormatSpecifiers(msgid) != FormatSpecifiers(msgstr))
        problems.push_back("format specifiers " + join(FormatSpecifiers(msgstr)) + " instead of " +
                           join(FormatSpecifiers(msgid)));
    if (MnemonicCount(msgid) != MnemonicCount(msgstr))
        problems.push_back(std::to_string(MnemonicCount(msgstr)) + " mnemonics instead of " +
                           std::to_string(MnemonicCount(msgid)));
    // Only the number is compared, so a line break may move within the sentence.
    if (Count(msgid, '\n') != Count(msgstr, '\n'))
        problems.push_back(std::to_string(Count(msgstr, '\n')) + " line breaks instead of " +
                           std::to_string(Count(msgid, '\n')));
    if (Count(msgid, '\t') != Count(msgstr, '\t'))
        problems.push_back(std::to_string(Count(msgstr, '\t')) + " tabs instead of " +
                           std::to_string(Count(msgid, '\t')));
    return problems;
}
}  // namespace catalogue
