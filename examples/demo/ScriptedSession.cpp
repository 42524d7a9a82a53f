#include "ScriptedSession.h"

#include <string>

#include "DemoReport.h"
#include "DemoStates.h"
#include "DemoView.h"
#include "EntityLabels.h"
#include "RedrawCounter.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"

namespace {

// One line of the script: a state change or a mouse event at a window pixel.
enum class Action { UseState, LButtonDown, MouseMove, LButtonUp };
struct Step
{
    Action action;
    int x = 0;
    int y = 0;
    const char* state = nullptr;   // for UseState: the state to make current
    const char* expect = nullptr;  // when set: the selection afterwards, as labels
};

Step Use(const char* state)
{
    return {Action::UseState, 0, 0, state, nullptr};
}
Step Down(int x, int y)
{
    return {Action::LButtonDown, x, y};
}
Step Move(int x, int y)
{
    return {Action::MouseMove, x, y};
}
Step Up(int x, int y, const char* expect = nullptr)
{
    return {Action::LButtonUp, x, y, nullptr, expect};
}

// The session. Until the view has a camera, window pixels are model units (decimetres).
const Step kScript[] = {
    Use("Select"),
    // a click on the rim of the dining table picks it
    Down(65, 47), Up(65, 47, "dining table"),
    // a rubber band over the kitchen selects the furniture lying wholly inside it
    Down(2, 2), Move(50, 30), Move(99, 58),
    Up(99, 58, "counter, dining table, chair west, chair east, chair south, chair north"),
    // a click on empty floor clears the selection
    Down(130, 60), Up(130, 60, "none"),
    // draw a segment across the bedroom floor
    Use("DrawSegment"),
    Down(120, 30), Move(140, 40), Move(160, 50), Up(160, 50),
    // and pick it back
    Use("Select"),
    Down(140, 40), Up(140, 40, "drawn segment 1"),
};

const char* ActionName(Action action)
{
    switch (action) {
    case Action::UseState:
        return "use";
    case Action::LButtonDown:
        return "LButtonDown";
    case Action::MouseMove:
        return "MouseMove";
    case Action::LButtonUp:
        return "LButtonUp";
    }
    return "?";
}

// Hands one event to the manager, as a window's message handler would.
bool Deliver(UtG2DefaultStateMngr& manager, const Step& step)
{
    const auto x = static_cast<unsigned int>(step.x);
    const auto y = static_cast<unsigned int>(step.y);
    switch (step.action) {
    case Action::LButtonDown:
        return manager.OnLButtonDown(x, y, 0);
    case Action::MouseMove:
        return manager.OnMouseMove(x, y, 0);
    case Action::LButtonUp:
        return manager.OnLButtonUp(x, y, 0);
    case Action::UseState:
        break;
    }
    return manager.ChangeCurrentState(step.state);
}

}  // namespace

void RunScriptedSession(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels)
{
    report.Section("scripted session: mouse events through the state manager");

    DemoView view(labels);
    RedrawCounter counter;
    model.AddListener(&counter);
    const std::size_t before = model.GetAllElements().size();

    // Set-up in the library's order: model and view first, then the states, then the first
    // current state (which is when a state receives the model and the view).
    UtG2DefaultStateMngr manager;
    manager.SetModelView(&model, &view);
    // RegisitState takes ownership of a state it accepts; a refused one stays ours.
    for (UtG2AbstractState* state : {static_cast<UtG2AbstractState*>(new SelectState),
                                     static_cast<UtG2AbstractState*>(new SegmentState)}) {
        const std::string name = state->GetName();
        if (!report.Check(manager.RegisitState(name, state), "registering " + name)) {
            delete state;
        }
    }
    report.Line("registered the states Select and DrawSegment with a default state manager");

    for (const Step& step : kScript) {
        const int redrawsBefore = counter.Redraws();
        if (step.action == Action::UseState) {
            const bool changed = Deliver(manager, step);
            report.Line(std::string("-- current state: ") + step.state +
                        (changed ? "" : " (REFUSED)"));
            report.Check(changed, std::string("changing to the state ") + step.state);
            continue;
        }
        UtG2AbstractState* current = manager.GetCurrentState();
        const std::string stateName = current != nullptr ? current->GetName() : "no state";
        const bool handled = Deliver(manager, step);
        report.Line("[" + stateName + "] " + ActionName(step.action) + " (" +
                    std::to_string(step.x) + ", " + std::to_string(step.y) + ")" +
                    (handled ? "" : " - not used"));
        for (const std::string& note : view.TakeNotes()) {
            report.Line("      " + note);
        }
        if (counter.Redraws() != redrawsBefore) {
            report.Line("      model: REDRAW heard " +
                        std::to_string(counter.Redraws() - redrawsBefore) + ", now " +
                        std::to_string(model.GetAllElements().size()) + " entities");
        }
        if (step.expect != nullptr) {
            report.Check(labels.DescribeAll(view.Selection()) == step.expect,
                         std::string("selection after this event is: ") + step.expect);
        }
    }

    const std::size_t after = model.GetAllElements().size();
    report.Line("the session added " + std::to_string(after - before) +
                " entity to the model; the selection holds " +
                labels.DescribeAll(view.Selection()));
    report.Check(after == before + 1 && counter.Redraws() == 1,
                 "the session drew exactly one segment, announced once");
    model.RemoveListener(&counter);
    // The manager deletes its states here, before the view they point at goes.
}
