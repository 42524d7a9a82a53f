// SPDX-License-Identifier: MIT
// The second part of the demo: an interactive session without a window. The view gets a
// camera fitted to the drawing, a state manager gets the model and the view, the demo's states
// are registered, and a scripted sequence of mouse events (window pixels) is replayed through
// the manager exactly as a window would deliver them. After each event the session prints
// which state handled it, what the state did and how the model changed, and checks what the
// script expects. The draw manager renders the view as SVG before and after the session.
#ifndef QRUTGEOM2D_DEMO_SCRIPTEDSESSION_H
#define QRUTGEOM2D_DEMO_SCRIPTEDSESSION_H

#include <string>

class DemoReport;
class EntityLabels;
class UtG2DefaultModel;

/// Replays the script on `model` (whose entities `labels` names) and writes the pictures
/// into `outDir`; mismatches go to `report`.
void RunScriptedSession(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels,
                        const std::string& outDir);

#endif
