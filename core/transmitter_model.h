#pragma once
// What the program knows about a connected CO2 transmitter: where its fields lie in the two
// memory areas, how they are encoded, and how they become the texts of the main window.
//
// Window-free: only wx base (strings, translation lookup). The memory images passed in are
// MyApp's 1024-byte copies of the factory and customer areas, indexed by transmitter address
// (0..255 are used). All functions are pure and may be called from any thread, except that the
// default translator reads the toolkit's active locale, which belongs to the GUI thread.

#include <cstdint>

#include <wx/string.h>

namespace transmitter
{

// Size of each memory image held by the application (bytes).
constexpr int kImageSize = 1024;

// One contiguous stretch of a memory area that is read as a whole.
struct MemoryWindow
{
    uint8_t address;
    int length;  // bytes
};

// Read from the factory area, in this order.
constexpr MemoryWindow kFactoryWindows[] = {{0x44, 32}, {0xee, 16}};
// Read from the customer area, in this order.
constexpr MemoryWindow kCustomerWindows[] = {{0x50, 16}, {0x80, 16}, {0xc6, 2}};

// Factory area (never written by this program).
constexpr uint8_t kFactoryRangeLow = 0x5c;   // IEC 60559 single, little-endian, ppm
constexpr uint8_t kFactoryRangeHigh = 0x60;  // IEC 60559 single, little-endian, ppm
constexpr uint8_t kFactorySerial = 0xee;     // 16 bytes of text, ends at the first zero byte
constexpr int kSerialLength = 16;

// Customer area. Words are 16 bits, low byte first.
constexpr uint8_t kCustomerOffset = 0x58;     // signed, ppm
constexpr uint8_t kCustomerGain = 0x5a;       // unsigned, 32768 = factor 1
constexpr uint8_t kCustomerLowPoint = 0x5c;   // unsigned, ppm
constexpr uint8_t kCustomerHighPoint = 0x5e;  // unsigned, ppm
constexpr uint8_t kCustomerDate = 0x80;       // year - 2000, month 1..12, day 1..31
constexpr uint8_t kCustomerDateCopy = 0x8c;   // second copy, written together, never read
constexpr uint8_t kCustomerRate = 0xc6;       // unsigned, tenths of a second
constexpr uint8_t kCustomerAutoCal = 0xd9;    // write 1 to start; bit 0 reads back set

// Year byte values with a meaning of their own.
constexpr uint8_t kYearFactory = 0;    // still the factory calibration
constexpr uint8_t kYearRestored = 1;   // factory calibration restored by a reset
constexpr uint8_t kYearNoEntry = 255;  // no entry

// Bits of the measurands byte.
constexpr uint8_t kMeasurandHumidity = 0x01;
constexpr uint8_t kMeasurandTemperature = 0x02;
constexpr uint8_t kMeasurandCO2 = 0x08;

// Gain word that stands for the factor 1.
constexpr double kGainUnity = 32768.0;

// Little-endian fields of an image. addr + width must lie inside the image.
uint16_t GetWord(const uint8_t* image, int addr);
int16_t GetSignedWord(const uint8_t* image, int addr);
// IEC 60559 single precision, little-endian, decoded the same way on any host byte order.
float GetSingle(const uint8_t* image, int addr);

// Serial number: the 16 bytes at factory 0xee up to the first zero byte (all 16 when none is
// zero). Bytes are taken as ISO 8859-1 so that no byte value is lost.
wxString DecodeSerialNumber(const uint8_t* factoryImage);
// The measuring range (ppm) as the doubles the application keeps.
double DecodeRangeLow(const uint8_t* factoryImage);
double DecodeRangeHigh(const uint8_t* factoryImage);
// The CO2 measurement interval in tenths of a second.
int32_t DecodeMeasRate(const uint8_t* customerImage);

// "", "-F", "-T" or "-FT" from the humidity and temperature bits.
wxString TypeSuffix(uint8_t measurands);

// Translation of a message identifier (the German text). Tests pass their own.
using Translator = wxString (*)(const wxString& text);
// The toolkit's lookup in the active locale (wxGetTranslation).
wxString TranslateActive(const wxString& text);

// "Werkskalibration", "Werkskalibration (rueckgesetzt)", "YYYY-MM-DD" or "n/a" (translated).
// The date must be valid (month 1..12, day 1..31, year byte not 255) before the year byte's
// special values count.
wxString CalibrationDateText(uint8_t year, uint8_t month, uint8_t day, Translator tr);

// Everything the summary of the "Information" page is built from.
struct SummaryFields
{
    uint16_t deviceType = 0;
    uint8_t measurands = 0;
    double rangeLow = 0;   // ppm
    double rangeHigh = 0;  // ppm
    int32_t measRate = 0;  // tenths of a second
    wxString serialNumber;
    uint8_t calYear = 0;  // customer 0x80..0x82 as stored
    uint8_t calMonth = 0;
    uint8_t calDay = 0;
    bool hasInterface = false;  // a protocol object exists: add the interface version line
    wxString interfaceVersion;  // e.g. "4.1"; may be empty
    wxString calibrationDue;    // next calibration due, as shown ("" : no line)
};

// Fills the date bytes of fields from the customer image.
void DecodeCalibrationDate(const uint8_t* customerImage, SummaryFields* fields);

// The summary text: type, CO2 range, measurement rate, serial number, last customer
// calibration, the next calibration due (when given), and (with an interface) an empty line and the interface version; one
// "label:\tvalue" per line, without a line feed at the end. Numbers are formatted under the
// current C locale, so German shows a decimal comma.
wxString BuildSummary(const SummaryFields& fields, Translator tr);

}  // namespace transmitter
