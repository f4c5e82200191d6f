// The program's entry point: the toolkit creates MyApp and runs it.

#include "ui/my_app.h"

wxIMPLEMENT_APP(MyApp);
