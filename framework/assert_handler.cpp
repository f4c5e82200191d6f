#include "framework/assert_handler.h"

#include <wx/debug.h>
#include <wx/log.h>

namespace
{

#ifdef NDEBUG
void LogAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    // A trace message: shown only where someone switched the "assert" trace mask on.
    wxLogTrace(wxT("assert"), wxT("%s(%d): assertion \"%s\" failed in %s(): %s"), file, line, cond,
               func, msg);
}
#endif

}  // namespace

void QuietToolkitAssertionsInRelease()
{
#ifdef NDEBUG
    wxSetAssertHandler(LogAssertion);
#endif
}
