// SPDX-License-Identifier: MIT
#include "ModelTour.h"

#include <fstream>
#include <sstream>

#include "DemoReport.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "RedrawCounter.h"
#include "SampleDrawing.h"
#include "UtG2DefaultModel.h"

namespace {

// Captures the model's whole text in memory, so that two models can be compared as strings.
std::string Text(UtG2DefaultModel& model)
{
    std::ostringstream text;
    model.Write(text);
    return text.str();
}

// Counts the entities of each example class, e.g. "9 segments, 11 rectangles, 10 circles".
std::string Composition(UtG2DefaultModel& model)
{
    int segments = 0;
    int rectangles = 0;
    int circles = 0;
    for (G2BsEntity* entity : model.GetAllElements()) {
        // Each comparison adds 1 when the cast succeeds and 0 otherwise; an entity of none of the
        // three classes is left out of the counts.
        segments += dynamic_cast<ExSegment*>(entity) != nullptr;
        rectangles += dynamic_cast<ExRectangle*>(entity) != nullptr;
        circles += dynamic_cast<ExCircle*>(entity) != nullptr;
    }
    return std::to_string(segments) + " segments, " + std::to_string(rectangles) +
           " rectangles, " + std::to_string(circles) + " circles";
}

}  // namespace

// Expects a model without other entities, since the picks and counts below are worked out from the
// floor plan alone. The model keeps the plan afterwards.
void RunModelQueries(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels)
{
    report.Section("model: a small flat in decimetres");

    // The observer goes in first, so it hears every addition.
    RedrawCounter counter;
    model.AddListener(&counter);
    const int added = BuildFloorPlan(model, labels);
    report.Line("built the floor plan: " + std::to_string(added) + " entities (" +
                Composition(model) + ")");
    report.Line("the observer heard REDRAW " + std::to_string(counter.Redraws()) + " times");
    // BuildFloorPlan counts only the entities the model accepted, so a refused one does not raise
    // the expected number.
    report.Check(counter.Redraws() == added, "one REDRAW per added entity");

    // Boxes: what overlaps a room, and what lies wholly inside it (edges count for both).
    const Room& living = LivingRoom();
    const auto overlapping = model.GetElementsOverlapedOn(living.area);
    const auto inside = model.GetElementsIncludedIn(living.area);
    report.Line(std::string("overlapping the ") + living.name + " " + RegionText(living.area) +
                ": " + std::to_string(overlapping.size()) + " entities: " +
                labels.DescribeAll(overlapping));
    report.Line(std::string("inside the ") + living.name + ": " +
                labels.DescribeAll(inside));
    // At least five, not exactly five: the two wall pieces along y = 60 run on the room's edge,
    // and edges count as inside. The wall between living room and bedroom starts at y = 55,
    // outside the area, so it overlaps without being included.
    report.Check(inside.size() < overlapping.size() && inside.size() >= 5,
                 "the living room holds its five pieces of furniture and is crossed by walls");
    const Room& kitchen = Kitchen();
    const auto inKitchen = model.GetElementsIncludedIn(kitchen.area);
    report.Line(std::string("inside the ") + kitchen.name + ": " +
                labels.DescribeAll(inKitchen));

    // Picks: a point on the dining table's rim, and one on empty floor.
    G2BsEntity* table = model.GetElementsPickedBy(65.0F, 47.0F);
    report.Line("pick at (65, 47): " + labels.Describe(table));
    // The table's centre is (65, 35) and its radius 12, so its rim passes through (65, 47). The
    // north chair comes down only to 52 - 3.5 = 48.5, beyond its tolerance of 1. The null test
    // must come first because TextOf dereferences its argument, and rfind with position 0 tests
    // for a prefix.
    report.Check(table != nullptr && TextOf(table).rfind("Circle 65 35 12", 0) == 0,
                 "the pick on the table's rim finds the dining table");
    G2BsEntity* floor = model.GetElementsPickedBy(130.0F, 60.0F);
    report.Line("pick at (130, 60): " + labels.Describe(floor));
    // The nearest outlines, the walls at x = 100 and y = 90, are both 30 away, far outside the
    // tolerance of 1.
    report.Check(floor == nullptr, "the pick on empty floor finds nothing");

    // The default model defines no distance of its own, so this list is always empty; a
    // host model that needs it overrides GetElementsCloseTo.
    const auto close = model.GetElementsCloseTo(65.0F, 47.0F, 20.0F);
    report.Line("close to (65, 47) within 20: " + std::to_string(close.size()) +
                " entities (the default model has no closeness measure)");

    // Queries announce nothing.
    report.Check(counter.Redraws() == added, "queries announce no REDRAW");
    // The counter is a local object while the model lives on in the caller, so it has to be
    // detached before this function returns.
    model.RemoveListener(&counter);
}

bool RunTextRoundTrip(DemoReport& report, UtG2DefaultModel& model, const std::string& path)
{
    report.Section("text form: write, read back, compare");

    const std::string written = Text(model);
    {
        // Binary mode keeps line ends untranslated, so the byte count reported below matches the
        // file on every platform. The enclosing block closes the stream before the file is opened
        // again for reading.
        std::ofstream file(path, std::ios::binary);
        model.Write(file);
        if (!file) {
            report.Line("cannot write " + path);
            return false;
        }
    }
    report.Line("wrote " + path + " (" + std::to_string(model.GetAllElements().size()) +
                " entities, " + std::to_string(written.size()) + " bytes)");

    UtG2DefaultModel copy;
    RedrawCounter counter;
    copy.AddListener(&counter);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        report.Line("cannot open " + path);
        return false;
    }
    copy.Read(file);
    // The counter is declared after the copy and so is destroyed before it; detaching it here
    // keeps the copy from holding a dangling listener.
    copy.RemoveListener(&counter);
    // fail() ignores the end-of-file flag on its own, so reaching the end of the text does not
    // count as an error.
    const bool readOk = !file.fail();
    report.Line("read it into a second model: " + std::to_string(copy.GetAllElements().size()) +
                " entities, stream " + (readOk ? "good" : "FAILED") + ", REDRAW heard " +
                std::to_string(counter.Redraws()) + " times");
    report.Check(readOk, "reading the written text leaves the stream good");

    // Comparing the texts covers the entities' order and written values, which the size check
    // below cannot see.
    const bool same = Text(copy) == written;
    report.Check(copy.GetAllElements().size() == model.GetAllElements().size(),
                 "both models hold the same number of entities");
    report.Check(same, "the second model writes the same text as the first");
    if (same) {
        report.Line("both models write the same text: the round trip is exact");
    }
    // True means that the file could be written and opened; differences between the models show up
    // only in the report's failure count.
    return true;
}
