#pragma once
// Platform detail of the main window's notebook.

class wxNotebook;

// Makes the notebook ask for the width that all its tabs need, so that the window, which fits
// itself to its content, shows every tab. GTK's notebook scrolls its tabs by default and then
// asks only for the width of one tab and two arrows; elsewhere nothing needs doing.
void ShowAllNotebookTabs(wxNotebook* notebook);
