// SPDX-License-Identifier: MIT
#include "ExText.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <utility>

namespace {

// Keeps a text's anchor, height, angle and string, and derives from them the rectangle the text is
// estimated to cover. The bounding box and the picking distance both come from GetCorners. The box
// is stored, so the constructor, MoveBy and Set each end with UpdateBox, and Read gets there
// through Set; code that changes a geometry field or the string without that call leaves a stale
// box.
constexpr double WidthPerCharacter = 0.6;  // of the height, for a monospaced estimate

// Counts every byte that does not continue a character: "é" is the bytes C3 A9, and A9 & C0 gives
// 80, so it counts as one.
std::size_t Characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8 continuation bytes
    }));
}

}  // namespace

ExText::ExText() : ExText(0.0F, 0.0F, 0.0F, 0.0F, std::string()) {}

ExText::ExText(float x, float y, float height, float angle, std::string text, float tolerance)
    : ExShapeOf(tolerance), m_X(x), m_Y(y), m_Height(height), m_Angle(angle), m_Text(std::move(text))
{
    UpdateBox();
}

void ExText::Write(std::ostream& os)
{
    // The order here is the one Read expects: four numbers, the string, then the tolerance.
    WriteFields(os, "Text", std::array<float, 4>{m_X, m_Y, m_Height, m_Angle});
    UtG2TextForm::WriteField(os, m_Text);
    UtG2TextForm::WriteField(os, m_Tolerance);
}

void ExText::Read(std::istream& is)
{
    std::array<float, 4> values = {m_X, m_Y, m_Height, m_Angle};
    std::string text;
    float tolerance = 0.0F;
    // All fields are parsed into locals first, so a failure part way leaves the object as it was.
    if (ReadFields(is, values) && UtG2TextForm::ReadField(is, text) &&
        UtG2TextForm::ReadField(is, tolerance)) {
        m_Tolerance = tolerance;
        Set(values[0], values[1], values[2], values[3], std::move(text));
    }
}

std::array<ZnV2DT<double>, 4> ExText::GetCorners() const
{
    const double a = static_cast<double>(m_Angle) * 3.14159265358979323846 / 180.0;
    // The absolute value keeps the corners counterclockwise for a negative height. At angle 0,
    // height 10 and three characters give a rectangle 18 wide and 10 high.
    const double h = std::fabs(static_cast<double>(m_Height));
    const double w = h * WidthPerCharacter * static_cast<double>(Characters(m_Text));
    const double ux = std::cos(a), uy = std::sin(a);  // along the baseline
    const double vx = -uy, vy = ux;                   // up the text
    const double x = m_X, y = m_Y;
    return {{{x, y}, {x + w * ux, y + w * uy}, {x + w * ux + h * vx, y + w * uy + h * vy},
             {x + h * vx, y + h * vy}}};
}

double ExText::DistanceTo(double x, double y) const
{
    const std::array<ZnV2DT<double>, 4> c = GetCorners();
    // Inside the rectangle: the same side of all four edges.
    bool inside = true;
    double best = std::hypot(x - c[0].x, y - c[0].y);
    for (std::size_t i = 0; i < 4; ++i) {
        const ZnV2DT<double>& p = c[i];
        // The modulo closes the loop, pairing the last corner with the anchor.
        const ZnV2DT<double>& q = c[(i + 1) % 4];
        const double cross = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        inside = inside && cross >= 0.0;
        best = std::min(best, SegmentDistance(x, y, p.x, p.y, q.x, q.y));
    }
    return inside ? 0.0 : best;
}

void ExText::MoveBy(float dx, float dy)
{
    m_X += dx;
    m_Y += dy;
    // The box is rebuilt, not shifted, so a corner left out earlier is tested again at its new
    // place.
    UpdateBox();
}

std::vector<ZnV2DT<float>> ExText::GetEndPoints() const
{
    return {{m_X, m_Y}};
}

void ExText::Set(float x, float y, float height, float angle, std::string text)
{
    m_X = x;
    m_Y = y;
    m_Height = height;
    m_Angle = angle;
    m_Text = std::move(text);
    UpdateBox();
}

void ExText::UpdateBox()
{
    // The finite corners; one beyond the float range is no float point and is left out
    // (narrowing it would be undefined). No finite corner: an empty box.
    EmptyBox(m_BoundingBox);
    constexpr double kMax = std::numeric_limits<float>::max();
    for (const ZnV2DT<double>& corner : GetCorners()) {
        // A NaN corner fails these comparisons too, so it never reaches the box.
        if (std::fabs(corner.x) <= kMax && std::fabs(corner.y) <= kMax) {
            m_BoundingBox.Extend(static_cast<float>(corner.x), static_cast<float>(corner.y));
        }
    }
}
