// SPDX-License-Identifier: MIT
#include "ExLayer.h"

#include <istream>
#include <ostream>
#include <utility>

#include "UtG2TextForm.h"

// Gives a drawing's layer and origin records their text form. Each Write puts out the class name
// and then the fields in the order Read takes them; Read itself starts after the name. Each Read
// parses into locals and replaces the whole object only at the end, so a failure part way changes
// nothing.
ExLayer::ExLayer(std::string name, int r, int g, int b, bool visible)
    : m_Name(std::move(name)), m_Red(r), m_Green(g), m_Blue(b), m_Visible(visible)
{
    ExShape::EmptyBox(m_BoundingBox);
}

void ExLayer::Write(std::ostream& os)
{
    os.write("Layer", 5);
    UtG2TextForm::WriteField(os, m_Name);
    UtG2TextForm::WriteField(os, m_Red);
    UtG2TextForm::WriteField(os, m_Green);
    UtG2TextForm::WriteField(os, m_Blue);
    // Written as a number because Read accepts just 0 or 1 here.
    UtG2TextForm::WriteField(os, m_Visible ? 1 : 0);
}

void ExLayer::Read(std::istream& is)
{
    std::string name;
    int r = 0, g = 0, b = 0, visible = 0;
    if (!UtG2TextForm::ReadField(is, name) || !UtG2TextForm::ReadField(is, r) ||
        !UtG2TextForm::ReadField(is, g) || !UtG2TextForm::ReadField(is, b) ||
        !UtG2TextForm::ReadField(is, visible)) {
        return;
    }
    // A value such as 256 parses as an int and leaves the stream good, so the range failure has to
    // be set by hand.
    for (const int c : {r, g, b}) {
        if (c < 0 || c > 255) {
            is.setstate(std::ios_base::failbit);
            return;
        }
    }
    if (visible != 0 && visible != 1) {
        is.setstate(std::ios_base::failbit);
        return;
    }
    *this = ExLayer(std::move(name), r, g, b, visible == 1);
}

ExOrigin::ExOrigin(double x, double y, std::string srs) : m_X(x), m_Y(y), m_Srs(std::move(srs))
{
    ExShape::EmptyBox(m_BoundingBox);
}

void ExOrigin::Write(std::ostream& os)
{
    os.write("Origin", 6);
    UtG2TextForm::WriteField(os, m_X);
    UtG2TextForm::WriteField(os, m_Y);
    UtG2TextForm::WriteField(os, m_Srs);
}

void ExOrigin::Read(std::istream& is)
{
    double x = 0.0, y = 0.0;
    std::string srs;
    if (UtG2TextForm::ReadField(is, x) && UtG2TextForm::ReadField(is, y) &&
        UtG2TextForm::ReadField(is, srs)) {
        *this = ExOrigin(x, y, std::move(srs));
    }
}
