// SPDX-License-Identifier: MIT
// The default model's bookkeeping under long editing sessions at sizes where every part of it
// is in play: removals from the middle (holes), the holes squeezed out once they pass half of
// the array, Compact's address view with removals and additions after it and the view dropped,
// list queries with thousands of hits (sorted back into model order by radix), visits that
// change the model, copies and assignment. Every answer, its order and the text are compared
// with a plain vector in model order after each step. Read: observers that look entities up,
// remove and compact while Read is still putting entities into the table, and a factory that
// hands out one object twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BsObjectFactory.h"
#include "ModelTestSupport.h"
#include "UtG2DefaultModel.h"
#include "support/Boxes.h"

using modeltest::Names;
using modeltest::Probe;

using testsupport::Box;

namespace {

// Windows from a few entities to all of them.
const std::vector<ZnMB2DT<float>>& Windows()
{
    static const std::vector<ZnMB2DT<float>> windows = {Box(0, 0, 3, 3), Box(10, 10, 40, 25),
                                                        Box(-1, -1, 101, 101), Box(50, 0, 51, 100),
                                                        Box(20, 20, 80, 80)};
    return windows;
}

// The model and the order it must keep, compared after every step.
class Session
{
public:
    explicit Session(std::uint64_t seed) : m_Rng(seed) { model.AddListener(&m_Heard); }
    ~Session()
    {
        for (G2BsEntity* e : m_Loose) {
            delete e;
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    UtG2DefaultModel model;
    std::vector<G2BsEntity*> expected;  ///< model order

    Probe* Make()
    {
        const auto x = static_cast<float>(m_Rng() % 100);
        const auto y = static_cast<float>(m_Rng() % 100);
        return new Probe("p" + std::to_string(m_Next++), x, y, x + 1.5F, y + 1.5F);
    }
    void Add(int count)
    {
        for (int i = 0; i < count; ++i) {
            Probe* p = Make();
            ASSERT_TRUE(model.Add(p));
            expected.push_back(p);
            ++m_Announced;
        }
    }
    // Removes the entity at `at` of model order through Remove(entity).
    void RemoveAt(std::size_t at)
    {
        G2BsEntity* e = expected[at];
        ASSERT_EQ(model.Remove(e), e);
        ++m_Announced;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        m_Loose.push_back(e);
    }
    void RemoveRandom(int count)
    {
        for (int i = 0; i < count && !expected.empty(); ++i) {
            RemoveAt(m_Rng() % expected.size());
        }
    }
    void RemoveByBox(const ZnMB2DT<float>& box)
    {
        std::vector<G2BsEntity*> want;
        std::vector<G2BsEntity*> keep;
        for (G2BsEntity* e : expected) {
            (box.Includes(e->GetBoundingBox(), 0.0F) ? want : keep).push_back(e);
        }
        const std::list<G2BsEntity*> got = model.Remove(box);
        ASSERT_EQ(std::vector<G2BsEntity*>(got.begin(), got.end()), want);
        m_Loose.insert(m_Loose.end(), got.begin(), got.end());
        expected = keep;
    }

    void Check(const std::string& step)
    {
        SCOPED_TRACE(step);
        // "REDRAW" once for each Add and Remove(entity); none for Remove by box or Compact.
        ASSERT_EQ(m_Heard.messages.size(), m_Announced);
        ASSERT_TRUE(std::all_of(m_Heard.messages.begin(), m_Heard.messages.end(),
                                [](const std::string& m) { return m == "REDRAW"; }));
        ASSERT_EQ(Names(model.GetAllElements()), Names(expected));
        for (const ZnMB2DT<float>& w : Windows()) {
            std::vector<G2BsEntity*> over;
            std::vector<G2BsEntity*> inside;
            for (G2BsEntity* e : expected) {
                if (w.Overlaps(e->GetBoundingBox(), 0.0F)) {
                    over.push_back(e);
                }
                if (w.Includes(e->GetBoundingBox(), 0.0F)) {
                    inside.push_back(e);
                }
            }
            const std::list<G2BsEntity*> gotOver = model.GetElementsOverlapedOn(w);
            const std::list<G2BsEntity*> gotInside = model.GetElementsIncludedIn(w);
            ASSERT_EQ(std::vector<G2BsEntity*>(gotOver.begin(), gotOver.end()), over);
            ASSERT_EQ(std::vector<G2BsEntity*>(gotInside.begin(), gotInside.end()), inside);
            std::vector<G2BsEntity*> visited;
            model.ForEachOverlapedOn(w, [&visited](G2BsEntity* e) { visited.push_back(e); });
            ASSERT_EQ(visited, over);
            visited.clear();
            model.ForEachIncludedIn(w, [&visited](const G2BsEntity* e) {
                visited.push_back(const_cast<G2BsEntity*>(e));
            });
            ASSERT_EQ(visited, inside);
            const ZnV2DT<float> point(w.min.x + 1.0F, w.min.y + 1.0F);
            G2BsEntity* first = nullptr;
            for (G2BsEntity* e : expected) {
                if (e->GetBoundingBox().Includes(point, 0.0F)) {
                    first = e;
                    break;
                }
            }
            ASSERT_EQ(model.GetElementsPickedBy(point), first);
        }
        for (G2BsEntity* e : expected) {
            ASSERT_TRUE(model.Exist(e));
        }
        for (G2BsEntity* e : m_Loose) {
            ASSERT_FALSE(model.Exist(e));
        }
        std::ostringstream text;
        model.Write(text);
        std::ostringstream want;
        want << expected.size() << "\n";
        for (G2BsEntity* e : expected) {
            static_cast<ZnSerializableObj*>(e)->Write(want);
            want << " \n";
        }
        ASSERT_EQ(text.str(), want.str());
    }

    std::mt19937_64& Rng() { return m_Rng; }

private:
    std::mt19937_64 m_Rng;
    std::vector<G2BsEntity*> m_Loose;  ///< removed entities, the test's to delete
    modeltest::CountingObserver m_Heard;
    std::size_t m_Announced = 0;  ///< announcements the session's own calls make
    int m_Next = 0;
};

}  // namespace

// Each row: a session of edits in turn, checked after each step.
TEST(ModelLayout, LongEditingSessionsKeepEveryAnswer)
{
    struct Step
    {
        const char* name;
        void (*run)(Session&);
    };
    const std::vector<Step> steps = {
        {"build 3000", [](Session& s) { s.Add(3000); }},
        {"remove 200 from anywhere", [](Session& s) { s.RemoveRandom(200); }},
        {"remove the middle third (holes squeezed out)",
         [](Session& s) {
             const std::size_t n = s.expected.size();
             for (std::size_t k = 0; k < n / 3 + 700; ++k) {
                 s.RemoveAt(n / 3);
             }
         }},
        {"add 500", [](Session& s) { s.Add(500); }},
        {"remove the last ones",
         [](Session& s) {
             for (int k = 0; k < 50; ++k) {
                 s.RemoveAt(s.expected.size() - 1);
             }
         }},
        {"Compact", [](Session& s) { s.model.Compact(); }},
        {"add 300 after the view", [](Session& s) { s.Add(300); }},
        {"remove 400 from the view and after it", [](Session& s) { s.RemoveRandom(400); }},
        {"remove by box", [](Session& s) { s.RemoveByBox(Box(10, 10, 40, 40)); }},
        {"Compact again", [](Session& s) { s.model.Compact(); }},
        {"remove until the view goes",
         [](Session& s) { s.RemoveRandom(static_cast<int>(s.expected.size() * 2 / 3)); }},
        {"add 2000", [](Session& s) { s.Add(2000); }},
        {"Compact, then remove the first half (holes squeezed with the view)",
         [](Session& s) {
             s.model.Compact();
             const std::size_t half = s.expected.size() / 2;
             for (std::size_t k = 0; k < half; ++k) {
                 s.RemoveAt(0);
             }
         }},
        {"remove by box everything", [](Session& s) { s.RemoveByBox(Box(-5, -5, 200, 200)); }},
        {"add 100 to the emptied model", [](Session& s) { s.Add(100); }},
    };
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session s(seed);
        for (const Step& step : steps) {
            step.run(s);
            s.Check(step.name);
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(ModelLayout, CopiesAndAssignmentOfAnEditedCompactedModel)
{
    Session s(7);
    s.Add(2000);
    s.RemoveRandom(700);
    s.model.Compact();
    s.RemoveRandom(200);
    s.Add(100);
    const std::vector<std::string> names = Names(s.expected);
    const ZnMB2DT<float> all = Box(-1, -1, 101, 101);
    std::vector<std::string> cloned;
    for (const std::string& n : names) {
        cloned.push_back(n + "'");
    }
    UtG2DefaultModel copy(s.model);
    EXPECT_EQ(Names(copy.GetAllElements()), cloned);
    EXPECT_EQ(Names(copy.GetElementsOverlapedOn(all)), cloned);
    UtG2DefaultModel assigned;
    assigned.Add(new Probe("old", 0, 0, 1, 1));
    assigned = s.model;
    EXPECT_EQ(Names(assigned.GetAllElements()), cloned);
    EXPECT_EQ(Names(assigned.GetElementsOverlapedOn(all)), cloned);
    s.Check("source after the copies");
}

// A visit that changes the model ends once the call that changed it returns; until then it
// hands over exactly the list query's entities, in order, whatever the change (a removal that
// squeezes the holes out and moves every slot, an addition that moves the array, Compact).
TEST(ModelLayout, VisitsThatChangeTheModelEndAtTheChange)
{
    struct Row
    {
        const char* name;
        void (*change)(Session&, G2BsEntity*);
    };
    const Row rows[] = {
        {"Remove of the entity handed over",
         [](Session& s, G2BsEntity* e) {
             s.RemoveAt(static_cast<std::size_t>(
                 std::find(s.expected.begin(), s.expected.end(), e) - s.expected.begin()));
         }},
        {"removals past half (the holes squeezed out)",
         [](Session& s, G2BsEntity*) {
             while (s.expected.size() > 400) {
                 s.RemoveAt(1);
             }
         }},
        {"Add (the array grows)", [](Session& s, G2BsEntity*) { s.Add(3000); }},
        {"Compact", [](Session& s, G2BsEntity*) { s.model.Compact(); }},
    };
    // A window with a few hundred hits (a compacted model's visit walks its address view) and
    // one with more than a visit sorts on the stack (it walks the array in model order).
    const ZnMB2DT<float> windows[] = {Box(0, 0, 30, 30), Box(0, 0, 100, 50)};
    for (const Row& row : rows) {
        for (const int variant : {0, 1, 2, 3}) {
            const bool compacted = variant >= 2;
            const ZnMB2DT<float>& w = windows[variant % 2];
            SCOPED_TRACE(std::string(row.name) + (compacted ? ", on a compacted model" : "") +
                         ", window " + std::to_string(variant % 2));
            Session s(11);
            s.Add(2000);
            s.RemoveRandom(300);
            if (compacted) {
                s.model.Compact();
                s.RemoveRandom(100);
                s.Add(50);
            }
            const std::list<G2BsEntity*> want = s.model.GetElementsOverlapedOn(w);
            ASSERT_GT(want.size(), 20U);
            std::vector<G2BsEntity*> handed;
            s.model.ForEachOverlapedOn(w, [&](G2BsEntity* e) {
                handed.push_back(e);
                if (handed.size() == 10) {
                    row.change(s, e);
                }
            });
            ASSERT_EQ(handed.size(), 10U) << "the visit went on after the change";
            EXPECT_TRUE(std::equal(handed.begin(), handed.end(), want.begin()));
            s.Check("after the visit");
        }
    }
}

// An entity whose box the callable moves out of the window before its turn is not handed over
// (each is tested again as it is handed over, also after a walk of the address view).
TEST(ModelLayout, VisitsTestEachEntityAsItIsHandedOver)
{
    for (const bool compacted : {false, true}) {
        SCOPED_TRACE(compacted ? "compacted" : "as built");
        Session s(13);
        s.Add(2000);
        if (compacted) {
            s.RemoveRandom(500);
            s.model.Compact();
        }
        const ZnMB2DT<float> w = Box(0, 0, 30, 30);
        const std::list<G2BsEntity*> want = s.model.GetElementsOverlapedOn(w);
        ASSERT_GT(want.size(), 10U);
        auto* moved = static_cast<Probe*>(*std::next(want.begin(), 5));
        std::vector<G2BsEntity*> handed;
        s.model.ForEachOverlapedOn(w, [&](G2BsEntity* e) {
            if (handed.empty()) {
                moved->SetBox(500, 500, 501, 501);  // the host's own change, not told
            }
            handed.push_back(e);
        });
        std::vector<G2BsEntity*> expected(want.begin(), want.end());
        expected.erase(std::find(expected.begin(), expected.end(), moved));
        EXPECT_EQ(handed, expected);
    }
}

namespace {

// One object handed out by the factory every time, as a faulty factory might.
Probe*& SharedProbe()
{
    static Probe* probe = nullptr;
    return probe;
}

}  // namespace

// While Read stores entities, observers may look them up, remove them and compact: they see
// each stored entity held at once, though the table takes Read's entities in one pass.
TEST(ModelLayout, ObserversDuringReadSeeEveryEntityHeld)
{
    ASSERT_TRUE(modeltest::RegisterProbe());
    Session source(5);
    source.Add(500);
    std::ostringstream text;
    source.model.Write(text);

    UtG2DefaultModel model;
    std::vector<std::string> removed;
    int heard = 0;
    std::vector<std::string> log;
    modeltest::RecordingObserver observer("o", &log);
    observer.OnUpdate([&](const std::string&) {
        ++heard;
        const std::list<G2BsEntity*> all = model.GetAllElements();
        if (all.empty()) {
            return;
        }
        EXPECT_TRUE(model.Exist(all.back())) << "entity " << heard;
        if (heard % 50 == 0) {
            EXPECT_TRUE(model.Exist(all.front()));
            G2BsEntity* e = model.Remove(all.front());
            ASSERT_NE(e, nullptr);
            removed.push_back(static_cast<Probe*>(e)->Name());
            delete e;
            EXPECT_FALSE(model.Exist(all.front()));
        }
        if (heard % 120 == 0) {
            model.Compact();
        }
    });
    model.AddListener(&observer);
    std::istringstream is(text.str());
    model.Read(is);
    model.RemoveListener(&observer);
    EXPECT_FALSE(is.fail());
    std::vector<std::string> want = Names(source.expected);
    for (const std::string& name : removed) {
        want.erase(std::find(want.begin(), want.end(), name));
    }
    EXPECT_EQ(Names(model.GetAllElements()), want);
    for (G2BsEntity* e : model.GetAllElements()) {
        EXPECT_TRUE(model.Exist(e));
    }
    EXPECT_EQ(Names(model.GetElementsOverlapedOn(Box(-1, -1, 101, 101))), want);
}

TEST(ModelLayout, AFactoryThatRepeatsAnObjectGetsItHeldOnce)
{
    ASSERT_TRUE(BsRegisterClassName("ModelLayoutRepeated",
                                    [] { return static_cast<G2BsEntity*>(SharedProbe()); }));
    const int liveBefore = Probe::LiveCount();
    SharedProbe() = new Probe("shared", 0, 0, 1, 1);
    {
        UtG2DefaultModel model;
        std::istringstream is("3\nModelLayoutRepeated a 0 0 1 1 \nModelLayoutRepeated b 0 0 2 2 \n"
                              "ModelLayoutRepeated c 0 0 3 3 \n");
        model.Read(is);
        EXPECT_EQ(model.GetAllElements().size(), 1U);
        EXPECT_TRUE(model.Exist(SharedProbe()));
        EXPECT_EQ(model.GetElementsOverlapedOn(Box(0, 0, 1, 1)).size(), 1U);
    }  // deletes it once
    EXPECT_EQ(Probe::LiveCount(), liveBefore);
    SharedProbe() = nullptr;
}
