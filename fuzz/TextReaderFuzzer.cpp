// Fuzz target for the model's text reader, with the example shapes registered. Beyond "no
// crash, no leak, no undefined behaviour" it checks three properties on every input:
//  - Read announces "REDRAW" once per stored entity and once at the end;
//  - failbit is set exactly when the reader stopped early: the count could not be extracted,
//    or fewer entities were stored than the count (as the stream's own extraction reads it);
//  - whatever was read writes a text that reads back whole into a second model, and that
//    model writes the same text again (round trip).
// A violated property aborts, which libFuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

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
