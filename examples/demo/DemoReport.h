// SPDX-License-Identifier: MIT
// What the demo prints: numbered sections, plain lines, and checks whose failures are counted
// so that main can turn any mismatch into a non-zero exit code.
#ifndef QRUTGEOM2D_DEMO_DEMOREPORT_H
#define QRUTGEOM2D_DEMO_DEMOREPORT_H

#include <iostream>
#include <sstream>
#include <string>

#include "VrRegion2D.h"

class DemoReport
{
public:
    explicit DemoReport(std::ostream& out) : m_Out(out) {}

    /// Starts a new section with a heading line.
    void Section(const std::string& title) { m_Out << "\n== " << title << " ==\n"; }
    /// One line of the report, indented under its section.
    void Line(const std::string& text) { m_Out << "  " << text << '\n'; }
    /// Records a check; a failed one prints what was expected and counts as a mismatch.
    bool Check(bool ok, const std::string& what)
    {
        if (!ok) {
            m_Out << "  MISMATCH: " << what << '\n';
            ++m_Failures;
        }
        return ok;
    }
    /// Checks failed so far.
    int Failures() const { return m_Failures; }

private:
    std::ostream& m_Out;
    int m_Failures = 0;
};

/// "(xMin, yMin)-(xMax, yMax)" of a region, five significant digits, for the report.
inline std::string RegionText(const VrRegion2D<double>& r)
{
    std::ostringstream text;
    text.precision(5);
    text << "(" << r.xMin << ", " << r.yMin << ")-(" << r.xMax << ", " << r.yMax << ")";
    return text.str();
}

#endif
