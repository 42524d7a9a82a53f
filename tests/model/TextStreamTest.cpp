// SPDX-License-Identifier: MIT
// The model's text form: the exact bytes written, round trips, announcements while reading,
// tolerant whitespace, and bad input, which must leave a sound model and a failed stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "BsObjectFactory.h"
#include "ExShapes.h"
#include "ModelTestSupport.h"
#include "UtG2DefaultModel.h"

using modeltest::CountingObserver;
using modeltest::Ledger;
using modeltest::Probe;
using Strings = std::vector<std::string>;

namespace {

// A probe whose Read consumes its name, then gives up with the stream failed.
class BrokenProbe : public Probe
{
public:
    void Read(std::istream& is) override
    {
        std::string name;
        is >> name;
        is.setstate(std::ios_base::failbit);
    }
};

G2BsEntity* CreateBroken()
{
    return new BrokenProbe();
}

std::string TextOf(UtG2DefaultModel& model)
{
    std::ostringstream os;
    model.Write(os);
    return os.str();
}

// The first word of each entity's own text: its class name, and for probes also the name.
Strings Heads(UtG2DefaultModel& model, bool withProbeName = false)
{
    Strings heads;
    for (G2BsEntity* entity : model.GetAllElements()) {
        std::ostringstream os;
        entity->Write(os);
        std::istringstream words(os.str());
        std::string head;
        words >> head;
        if (withProbeName && head == Probe::kClassName) {
            std::string name;
            words >> name;
            head = name;
        }
        heads.push_back(head);
    }
    return heads;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class TextStreamTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(RegisterExampleShapes());
        ASSERT_TRUE(modeltest::RegisterProbe());
        BsRegisterClassName("ModelTestBroken", &CreateBroken);
    }
    void SetUp() override { m_LiveAtStart = Probe::LiveCount(); }
    void TearDown() override { EXPECT_EQ(Probe::LiveCount(), m_LiveAtStart) << "leak"; }
    int Live() const { return Probe::LiveCount() - m_LiveAtStart; }

    Ledger ledger;

private:
    int m_LiveAtStart = 0;
};

}  // namespace

TEST_F(TextStreamTest, WritesExactBytes)
{
    UtG2DefaultModel model;
    EXPECT_EQ(TextOf(model), "0\n");

    model.Add(new ExSegment(0, 0, 10, 10));
    model.Add(new ExCircle(5, -5.5F, 2, 0.25F));
    EXPECT_EQ(TextOf(model), "2\nSegment 0 0 10 10 0.5 \nCircle 5 -5.5 2 0.25 \n");

    // Each float as the shortest text that reads back to it.
    model.Add(new ExRectangle(1, 2, -3, 0.1F));
    const std::string text = "3\nSegment 0 0 10 10 0.5 \nCircle 5 -5.5 2 0.25 \n"
                             "Rectangle 1 2 -3 0.1 0.5 \n";
    EXPECT_EQ(TextOf(model), text);

    // Text of earlier versions, 9 significant digits a float, reads the same floats.
    std::istringstream old("3\nSegment 0 0 10 10 0.5 \nCircle 5 -5.5 2 0.25 \n"
                           "Rectangle 1 2 -3 0.100000001 0.500000000 \n");
    UtG2DefaultModel fromOld;
    fromOld.Read(old);
    EXPECT_FALSE(old.fail());
    EXPECT_EQ(TextOf(fromOld), text);
}

TEST_F(TextStreamTest, RoundTripKeepsClassesOrderAndEveryFloatBit)
{
    const float values[] = {0.1F,
                            1e-7F,
                            -0.0F,
                            3.4e38F,
                            -3.4e38F,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            1.0F / 3.0F,
                            16777215.0F,
                            123456.789F,
                            -2.5e-30F};
    UtG2DefaultModel source;
    for (float v : values) {
        source.Add(new ExSegment(v, -v, 1.0F, v, 0.3F));
        source.Add(new ExCircle(v, 0.7F, v, v));
        source.Add(new ExRectangle(-1.0F, v, v, 2.0F, 0.01F));
    }
    const std::string text = TextOf(source);

    UtG2DefaultModel copy;
    CountingObserver observer;
    copy.AddListener(&observer);
    std::istringstream in(text);
    copy.Read(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(observer.messages.size(), source.GetAllElements().size() + 1);

    const std::list<G2BsEntity*> expected = source.GetAllElements();
    const std::list<G2BsEntity*> actual = copy.GetAllElements();
    ASSERT_EQ(actual.size(), expected.size());
    auto e = expected.begin();
    for (auto a = actual.begin(); a != actual.end(); ++a, ++e) {
        // Dereferenced outside typeid: clang warns on a typeid operand with side effects.
        const G2BsEntity& gotEntity = **a;
        const G2BsEntity& wantEntity = **e;
        ASSERT_EQ(typeid(gotEntity), typeid(wantEntity));
        const ZnMB2DT<float>& got = (*a)->GetBoundingBox();
        const ZnMB2DT<float>& want = (*e)->GetBoundingBox();
        EXPECT_TRUE(SameBits(got.min.x, want.min.x) && SameBits(got.min.y, want.min.y) &&
                    SameBits(got.max.x, want.max.x) && SameBits(got.max.y, want.max.y));
        const auto* gotShape = static_cast<ExShape*>(*a);
        const auto* wantShape = static_cast<ExShape*>(*e);
        EXPECT_TRUE(SameBits(gotShape->GetTolerance(), wantShape->GetTolerance()));
    }
    // Nine significant digits name one float, so equal text means equal fields, sign of zero
    // included.
    EXPECT_EQ(TextOf(copy), text);
    const auto* negativeZero = static_cast<ExSegment*>(*std::next(actual.begin(), 6));
    EXPECT_TRUE(std::signbit(negativeZero->GetStart().x));
}

TEST_F(TextStreamTest, ReadReplacesSilentlyThenAnnouncesEachEntityAndOnceMore)
{
    UtG2DefaultModel model;
    for (const char* name : {"A", "B", "C"}) {
        model.Add(new Probe(name, 0, 0, 1, 1, &ledger));
    }
    Strings log;
    modeltest::RecordingObserver observer("o", &log);
    observer.OnUpdate([&](const std::string&) {
        log.push_back("size " + std::to_string(model.GetAllElements().size()) + ", deleted " +
                      std::to_string(ledger.destroyed.size()));
    });
    model.AddListener(&observer);

    std::istringstream in("2\nSegment 0 0 1 1 0.5 \nCircle 0 0 1 0.5 \n");
    model.Read(in);
    EXPECT_EQ(ledger.destroyed, (Strings{"C", "B", "A"}));
    EXPECT_EQ(log, (Strings{"o:REDRAW", "size 1, deleted 3", "o:REDRAW", "size 2, deleted 3",
                            "o:REDRAW", "size 2, deleted 3"}));
    EXPECT_EQ(Heads(model), (Strings{"Segment", "Circle"}));

    // Reading an empty model's text empties the model and announces once.
    log.clear();
    std::istringstream empty("0\n");
    model.Read(empty);
    EXPECT_FALSE(empty.fail());
    EXPECT_TRUE(model.GetAllElements().empty());
    EXPECT_EQ(log, (Strings{"o:REDRAW", "size 0, deleted 3"}));
}

TEST_F(TextStreamTest, WhitespaceAndLineEndingsReadTheSame)
{
    const std::string canonical = "2\nSegment 0 0 10 10 0.5 \nCircle 5 5 2 0.5 \n";
    struct Row {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"canonical", canonical},
        {"CRLF", "2\r\nSegment 0 0 10 10 0.5 \r\nCircle 5 5 2 0.5 \r\n"},
        {"extra blanks and blank lines",
         "  \n 2 \n\n\n Segment   0 0\t10 10 0.5\n\n   Circle 5 5 2 0.5"},
        {"one value per line", "2\nSegment\n0\n0\n10\n10\n0.5\nCircle\n5\n5\n2\n0.5\n"},
        {"CRLF with nothing after the last value", "2\r\nSegment 0 0 10 10 0.5\r\nCircle 5 5 2 0.5"},
        {"tabs and form feeds", "2\t\fSegment\t0\t0\t10\t10\t0.5\t\vCircle\t5\t5\t2\t0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel model;
        std::istringstream in(row.text);
        model.Read(in);
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(TextOf(model), canonical);
    }
}

TEST_F(TextStreamTest, ReadStopsRightAfterTheLastEntitysData)
{
    UtG2DefaultModel model;
    std::istringstream in("1\nCircle 5 5 2 0.5 \nnext 42");
    model.Read(in);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(in.get(), ' ');
    EXPECT_EQ(in.get(), '\n');
    std::string word;
    int number = 0;
    in >> word >> number;
    EXPECT_EQ(word, "next");
    EXPECT_EQ(number, 42);

    // A count of zero or less stops right after the count.
    std::istringstream negative("-4 Circle 5 5 2 0.5");
    model.Read(negative);
    EXPECT_FALSE(negative.fail());
    EXPECT_EQ(negative.get(), ' ');
}

TEST_F(TextStreamTest, ShapesLeaveTheStreamFormattingAsFound)
{
    std::ostringstream os;
    os.setf(std::ios_base::fixed | std::ios_base::showpos | std::ios_base::showpoint);
    os.precision(2);
    const std::ios_base::fmtflags flags = os.flags();
    ExSegment segment(0.1F, -2, 3, 1234.5F, 0.25F);
    segment.Write(os);
    EXPECT_EQ(os.str(), "Segment 0.1 -2 3 1234.5 0.25");
    EXPECT_EQ(os.flags(), flags);
    EXPECT_EQ(os.precision(), 2);
    os << 1.0;
    EXPECT_EQ(os.str(), "Segment 0.1 -2 3 1234.5 0.25+1.00");

    std::istringstream is(" 1 2\n3 0.25");
    is >> std::noskipws;
    const std::ios_base::fmtflags inFlags = is.flags();
    ExCircle circle;
    circle.Read(is);
    EXPECT_EQ(is.flags(), inFlags);
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(circle.GetCentre().x, 1.0F);
    EXPECT_EQ(circle.GetCentre().y, 2.0F);
    EXPECT_EQ(circle.GetRadius(), 3.0F);
    EXPECT_EQ(circle.GetTolerance(), 0.25F);

    // A failed read leaves the shape as it was.
    std::istringstream truncated("7 8");
    circle.Read(truncated);
    EXPECT_TRUE(truncated.fail());
    EXPECT_EQ(circle.GetCentre().x, 1.0F);
    EXPECT_EQ(circle.GetBoundingBox().max.x, 4.0F);
}

// Each bad text stops the read at the first failure: what was read before stays stored, the
// entity being read is deleted, the final "REDRAW" still comes, and failbit is left set. A
// count of zero or less is a valid empty model and does not fail.
TEST_F(TextStreamTest, BadInputLeavesASoundModelAndAFailedStream)
{
    const std::string a = "ModelTestProbe a 0 0 1 1 \n";
    const std::string b = "ModelTestProbe b 2 2 3 3 \n";
    const std::string c = "ModelTestProbe c 4 4 5 5 \n";
    struct Row {
        const char* name;
        std::string text;
        Strings stored;
        bool fails;
    };
    const std::vector<Row> rows = {
        {"empty text", "", {}, true},
        {"only whitespace", " \r\n\t", {}, true},
        {"non-numeric count", "two\n" + a, {}, true},
        {"count out of int range", "99999999999\n" + a, {}, true},
        {"negative count", "-3\n" + a, {}, false},
        {"zero count", "0\n" + a, {}, false},
        {"fractional count", "1.5\n" + a, {}, true},  // count 1, then ".5" names no class
        {"unknown class name", "3\n" + a + "NoSuchShape 1 2 3 \n" + b, {"a"}, true},
        {"class name in the wrong case", "1\nmodeltestprobe a 0 0 1 1\n", {}, true},
        {"truncated entity data", "2\n" + a + "ModelTestProbe b 2 2", {"a"}, true},
        {"non-numeric entity data", "2\n" + a + "ModelTestProbe b 2 x 3 3\n", {"a"}, true},
        {"fewer entities than counted", "3\n" + a + b, {"a", "b"}, true},
        {"huge count on three entities", "2000000000\n" + a + b + c, {"a", "b", "c"}, true},
        {"entity whose Read fails midway", "3\n" + a + "ModelTestBroken b 1 2\n" + c, {"a"},
         true},
        {"truncated shape", "2\n" + a + "Circle 1 2", {"a"}, true},
        {"shape with bad data", "2\nCircle 1 2 x 0.5\n" + a, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel model;
        model.Add(new Probe("old", 0, 0, 1, 1, &ledger));
        CountingObserver observer;
        model.AddListener(&observer);
        ledger.destroyed.clear();

        std::istringstream in(row.text);
        model.Read(in);
        EXPECT_EQ(in.fail(), row.fails);
        EXPECT_EQ(ledger.destroyed, Strings{"old"});
        EXPECT_EQ(Heads(model, true), row.stored);
        EXPECT_EQ(observer.messages.size(), row.stored.size() + 1);
        EXPECT_EQ(Live(), static_cast<int>(row.stored.size()));

        // Sound: every stored entity is known to the model, and the model works on.
        for (G2BsEntity* entity : model.GetAllElements()) {
            EXPECT_TRUE(model.Exist(entity));
        }
        EXPECT_EQ(TextOf(model).substr(0, 2), std::to_string(row.stored.size()) + "\n");
        std::istringstream good("1\n" + c);
        model.Read(good);
        EXPECT_EQ(Heads(model, true), Strings{"c"});
    }
}

// Read takes room for the counted entities at once, but never more than the text it has been
// given could hold: an absurd count on a short text reserves no more address space than the
// text's own size (seen in the process's size where the system shows it).
TEST_F(TextStreamTest, AnAbsurdCountReservesNoMoreThanTheTextHolds)
{
#if defined(__linux__)
    auto pages = [] {
        std::ifstream statm("/proc/self/statm");
        long long size = -1;
        statm >> size;
        return size;
    };
    const long long pageBytes = 4096;  // the smallest page: an upper bound of the growth
    const std::string a = "ModelTestProbe a 0 0 1 1 \n";
    UtG2DefaultModel model;
    const long long before = pages();
    ASSERT_GT(before, 0);
    std::istringstream in("200000000\n" + a + a + a);
    model.Read(in);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(Live(), 3);
    EXPECT_LT((pages() - before) * pageBytes, 64LL << 20)
        << "room for 200,000,000 entities was taken for a text of three";
#else
    GTEST_SKIP() << "the process size is read from /proc";
#endif
}

TEST_F(TextStreamTest, EntitiesThatAddRefusesAreDeleted)
{
    modeltest::RefusingModel model(
        [](const Probe& p) { return p.Name() == "a" || p.Name() == "c"; });
    CountingObserver observer;
    model.AddListener(&observer);
    std::istringstream in(
        "4\nModelTestProbe a 0 0 1 1\nModelTestProbe b 0 0 1 1\nModelTestProbe c 0 0 1 1\n"
        "ModelTestProbe d 0 0 1 1\n");
    model.Read(in);
    EXPECT_FALSE(in.fail()) << "a refusal is the model's choice, not bad text";
    EXPECT_EQ(Heads(model, true), (Strings{"a", "c"}));
    EXPECT_EQ(Live(), 2);
    EXPECT_EQ(observer.messages.size(), 3U);
}
