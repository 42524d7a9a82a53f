// SPDX-License-Identifier: MIT
#include "ScriptedSession.h"

#include <cmath>
#include <string>

#include "DemoReport.h"
#include "DemoStates.h"
#include "DemoView.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "RedrawCounter.h"
#include "SampleDrawing.h"
#include "SvgDrawMngr.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"

namespace {

// The window: 800 x 600 pixels, the drawing fitted into it with a 1 m margin.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kMargin = 10.0;

// One line of the script: a state change or a mouse event at a window pixel, and what to
// check after it.
enum class Action { UseState, LButtonDown, MouseMove, LButtonUp };
enum class Expect {
    Nothing,
    Selection,  // the selection afterwards, as labels, is `text`
    Anchored,   // the model point under the last press is now under this event's pixel
};
struct Step
{
    Action action;
    int x = 0;
    int y = 0;
    const char* text = nullptr;  // UseState: the state to make current; else what to expect
    Expect expect = Expect::Nothing;
};

Step Use(const char* state)
{
    return {Action::UseState, 0, 0, state};
}
Step Down(int x, int y)
{
    return {Action::LButtonDown, x, y};
}
Step Move(int x, int y)
{
    return {Action::MouseMove, x, y};
}
Step Up(int x, int y)
{
    return {Action::LButtonUp, x, y};
}
Step UpSelecting(int x, int y, const char* selection)
{
    return {Action::LButtonUp, x, y, selection, Expect::Selection};
}
Step UpAnchored(int x, int y)
{
    return {Action::LButtonUp, x, y, nullptr, Expect::Anchored};
}

// The session, in window pixels. The fitted view shows 3.08 pixels per decimetre with the
// drawing's top-left corner (-10, 170) at pixel (0, 0).
const Step kScript[] = {
    Use("Select"),
    // a click on the rim of the dining table, model (65, 47), picks it
    Down(231, 378), UpSelecting(231, 378, "dining table"),
    // a rubber band over the kitchen, model (2, 2) to (99, 58), selects the furniture lying
    // wholly inside it
    Down(37, 516), Move(185, 430), Move(336, 344),
    UpSelecting(336, 344, "counter, dining table, chair west, chair east, chair south, chair north"),
    // a click on empty floor, model (130, 60), clears the selection
    Down(430, 338), UpSelecting(430, 338, "none"),
    // draw a segment across the bedroom floor, from model (120, 30) to (160, 50)
    Use("DrawSegment"),
    Down(400, 430), Move(461, 400), Move(523, 369), Up(523, 369),
    // and pick it back at its middle
    Use("Select"),
    Down(461, 400), UpSelecting(461, 400, "drawn segment 1"),
    // drag the middle of the bedroom, model (170, 45), to the middle of the window
    Use("Pan"),
    Down(553, 384), Move(480, 340), Move(420, 310), UpAnchored(400, 300),
    // zoom in one step there
    Use("Zoom"),
    Down(400, 300), UpAnchored(400, 300),
    // in the zoomed view, a rubber band around the bed, model (167, 6) to (233, 66)
    Use("Select"),
    Down(383, 541), Move(600, 350), Move(789, 172),
    UpSelecting(789, 172, "bed, nightstand west, nightstand east"),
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
    return manager.ChangeCurrentState(step.text);
}

std::string PixelText(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Renders the view and writes it to `path`; prints what was drawn.
void WritePicture(DemoReport& report, SvgDrawMngr& drawer, DemoView& view,
                  UtG2DefaultModel& model, const std::string& path, const std::string& caption)
{
    drawer.DrawModel(&model);
    const bool written = drawer.WriteFile(path, caption);
    report.Line("drew " + std::to_string(drawer.Drawn()) + " of " +
                std::to_string(model.GetAllElements().size()) + " entities (those the window " +
                "shows, " + RegionText(view.Camera().GetRevisedRegion()) + ") into " + path);
    report.Check(written, "writing " + path);
}

}  // namespace

void RunScriptedSession(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels,
                        const std::string& outDir)
{
    report.Section("scripted session: mouse events through the state manager");

    DemoView view(labels);
    report.Check(view.Fit(kWidth, kHeight, FloorPlanExtent(), kMargin),
                 "the camera takes the window and the drawing");
    report.Line("window " + std::to_string(kWidth) + " x " + std::to_string(kHeight) +
                " px; view region fitted to the drawing: " +
                RegionText(view.Camera().GetViewRegion()));
    SvgDrawMngr drawer(view);
    WritePicture(report, drawer, view, model, outDir + "/view-fitted.svg", "fitted view");

    RedrawCounter counter;
    model.AddListener(&counter);
    const std::size_t before = model.GetAllElements().size();

    // Set-up in the library's order: model and view first, then the states, then the first
    // current state (which is when a state receives the model and the view).
    UtG2DefaultStateMngr manager;
    manager.SetModelView(&model, &view);
    UtG2AbstractState* states[] = {new SelectState, new SegmentState, new PanState,
                                   new ZoomState};
    std::string names;
    for (UtG2AbstractState* state : states) {
        const std::string name = state->GetName();
        // RegisitState takes ownership of a state it accepts; a refused one stays ours.
        if (!report.Check(manager.RegisitState(name, state), "registering " + name)) {
            delete state;
        }
        names += (names.empty() ? "" : ", ") + name;
    }
    report.Line("registered the states " + names + " with a default state manager");

    ZnV2DT<float> anchor;  // model point under the last press
    for (const Step& step : kScript) {
        const int redrawsBefore = counter.Redraws();
        if (step.action == Action::UseState) {
            const bool changed = Deliver(manager, step);
            report.Line(std::string("-- current state: ") + step.text +
                        (changed ? "" : " (REFUSED)"));
            report.Check(changed, std::string("changing to the state ") + step.text);
            continue;
        }
        if (step.action == Action::LButtonDown) {
            anchor = view.ToModel(step.x, step.y);
        }
        UtG2AbstractState* current = manager.GetCurrentState();
        const std::string stateName = current != nullptr ? current->GetName() : "no state";
        const bool handled = Deliver(manager, step);
        report.Line("[" + stateName + "] " + ActionName(step.action) + " " +
                    PixelText(step.x, step.y) + (handled ? "" : " - not used"));
        for (const std::string& note : view.TakeNotes()) {
            report.Line("      " + note);
        }
        if (counter.Redraws() != redrawsBefore) {
            report.Line("      model: REDRAW heard " +
                        std::to_string(counter.Redraws() - redrawsBefore) + ", now " +
                        std::to_string(model.GetAllElements().size()) + " entities");
        }
        if (step.expect == Expect::Selection) {
            report.Check(labels.DescribeAll(view.Selection()) == step.text,
                         std::string("selection after this event is: ") + step.text);
        } else if (step.expect == Expect::Anchored) {
            // Within one pixel: the size of a pixel in model units, from the camera itself.
            const ZnV2DT<float> here = view.ToModel(step.x, step.y);
            const ZnV2DT<float> next = view.ToModel(step.x + 1, step.y + 1);
            const double pixel = std::hypot(next.x - here.x, next.y - here.y);
            const double off = std::hypot(here.x - anchor.x, here.y - anchor.y);
            report.Check(off <= pixel, "the point under the press stays under the mouse");
        }
    }

    const std::size_t after = model.GetAllElements().size();
    report.Line("the session added " + std::to_string(after - before) +
                " entity to the model; the selection holds " +
                labels.DescribeAll(view.Selection()));
    report.Check(after == before + 1 && counter.Redraws() == 1,
                 "the session drew exactly one segment, announced once");
    model.RemoveListener(&counter);

    // The picture after the session: panned, zoomed, the last selection highlighted. The
    // drawn segment is the last entity; say where the camera puts its ends.
    WritePicture(report, drawer, view, model, outDir + "/view-final.svg",
                 "after the session: panned, zoomed in, bed and nightstands selected");
    if (auto* drawn = dynamic_cast<ExSegment*>(model.GetAllElements().back())) {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        view.Camera().NCtoVC(drawn->GetStart().x, drawn->GetStart().y, x1, y1);
        view.Camera().NCtoVC(drawn->GetEnd().x, drawn->GetEnd().y, x2, y2);
        report.Line("drawn segment 1 stands at pixels " + PixelText(x1, y1) + " to " +
                    PixelText(x2, y2) + " of the final view");
    }
    // The manager deletes its states here, before the view they point at goes.
}
