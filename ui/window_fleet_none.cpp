// WindowFleet in a build without the PostgreSQL client library: there is no fleet part, so
// nothing of it shows; the local journal is the whole record.

#include "ui/window_fleet.h"

struct WindowFleet::Impl
{
};

std::unique_ptr<WindowFleet> WindowFleet::Create(const wxString&, const wxString&,
                                                 std::function<void(const wxString&)>)
{
    return nullptr;
}

WindowFleet::~WindowFleet() = default;

wxString WindowFleet::AskingLine()
{
    return wxString();
}

void WindowFleet::Sync() {}

void WindowFleet::LastCalibration(const wxString&, int, std::function<void(const wxString&)>) {}

void WindowFleet::History(const wxString&,
                          std::function<void(bool, const ServiceLogTable&, const wxString&)>)
{
}

void WindowFleet::Report(const wxString&,
                         std::function<void(bool, bool, const std::string&, const wxString&)>)
{
}
