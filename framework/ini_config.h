#pragma once
// The INI file that holds every setting of the program (groups "General", "VexBus" and, on
// Linux, "Ports"). One object is created at start-up and installed with wxConfigBase::Set;
// callers reach it with wxConfigBase::Get and address values by group and key, as text.
// Numbers are stored as decimal text and converted by the callers with wxMyString's parsers.
//
// Values are stored verbatim (wxCONFIG_USE_NO_ESCAPE_CHARACTERS): no quotes are added or
// removed and backslashes are not escapes, so a path is written unchanged. References to
// environment variables ($NAME, ${NAME}) are expanded when a value is read.
//
// Thread: one thread per object (the GUI thread for the installed one); the object has no lock
// of its own. A worker thread reads a copy (CopyOf).

#include <memory>

#include <wx/fileconf.h>
#include <wx/convauto.h>

class wxMyINIConfig : public wxFileConfig
{
public:
    // style is wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS in this program;
    // globalFilename is empty (no system-wide file). The file is read now; a missing file is an
    // empty configuration and is created at the first write-back.
    wxMyINIConfig(const wxString& appName, const wxString& vendorName,
                  const wxString& localFilename, const wxString& globalFilename = wxString(),
                  long style = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS,
                  const wxMBConv& conv = wxConvAuto());

    // Reads group/key (a leading "/" is added to group when missing). If the entry exists,
    // *value receives its text, otherwise defaultValue; the default is never written to the
    // file. Returns whether the entry existed; false without doing anything if value is null.
    // Leaves the current path at the group.
    bool ReadString(wxString* value, const wxString& group, const wxString& key,
                    const wxString& defaultValue);

    // Stores value under group/key, creating both as needed; the file is written on Flush or
    // when the object is deleted. A value holding a line break (or NUL) cannot be stored in a
    // line of the file without changing other entries, so it is refused (false, nothing
    // stored). Leaves the current path at the group.
    bool WriteString(const wxString& value, const wxString& group, const wxString& key);

    bool Flush(bool currentOnly = false) override;

    // A store in memory with every group and entry of source as its text (environment
    // variables still to be expanded at each read, as in source), read by the same rules; it
    // has no file and is never written anywhere. For a thread that must read the settings
    // while the owning thread keeps using source (a store has no lock of its own). Reads
    // source: call it on source's thread.
    static std::unique_ptr<wxMyINIConfig> CopyOf(wxConfigBase& source);

    // What a technician needs to know about the text of the settings file at path, in the
    // current language: empty when every line is blank, a comment, a group "[name]" or an
    // entry "name=value" (or the file cannot be read: that is told elsewhere). Otherwise one
    // line per line of the file that the store passes over ("Zeile 3: ..."), at most ten; a
    // file that is no text at all (NUL or other control bytes) gives one line saying so and
    // *isText false. isText may be null.
    static wxString DescribeProblems(const wxString& path, bool* isText);

protected:
    // Integers: base-10 text, trailing white space removed, the whole rest must be the number
    // and in range. Real numbers: strtod in the current C locale, whole text, in range.
    bool DoReadLong(const wxString& key, long* pl) const override;
    bool DoReadDouble(const wxString& key, double* val) const override;
    bool DoWriteLong(const wxString& key, long value) override;
    bool DoWriteDouble(const wxString& key, double value) override;
    bool DoWriteBool(const wxString& key, bool value) override;
};
