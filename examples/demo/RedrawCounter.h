// SPDX-License-Identifier: MIT
// The demo's model observer: counts the "REDRAW" announcements a model makes. A real host's
// view would repaint here; the demo only counts, so that it can report and check them.
// The counter does not own the model; it must be removed from the model before it goes.
#ifndef QRUTGEOM2D_DEMO_REDRAWCOUNTER_H
#define QRUTGEOM2D_DEMO_REDRAWCOUNTER_H

#include <string>

#include "UtG2Observer.h"

class RedrawCounter : public UtG2Observer
{
public:
    /// Counts "REDRAW"; any other message is counted apart.
    void Update(const std::string& message) override
    {
        if (message == "REDRAW") {
            ++m_Redraws;
        } else {
            ++m_Others;
        }
    }

    /// "REDRAW" announcements heard since the last Reset.
    int Redraws() const { return m_Redraws; }
    /// Announcements with any other message since the last Reset.
    int Others() const { return m_Others; }
    /// Starts counting afresh.
    void Reset() { m_Redraws = m_Others = 0; }

private:
    int m_Redraws = 0;
    int m_Others = 0;
};

#endif
