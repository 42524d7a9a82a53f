// SPDX-License-Identifier: MIT
// Model-based randomised test of UtG2DefaultModel. Long seeded sequences of every model
// operation run against a real model and against a plain oracle: the expected entities in
// order (with the shape each one is), query answers computed by brute force on whole-number
// boxes, and the expected "REDRAW" log simulated over the expected observer list. After every
// step the model must hold the same entities in the same order, own exactly the live counted
// entities, and have told exactly the expected observers.
//
// Reproduce a failure with QRUTGEOM2D_RANDOM_SEED=<seed printed in the failure>;
// QRUTGEOM2D_RANDOM_STEPS sets the number of steps per seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BsObjectFactory.h"
#include "CountedShape.h"
#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"
#include "VrRegion2D.h"

#if defined(__SANITIZE_ADDRESS__)
#define QRUTGEOM2D_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRUTGEOM2D_TEST_SANITIZED 1
#endif
#endif

namespace {

// --- shapes as the oracle knows them -----------------------------------------------------

// Three kinds the oracle knows field by field, and every shape of the shape list, made from
// its name through the factory and moved to a random place, whose box and text the oracle
// takes from the entity when it is made.
enum class Kind { Segment, Rectangle, Circle, Listed };

struct Box
{
    float x0, y0, x1, y1;
};

struct Shape
{
    Kind kind = Kind::Segment;
    float v[4] = {0.0F, 0.0F, 0.0F, 0.0F};  // x1 y1 x2 y2, or cx cy r (v[3] unused)
    float tolerance = 0.5F;
    bool counted = false;  // made as a CountedCircle
    std::string name;      // a listed shape: its name, its text and its box
    std::string text;
    Box box = {0.0F, 0.0F, 0.0F, 0.0F};
};

using CountedCircle = Counted<ExCircle>;

G2BsEntity* MakeListed(const std::string& name, float dx, float dy)
{
    auto* shape = dynamic_cast<ExShape*>(static_cast<G2BsEntity*>(BsCreateObjectByClassName(name.c_str())));
    if (shape != nullptr) {
        shape->MoveBy(dx, dy);
    }
    return shape;
}

G2BsEntity* Make(const Shape& s, int* live)
{
    switch (s.kind) {
    case Kind::Listed:
        return MakeListed(s.name, s.v[0], s.v[1]);
    case Kind::Segment:
        return new ExSegment(s.v[0], s.v[1], s.v[2], s.v[3], s.tolerance);
    case Kind::Rectangle:
        return new ExRectangle(s.v[0], s.v[1], s.v[2], s.v[3], s.tolerance);
    case Kind::Circle:
        break;
    }
    if (s.counted) {
        return new CountedCircle(live, s.v[0], s.v[1], s.v[2], s.tolerance);
    }
    return new ExCircle(s.v[0], s.v[1], s.v[2], s.tolerance);
}

// The text an entity of this shape writes; coordinates are whole numbers and tolerances
// short binary fractions, so the default stream format gives the same digits.
std::string TextOf(const Shape& s)
{
    if (s.kind == Kind::Listed) {
        return s.text;
    }
    static const char* const names[] = {"Segment", "Rectangle", "Circle"};
    std::ostringstream os;
    os << names[static_cast<int>(s.kind)];
    const int fields = s.kind == Kind::Circle ? 3 : 4;
    for (int i = 0; i < fields; ++i) {
        os << ' ' << s.v[i];
    }
    os << ' ' << s.tolerance;
    return os.str();
}

std::string TextOf(G2BsEntity* entity)
{
    std::ostringstream os;
    entity->Write(os);
    return os.str();
}

Box BoxOf(const Shape& s)
{
    if (s.kind == Kind::Listed) {
        return s.box;
    }
    if (s.kind == Kind::Circle) {
        const float r = std::fabs(s.v[2]);
        return {s.v[0] - r, s.v[1] - r, s.v[0] + r, s.v[1] + r};
    }
    return {std::min(s.v[0], s.v[2]), std::min(s.v[1], s.v[3]), std::max(s.v[0], s.v[2]),
            std::max(s.v[1], s.v[3])};
}

bool Overlap(const Box& q, const Box& e)
{
    return e.x0 <= q.x1 && q.x0 <= e.x1 && e.y0 <= q.y1 && q.y0 <= e.y1;
}

bool Inside(const Box& q, const Box& e)
{
    return q.x0 <= e.x0 && e.x1 <= q.x1 && q.y0 <= e.y0 && e.y1 <= q.y1;
}

// --- observers and the notification oracle -----------------------------------------------

using Log = std::vector<std::pair<int, std::string>>;

enum class Action { None, Register, Unregister, Reregister };

// What a probe does, once, during its next Update.
struct Arm
{
    Action action = Action::None;
    int target = 0;
};

class Probe : public UtG2Observer
{
public:
    Probe(int id, Log* log, std::vector<std::unique_ptr<Probe>>* all)
        : m_Id(id), m_Log(log), m_All(all)
    {
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() override = default;

    void Update(const std::string& message) override
    {
        m_Log->emplace_back(m_Id, message);
        const Arm arm = std::exchange(m_Arm, Arm{});
        Probe* target = (*m_All)[static_cast<std::size_t>(arm.target)].get();
        switch (arm.action) {
        case Action::None:
            break;
        case Action::Register:
            m_Model->AddListener(target);
            break;
        case Action::Unregister:
            m_Model->RemoveListener(target);
            break;
        case Action::Reregister:
            m_Model->RemoveListener(target);
            m_Model->AddListener(target);
            break;
        }
    }

    UtG2AbstractModel* m_Model = nullptr;  ///< the model this probe acts on when armed
    Arm m_Arm;

private:
    int m_Id;
    Log* m_Log;
    std::vector<std::unique_ptr<Probe>>* m_All;
};

struct Held
{
    G2BsEntity* entity;
    Shape shape;
};

// What a model should be: its entities in order and its observer registrations in order.
struct Expected
{
    std::vector<Held> items;
    std::vector<int> listeners;
};

// One pass of NotityAll over `listeners`, with the probes' one-shot actions.
void SimulatePass(std::vector<int>& listeners, std::vector<Arm>& arms, Log& log)
{
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        const int id = listeners[i];
        log.emplace_back(id, "REDRAW");
        const Arm arm = std::exchange(arms[static_cast<std::size_t>(id)], Arm{});
        const auto removeEarliest = [&](int target) {
            const auto it = std::find(listeners.begin(), listeners.end(), target);
            if (it != listeners.end()) {
                const auto at = static_cast<std::size_t>(it - listeners.begin());
                listeners.erase(it);
                if (at < i) {
                    --i;
                }
            }
        };
        switch (arm.action) {
        case Action::None:
            break;
        case Action::Register:
            listeners.push_back(arm.target);
            break;
        case Action::Unregister:
            removeEarliest(arm.target);
            break;
        case Action::Reregister:
            removeEarliest(arm.target);
            listeners.push_back(arm.target);
            break;
        }
    }
}

std::string ModelText(const std::vector<Held>& items)
{
    std::ostringstream os;
    os << items.size() << "\n";
    for (const Held& h : items) {
        os << TextOf(h.shape) << " \n";
    }
    return os.str();
}

std::string Print(const Log& log)
{
    std::ostringstream os;
    for (const auto& [id, message] : log) {
        os << id << ':' << message << ' ';
    }
    return os.str();
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

// --- one randomised run -------------------------------------------------------------------

constexpr int kProbes = 6;
constexpr int kOutsiderProbe = kProbes;  // listens to read-back models only, never armed
constexpr std::size_t kMaxHeld = 40;
constexpr std::size_t kMaxLoose = 16;

class RandomRun
{
public:
    explicit RandomRun(std::uint64_t seed) : m_Rng(seed)
    {
        for (int i = 0; i <= kProbes; ++i) {
            m_Probes.push_back(std::make_unique<Probe>(i, &m_Log, &m_Probes));
        }
        m_Arms.resize(m_Probes.size());
        m_Model = std::make_unique<UtG2DefaultModel>();
        Aim(m_Model.get());
    }
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;
    ~RandomRun()
    {
        m_Model.reset();
        m_Loose.clear();
    }

    // Runs `steps` random operations; stops at the first failed check.
    void Run(std::uint64_t steps)
    {
        for (std::uint64_t step = 0; step < steps; ++step) {
            m_Op = "?";
            Step();
            CheckModel();
            m_SizeSum += m_Expect.items.size();
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "failed at step " << step << " (" << m_Op << ")";
                return;
            }
        }
        m_Model.reset();
        m_Loose.clear();
        EXPECT_EQ(m_Live, 0) << "counted entities leaked or deleted twice";
    }

    double MeanSize(std::uint64_t steps) const
    {
        return static_cast<double>(m_SizeSum) / static_cast<double>(steps);
    }

private:
    // --- random choices ---
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(m_Rng() % n); }
    std::size_t Index(std::size_t size) { return static_cast<std::size_t>(m_Rng() % size); }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }
    float Coord() { return static_cast<float>(static_cast<int>(Below(25)) - 4); }
    float HalfCoord() { return Coord() + (Chance(50) ? 0.5F : 0.0F); }

    Shape RandomShape()
    {
        Shape s;
        if (Chance(15)) {
            // A listed shape, of any kind the list holds, at a random place.
            s.kind = Kind::Listed;
            s.name = ExShapeNames()[Index(ExShapeNames().size())];
            s.v[0] = Coord();
            s.v[1] = Coord();
            std::unique_ptr<G2BsEntity> made(MakeListed(s.name, s.v[0], s.v[1]));
            EXPECT_NE(made, nullptr) << s.name;
            if (made == nullptr) {
                s.kind = Kind::Segment;
                return s;
            }
            s.text = TextOf(made.get());
            const ZnMB2DT<float>& b = made->GetBoundingBox();
            // An empty box (a shape with no point) matches no query.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            s.box = b.valid ? Box{b.min.x, b.min.y, b.max.x, b.max.y} : Box{nan, nan, nan, nan};
            return s;
        }
        s.kind = static_cast<Kind>(Below(3));
        for (float& v : s.v) {
            v = Coord();
        }
        if (s.kind == Kind::Circle) {
            s.v[2] = static_cast<float>(static_cast<int>(Below(9)) - 2);  // negative radii too
            s.v[3] = 0.0F;
            s.counted = Chance(40);
        }
        static const float tolerances[] = {0.5F, 0.25F, 1.0F, 0.0F};
        s.tolerance = tolerances[Below(4)];
        return s;
    }

    // A box with whole-number corners, at most `side` wide and high (zero-size ones too).
    Box RandomBox(std::uint32_t side)
    {
        const float x = Coord();
        const float y = Coord();
        return {x, y, x + static_cast<float>(Below(side + 1)),
                y + static_cast<float>(Below(side + 1))};
    }

    // --- helpers ---
    void Aim(UtG2AbstractModel* model)
    {
        for (auto& probe : m_Probes) {
            probe->m_Model = model;
        }
    }

    // One notification pass over the model `e` describes was due.
    void ExpectOnePass(Expected& e)
    {
        Log expected;
        SimulatePass(e.listeners, m_Arms, expected);
        ExpectLog(expected);
    }

    void ExpectLog(const Log& expected)
    {
        EXPECT_EQ(Print(m_Log), Print(expected)) << "notifications differ";
        m_Log.clear();
    }

    // Checks that `model` holds entities with the shapes of `items`, in order, each a
    // different object from `not_these`, and takes its pointers into `items`.
    void Adopt(UtG2DefaultModel& model, std::vector<Held>& items,
               const std::vector<Held>& notThese)
    {
        const std::list<G2BsEntity*> all = model.GetAllElements();
        ASSERT_EQ(all.size(), items.size());
        std::size_t i = 0;
        for (G2BsEntity* entity : all) {
            EXPECT_EQ(TextOf(entity), TextOf(items[i].shape)) << "entity " << i;
            for (const Held& other : notThese) {
                EXPECT_NE(entity, other.entity) << "entity " << i << " is shared";
            }
            items[i].entity = entity;
            ++i;
        }
    }

    // The held entities whose box passes `test` against the query box, in model order.
    template <typename Test>
    std::list<G2BsEntity*> Matching(const Box& q, Test test) const
    {
        std::list<G2BsEntity*> out;
        for (const Held& h : m_Expect.items) {
            if (test(q, BoxOf(h.shape))) {
                out.push_back(h.entity);
            }
        }
        return out;
    }

    void CheckModel()
    {
        const std::list<G2BsEntity*> all = m_Model->GetAllElements();
        std::vector<G2BsEntity*> want;
        int counted = 0;
        for (const Held& h : m_Expect.items) {
            want.push_back(h.entity);
            counted += h.shape.counted ? 1 : 0;
            EXPECT_TRUE(m_Model->Exist(h.entity));
        }
        EXPECT_EQ(std::vector<G2BsEntity*>(all.begin(), all.end()), want);
        for (const auto& [entity, shape] : m_Loose) {
            EXPECT_FALSE(m_Model->Exist(entity.get()));
            counted += shape.counted ? 1 : 0;
        }
        EXPECT_FALSE(m_Model->Exist(nullptr));
        EXPECT_EQ(m_Live, counted) << "counted entities alive vs. held and loose";
        EXPECT_TRUE(m_Log.empty()) << "unexpected notifications: " << Print(m_Log);
        m_Log.clear();
    }

    // --- the operations ---
    void Step()
    {
        const std::uint32_t roll = Below(100);
        if (roll < 14) {
            AddFresh();
        } else if (roll < 18) {
            AddLoose();
        } else if (roll < 21) {
            AddRejected();
        } else if (roll < 27) {
            AddCopyOf();
        } else if (roll < 35) {
            RemoveOne();
        } else if (roll < 40) {
            RemoveByBox();
        } else if (roll < 52) {
            QueryBox();
        } else if (roll < 60) {
            Pick();
        } else if (roll < 62) {
            CloseTo();
        } else if (roll < 65) {
            WriteReadBack();
        } else if (roll < 69) {
            ReadIntoModel();
        } else if (roll < 72) {
            CopyModel();
        } else if (roll < 75) {
            AssignModel();
        } else if (roll < 84) {
            ChangeListeners();
        } else if (roll < 92) {
            ArmProbe();
        } else if (roll < 97) {
            DropLoose();
        } else if (roll < 99) {
            Compact();
        } else {
            m_Op = "notify";
            m_Model->NotityAll("REDRAW");
            ExpectOnePass(m_Expect);
        }
    }

    void AddFresh()
    {
        if (m_Expect.items.size() >= kMaxHeld) {
            RemoveOne();
            return;
        }
        m_Op = "Add(fresh)";
        const Shape s = RandomShape();
        G2BsEntity* entity = Make(s, &m_Live);
        EXPECT_TRUE(m_Model->Add(entity));
        m_Expect.items.push_back({entity, s});
        ExpectOnePass(m_Expect);
    }

    void AddLoose()
    {
        if (m_Loose.empty() || m_Expect.items.size() >= kMaxHeld) {
            AddRejected();
            return;
        }
        m_Op = "Add(loose)";
        const std::size_t at = Index(m_Loose.size());
        auto [entity, shape] = std::move(m_Loose[at]);
        m_Loose.erase(m_Loose.begin() + static_cast<std::ptrdiff_t>(at));
        G2BsEntity* raw = entity.release();
        EXPECT_TRUE(m_Model->Add(raw));
        m_Expect.items.push_back({raw, shape});
        ExpectOnePass(m_Expect);
    }

    // Null and an entity already held: refused, nothing stored or announced.
    void AddRejected()
    {
        if (m_Expect.items.empty() || Chance(30)) {
            m_Op = "Add(null)";
            EXPECT_FALSE(m_Model->Add(static_cast<G2BsEntity*>(nullptr)));
        } else {
            m_Op = "Add(held)";
            const Held& h = m_Expect.items[Index(m_Expect.items.size())];
            EXPECT_FALSE(m_Model->Add(h.entity));
        }
    }

    void AddCopyOf()
    {
        if (m_Expect.items.size() >= kMaxHeld) {
            RemoveOne();
            return;
        }
        m_Op = "Add(const&)";
        // The argument is a caller's object: a held entity, a loose one or a local one.
        std::unique_ptr<G2BsEntity> local;
        const G2BsEntity* argument = nullptr;
        Shape s;
        const std::uint32_t from = Below(3);
        if (from == 0 && !m_Expect.items.empty()) {
            const Held& h = m_Expect.items[Index(m_Expect.items.size())];
            argument = h.entity;
            s = h.shape;
        } else if (from == 1 && !m_Loose.empty()) {
            const auto& l = m_Loose[Index(m_Loose.size())];
            argument = l.first.get();
            s = l.second;
        } else {
            s = RandomShape();
            local.reset(Make(s, &m_Live));
            argument = local.get();
        }
        EXPECT_TRUE(m_Model->Add(*argument));
        const std::list<G2BsEntity*> all = m_Model->GetAllElements();
        ASSERT_EQ(all.size(), m_Expect.items.size() + 1);
        G2BsEntity* stored = all.back();
        EXPECT_NE(stored, argument);
        EXPECT_EQ(TextOf(stored), TextOf(s));
        m_Expect.items.push_back({stored, s});
        ExpectOnePass(m_Expect);
    }

    void RemoveOne()
    {
        const std::uint32_t which = Below(10);
        if (which < 7 && !m_Expect.items.empty()) {
            m_Op = "Remove(held)";
            const std::size_t at = Index(m_Expect.items.size());
            const Held h = m_Expect.items[at];
            EXPECT_EQ(m_Model->Remove(h.entity), h.entity);
            m_Expect.items.erase(m_Expect.items.begin() + static_cast<std::ptrdiff_t>(at));
            m_Loose.emplace_back(std::unique_ptr<G2BsEntity>(h.entity), h.shape);
            ExpectOnePass(m_Expect);
        } else if (which < 9 && !m_Loose.empty()) {
            m_Op = "Remove(loose)";
            G2BsEntity* loose = m_Loose[Index(m_Loose.size())].first.get();
            EXPECT_EQ(m_Model->Remove(loose), nullptr);
        } else {
            m_Op = "Remove(null)";
            EXPECT_EQ(m_Model->Remove(static_cast<G2BsEntity*>(nullptr)), nullptr);
        }
    }

    // The box of a query in one of its forms: box, four floats (corners in either order),
    // region (fields possibly swapped).
    template <typename BoxForm, typename FloatForm, typename RegionForm>
    std::list<G2BsEntity*> AskBox(const Box& q, BoxForm boxForm, FloatForm floatForm,
                                  RegionForm regionForm)
    {
        switch (Below(3)) {
        case 0: {
            ZnMB2DT<float> box;
            if (q.x0 != 0.0F || q.y0 != 0.0F || q.x1 != 0.0F || q.y1 != 0.0F || Chance(50)) {
                box.min.Set(q.x0, q.y0);
                box.max.Set(q.x1, q.y1);
                box.valid = true;
            }  // else the reset box, which acts as the point box at the origin
            return boxForm(box);
        }
        case 1:
            if (Chance(50)) {
                return floatForm(q.x0, q.y0, q.x1, q.y1);
            }
            return Chance(50) ? floatForm(q.x1, q.y1, q.x0, q.y0)
                              : floatForm(q.x0, q.y1, q.x1, q.y0);
        default: {
            VrRegion2D<double> region(q.x0, q.y0, q.x1, q.y1);
            if (Chance(30)) {
                std::swap(region.xMin, region.xMax);
            }
            if (Chance(30)) {
                std::swap(region.yMin, region.yMax);
            }
            return regionForm(region);
        }
        }
    }

    void RemoveByBox()
    {
        m_Op = "Remove(box)";
        const Box q = RandomBox(Chance(80) ? 6 : 24);
        const std::list<G2BsEntity*> want = Matching(q, Inside);
        UtG2DefaultModel& m = *m_Model;
        const std::list<G2BsEntity*> got = AskBox(
            q, [&](const ZnMB2DT<float>& b) { return m.Remove(b); },
            [&](float a, float b, float c, float d) { return m.Remove(a, b, c, d); },
            [&](const VrRegion2D<double>& r) { return m.Remove(r); });
        EXPECT_EQ(got, want);
        for (G2BsEntity* entity : got) {
            const auto it = std::find_if(m_Expect.items.begin(), m_Expect.items.end(),
                                         [&](const Held& h) { return h.entity == entity; });
            if (it == m_Expect.items.end()) {
                ADD_FAILURE() << "Remove(box) returned an entity the model did not hold";
                continue;
            }
            m_Loose.emplace_back(std::unique_ptr<G2BsEntity>(entity), it->shape);
            m_Expect.items.erase(it);
        }
    }

    void QueryBox()
    {
        const Box q = RandomBox(Chance(50) ? 6 : 24);
        UtG2DefaultModel& m = *m_Model;
        if (Chance(50)) {
            m_Op = "GetElementsOverlapedOn";
            EXPECT_EQ(AskBox(
                          q, [&](const ZnMB2DT<float>& b) { return m.GetElementsOverlapedOn(b); },
                          [&](float a, float b, float c, float d) {
                              return m.GetElementsOverlapedOn(a, b, c, d);
                          },
                          [&](const VrRegion2D<double>& r) { return m.GetElementsOverlapedOn(r); }),
                      Matching(q, Overlap));
        } else {
            m_Op = "GetElementsIncludedIn";
            EXPECT_EQ(AskBox(
                          q, [&](const ZnMB2DT<float>& b) { return m.GetElementsIncludedIn(b); },
                          [&](float a, float b, float c, float d) {
                              return m.GetElementsIncludedIn(a, b, c, d);
                          },
                          [&](const VrRegion2D<double>& r) { return m.GetElementsIncludedIn(r); }),
                      Matching(q, Inside));
        }
        // The visitor forms see exactly the list forms' entities, in the same order.
        ZnMB2DT<float> box;
        box.min.Set(q.x0, q.y0);
        box.max.Set(q.x1, q.y1);
        box.valid = true;
        std::list<G2BsEntity*> visited;
        const auto collect = [&visited](G2BsEntity* e) { visited.push_back(e); };
        m.ForEachOverlapedOn(box, collect);
        EXPECT_EQ(visited, Matching(q, Overlap)) << "ForEachOverlapedOn";
        visited.clear();
        m.ForEachIncludedIn(box, collect);
        EXPECT_EQ(visited, Matching(q, Inside)) << "ForEachIncludedIn";
    }

    // Re-lays the model's nodes: same contents, order and answers, no announcement.
    void Compact()
    {
        m_Op = "Compact";
        m_Model->Compact();
    }

    void Pick()
    {
        m_Op = "GetElementsPickedBy";
        const ZnV2DT<float> point(HalfCoord(), HalfCoord());
        G2BsEntity* want = nullptr;
        for (const Held& h : m_Expect.items) {
            if (h.entity->IsPicked(point)) {
                want = h.entity;
                break;
            }
        }
        G2BsEntity* got = Chance(50) ? m_Model->GetElementsPickedBy(point)
                                     : m_Model->GetElementsPickedBy(point.x, point.y);
        EXPECT_EQ(got, want);
    }

    void CloseTo()
    {
        m_Op = "GetElementsCloseTo";
        const float x = HalfCoord();
        const float y = HalfCoord();
        const float reach = static_cast<float>(Below(100));
        EXPECT_TRUE(m_Model->GetElementsCloseTo(x, y, reach).empty());
        EXPECT_TRUE(m_Model->GetElementsCloseTo(ZnV2DT<float>(x, y), reach).empty());
    }

    // Write, read into a fresh model, write again.
    void WriteReadBack()
    {
        m_Op = "Write/Read into a new model";
        std::stringstream text;
        m_Model->Write(text);
        ASSERT_EQ(text.str(), ModelText(m_Expect.items));
        UtG2DefaultModel back;
        back.AddListener(m_Probes[kOutsiderProbe].get());
        back.Read(text);
        EXPECT_FALSE(text.fail());
        std::vector<Held> items = m_Expect.items;
        Adopt(back, items, m_Expect.items);
        std::ostringstream again;
        back.Write(again);
        EXPECT_EQ(again.str(), text.str());
        ExpectLog(Log(m_Expect.items.size() + 1, {kOutsiderProbe, "REDRAW"}));
    }

    // Whitespace of any kind and amount between the tokens reads the same.
    std::string Respace(const std::string& text)
    {
        static const char* const gaps[] = {" ", "  ", "\t", "\n", "\r\n", " \n "};
        std::string out;
        for (char c : text) {
            if (c == ' ' || c == '\n') {
                out += Chance(70) ? std::string(1, c) : std::string(gaps[Below(6)]);
            } else {
                out += c;
            }
        }
        return out;
    }

    // Read into the model under test: whole texts, texts with other whitespace, and texts
    // that stop early (truncated, unknown class, bad number) after `keep` entities.
    void ReadIntoModel()
    {
        // Mostly the model's own text, so that the model keeps its size; else a new one.
        std::vector<Held> items;
        if (Chance(85)) {
            items = m_Expect.items;
        } else {
            const std::uint32_t count = Below(6);
            for (std::uint32_t i = 0; i < count; ++i) {
                items.push_back({nullptr, RandomShape()});
            }
        }
        for (Held& h : items) {
            h.shape.counted = false;  // read entities are made by the factory
        }
        const std::size_t n = items.size();
        std::string text = Respace(ModelText(items));
        bool complete = true;
        if (n > 0 && Chance(20)) {
            m_Op = "Read(damaged)";
            const std::size_t keep = n - 1 - Index(std::min<std::size_t>(n, 3));
            items.resize(keep);
            std::string body = ModelText(items);
            body.replace(0, body.find('\n'), std::to_string(n));
            static const char* const tails[] = {"", "Circle 1 2", "Bogus 1 2 3 4 0.5",
                                                "Segment 1 x 2 3 0.5", "Rectangle 1 2 3"};
            text = body + tails[Below(5)];
            complete = false;
        } else if (n == 0 && Chance(30)) {
            m_Op = "Read(negative count)";
            text = "-" + std::to_string(Below(1000)) + "\nCircle 1 2 3 0.5 \n";
        } else {
            m_Op = "Read";
        }
        std::istringstream is(text);
        m_Model->Read(is);
        EXPECT_EQ(is.fail(), !complete) << text;
        Adopt(*m_Model, items, {});
        m_Expect.items = items;
        Log expected;
        for (std::size_t i = 0; i <= items.size(); ++i) {
            SimulatePass(m_Expect.listeners, m_Arms, expected);
        }
        ExpectLog(expected);
    }

    void CopyModel()
    {
        m_Op = "copy construction";
        auto copy = std::make_unique<UtG2DefaultModel>(*m_Model);
        Expected e = m_Expect;
        Adopt(*copy, e.items, m_Expect.items);
        if (Chance(50) && e.items.size() < kMaxHeld) {
            Aim(copy.get());
            const Shape s = RandomShape();
            G2BsEntity* entity = Make(s, &m_Live);
            EXPECT_TRUE(copy->Add(entity));
            e.items.push_back({entity, s});
            ExpectOnePass(e);
            Aim(m_Model.get());
        }
        if (Chance(50)) {
            m_Model = std::move(copy);
            m_Expect = std::move(e);
            Aim(m_Model.get());
        }
    }

    void AssignModel()
    {
        if (Chance(20)) {
            m_Op = "self-assignment";
            UtG2DefaultModel& self = *m_Model;
            *m_Model = self;
            return;
        }
        m_Op = "assignment";
        // The source is a copy of the model or a new one, with a few entities more.
        UtG2DefaultModel source;
        Expected se;
        if (Chance(75)) {
            source = *m_Model;
            se = m_Expect;
            Adopt(source, se.items, m_Expect.items);
        }
        const std::uint32_t observers = Below(3);
        for (std::uint32_t i = 0; i < observers; ++i) {
            const int id = static_cast<int>(Below(kProbes));
            source.AddListener(m_Probes[static_cast<std::size_t>(id)].get());
            se.listeners.push_back(id);
        }
        Aim(&source);
        const std::uint32_t count = Below(4);
        for (std::uint32_t i = 0; i < count && se.items.size() < kMaxHeld; ++i) {
            const Shape s = RandomShape();
            G2BsEntity* entity = Make(s, &m_Live);
            EXPECT_TRUE(source.Add(entity));
            se.items.push_back({entity, s});
            ExpectOnePass(se);
        }
        Aim(m_Model.get());
        // The listeners an armed probe changed while source announced are source's now.
        *m_Model = source;
        m_Expect.listeners = se.listeners;
        m_Expect.items = se.items;
        Adopt(*m_Model, m_Expect.items, se.items);
    }

    void ChangeListeners()
    {
        const int id = static_cast<int>(Below(kProbes));
        if (Chance(55)) {
            m_Op = "AddListener";
            m_Model->AddListener(m_Probes[static_cast<std::size_t>(id)].get());
            m_Expect.listeners.push_back(id);
        } else {
            m_Op = "RemoveListener";
            m_Model->RemoveListener(m_Probes[static_cast<std::size_t>(id)].get());
            const auto it = std::find(m_Expect.listeners.begin(), m_Expect.listeners.end(), id);
            if (it != m_Expect.listeners.end()) {
                m_Expect.listeners.erase(it);
            }
        }
        // Keep the lists short enough that passes stay cheap.
        while (m_Expect.listeners.size() > 10) {
            const int first = m_Expect.listeners.front();
            m_Model->RemoveListener(m_Probes[static_cast<std::size_t>(first)].get());
            m_Expect.listeners.erase(m_Expect.listeners.begin());
        }
    }

    // The probe's next Update registers, unregisters or re-registers another probe (or
    // registers itself again): an observer may never remove its own registration.
    void ArmProbe()
    {
        m_Op = "arm";
        const int id = static_cast<int>(Below(kProbes));
        Arm arm;
        arm.action = static_cast<Action>(1 + Below(3));
        arm.target = static_cast<int>(Below(kProbes));
        if (arm.target == id && arm.action != Action::Register) {
            arm.target = (id + 1) % kProbes;
        }
        m_Probes[static_cast<std::size_t>(id)]->m_Arm = arm;
        m_Arms[static_cast<std::size_t>(id)] = arm;
    }

    void DropLoose()
    {
        m_Op = "delete loose";
        while (m_Loose.size() > kMaxLoose || (!m_Loose.empty() && Chance(30))) {
            m_Loose.erase(m_Loose.begin() + Index(m_Loose.size()));
        }
    }

    std::mt19937_64 m_Rng;
    Log m_Log;
    std::vector<std::unique_ptr<Probe>> m_Probes;
    std::vector<Arm> m_Arms;  // the oracle's copy of each probe's pending action
    int m_Live = 0;           // live CountedCircle instances
    // Declared after the probes and the counter: destroyed before them.
    std::vector<std::pair<std::unique_ptr<G2BsEntity>, Shape>> m_Loose;  // owned by the test
    std::unique_ptr<UtG2DefaultModel> m_Model;
    Expected m_Expect;
    const char* m_Op = "?";
    std::uint64_t m_SizeSum = 0;
};

TEST(ModelRandomised, MatchesOracleOverLongSequences)
{
    ASSERT_TRUE(RegisterExampleShapes());
#if defined(QRUTGEOM2D_TEST_SANITIZED)
    const std::uint64_t defaultSteps = 5000;  // sanitized builds run a shorter sequence
#else
    const std::uint64_t defaultSteps = 25000;
#endif
    const std::uint64_t steps = EnvNumber("QRUTGEOM2D_RANDOM_STEPS", defaultSteps);
    std::vector<std::uint64_t> seeds = {20261222, 7, 1234567, 99991};
    if (std::getenv("QRUTGEOM2D_RANDOM_SEED") != nullptr) {
        seeds = {EnvNumber("QRUTGEOM2D_RANDOM_SEED", 0)};
    }
    double meanSize = 0.0;
    for (const std::uint64_t seed : seeds) {
        SCOPED_TRACE("reproduce with QRUTGEOM2D_RANDOM_SEED=" + std::to_string(seed) +
                     " QRUTGEOM2D_RANDOM_STEPS=" + std::to_string(steps));
        RandomRun run(seed);
        run.Run(steps);
        meanSize += run.MeanSize(steps) / static_cast<double>(seeds.size());
        if (HasFailure()) {
            return;
        }
    }
    std::cout << "[ randomised ] " << seeds.size() * steps
              << " model steps checked, mean model size " << meanSize << "\n";
}

}  // namespace
