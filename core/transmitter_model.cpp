#include "core/transmitter_model.h"

#include <cstring>

#include <wx/translation.h>

#include "framework/my_string.h"

namespace transmitter
{

uint16_t GetWord(const uint8_t* image, int addr)
{
    return static_cast<uint16_t>(image[addr] | (image[addr + 1] << 8));
}

int16_t GetSignedWord(const uint8_t* image, int addr)
{
    // Two's complement; the conversion of values above 32767 is well defined since C++20 and
    // done this way by every compiler we build with.
    return static_cast<int16_t>(GetWord(image, addr));
}

float GetSingle(const uint8_t* image, int addr)
{
    // Assemble the bit pattern arithmetically, so the host's byte order does not matter, then
    // reinterpret it without breaking the aliasing rules.
    const uint32_t bits = static_cast<uint32_t>(image[addr]) |
                          (static_cast<uint32_t>(image[addr + 1]) << 8) |
                          (static_cast<uint32_t>(image[addr + 2]) << 16) |
                          (static_cast<uint32_t>(image[addr + 3]) << 24);
    static_assert(sizeof(float) == sizeof(uint32_t), "float must be 32 bits");
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

wxString DecodeSerialNumber(const uint8_t* factoryImage)
{
    const uint8_t* text = factoryImage + kFactorySerial;
    size_t length = 0;
    while (length < kSerialLength && text[length] != 0)
        ++length;
    wxString serial;
    for (size_t i = 0; i < length; ++i)
        serial += wxUniChar(static_cast<wxUint32>(text[i]));  // ISO 8859-1: code point = byte value
    return serial;
}

double DecodeRangeLow(const uint8_t* factoryImage)
{
    return GetSingle(factoryImage, kFactoryRangeLow);
}

double DecodeRangeHigh(const uint8_t* factoryImage)
{
    return GetSingle(factoryImage, kFactoryRangeHigh);
}

int32_t DecodeMeasRate(const uint8_t* customerImage)
{
    return GetWord(customerImage, kCustomerRate);
}

wxString TypeSuffix(uint8_t measurands)
{
    wxString suffix;
    if (measurands & kMeasurandHumidity)
        suffix += wxT("F");
    if (measurands & kMeasurandTemperature)
        suffix += wxT("T");
    if (!suffix.empty())
        suffix.Prepend(wxT("-"));
    return suffix;
}

wxString TranslateActive(const wxString& text)
{
    return wxGetTranslation(text);
}

wxString CalibrationDateText(uint8_t year, uint8_t month, uint8_t day, Translator tr)
{
    if (year == kYearNoEntry || month < 1 || month > 12 || day < 1 || day > 31)
        return tr(wxTRANSLATE("n/a"));
    if (year == kYearFactory)
        return tr(wxTRANSLATE("Werkskalibration"));
    if (year == kYearRestored)
        return tr(wxTRANSLATE("Werkskalibration (rueckgesetzt)"));
    return wxString::Format(wxT("%04d-%02d-%02d"), year + 2000, int(month), int(day));
}

void DecodeCalibrationDate(const uint8_t* customerImage, SummaryFields* fields)
{
    fields->calYear = customerImage[kCustomerDate];
    fields->calMonth = customerImage[kCustomerDate + 1];
    fields->calDay = customerImage[kCustomerDate + 2];
}

wxString BuildSummary(const SummaryFields& f, Translator tr)
{
    wxString rangeText = tr(wxTRANSLATE("n/a"));
    wxString rateText = rangeText;
    if (f.measurands & kMeasurandCO2)
    {
        rangeText = wxString::Format(wxT("%.0f..%.0f ppm"), f.rangeLow, f.rangeHigh);
        // TRANSLATORS: CO2 measurement interval; %.1f is the number of seconds.
        rateText = wxString::Format(tr(wxTRANSLATE("%.1f Sekunden")), f.measRate * 0.1);
    }
    const wxString calText = CalibrationDateText(f.calYear, f.calMonth, f.calDay, tr);

    wxMyString summary;
    // TRANSLATORS: summary line: transmitter model, "ZT" + number + channel suffix (-F, -T, -FT).
    summary += wxString::Format(tr(wxTRANSLATE("Type:\tZT%03u%s")), unsigned(f.deviceType),
                                TypeSuffix(f.measurands)) +
               wxT("\n");
    // TRANSLATORS: summary line: CO2 measuring range or n/a.
    summary += wxString::Format(tr(wxTRANSLATE("CO2:\t%s")), rangeText) + wxT("\n");
    // TRANSLATORS: summary line: CO2 measurement interval.
    summary += wxString::Format(tr(wxTRANSLATE("Messrate:\t%s")), rateText) + wxT("\n");
    // TRANSLATORS: summary line: serial number of the transmitter.
    summary += wxString::Format(tr(wxTRANSLATE("Seriennummer:\t%s")), f.serialNumber) + wxT("\n");
    // TRANSLATORS: summary line: date of the last customer calibration or its state.
    summary +=
        wxString::Format(tr(wxTRANSLATE("Letzte Kunden-Kalibration:\t%s")), calText) + wxT("\n");
    if (!f.calibrationDue.empty())
        // TRANSLATORS: summary line: when the next calibration is due (date, maybe "overdue").
        summary += wxString::Format(tr(wxTRANSLATE("Naechste Kalibration faellig:\t%s")),
                                    f.calibrationDue) +
                   wxT("\n");
    if (f.hasInterface)
    {
        summary += wxT("\n");
        // TRANSLATORS: summary line: firmware version of the interface box, e.g. 4.1.
        summary +=
            wxString::Format(tr(wxTRANSLATE("VexInterface-Version:\t%s")), f.interfaceVersion) +
            wxT("\n");
    }
    summary.TrimRightChars(wxT("\n"), -1);
    return summary;
}

}  // namespace transmitter
