// SPDX-License-Identifier: MIT
// Entry point of the benchmark binary: registers every query benchmark as
// "<Op>/<shape>/<implementation>/<n>", then the Add, Remove, Write, Read and memory ones, in
// (shape, n) groups so that each group's fixtures are built once and dropped afterwards.
// Every implementation's answers are checked against the default model's before timing.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchCommon.h"
#include "BenchPeers.h"
#include "ExShapes.h"

namespace bench {
namespace {

// Registers the query and mutation benchmarks and runs them, with an exit code that reports failed
// checks as well as bad arguments. RegisterAll first fills the shared list behind Kinds, then
// registers one benchmark for each supported mix of shape, size, operation and kind. When a
// benchmark runs, QueryBenchmark fetches its data set and its cached subject, lets Check compare
// the answers with the reference once, and only then times the queries. The registered callbacks
// hold pointers into the list, so it must not grow once registration has begun.
std::vector<SubjectKind>& Kinds()
{
    static std::vector<SubjectKind> kinds;
    return kinds;
}

// Linear search by name, with null for an unknown one. The pointer refers into the vector and is
// valid only while that does not grow.
const SubjectKind* FindKind(const std::string& name)
{
    for (const SubjectKind& kind : Kinds()) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}

// The key holds the kind but not the operation, so all operations on one data set share a single
// subject.
std::shared_ptr<Subject> GetSubject(const SubjectKind& kind, const DataSet& data)
{
    return Cached<Subject>(Group(data.shape, data.n), "subject:" + kind.name, [&] { return kind.build(data); });
}

// Empty when every answer of `kind` equals the reference model's, else what differs.
std::string Check(const SubjectKind& kind, Subject& subject, const DataSet& data, Op op)
{
    const SubjectKind* refKind = FindKind(kind.reference);
    if (refKind == nullptr) {
        return "no reference " + kind.reference;
    }
    // The reference answers are computed once per op and shared by every subject checked.
    auto answers = Cached<std::vector<Ids>>(Group(data.shape, data.n), "answers:" + refKind->name + ":" + OpName(op),
                                            [&] {
                                                // GetSubject uses the cache too, so a cached build
                                                // runs here inside another one.
                                                std::shared_ptr<Subject> ref = GetSubject(*refKind, data);
                                                auto out = std::make_shared<std::vector<Ids>>(kQueryCount);
                                                for (std::size_t q = 0; q < kQueryCount; ++q) {
                                                    ref->Run(op, q, &(*out)[q]);
                                                }
                                                return out;
                                            });
    for (std::size_t q = 0; q < kQueryCount; ++q) {
        // A copy, because the filtering and sorting below would otherwise change the cached
        // answers.
        Ids expected = (*answers)[q];
        Ids got;
        subject.Run(op, q, &got);
        // Boxes of zero width or height are dropped from both sides, so such a kind may treat them
        // either way. A box from (2, 1) to (2, 5) is ignored, for example.
        if (kind.skipDegenerate) {
            const auto degenerate = [&](std::uint32_t id) {
                const Box& b = data.boxes[id];
                return b.min.x == b.max.x || b.min.y == b.max.y;
            };
            expected.erase(std::remove_if(expected.begin(), expected.end(), degenerate), expected.end());
            got.erase(std::remove_if(got.begin(), got.end(), degenerate), got.end());
        }
        // Without a promised order only the set of ids counts; an ordered kind must also match the
        // reference position by position.
        if (!kind.ordered) {
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
        }
        if (got != expected) {
            return std::string(OpName(op)) + " query " + std::to_string(q) + ": " + std::to_string(got.size()) +
                   " hits, the default model has " + std::to_string(expected.size()) +
                   (got.size() == expected.size() ? " (different entities or order)" : "");
        }
    }
    return {};
}

void QueryBenchmark(benchmark::State& state, const SubjectKind& kind, Shape shape, std::size_t n, Op op)
{
    const DataSet& data = GetData(shape, n);
    std::shared_ptr<Subject> subject = GetSubject(kind, data);
    const std::string checkKey = std::string("checked:") + kind.name + ":" + OpName(op);
    // The library may call this function several times for one benchmark while it settles the
    // iteration count, so the verdict is cached and the full check runs once.
    std::shared_ptr<std::string> verdict = Cached<std::string>(
        Group(shape, n), checkKey, [&] { return std::make_shared<std::string>(Check(kind, *subject, data, op)); });
    if (!verdict->empty()) {
        g_CheckFailed = true;
        state.SkipWithError(verdict->c_str());
        return;
    }
    std::size_t q = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        // A null answer asks for the hit count only, which keeps the conversion to ids out of the
        // timing.
        hits += subject->Run(op, q, nullptr);
        q = (q + 1) % kQueryCount;
    }
    // Mean hits per query: runs that hit 4, 0 and 2 entities report 2.
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void RegisterAll()
{
    AddModelSubjects(Kinds());
    AddBoostSubjects(Kinds());
    AddPeerSubjects(Kinds());
    AddQtSubjects(Kinds());
    const std::size_t sizes[] = {100, 1000, 10000, 100000, 1000000};
    const Op ops[] = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn, Op::PickedBy};
    for (Shape shape : {Shape::Uniform, Shape::Clustered, Shape::Segments}) {
        for (std::size_t n : sizes) {
            for (Op op : ops) {
                for (const SubjectKind& kind : Kinds()) {
                    if (std::find(kind.ops.begin(), kind.ops.end(), op) == kind.ops.end()) {
                        continue;
                    }
                    // An empty shape list means that the kind takes part for every shape.
                    if (!kind.shapes.empty() &&
                        std::find(kind.shapes.begin(), kind.shapes.end(), shape) == kind.shapes.end()) {
                        continue;
                    }
                    const std::string name = std::string(OpName(op)) + "/" + ShapeName(shape) + "/" + kind.name +
                                             "/" + std::to_string(n);
                    // Capturing the loop reference by value would copy the whole SubjectKind into
                    // each callback; the pointer stays valid because the list is static and
                    // complete by now.
                    const SubjectKind* k = &kind;
                    RepeatAtLargeN(benchmark::RegisterBenchmark(name.c_str(),
                                                                [=](benchmark::State& s) {
                                                                    QueryBenchmark(s, *k, shape, n, op);
                                                                })
                                       ->Unit(benchmark::kMicrosecond),
                                   n, false);
                }
            }
            RegisterMutationBenchmarks(shape, n);
        }
    }
    RegisterGoalBenchmarks();
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    RegisterExampleShapes();
    bench::StartQt(argc, argv);
    bench::RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cached subjects, including any made by the Qt kinds, are released while Qt is still up.
    bench::CacheClear();
    bench::StopQt();
    // A failed check only skips its own benchmark, so the exit code is what tells a calling script
    // about it.
    return bench::g_CheckFailed ? 1 : 0;
}
