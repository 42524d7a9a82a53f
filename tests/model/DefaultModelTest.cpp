// SPDX-License-Identifier: MIT
// The default model: ownership, announcements, order of results, picking, copying, the box
// queries against a brute-force oracle, and the pointer table behind Exist and Remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "UtG2DefaultModel.h"

using modeltest::CountingObserver;
using modeltest::Ledger;
using modeltest::Names;
using modeltest::Probe;
using Strings = std::vector<std::string>;
using List = std::list<G2BsEntity*>;

namespace {

// Every test starts and ends with the same number of live probes: whatever a model took, it
// deleted or handed back (and the test deleted).
class DefaultModelTest : public ::testing::Test
{
protected:
    void SetUp() override { m_LiveAtStart = Probe::LiveCount(); }
    void TearDown() override { EXPECT_EQ(Probe::LiveCount(), m_LiveAtStart) << "leak"; }

    Probe* Make(const std::string& name, float x1 = 0, float y1 = 0, float x2 = 1, float y2 = 1)
    {
        return new Probe(name, x1, y1, x2, y2, &ledger);
    }
    int Live() const { return Probe::LiveCount() - m_LiveAtStart; }

    Ledger ledger;

private:
    int m_LiveAtStart = 0;
};

}  // namespace

TEST_F(DefaultModelTest, DestructorDeletesLastAddedFirst)
{
    {
        UtG2DefaultModel model;
        for (const char* name : {"A", "B", "C"}) {
            ASSERT_TRUE(model.Add(Make(name)));
        }
        EXPECT_EQ(Names(model.GetAllElements()), (Strings{"A", "B", "C"}));
        EXPECT_TRUE(ledger.destroyed.empty());
    }
    EXPECT_EQ(ledger.destroyed, (Strings{"C", "B", "A"}));
}

TEST_F(DefaultModelTest, AddAndRemoveOfAPointerAnnounceOnlyWhatChanged)
{
    UtG2DefaultModel model;
    CountingObserver observer;
    model.AddListener(&observer);

    EXPECT_FALSE(model.Add(static_cast<G2BsEntity*>(nullptr)));
    EXPECT_TRUE(observer.messages.empty());

    Probe* a = Make("A");
    Probe* b = Make("B");
    ASSERT_TRUE(model.Add(a));
    ASSERT_TRUE(model.Add(b));
    EXPECT_EQ(observer.messages, (Strings{"REDRAW", "REDRAW"}));

    // A pointer already held is refused: stored once, announced once, deleted once.
    EXPECT_FALSE(model.Add(a));
    EXPECT_EQ(observer.messages.size(), 2U);
    EXPECT_EQ(Names(model.GetAllElements()), (Strings{"A", "B"}));

    Probe stranger("S", 0, 0, 1, 1);
    EXPECT_EQ(model.Remove(&stranger), nullptr);
    EXPECT_EQ(model.Remove(static_cast<G2BsEntity*>(nullptr)), nullptr);
    EXPECT_EQ(observer.messages.size(), 2U);

    // Removal hands the entity back alive; the model no longer knows it.
    EXPECT_EQ(model.Remove(a), a);
    EXPECT_EQ(observer.messages.size(), 3U);
    EXPECT_FALSE(model.Exist(a));
    EXPECT_TRUE(model.Exist(b));
    EXPECT_EQ(model.Remove(a), nullptr);
    EXPECT_EQ(observer.messages.size(), 3U);
    EXPECT_TRUE(ledger.destroyed.empty());
    EXPECT_EQ(a->Name(), "A");

    // A misaligned pointer is no entity's: refused by Add, never held, never removed, and
    // never dereferenced; among them the bit pattern that marks a's erased table slot.
    for (G2BsEntity* entity : {static_cast<G2BsEntity*>(a), static_cast<G2BsEntity*>(b)}) {
        for (const std::uintptr_t offset : {1U, 3U, 7U}) {
            auto* odd = reinterpret_cast<G2BsEntity*>(  // NOLINT: never dereferenced
                reinterpret_cast<std::uintptr_t>(entity) + offset);
            EXPECT_FALSE(model.Add(odd));
            EXPECT_FALSE(model.Exist(odd));
            EXPECT_EQ(model.Remove(odd), nullptr);
        }
    }
    EXPECT_EQ(observer.messages.size(), 3U);
    EXPECT_EQ(Names(model.GetAllElements()), (Strings{"B"}));
    delete a;
}

TEST_F(DefaultModelTest, AddOfAReferenceStoresAClone)
{
    UtG2DefaultModel model;
    CountingObserver observer;
    model.AddListener(&observer);
    const Probe original("A", 1, 2, 3, 4, &ledger);

    EXPECT_TRUE(model.Add(original));
    EXPECT_FALSE(model.Exist(const_cast<Probe*>(&original)));
    EXPECT_EQ(Names(model.GetAllElements()), (Strings{"A'"}));
    EXPECT_EQ(observer.messages, (Strings{"REDRAW"}));
    EXPECT_EQ(model.GetAllElements().front()->GetBoundingBox().max.y, 4.0F);
}

TEST_F(DefaultModelTest, RefusedCloneIsDeletedAndReported)
{
    modeltest::RefusingModel model([](const Probe& p) { return p.Name() != "no'"; });
    CountingObserver observer;
    model.AddListener(&observer);
    const Probe refused("no", 0, 0, 1, 1, &ledger);
    const Probe accepted("yes", 0, 0, 1, 1, &ledger);

    EXPECT_FALSE(model.Add(refused));
    EXPECT_EQ(ledger.destroyed, Strings{"no'"});
    EXPECT_TRUE(observer.messages.empty());

    EXPECT_TRUE(model.Add(accepted));
    EXPECT_EQ(Names(model.GetAllElements()), Strings{"yes'"});
    EXPECT_EQ(Live(), 3);
}

TEST_F(DefaultModelTest, ObserversFindTheModelAlreadyChanged)
{
    UtG2DefaultModel model;
    Strings log;
    modeltest::RecordingObserver first("first", &log);
    modeltest::RecordingObserver second("second", &log);
    Probe* current = nullptr;
    first.OnUpdate([&](const std::string&) {
        log.push_back(std::string(model.Exist(current) ? "held " : "not held ") +
                      std::to_string(model.GetAllElements().size()) + " " + current->Name());
    });
    model.AddListener(&first);
    model.AddListener(&second);

    current = Make("A");
    model.Add(current);
    Probe* b = Make("B");
    current = b;
    model.Add(b);
    model.Remove(b);
    EXPECT_EQ(log, (Strings{"first:REDRAW", "held 1 A", "second:REDRAW", "first:REDRAW",
                            "held 2 B", "second:REDRAW", "first:REDRAW", "not held 1 B",
                            "second:REDRAW"}));
    delete b;
}

TEST_F(DefaultModelTest, QueriesKeepModelOrder)
{
    UtG2DefaultModel model;
    // Inserted in an order unrelated to position, so a result sorted by anything else shows.
    model.Add(Make("far", 8, 8, 9, 9));
    model.Add(Make("left", 0, 0, 1, 1));
    model.Add(Make("big", -5, -5, 20, 20));
    model.Add(Make("touching", 3, 0, 4, 1));  // shares the edge x = 3 with the query
    model.Add(Make("middle", 1, 1, 2, 2));
    model.Add(Make("same", 0, 0, 3, 3));

    const ZnMB2DT<float> query = [] {
        ZnMB2DT<float> box;
        box.Extend(0, 0);
        box.Extend(3, 3);
        return box;
    }();
    EXPECT_EQ(Names(model.GetElementsOverlapedOn(query)),
              (Strings{"left", "big", "touching", "middle", "same"}));
    EXPECT_EQ(Names(model.GetElementsIncludedIn(query)), (Strings{"left", "middle", "same"}));
    EXPECT_EQ(Names(model.GetAllElements()),
              (Strings{"far", "left", "big", "touching", "middle", "same"}));
}

TEST_F(DefaultModelTest, RemoveByBoxTakesWhatLiesInsideSilently)
{
    UtG2DefaultModel model;
    CountingObserver observer;
    model.Add(Make("A", 0, 0, 1, 1));
    model.Add(Make("out", 5, 5, 11, 6));
    model.Add(Make("B", 0, 0, 10, 10));  // edges coincide with the box
    model.Add(Make("C", 10, 10, 10, 10));
    model.Add(Make("out2", -1, 0, 1, 1));
    model.AddListener(&observer);

    EXPECT_TRUE(model.Remove(20.0F, 20.0F, 30.0F, 30.0F).empty());
    EXPECT_EQ(model.GetAllElements().size(), 5U);

    List removed = model.Remove(0.0F, 0.0F, 10.0F, 10.0F);
    EXPECT_EQ(Names(removed), (Strings{"A", "B", "C"}));
    EXPECT_EQ(Names(model.GetAllElements()), (Strings{"out", "out2"}));
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(ledger.destroyed.empty());
    for (G2BsEntity* entity : removed) {
        EXPECT_FALSE(model.Exist(entity));
        EXPECT_EQ(model.Remove(entity), nullptr);
        delete entity;
    }
}

TEST_F(DefaultModelTest, PickReturnsTheFirstHitWithoutAskingLaterOnes)
{
    UtG2DefaultModel model;
    EXPECT_EQ(model.GetElementsPickedBy(ZnV2DT<float>(0, 0)), nullptr);

    Probe* miss = Make("miss", 5, 5, 6, 6);
    Probe* first = Make("first", 0, 0, 2, 2);
    Probe* second = Make("second", 1, 1, 3, 3);
    model.Add(miss);
    model.Add(first);
    model.Add(second);

    EXPECT_EQ(model.GetElementsPickedBy(ZnV2DT<float>(1.5F, 1.5F)), first);
    EXPECT_EQ(miss->PickCalls(), 1);
    EXPECT_EQ(first->PickCalls(), 1);
    EXPECT_EQ(second->PickCalls(), 0);

    EXPECT_EQ(model.GetElementsPickedBy(ZnV2DT<float>(3, 3)), second);
    EXPECT_EQ(model.GetElementsPickedBy(ZnV2DT<float>(9, 9)), nullptr);
    EXPECT_EQ(second->PickCalls(), 2);
}

TEST_F(DefaultModelTest, CloseToIsAlwaysEmpty)
{
    UtG2DefaultModel model;
    EXPECT_TRUE(model.GetElementsCloseTo(ZnV2DT<float>(0, 0), 1.0F).empty());
    model.Add(Make("A", 0, 0, 1, 1));
    EXPECT_TRUE(model.GetElementsCloseTo(ZnV2DT<float>(0.5F, 0.5F), 1e30F).empty());
    EXPECT_TRUE(model.GetElementsCloseTo(ZnV2DT<float>(0.5F, 0.5F), -1.0F).empty());
}

TEST_F(DefaultModelTest, CopyConstructionClonesInOrderAndAnnouncesNothing)
{
    auto source = std::make_unique<UtG2DefaultModel>();
    CountingObserver observer;
    source->Add(Make("A"));
    source->Add(Make("B"));
    source->AddListener(&observer);

    auto copy = std::make_unique<UtG2DefaultModel>(*source);
    EXPECT_EQ(Names(copy->GetAllElements()), (Strings{"A'", "B'"}));
    for (G2BsEntity* entity : copy->GetAllElements()) {
        EXPECT_FALSE(source->Exist(entity));
        EXPECT_TRUE(copy->Exist(entity));
    }
    EXPECT_TRUE(observer.messages.empty());

    // Each model deletes its own entities, whichever goes first.
    source.reset();
    EXPECT_EQ(ledger.destroyed, (Strings{"B", "A"}));
    EXPECT_EQ(Names(copy->GetAllElements()), (Strings{"A'", "B'"}));
    copy.reset();
    EXPECT_EQ(ledger.destroyed, (Strings{"B", "A", "B'", "A'"}));
}

TEST_F(DefaultModelTest, AssignmentReplacesTheTargetsEntitiesWithClones)
{
    for (const bool sourceGoesFirst : {true, false}) {
        SCOPED_TRACE(sourceGoesFirst ? "source destroyed first" : "target destroyed first");
        ledger.destroyed.clear();
        auto source = std::make_unique<UtG2DefaultModel>();
        auto target = std::make_unique<UtG2DefaultModel>();
        CountingObserver observer;
        source->Add(Make("A"));
        source->Add(Make("B"));
        target->Add(Make("X"));
        target->Add(Make("Y"));
        target->Add(Make("Z"));
        source->AddListener(&observer);
        target->AddListener(&observer);

        *target = *source;
        EXPECT_EQ(ledger.destroyed, (Strings{"Z", "Y", "X"}));
        EXPECT_EQ(Names(target->GetAllElements()), (Strings{"A'", "B'"}));
        EXPECT_EQ(Names(source->GetAllElements()), (Strings{"A", "B"}));
        EXPECT_TRUE(observer.messages.empty());

        // The target took the source's observers (just one here), not its own plus those.
        target->NotityAll("REDRAW");
        EXPECT_EQ(observer.messages.size(), 1U);

        ledger.destroyed.clear();
        if (sourceGoesFirst) {
            source.reset();
            target.reset();
            EXPECT_EQ(ledger.destroyed, (Strings{"B", "A", "B'", "A'"}));
        } else {
            target.reset();
            source.reset();
            EXPECT_EQ(ledger.destroyed, (Strings{"B'", "A'", "B", "A"}));
        }
    }
}

TEST_F(DefaultModelTest, SelfAssignmentAndEmptySourceAssignment)
{
    UtG2DefaultModel model;
    CountingObserver observer;
    Probe* a = Make("A");
    model.Add(a);
    model.AddListener(&observer);

    UtG2DefaultModel& self = model;
    model = self;
    EXPECT_EQ(model.GetAllElements(), List{a});
    EXPECT_TRUE(ledger.destroyed.empty());
    EXPECT_TRUE(observer.messages.empty());

    model = UtG2DefaultModel();
    EXPECT_EQ(ledger.destroyed, Strings{"A"});
    EXPECT_TRUE(model.GetAllElements().empty());
    EXPECT_FALSE(model.Exist(a));  // the pointer table was emptied with the list
    model.NotityAll("REDRAW");
    EXPECT_TRUE(observer.messages.empty()) << "the empty source had no observers";
}

// The three box queries against plain loops, on a small integer grid so that touching edges,
// zero-size boxes and equal boxes are common. Some entity and query boxes are inverted
// (min > max) or reset: the tests work on min and max as stored.
TEST_F(DefaultModelTest, BoxQueriesMatchABruteForceOracle)
{
    std::mt19937 random(20240611U);
    std::uniform_int_distribution<int> coordinate(-10, 10);
    std::uniform_int_distribution<int> kind(0, 9);
    auto randomBox = [&] {
        ZnMB2DT<float> box;
        const int k = kind(random);
        if (k == 0) {
            return box;  // reset: the origin
        }
        const auto x1 = static_cast<float>(coordinate(random));
        const auto y1 = static_cast<float>(coordinate(random));
        if (k == 1) {
            box.Extend(x1, y1);  // a single point
            return box;
        }
        const auto x2 = static_cast<float>(coordinate(random));
        const auto y2 = static_cast<float>(coordinate(random));
        if (k == 2) {  // stored as given, possibly inverted
            box.min = ZnV2DT<float>(x1, y1);
            box.max = ZnV2DT<float>(x2, y2);
            box.valid = true;
            return box;
        }
        box.Extend(x1, y1);
        box.Extend(x2, y2);
        return box;
    };
    auto inside = [](const ZnMB2DT<float>& outer, float x, float y) {
        return outer.min.x <= x && x <= outer.max.x && outer.min.y <= y && y <= outer.max.y;
    };
    auto overlaps = [](const ZnMB2DT<float>& q, const ZnMB2DT<float>& e) {
        return q.max.x >= e.min.x && e.max.x >= q.min.x && q.max.y >= e.min.y &&
               e.max.y >= q.min.y;
    };
    auto includes = [&](const ZnMB2DT<float>& q, const ZnMB2DT<float>& e) {
        return inside(q, e.min.x, e.min.y) && inside(q, e.max.x, e.max.y);
    };

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        UtG2DefaultModel model;
        std::vector<G2BsEntity*> entities;
        for (int i = 0; i < 60; ++i) {
            const ZnMB2DT<float> box = randomBox();
            auto* probe = new Probe(std::to_string(i), 0, 0, 0, 0);
            probe->SetBox(box.min.x, box.min.y, box.max.x, box.max.y);
            entities.push_back(probe);
            model.Add(probe);
        }
        for (int q = 0; q < 25; ++q) {
            const ZnMB2DT<float> query = randomBox();
            List expectOverlap;
            List expectInside;
            List expectKept;
            for (G2BsEntity* e : entities) {
                if (overlaps(query, e->GetBoundingBox())) {
                    expectOverlap.push_back(e);
                }
                (includes(query, e->GetBoundingBox()) ? expectInside : expectKept).push_back(e);
            }
            ASSERT_EQ(model.GetElementsOverlapedOn(query), expectOverlap);
            ASSERT_EQ(model.GetElementsIncludedIn(query), expectInside);

            const ZnV2DT<float> point(static_cast<float>(coordinate(random)),
                                      static_cast<float>(coordinate(random)));
            G2BsEntity* expectPicked = nullptr;
            for (G2BsEntity* e : entities) {
                if (inside(e->GetBoundingBox(), point.x, point.y)) {
                    expectPicked = e;
                    break;
                }
            }
            ASSERT_EQ(model.GetElementsPickedBy(point), expectPicked);
        }

        // Remove by box with one last query: the same selection, the rest kept in order.
        const ZnMB2DT<float> query = randomBox();
        List expectRemoved;
        List expectKept;
        for (G2BsEntity* e : entities) {
            (includes(query, e->GetBoundingBox()) ? expectRemoved : expectKept).push_back(e);
        }
        const List removed = model.Remove(query);
        ASSERT_EQ(removed, expectRemoved);
        ASSERT_EQ(model.GetAllElements(), expectKept);
        for (G2BsEntity* e : removed) {
            ASSERT_FALSE(model.Exist(e));
            delete e;
        }
        for (G2BsEntity* e : expectKept) {
            ASSERT_TRUE(model.Exist(e));
        }
    }
}

// Exist and Remove(p) rest on a hash table of the held pointers: many adds make it grow, many
// removals shift entries back into the holes. A wrong shift loses or strands entries, which
// shows as a held entity reported absent or a removed one still found.
TEST_F(DefaultModelTest, ExistAndRemoveStayExactThroughManyAddsAndRemoves)
{
    constexpr int kCount = 10000;
    UtG2DefaultModel model;
    std::vector<G2BsEntity*> all;
    for (int i = 0; i < kCount; ++i) {
        auto* probe = new Probe(std::to_string(i), 0, 0, 1, 1);
        all.push_back(probe);
        ASSERT_TRUE(model.Add(probe));
    }

    std::mt19937 random(7U);
    std::vector<G2BsEntity*> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::vector<G2BsEntity*> removed(shuffled.begin(), shuffled.begin() + kCount / 2);
    for (G2BsEntity* e : removed) {
        ASSERT_EQ(model.Remove(e), e);
    }

    std::vector<bool> isRemoved(kCount, false);
    for (G2BsEntity* e : removed) {
        isRemoved[static_cast<std::size_t>(std::stoi(static_cast<Probe*>(e)->Name()))] = true;
    }
    List expected;
    for (int i = 0; i < kCount; ++i) {
        const bool gone = isRemoved[static_cast<std::size_t>(i)];
        ASSERT_EQ(model.Exist(all[static_cast<std::size_t>(i)]), !gone) << "entity " << i;
        if (!gone) {
            expected.push_back(all[static_cast<std::size_t>(i)]);
        }
    }
    ASSERT_EQ(model.GetAllElements(), expected);

    // Put every removed one back (a held one is refused), then take everything out in a
    // different random order.
    for (G2BsEntity* e : removed) {
        ASSERT_TRUE(model.Add(e));
        expected.push_back(e);
    }
    ASSERT_FALSE(model.Add(all.front()));
    ASSERT_EQ(model.GetAllElements(), expected);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
        ASSERT_EQ(model.Remove(shuffled[i]), shuffled[i]);
        ASSERT_EQ(model.Remove(shuffled[i]), nullptr);
        if (i % 997 == 0) {
            for (std::size_t j = i + 1; j < shuffled.size(); ++j) {
                ASSERT_TRUE(model.Exist(shuffled[j]));
            }
        }
        delete shuffled[i];
    }
    EXPECT_TRUE(model.GetAllElements().empty());
}

namespace {

// An entity whose Clone hands out one shared copy on every call: a broken Clone, but the
// model must still delete that copy only once.
class RepeatingCloneProbe : public Probe
{
public:
    RepeatingCloneProbe(std::string name, Probe** shared, Ledger* ledger)
        : Probe(std::move(name), 0, 0, 1, 1, ledger), m_Shared(shared)
    {
    }
    G2BsEntity* Clone() const override
    {
        if (*m_Shared == nullptr) {
            *m_Shared = static_cast<Probe*>(Probe::Clone());
        }
        return *m_Shared;
    }

private:
    Probe** m_Shared;
};

// A derived model whose Add stores the entity and still reports false.
class KeepsButRefusesModel : public UtG2DefaultModel
{
public:
    using UtG2DefaultModel::Add;
    bool Add(G2BsEntity* entity) override
    {
        UtG2DefaultModel::Add(entity);
        return false;
    }
};

}  // namespace

// Regression: copying used to delete a clone that the copy already held when Clone repeated
// a pointer, leaving the copy with a dangling entity (a double delete at destruction).
TEST_F(DefaultModelTest, CopyingDeletesARepeatedCloneNever)
{
    Probe* sharedForCopy = nullptr;
    Probe* sharedForAssignment = nullptr;
    UtG2DefaultModel source;
    source.Add(new RepeatingCloneProbe("A", &sharedForCopy, &ledger));
    source.Add(new RepeatingCloneProbe("B", &sharedForCopy, &ledger));
    {
        UtG2DefaultModel copy(source);
        EXPECT_EQ(copy.GetAllElements(), List{sharedForCopy});
    }
    EXPECT_EQ(ledger.destroyed, Strings{"A'"});

    UtG2DefaultModel assigned;
    source.Add(new RepeatingCloneProbe("C", &sharedForAssignment, &ledger));
    source.Add(new RepeatingCloneProbe("D", &sharedForAssignment, &ledger));
    sharedForCopy = nullptr;
    assigned = source;
    EXPECT_EQ(Names(assigned.GetAllElements()), (Strings{"A'", "C'"}));
}

// Regression guard: an entity that a derived Add kept is never deleted on the strength of a
// false result alone, neither by Add of a reference nor by Read.
TEST_F(DefaultModelTest, EntityKeptByAnAddThatReportsFailureStaysAlive)
{
    ASSERT_TRUE(modeltest::RegisterProbe());
    KeepsButRefusesModel model;
    const Probe original("A", 0, 0, 1, 1, &ledger);
    EXPECT_FALSE(model.Add(original));
    EXPECT_EQ(Names(model.GetAllElements()), Strings{"A'"});
    EXPECT_TRUE(ledger.destroyed.empty());

    std::istringstream in("1\nModelTestProbe r 0 0 1 1\n");
    model.Read(in);
    EXPECT_EQ(Names(model.GetAllElements()), Strings{"r"});
    EXPECT_EQ(Live(), 2);
}

namespace {

// An entity whose Clone fails in one of two ways: it returns null, or its own address.
class FailingCloneProbe : public Probe
{
public:
    enum class Way
    {
        Null,
        Itself
    };
    FailingCloneProbe(std::string name, Way way, Ledger* ledger)
        : Probe(std::move(name), 0, 0, 1, 1, ledger), m_Way(way)
    {}
    G2BsEntity* Clone() const override
    {
        return m_Way == Way::Null ? nullptr : const_cast<FailingCloneProbe*>(this);
    }

private:
    Way m_Way;
};

}  // namespace

// Regression: a Clone that returned its own source made the copy hold the source's entity, so
// two models owned it (a double delete when both were destroyed); a null Clone vanished from a
// copy without a word. Both are failed clones: nothing is stored for them, the source keeps
// its entity, and Add of a reference says false.
TEST_F(DefaultModelTest, FailedClonesStoreNothing)
{
    for (const auto way : {FailingCloneProbe::Way::Null, FailingCloneProbe::Way::Itself}) {
        SCOPED_TRACE(way == FailingCloneProbe::Way::Null ? "null" : "itself");
        auto source = std::make_unique<UtG2DefaultModel>();
        source->Add(Make("A"));
        auto* failing = new FailingCloneProbe("F", way, &ledger);
        source->Add(failing);
        source->Add(Make("B"));

        auto copy = std::make_unique<UtG2DefaultModel>(*source);
        EXPECT_EQ(Names(copy->GetAllElements()), (Strings{"A'", "B'"}));
        EXPECT_FALSE(copy->Exist(failing));

        UtG2DefaultModel assigned;
        assigned.Add(Make("old"));
        assigned = *source;
        EXPECT_EQ(Names(assigned.GetAllElements()), (Strings{"A'", "B'"}));

        UtG2DefaultModel added;
        EXPECT_FALSE(added.Add(static_cast<const G2BsEntity&>(*failing)));
        EXPECT_TRUE(added.GetAllElements().empty());

        copy.reset();  // in any order of destruction each entity is deleted once
        source.reset();
        EXPECT_EQ(Live(), 2);  // the assigned model's clones
    }
}

// Refresh on the default model: nothing to refresh, so it tells whether the model holds the
// entity, through the abstract model too, and announces nothing.
TEST_F(DefaultModelTest, RefreshTellsWhetherTheModelHoldsTheEntity)
{
    UtG2DefaultModel model;
    CountingObserver observer;
    Probe* held = Make("A");
    model.Add(held);
    model.AddListener(&observer);
    Probe stranger("S", 0, 0, 1, 1);
    UtG2AbstractModel& abstract = model;
    struct Row
    {
        const char* name;
        G2BsEntity* entity;
        bool expected;
    };
    const Row rows[] = {
        {"held", held, true}, {"not held", &stranger, false}, {"null", nullptr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model.Refresh(row.entity), row.expected);
        EXPECT_EQ(abstract.Refresh(row.entity), row.expected);
    }
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_EQ(Names(model.GetAllElements()), (Strings{"A"}));
    model.RemoveListener(&observer);
}

// Assignment stores every clone through the virtual Add; when that Add throws part way, the
// target keeps its former entities and observers, every clone is deleted, and nobody heard
// anything.
TEST_F(DefaultModelTest, AssignmentThatFailsInAddLeavesTheModelAsItWas)
{
    class Failing : public UtG2DefaultModel
    {
    public:
        using UtG2DefaultModel::Add;
        bool Add(G2BsEntity* entity) override
        {
            if (failAt >= 0 && adds++ == failAt) {
                throw std::runtime_error("host Add");
            }
            return UtG2DefaultModel::Add(entity);
        }
        int failAt = -1;
        int adds = 0;
    };
    UtG2DefaultModel source;
    for (const char* name : {"A", "B", "C"}) {
        source.Add(Make(name));
    }
    for (const int failAt : {0, 1, 2}) {
        SCOPED_TRACE("Add throws at clone " + std::to_string(failAt));
        Failing target;
        target.Add(Make("X"));
        target.Add(Make("Y"));
        CountingObserver observer;
        target.AddListener(&observer);
        target.failAt = failAt;
        target.adds = 0;
        const int live = Live();
        EXPECT_THROW(static_cast<UtG2DefaultModel&>(target) = source, std::runtime_error);
        EXPECT_EQ(Names(target.GetAllElements()), (Strings{"X", "Y"}));
        EXPECT_EQ(Live(), live) << "every clone deleted";
        EXPECT_TRUE(observer.messages.empty());
        // Still this model's observer, and the model works on.
        target.failAt = -1;
        ASSERT_TRUE(target.Add(Make("Z")));
        EXPECT_EQ(observer.messages.size(), 1U);
        EXPECT_EQ(target.GetElementsOverlapedOn(0, 0, 1, 1).size(), 3U);
        target.RemoveListener(&observer);
    }
}
