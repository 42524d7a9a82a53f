// SPDX-License-Identifier: MIT
// Observer registration and notification of the abstract model, observers of copied models,
// and the observer's tag.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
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
public:  // the table rows below arm the observers through the fixture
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

// A throwing Update leaves the pass at once; a registration removed earlier in that pass
// leaves the list all the same.
TEST_F(ObserverTest, ThrowingUpdateLeavesAtOnceWithListUnchanged)
{
    for (const bool aRemovesItself : {false, true}) {
        SCOPED_TRACE(aRemovesItself ? "A removes itself first" : "no removal");
        ListenerModel fresh;
        model = fresh;
        log.clear();
        a.OnUpdate(nullptr);
        if (aRemovesItself) {
            a.OnUpdate([this](const std::string&) { model.RemoveListener(&a); });
        }
        b.OnUpdate([](const std::string&) { throw std::runtime_error("observer failed"); });
        model.AddListener(&a);
        model.AddListener(&b);
        model.AddListener(&c);
        EXPECT_THROW(model.NotityAll("m"), std::runtime_error);
        EXPECT_EQ(log, (Log{"A:m", "B:m"}));
        EXPECT_EQ(model.Listeners(), aRemovesItself ? (std::list<UtG2Observer*>{&b, &c})
                                                    : (std::list<UtG2Observer*>{&a, &b, &c}));
    }
}

// What an Update may do to the registrations during a pass. The pass used to step from the
// current list node after Update returned, so an observer that removed itself (a one-shot
// observer), or a nested pass that removed the registration the outer pass stood on, left the
// outer pass on a freed node (ASan: heap-use-after-free in NotityAll); a null registration
// crashed the next pass. Each row registers `order`, arms the actions, runs one pass of "m"
// and then one of "n", and checks what was heard and what m_Listeners holds between passes.
TEST_F(ObserverTest, UpdateMayChangeTheRegistrationsInAnyWay)
{
    struct Row
    {
        const char* name;
        std::vector<RecordingObserver*> order;
        std::function<void(ObserverTest&)> arm;
        Log heard;
        std::list<UtG2Observer*> after;
    };
    RecordingObserver* A = &a;
    RecordingObserver* B = &b;
    RecordingObserver* C = &c;
    const std::vector<Row> rows = {
        {"one-shot observer removes itself", {A, B},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t](const std::string&) { t.model.RemoveListener(&t.a); });
         },
         {"A:m", "B:m", "B:n"}, {B}},
        {"removes an earlier registration", {A, B, C},
         [](ObserverTest& t) {
             t.c.OnUpdate([&t](const std::string& m) {
                 if (m == "m") t.model.RemoveListener(&t.a);
             });
         },
         {"A:m", "B:m", "C:m", "B:n", "C:n"}, {B, C}},
        {"removes a later registration", {A, B, C},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t](const std::string& m) {
                 if (m == "m") t.model.RemoveListener(&t.c);
             });
         },
         {"A:m", "B:m", "A:n", "B:n"}, {A, B}},
        {"removes itself and registers again: reached again at the end", {A, B},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t, again = true](const std::string& m) mutable {
                 if (m == "m" && std::exchange(again, false)) {
                     t.model.RemoveListener(&t.a);
                     t.model.AddListener(&t.a);
                 }
             });
         },
         {"A:m", "B:m", "A:m", "B:n", "A:n"}, {B, A}},
        // Observers [B, A]: A's Update starts a nested pass, in which B removes A: the outer
        // pass stands on A's entry when the nested pass ends.
        {"nested pass removes the outer pass's current registration", {B, A},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t](const std::string& m) {
                 if (m == "m") t.model.Add(new modeltest::Probe("p", 0, 0, 1, 1));
             });
             t.b.OnUpdate([&t](const std::string& m) {
                 if (m == "REDRAW") t.model.RemoveListener(&t.a);
             });
         },
         {"B:m", "A:m", "B:REDRAW", "B:n"}, {B}},
        {"a nested pass reaches the registrations of the outer one", {A, B},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t](const std::string& m) {
                 if (m == "m") t.model.NotityAll("inner");
             });
         },
         {"A:m", "A:inner", "B:inner", "B:m", "A:n", "B:n"}, {A, B}},
        {"assigning the model during its pass", {A, B},
         [](ObserverTest& t) {
             t.a.OnUpdate([&t](const std::string& m) {
                 if (m == "m") {
                     ListenerModel other;
                     other.AddListener(&t.c);
                     t.model = other;
                 }
             });
         },
         {"A:m", "C:m", "C:n"}, {C}},
        {"null is never registered", {A},
         [](ObserverTest& t) {
             t.model.AddListener(nullptr);
             t.a.OnUpdate([&t](const std::string&) { t.model.AddListener(nullptr); });
         },
         {"A:m", "A:n"}, {A}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListenerModel fresh;
        model = fresh;
        log.clear();
        for (RecordingObserver* observer : {A, B, C}) {
            observer->OnUpdate(nullptr);
        }
        for (RecordingObserver* observer : row.order) {
            model.AddListener(observer);
        }
        row.arm(*this);
        model.NotityAll("m");
        EXPECT_EQ(model.Listeners(), row.after);
        model.NotityAll("n");
        EXPECT_EQ(log, row.heard);
        EXPECT_EQ(model.Listeners(), row.after);
        for (G2BsEntity* entity : model.GetAllElements()) {
            delete model.UtG2DefaultModel::Remove(entity);
        }
    }
}

// A one-shot observer on the heap removes itself and deletes itself in its Update: the pass
// never touches it again (ASan would report it).
TEST_F(ObserverTest, AnObserverMayRemoveAndDestroyItselfInUpdate)
{
    struct OneShot : UtG2Observer
    {
        explicit OneShot(ListenerModel* m) : model(m) {}
        void Update(const std::string&) override
        {
            model->RemoveListener(this);
            delete this;
        }
        ListenerModel* model;
    };
    model.AddListener(new OneShot(&model));
    model.AddListener(&b);
    model.NotityAll("m");
    model.NotityAll("n");
    EXPECT_EQ(log, (Log{"B:m", "B:n"}));
    EXPECT_EQ(model.Listeners(), std::list<UtG2Observer*>{&b});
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
