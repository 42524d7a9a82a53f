// SPDX-License-Identifier: MIT
// Fuzz target for the model's text reader, with the example shapes registered. Beyond "no
// crash, no leak, no undefined behaviour" it checks three properties on every input:
//  - Read announces "REDRAW" once per stored entity and once at the end;
//  - failbit is set exactly when the reader stopped early: the count could not be extracted,
//    or fewer entities were stored than the count (as the stream's own extraction reads it);
//  - whatever was read writes a text that reads back whole into a second model, and that
//    model writes the same text again (round trip).
// Where the indexed model is built, the same text is also read into a UtG2IndexedModel, which
// must read, write and answer queries, picks and removals by box exactly as the default model.
// A violated property aborts, which libFuzzer reports as a finding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <list>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"
#if defined(QRUTGEOM2D_FUZZ_INDEXED)
#include "UtG2IndexedModel.h"
#endif

namespace {

class Counter : public UtG2Observer
{
public:
    void Update(const std::string& message) override
    {
        m_Redraws += message == "REDRAW" ? 1 : 0;
        m_Others += message == "REDRAW" ? 0 : 1;
    }
    std::size_t m_Redraws = 0;
    std::size_t m_Others = 0;
};

[[noreturn]] void Violated(const char* property, const std::string& detail)
{
    std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
    std::abort();
}

#if defined(QRUTGEOM2D_FUZZ_INDEXED)
// Positions in model order of the entities of `found`, so that two models' answers compare.
std::vector<std::size_t> Positions(UtG2DefaultModel& model, const std::list<G2BsEntity*>& found)
{
    const std::list<G2BsEntity*> all = model.GetAllElements();
    std::vector<std::size_t> out;
    for (G2BsEntity* entity : found) {
        const auto it = std::find(all.begin(), all.end(), entity);
        out.push_back(static_cast<std::size_t>(std::distance(all.begin(), it)));
    }
    return out;
}

std::string TextOf(UtG2DefaultModel& model)
{
    std::ostringstream os;
    model.Write(os);
    return os.str();
}

constexpr float kPickReach = 1.0F;

bool Moderate(float v)
{
    return std::isfinite(v) && std::fabs(v) <= 1e7F;
}

// The indexed model must agree with the default model on everything read from `text`.
void CompareIndexed(const std::string& text, UtG2DefaultModel& plain, bool plainFailed)
{
    UtG2IndexedModel indexed(kPickReach);
    std::istringstream is(text);
    indexed.Read(is);
    if (is.fail() != plainFailed || TextOf(indexed) != TextOf(plain)) {
        Violated("the indexed model reads a text as the default model does", TextOf(indexed));
    }
    // Query boxes: each entity's own box, and the box of two entities' corners. Picks are
    // compared where every shape's tolerance is within the pick reach and every box within
    // +-1e7: beyond that the shapes' distances in double lose more than the reach.
    std::vector<ZnMB2DT<float>> boxes;
    bool pickable = true;
    for (G2BsEntity* entity : plain.GetAllElements()) {
        const ZnMB2DT<float>& box = entity->GetBoundingBox();
        boxes.push_back(box);
        const auto* shape = dynamic_cast<const ExShape*>(entity);
        pickable = pickable && shape != nullptr && shape->GetTolerance() <= kPickReach &&
                   Moderate(box.min.x) && Moderate(box.min.y) && Moderate(box.max.x) &&
                   Moderate(box.max.y);
    }
    const std::size_t own = boxes.size();
    for (std::size_t i = 1; i < own && i < 8; ++i) {
        ZnMB2DT<float> both;
        both.Extend(boxes[i - 1].min);
        both.Extend(boxes[i].max);
        boxes.push_back(both);
    }
    for (const ZnMB2DT<float>& box : boxes) {
        if (Positions(indexed, indexed.GetElementsOverlapedOn(box)) !=
                Positions(plain, plain.GetElementsOverlapedOn(box)) ||
            Positions(indexed, indexed.GetElementsIncludedIn(box)) !=
                Positions(plain, plain.GetElementsIncludedIn(box))) {
            Violated("the indexed model answers box queries as the default model does", "");
        }
        if (!pickable) {
            continue;
        }
        for (const ZnV2DT<float>& point : {box.min, box.max}) {
            G2BsEntity* a = indexed.GetElementsPickedBy(point);
            G2BsEntity* b = plain.GetElementsPickedBy(point);
            const std::list<G2BsEntity*> la = a != nullptr ? std::list<G2BsEntity*>{a}
                                                           : std::list<G2BsEntity*>{};
            const std::list<G2BsEntity*> lb = b != nullptr ? std::list<G2BsEntity*>{b}
                                                           : std::list<G2BsEntity*>{};
            if (Positions(indexed, la) != Positions(plain, lb)) {
                Violated("the indexed model picks as the default model does", "");
            }
        }
    }
    // Removal by the last query box, on copies of both, leaves the same texts.
    if (!boxes.empty()) {
        UtG2DefaultModel plainCopy(plain);
        UtG2IndexedModel indexedCopy(indexed);
        std::list<G2BsEntity*> gone = plainCopy.Remove(boxes.back());
        std::list<G2BsEntity*> goneIndexed = indexedCopy.Remove(boxes.back());
        const bool same = gone.size() == goneIndexed.size() &&
                          TextOf(plainCopy) == TextOf(indexedCopy);
        for (G2BsEntity* entity : gone) {
            delete entity;
        }
        for (G2BsEntity* entity : goneIndexed) {
            delete entity;
        }
        if (!same) {
            Violated("the indexed model removes by box as the default model does", "");
        }
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    if (!RegisterExampleShapes()) {
        std::fprintf(stderr, "example shapes could not be registered\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    UtG2DefaultModel model;
    model.Add(new ExCircle(1.0F, 2.0F, 3.0F));  // Read deletes what was held before
    Counter counter;
    model.AddListener(&counter);
    std::istringstream is(text);
    model.Read(is);
    const std::size_t stored = model.GetAllElements().size();

    if (counter.m_Redraws != stored + 1 || counter.m_Others != 0) {
        Violated("Read announces REDRAW once per stored entity and once at the end",
                 std::to_string(counter.m_Redraws) + " for " + std::to_string(stored));
    }

    std::istringstream head(text);
    int count = 0;
    const bool countRead = static_cast<bool>(head >> count);
    const std::size_t expected = countRead && count > 0 ? static_cast<std::size_t>(count) : 0;
    if (stored > expected) {
        Violated("no more entities than the count", std::to_string(stored));
    }
    const bool stoppedEarly = !countRead || stored < expected;
    if (is.fail() != stoppedEarly) {
        Violated("failbit is set exactly when the reader stopped early",
                 "fail=" + std::to_string(is.fail()) + " stored=" + std::to_string(stored) +
                     " count=" + std::to_string(count));
    }

#if defined(QRUTGEOM2D_FUZZ_INDEXED)
    CompareIndexed(text, model, is.fail());
#endif

    std::stringstream first;
    model.Write(first);
    const std::string firstText = first.str();
    UtG2DefaultModel back;
    back.Read(first);
    if (first.fail()) {
        Violated("a written text reads back whole", firstText);
    }
    std::ostringstream second;
    back.Write(second);
    if (second.str() != firstText) {
        Violated("write, read back, write again gives the same text",
                 firstText + "---\n" + second.str());
    }
    return 0;
}
