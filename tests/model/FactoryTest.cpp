// SPDX-License-Identifier: MIT
// The class registry: which registrations it refuses and what it creates. The registry lives
// for the whole process, so every name used here is unique to its test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BsObjectFactory.h"
#include "ExShapes.h"
#include "ModelTestSupport.h"

namespace {

G2BsEntity* MakeFirst()
{
    return new modeltest::Probe("first", 0, 0, 0, 0);
}

G2BsEntity* MakeSecond()
{
    return new modeltest::Probe("second", 0, 0, 0, 0);
}

G2BsEntity* MakeThird()
{
    return new modeltest::Probe("third", 0, 0, 0, 0);
}

std::unique_ptr<G2BsEntity> Create(const std::string& name)
{
    return std::unique_ptr<G2BsEntity>(static_cast<G2BsEntity*>(BsCreateObjectByClassName(name)));
}

}  // namespace

TEST(BsObjectFactory, RefusesBadRegistrations)
{
    struct Row {
        const char* label;
        std::string name;
        BsEntityCreator create;
    };
    const std::vector<Row> rows = {
        {"empty name", "", &MakeFirst},
        {"space inside", "Factory Space", &MakeFirst},
        {"leading space", " FactoryLead", &MakeFirst},
        {"trailing newline", "FactoryTrail\n", &MakeFirst},
        {"tab", "Factory\tTab", &MakeFirst},
        {"carriage return", "Factory\rCr", &MakeFirst},
        {"null creator", "FactoryNullCreator", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_FALSE(BsRegisterClassName(row.name, row.create));
        EXPECT_EQ(Create(row.name), nullptr) << "a refused name must stay unknown";
    }
}

TEST(BsObjectFactory, DuplicateKeepsTheFirstRegistration)
{
    ASSERT_TRUE(BsRegisterClassName("FactoryDuplicate", &MakeFirst));
    EXPECT_FALSE(BsRegisterClassName("FactoryDuplicate", &MakeSecond));
    EXPECT_FALSE(BsRegisterClassName("FactoryDuplicate", &MakeFirst));

    const auto made = Create("FactoryDuplicate");
    const auto* probe = dynamic_cast<const modeltest::Probe*>(made.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Name(), "first");

    // Each call makes a new object.
    const auto again = Create("FactoryDuplicate");
    EXPECT_NE(again.get(), made.get());
}

TEST(BsObjectFactory, UnknownOrInexactNamesGiveNull)
{
    ASSERT_TRUE(RegisterExampleShapes());
    EXPECT_NE(Create("Segment"), nullptr);
    for (const char* name : {"", "NoSuchClass", "segment", "SEGMENT", "Segment ", " Segment",
                             "Segmen", "Segments"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Create(name), nullptr);
    }
}

// The factory remembers the two names it last created, for texts that name one class many
// times in a row or two in turn: that must never hand out the wrong class when the names
// alternate, come three in turn or differ only at the end, and must never remember a miss, so
// a name registered after a failed lookup is found from then on.
TEST(BsObjectFactory, RemembersTheLastNameWithoutGoingStale)
{
    ASSERT_TRUE(BsRegisterClassName("FactoryLastA", &MakeFirst));
    ASSERT_TRUE(BsRegisterClassName("FactoryLastAB", &MakeSecond));
    ASSERT_TRUE(BsRegisterClassName("FactoryLastC", &MakeThird));
    auto nameOf = [](const std::string& className) -> std::string {
        const auto made = Create(className);
        const auto* probe = dynamic_cast<const modeltest::Probe*>(made.get());
        return made == nullptr ? "null" : probe != nullptr ? probe->Name() : "other class";
    };
    struct Step
    {
        const char* className;
        const char* made;
    };
    const Step steps[] = {
        {"FactoryLastA", "first"},  {"FactoryLastA", "first"},   {"FactoryLastAB", "second"},
        {"FactoryLastA", "first"},  {"FactoryLast", "null"},     {"FactoryLastAB", "second"},
        {"FactoryLastABC", "null"}, {"FactoryLastAB", "second"}, {"FactoryLastB", "null"},
        {"FactoryLastA", "first"},  {"FactoryLastAB", "second"}, {"FactoryLastA", "first"},
        {"FactoryLastC", "third"},  {"FactoryLastA", "first"},   {"FactoryLastC", "third"},
        {"FactoryLastAB", "second"}, {"FactoryLastC", "third"},  {"FactoryLastAB", "second"},
        {"FactoryLastA", "first"},  {"FactoryLast", "null"},     {"FactoryLastA", "first"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(nameOf(step.className), step.made) << step.className;
    }
    // A miss is not remembered: registered now, the name creates at once.
    ASSERT_TRUE(BsRegisterClassName("FactoryLastB", &MakeSecond));
    EXPECT_EQ(nameOf("FactoryLastB"), "second");
    EXPECT_EQ(nameOf("FactoryLastA"), "first");
    // A second registration of a remembered name is refused and changes nothing.
    EXPECT_FALSE(BsRegisterClassName("FactoryLastA", &MakeSecond));
    EXPECT_EQ(nameOf("FactoryLastA"), "first");
}
