// See notebook_tabs.h. The GTK functions are looked up at run time: the toolkit has already
// loaded GTK, and the program then needs no GTK headers or libraries of its own.

#include "ui/notebook_tabs.h"

#include <wx/notebook.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

void ShowAllNotebookTabs(wxNotebook* notebook)
{
#ifdef __WXGTK__
    using SetScrollable = void (*)(void* notebook, int scrollable);
    using PreferredWidth = void (*)(void* widget, int* minimum, int* natural);
    static const auto setScrollable =
        reinterpret_cast<SetScrollable>(dlsym(RTLD_DEFAULT, "gtk_notebook_set_scrollable"));
    static const auto preferredWidth =
        reinterpret_cast<PreferredWidth>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
    if (!notebook || !setScrollable || !preferredWidth || !notebook->GetHandle())
        return;
    // The width GTK asks for when every tab is shown; the notebook stays scrollable, so a
    // narrower allocation would still be valid for GTK.
    int minimum = 0;
    int natural = 0;
    setScrollable(notebook->GetHandle(), 0);
    preferredWidth(notebook->GetHandle(), &minimum, &natural);
    setScrollable(notebook->GetHandle(), 1);
    if (minimum > notebook->GetBestSize().x)
        notebook->SetMinSize(wxSize(minimum, -1));
#else
    (void)notebook;
#endif
}
