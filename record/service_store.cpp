#include "record/service_store.h"

#include <wx/intl.h>

wxString ServiceRecordWarning(const ServiceRecordResult& result)
{
    wxString text;
    if (!result.recordWritten)
        // TRANSLATORS: the operation itself is done (or failed) as already reported; only
        // its line in the service log file could not be written.
        text << _("Der Vorgang konnte nicht im Serviceprotokoll vermerkt werden, der Eintrag "
                  "fehlt!")
             << wxT("\n") << result.recordError;
    if (result.reportWanted && !result.reportWritten)
    {
        if (!text.empty())
            text << wxT("\n\n");
        text << _("Das Kalibrationsprotokoll konnte nicht geschrieben werden!") << wxT("\n")
             << result.reportError;
    }
    return text;
}

namespace
{
// Keeps the customer and the location of the last record that names either.
class LastSiteSink : public ServiceHistorySink
{
public:
    void OnRecord(const std::vector<wxString>& columns, const std::vector<wxString>& cells) override
    {
        ServiceSite here;
        for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
            if (columns[i] == wxT("customer"))
                here.customer = cells[i];
            else if (columns[i] == wxT("location"))
                here.location = cells[i];
        if (!here.customer.empty() || !here.location.empty())
            site = here;
    }
    ServiceSite site;
};
}  // namespace

ServiceSite LastServiceSite(ServiceStore& store, const wxString& serial)
{
    if (wxString(serial).Trim(true).Trim(false).empty())
        return ServiceSite{};
    LastSiteSink sink;
    wxString error;
    if (store.StreamHistory(serial, &sink, &error) != HistoryRead::Read)
        return ServiceSite{};
    return sink.site;
}
