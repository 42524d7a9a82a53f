// SPDX-License-Identifier: MIT
// Observer registration and notification of the abstract model, observers of copied models,
// and the observer's tag.
#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

using modeltest::RecordingObserver;
using Log = std::vector<std::string>;

namespace {

// A default model that shows its observer list, as a host's subclass can.
class ListenerModel : public UtG2DefaultModel
{
public:
    const std::list<UtG2Observer*>& Listeners() const { return m_Listeners; }
};

class ObserverTest : public ::testing::Test
{
protected:
    Log log;
    RecordingObserver a{"A", &log};
    RecordingObserver b{"B", &log};
    RecordingObserver c{"C", &log};
    ListenerModel model;
};

}  // namespace

TEST_F(ObserverTest, RegistrationsAreNotifiedInOrderOncePerRegistration)
{
    model.NotityAll("REDRAW");
    EXPECT_TRUE(log.empty());

    model.AddListener(&a);
    model.AddListener(&b);
    model.AddListener(&a);
    model.AddListener(&c);
    model.NotityAll("any text");
    EXPECT_EQ(log, (Log{"A:any text", "B:any text", "A:any text", "C:any text"}));

    // Only the earliest registration goes; the later one keeps its place.
    log.clear();
    model.RemoveListener(&a);
    model.NotityAll("REDRAW");
    EXPECT_EQ(log, (Log{"B:REDRAW", "A:REDRAW", "C:REDRAW"}));

    // Unknown observers change nothing.
    log.clear();
    RecordingObserver stranger("X", &log);
    model.RemoveListener(&stranger);
    model.RemoveListener(nullptr);
    model.NotityAll("REDRAW");
    EXPECT_EQ(log, (Log{"B:REDRAW", "A:REDRAW", "C:REDRAW"}));
}

TEST_F(ObserverTest, MessageIsHandedOverByReference)
{
    const std::string message = "REDRAW";
    const std::string* seen = nullptr;
    a.OnUpdate([&](const std::string& m) { seen = &m; });
    model.AddListener(&a);
    model.NotityAll(message);
    EXPECT_EQ(seen, &message);
}

TEST_F(ObserverTest, RegistrationDuringAPassIsReachedInThatPass)
{
    bool added = false;
    a.OnUpdate([&](const std::string&) {
        if (!added) {
            added = true;
            model.AddListener(&c);
            model.AddListener(&a);  // itself again: reached later in the same pass
        }
    });
    model.AddListener(&a);
    model.AddListener(&b);
    model.NotityAll("m");
    EXPECT_EQ(log, (Log{"A:m", "B:m", "C:m", "A:m"}));
}

TEST_F(ObserverTest, RemovingALaterRegistrationDuringAPassSkipsIt)
{
    a.OnUpdate([&](const std::string&) { model.RemoveListener(&c); });
    model.AddListener(&b);
    model.AddListener(&a);
    model.AddListener(&c);
    model.AddListener(&b);
    model.NotityAll("m");
    EXPECT_EQ(log, (Log{"B:m", "A:m", "B:m"}));

    // Removing an earlier registration from inside a pass is allowed too.
    log.clear();
    a.OnUpdate(nullptr);
    model.AddListener(&c);
    c.OnUpdate([&](const std::string&) { model.RemoveListener(&b); });
    model.NotityAll("n");
    EXPECT_EQ(log, (Log{"B:n", "A:n", "B:n", "C:n"}));
    EXPECT_EQ(model.Listeners(), (std::list<UtG2Observer*>{&a, &b, &c}));
}

TEST_F(ObserverTest, ThrowingUpdateLeavesAtOnceWithListUnchanged)
{
    b.OnUpdate([](const std::string&) { throw std::runtime_error("observer failed"); });
    model.AddListener(&a);
    model.AddListener(&b);
    model.AddListener(&c);
    EXPECT_THROW(model.NotityAll("m"), std::runtime_error);
    EXPECT_EQ(log, (Log{"A:m", "B:m"}));
    EXPECT_EQ(model.Listeners(), (std::list<UtG2Observer*>{&a, &b, &c}));
}

TEST_F(ObserverTest, CopiesAndAssignmentsTakeTheSourcesObservers)
{
    model.AddListener(&a);
    model.AddListener(&b);
    model.AddListener(&a);

    ListenerModel copy(model);
    copy.NotityAll("copy");
    EXPECT_EQ(log, (Log{"A:copy", "B:copy", "A:copy"}));

    ListenerModel target;
    target.AddListener(&c);
    target = model;
    log.clear();
    target.NotityAll("assigned");
    EXPECT_EQ(log, (Log{"A:assigned", "B:assigned", "A:assigned"}));

    // The source keeps its own list, independent of the copy's.
    copy.RemoveListener(&a);
    EXPECT_EQ(model.Listeners(), (std::list<UtG2Observer*>{&a, &b, &a}));

    ListenerModel& self = model;
    model = self;
    EXPECT_EQ(model.Listeners(), (std::list<UtG2Observer*>{&a, &b, &a}));
}

TEST_F(ObserverTest, DestroyingAModelLeavesItsObserversAlone)
{
    {
        ListenerModel shortLived;
        shortLived.AddListener(&a);
        shortLived.Add(new modeltest::Probe("p", 0, 0, 1, 1));
    }
    EXPECT_EQ(log, (Log{"A:REDRAW"}));  // the add only: nothing on destruction
    model.AddListener(&a);
    model.NotityAll("still alive");
    EXPECT_EQ(log.back(), "A:still alive");
}

namespace {

class TaggedObserver : public UtG2Observer
{
public:
    TaggedObserver() = default;
    explicit TaggedObserver(unsigned short tag) : UtG2Observer(tag) {}
    TaggedObserver(const TaggedObserver&) = default;
    TaggedObserver& operator=(const TaggedObserver&) = default;
    void Update(const std::string&) override {}
    unsigned short Tag() const { return m_Tag; }
};

}  // namespace

TEST(UtG2Observer, TagIsFixedAtConstruction)
{
    struct Row {
        const char* name;
        TaggedObserver observer;
        unsigned short tag;
    };
    const std::vector<Row> rows = {
        {"default", TaggedObserver(), 5},
        {"zero", TaggedObserver(0), 0},
        {"largest", TaggedObserver(65535), 65535},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.observer.Tag(), row.tag);
        const TaggedObserver copy(row.observer);
        EXPECT_EQ(copy.Tag(), row.tag);
    }

    TaggedObserver target(7);
    target = TaggedObserver(65535);
    EXPECT_EQ(target.Tag(), 7);
    TaggedObserver defaulted;
    defaulted = TaggedObserver(0);
    EXPECT_EQ(defaulted.Tag(), 5);
}
