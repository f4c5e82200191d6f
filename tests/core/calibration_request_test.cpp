// The request validator both front ends use: the typed fields of a point (the window's
// dialog) and a whole request (brenta-cli's answers, the core before it writes).

#include <cmath>

#include <gtest/gtest.h>

#include "core/calibration_request.h"

namespace
{

// Every field is valid against the range 0..2000 that the tests pass, so a test that spoils one
// field can expect exactly one problem. The blanks around the gas id and the mix of decimal comma
// and point are deliberate: the first test checks how they are read.
CalibrationPointText GoodPoint()
{
    CalibrationPointText t;
    t.reference = wxT("1000");
    t.gasId = wxT(" LOT-7 ");
    t.uncertainty = wxT("12,5");
    t.expiry = wxT("2026-12-31");
    t.pressure = wxT("1013");
    t.temperature = wxT("-5.5");
    return t;
}

TEST(CalibrationRequest, ReadsAPointTypedWithEitherSeparator)
{
    CalibrationPoint point;
    std::vector<RequestProblem> problems;
    // The two numbers are the ends of the permitted reference range in ppm; 1000 lies inside it.
    ASSERT_TRUE(ReadCalibrationPointText(GoodPoint(), 0, 2000, &point, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(point.referencePpm, 1000);
    EXPECT_EQ(point.gas.id, wxT("LOT-7"));
    // Typed as "12,5". This value and -5.5 below are exact in binary, so comparing for equality
    // without a tolerance holds.
    EXPECT_EQ(point.gas.uncertaintyPpm, 12.5);
    EXPECT_EQ(point.gas.expiry, wxT("2026-12-31"));
    EXPECT_EQ(point.gas.pressureHpa, 1013);
    EXPECT_EQ(point.gas.temperatureC, -5.5);

    // The optional fields left empty stay unknown.
    CalibrationPointText bare;
    bare.reference = wxT("400");
    // NAN for both ends means that no range is known. The point is reused on purpose: it still
    // holds 12.5, 1013 and -5.5 from the first call, so the checks below also show that empty
    // fields overwrite old values with NaN.
    ASSERT_TRUE(ReadCalibrationPointText(bare, NAN, NAN, &point, &problems));
    EXPECT_TRUE(std::isnan(point.gas.uncertaintyPpm));
    EXPECT_TRUE(std::isnan(point.gas.pressureHpa));
    EXPECT_TRUE(std::isnan(point.gas.temperatureC));
    EXPECT_TRUE(point.gas.expiry.empty());
}

// Each bad field is named (once, as the field it is), whatever else is right.
TEST(CalibrationRequest, NamesEachBadField)
{
    const struct
    {
        // A pointer to member lets each row choose which text field it replaces.
        wxString CalibrationPointText::*member;
        const char* text;
        RequestField field;
    } cases[] = {
        {&CalibrationPointText::reference, "", RequestField::Reference},
        {&CalibrationPointText::reference, "1e3", RequestField::Reference},
        {&CalibrationPointText::reference, "0", RequestField::Reference},
        {&CalibrationPointText::reference, "2500", RequestField::Reference},  // beyond the range
        {&CalibrationPointText::uncertainty, "1e3", RequestField::GasUncertainty},
        {&CalibrationPointText::uncertainty, "-1", RequestField::GasUncertainty},
        {&CalibrationPointText::uncertainty, "2000000", RequestField::GasUncertainty},
        {&CalibrationPointText::uncertainty, "5 ppm", RequestField::GasUncertainty},
        {&CalibrationPointText::expiry, "31.12.2026", RequestField::GasExpiry},
        {&CalibrationPointText::expiry, "2026-02-30", RequestField::GasExpiry},
        {&CalibrationPointText::pressure, "0", RequestField::Pressure},
        {&CalibrationPointText::pressure, "2001", RequestField::Pressure},
        {&CalibrationPointText::pressure, "1,013e3", RequestField::Pressure},
        {&CalibrationPointText::temperature, "-101", RequestField::Temperature},
        {&CalibrationPointText::temperature, "nan", RequestField::Temperature},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each row keeps the bad text of one row out of the next.
        CalibrationPointText t = GoodPoint();
        t.*c.member = wxString::FromUTF8(c.text);
        CalibrationPoint point;
        std::vector<RequestProblem> problems;
        EXPECT_FALSE(ReadCalibrationPointText(t, 0, 2000, &point, &problems)) << c.text;
        // Must stop the test on a mismatch, because the lines below index the first element.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems[0].field, c.field) << c.text;
        EXPECT_EQ(problems[0].text, RequestProblemText(c.field)) << c.text;
    }
}

TEST(CalibrationRequest, ChecksThePointsForTheMode)
{
    CalibrationPoint good;
    good.referencePpm = 1000;
    CalibrationRequest request;
    EXPECT_EQ(ValidateCalibrationRequest(request).size(), 1u);  // no point at all
    request.points = {good};
    EXPECT_TRUE(ValidateCalibrationRequest(request).empty());
    request.points = {good, good};
    EXPECT_TRUE(ValidateCalibrationRequest(request).empty());  // a two-point calibration
    request.mode = CalibrationMode::Verify;
    // The request still holds the two points accepted above; only the mode has changed.
    ASSERT_EQ(ValidateCalibrationRequest(request).size(), 1u);  // a check takes one
    EXPECT_EQ(ValidateCalibrationRequest(request)[0].field, RequestField::Points);

    // Every point is checked, and the problem says which.
    request.mode = CalibrationMode::Calibrate;
    // Only the second point is spoiled, in two fields: 3000 lies above the upper end 2000 passed
    // below, and the pressure is bad as well.
    request.points[1].referencePpm = 3000;
    request.points[1].gas.pressureHpa = 0.5;
    const std::vector<RequestProblem> problems = ValidateCalibrationRequest(request, 0, 2000);
    ASSERT_EQ(problems.size(), 2u);
    // The index counts from 0, so 1 is the second point.
    EXPECT_EQ(problems[0].point, 1u);
    // The order matters here: the reference is reported before the pressure of the same point.
    EXPECT_EQ(problems[0].field, RequestField::Reference);
    EXPECT_EQ(problems[1].field, RequestField::Pressure);
    // Without a known range any positive reference will do.
    request.points[1].gas.pressureHpa = NAN;
    // The second reference is still 3000, refused above against 0..2000; it passes now because the
    // call gives no range. The NaN pressure counts as unknown, not as bad.
    EXPECT_TRUE(ValidateCalibrationRequest(request).empty());
}

}  // namespace
