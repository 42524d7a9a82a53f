// SPDX-License-Identifier: MIT
// An observer whose Update throws, in the middle of the observer list: the exception leaves
// NotityAll at once (later observers miss that message), the observer list is unchanged, and
// the model stays consistent and still owns what it had stored when the exception left. The
// entities count their live instances, so a leak or a double delete shows in the count.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountedShape.h"
#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

namespace {

// A unit segment at x that counts its live instances.
class CountedSegment : public Counted<ExSegment>
{
public:
    CountedSegment(int* live, float x) : Counted<ExSegment>(live, x, 0.0F, x + 1.0F, 1.0F) {}
};

class Recorder : public UtG2Observer
{
public:
    Recorder(char name, std::string* log) : m_Name(name), m_Log(log) {}
    void Update(const std::string& /*message*/) override { *m_Log += m_Name; }

private:
    char m_Name;
    std::string* m_Log;
};

class Thrower : public UtG2Observer
{
public:
    explicit Thrower(std::string* log) : m_Log(log) {}
    void Update(const std::string& /*message*/) override
    {
        *m_Log += 'T';
        if (m_Armed) {
            m_Armed = false;
            throw std::runtime_error("observer failed");
        }
    }
    bool m_Armed = false;

private:
    std::string* m_Log;
};

// The rows below work on the fixture from outside, so its members are public.
class ThrowingObserver : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterExampleShapes());
        m_A = new CountedSegment(&m_Live, 0.0F);
        m_B = new CountedSegment(&m_Live, 10.0F);
        ASSERT_TRUE(m_Model.Add(m_A));
        ASSERT_TRUE(m_Model.Add(m_B));
        m_Model.AddListener(&m_First);
        m_Model.AddListener(&m_Thrower);
        m_Model.AddListener(&m_Last);
        m_Log.clear();
    }

    std::string Text()
    {
        std::ostringstream os;
        m_Model.Write(os);
        return os.str();
    }

    int m_Live = 0;
    std::string m_Log;
    Recorder m_First{'A', &m_Log};
    Thrower m_Thrower{&m_Log};
    Recorder m_Last{'B', &m_Log};
    UtG2DefaultModel m_Model;  // destroyed first: it deletes what it still holds
    CountedSegment* m_A = nullptr;
    CountedSegment* m_B = nullptr;
};

TEST_F(ThrowingObserver, LeavesAtOnceAndKeepsModelWhole)
{
    struct Row
    {
        const char* name;
        // Runs the announcing operation; returns what the model must hold afterwards.
        std::function<std::vector<G2BsEntity*>(ThrowingObserver&)> run;
        int liveAfter;  // counted entities alive once the caller has released what it owns
    };
    const std::vector<Row> rows = {
        {"Add(pointer) stores the entity before announcing, and keeps it",
         [](ThrowingObserver& t) {
             auto* c = new CountedSegment(&t.m_Live, 20.0F);
             EXPECT_THROW(t.m_Model.Add(c), std::runtime_error);
             return std::vector<G2BsEntity*>{t.m_A, t.m_B, c};
         },
         3},
        {"Add(reference) keeps the stored clone; the argument stays the caller's",
         [](ThrowingObserver& t) {
             const CountedSegment local(&t.m_Live, 30.0F);
             EXPECT_THROW(t.m_Model.Add(local), std::runtime_error);
             const std::list<G2BsEntity*> all = t.m_Model.GetAllElements();
             EXPECT_NE(all.back(), &local);
             return std::vector<G2BsEntity*>{t.m_A, t.m_B, all.back()};
         },
         3},
        {"Remove(pointer) unlinks before announcing; the caller owns the entity",
         [](ThrowingObserver& t) {
             EXPECT_THROW(t.m_Model.Remove(t.m_A), std::runtime_error);
             EXPECT_FALSE(t.m_Model.Exist(t.m_A));
             delete t.m_A;  // the caller passed it and owns it once it is unlinked
             return std::vector<G2BsEntity*>{t.m_B};
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        m_Model = UtG2DefaultModel();  // also drops the observers
        ASSERT_EQ(m_Live, 0);
        SetUp();
        m_Thrower.m_Armed = true;
        const std::vector<G2BsEntity*> held = row.run(*this);
        EXPECT_EQ(m_Log, "AT") << "the observer after the thrower must miss the message";

        const std::list<G2BsEntity*> all = m_Model.GetAllElements();
        EXPECT_EQ(std::vector<G2BsEntity*>(all.begin(), all.end()), held);
        for (G2BsEntity* entity : held) {
            EXPECT_TRUE(m_Model.Exist(entity));
        }
        EXPECT_EQ(m_Live, row.liveAfter);

        // The observer list is as it was: one more announcement reaches A, T, B in order.
        m_Log.clear();
        auto* extra = new CountedSegment(&m_Live, 40.0F);
        EXPECT_TRUE(m_Model.Add(extra));
        EXPECT_EQ(m_Log, "ATB");
        EXPECT_EQ(m_Model.Remove(extra), extra);
        delete extra;
        EXPECT_EQ(m_Live, row.liveAfter);
    }
    m_Model = UtG2DefaultModel();
    EXPECT_EQ(m_Live, 0) << "the model must delete exactly what it stored";
}

// Read announces after each stored entity: a throw there leaves with the entities stored so
// far (the one just added included) and nothing half-made, after the final announcement
// ("ATB": the thrower throws once), so observers that cache entities see the model as it is.
TEST_F(ThrowingObserver, DuringReadKeepsEntitiesStoredSoFar)
{
    const std::string text = "3\nCircle 1 2 3 0.5 \nSegment 0 0 1 1 0.5 \nRectangle 0 0 2 2 0.5 \n";
    std::istringstream is(text);
    m_Thrower.m_Armed = true;
    EXPECT_THROW(m_Model.Read(is), std::runtime_error);
    EXPECT_EQ(m_Live, 0) << "Read deletes the former entities first";
    EXPECT_EQ(m_Log, "ATATB");
    EXPECT_EQ(Text(), "1\nCircle 1 2 3 0.5 \n");

    // The model is usable and its observers unchanged: a full read now works.
    m_Log.clear();
    std::istringstream again(text);
    m_Model.Read(again);
    EXPECT_FALSE(again.fail());
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(m_Log, "ATBATBATBATB");
}

// Copies take the observers too; a throw from a copy's announcement leaves the source alone.
TEST_F(ThrowingObserver, InCopyLeavesSourceUntouched)
{
    const std::string before = Text();
    {
        UtG2DefaultModel copy(m_Model);
        EXPECT_EQ(m_Live, 4);
        m_Thrower.m_Armed = true;
        EXPECT_THROW(copy.Add(new CountedSegment(&m_Live, 50.0F)), std::runtime_error);
        EXPECT_EQ(copy.GetAllElements().size(), 3U);
        EXPECT_EQ(m_Live, 5);
    }
    EXPECT_EQ(m_Live, 2);
    EXPECT_EQ(Text(), before);
    const std::list<G2BsEntity*> all = m_Model.GetAllElements();
    EXPECT_EQ(std::vector<G2BsEntity*>(all.begin(), all.end()),
              (std::vector<G2BsEntity*>{m_A, m_B}));
}

}  // namespace
