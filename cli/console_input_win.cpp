// ReadConsoleLine on Windows: Ctrl+C ends a console read on its own (the read returns with
// nothing), so a plain line read that looks at the stop flag afterwards is enough.

#include "cli/console_input.h"

#include <cstdio>

#include <windows.h>

bool ReadConsoleLine(std::string* line, const std::atomic<bool>& stop)
{
    line->clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    {
        if (stop.load())
            return false;
        *line += static_cast<char>(c);
    }
    if (stop.load())
        return false;
    return c == '\n' || !line->empty();
}

int ConsoleColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
