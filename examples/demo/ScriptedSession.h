// The second part of the demo: an interactive session without a window. A state manager gets
// the model and the view, the demo's states are registered, and a scripted sequence of mouse
// events is replayed through the manager exactly as a window would deliver them. After each
// event the session prints which state handled it, what the state did and how the model
// changed, and checks the selection where the script expects one.
#ifndef QRUTGEOM2D_DEMO_SCRIPTEDSESSION_H
#define QRUTGEOM2D_DEMO_SCRIPTEDSESSION_H

class DemoReport;
class EntityLabels;
class UtG2DefaultModel;

/// Replays the script on `model` (whose entities `labels` names); mismatches go to `report`.
void RunScriptedSession(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels);

#endif
