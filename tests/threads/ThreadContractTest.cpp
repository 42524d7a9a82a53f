// SPDX-License-Identifier: MIT
// The models' thread contract: any number of threads may run the queries and Write of one
// model at once while no thread changes it, and a model may be read while another model is
// changed on another thread. Run under ThreadSanitizer (the tsan preset) this must report
// nothing; without it, the answers are still compared with those of a single thread.
//
// Regression: the indexed model's queries used to move scratch vectors shared in the model in
// and out of each call, so two threads that only read one model freed each other's buffers
// (heap-use-after-free, crashes in a release build).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExShapes.h"
#include "G2BsEntity.h"
#include "UtG2AbstractState.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2IndexedModel.h"

namespace {

// An entity that only reads itself when queried: its pick test is the base's box test.
class Tile : public G2BsEntity
{
public:
    explicit Tile(float x, float y, float size)
    {
        m_BoundingBox.min = ZnV2DT<float>(x, y);
        m_BoundingBox.max = ZnV2DT<float>(x + size, y + size);
    }
    G2BsEntity* Clone() const override { return new Tile(*this); }
    void Write(std::ostream& os) override
    {
        os << "ThreadTile " << m_BoundingBox.min.x << ' ' << m_BoundingBox.min.y;
    }

private:
    Tile(const Tile&) = default;
};

void Fill(UtG2AbstractModel& model, unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(0.0F, 100.0F);
    std::uniform_real_distribution<float> size(0.1F, 5.0F);
    for (int i = 0; i < count; ++i) {
        model.Add(new Tile(where(random), where(random), size(random)));
    }
}

// Everything one reader asks, folded into one text, so that threads can be compared.
std::string AskEverything(UtG2AbstractModel& model, unsigned seed, int rounds)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(-5.0F, 105.0F);
    std::ostringstream answers;
    const std::list<G2BsEntity*> all = model.GetAllElements();
    for (int i = 0; i < rounds; ++i) {
        const float x = where(random);
        const float y = where(random);
        answers << model.GetElementsOverlapedOn(x, y, x + 10, y + 10).size() << ' '
                << model.GetElementsIncludedIn(x, y, x + 30, y + 30).size() << ' '
                << (model.GetElementsPickedBy(x, y) != nullptr) << ' '
                << model.GetElementsCloseTo(x, y, 3.0F).size() << ' '
                << model.Exist(all.empty() ? nullptr : all.front());
        // The visitor forms read alike (the indexed model's scratch is per thread).
        if (auto* concrete = dynamic_cast<UtG2DefaultModel*>(&model)) {
            ZnMB2DT<float> box;
            box.Extend(x, y);
            box.Extend(x + 30, y + 30);
            std::size_t over = 0;
            std::size_t inside = 0;
            concrete->ForEachOverlapedOn(box, [&over](G2BsEntity*) { ++over; });
            concrete->ForEachIncludedIn(box, [&inside](G2BsEntity*) { ++inside; });
            // The const forms, and a visit that stops early, read alike too.
            const UtG2DefaultModel& reader = *concrete;
            std::size_t constOver = 0;
            reader.ForEachOverlapedOn(box, [&constOver](const G2BsEntity*) { ++constOver; });
            std::size_t firstTwo = 0;
            reader.ForEachIncludedIn(box,
                                     [&firstTwo](const G2BsEntity*) { return ++firstTwo < 2; });
            answers << ' ' << over << ' ' << inside << ' ' << constOver << ' ' << firstTwo;
        }
        // The level-of-detail visit reads alike too: answers alone and groups, at two
        // resolutions.
        if (const auto* indexed = dynamic_cast<const UtG2IndexedModel*>(&model)) {
            ZnMB2DT<float> box;
            box.Extend(x - 20, y - 20);
            box.Extend(x + 40, y + 40);
            for (const float resolution : {0.0F, 4.0F}) {
                std::size_t alone = 0;
                std::size_t groups = 0;
                indexed->ForEachAtResolution(box, resolution,
                                             [&](const G2BsEntity*, const ZnMB2DT<float>&,
                                                 bool group) { ++(group ? groups : alone); });
                answers << ' ' << alone << '/' << groups;
            }
        }
        // A reader that gives its thread's query scratch back between queries (its own, so
        // the other readers are not touched).
        if (i % 7 == 3) {
            UtG2IndexedModel::ReleaseThreadScratch();
        }
        answers << '\n';
    }
    std::ostringstream text;
    model.Write(text);
    answers << text.str().size();
    return answers.str();
}

constexpr int kReaders = 8;

class ThreadState : public UtG2AbstractState
{
public:
    explicit ThreadState(const std::string& name) : UtG2AbstractState(name) {}
};
// Small enough for a run under valgrind (which serialises the threads) to stay short.
constexpr int kEntities = 1000;
constexpr int kRounds = 60;

struct ModelRow
{
    const char* name;
    std::function<std::unique_ptr<UtG2AbstractModel>()> make;
};

// A default model after a long editing session and Compact: holes in its array of entities,
// an address view with entities removed from it, and (once the test fills it) entities after
// the view, so that the readers' list queries walk the view and sort their hits.
std::unique_ptr<UtG2AbstractModel> EditedCompactedModel()
{
    auto model = std::make_unique<UtG2DefaultModel>();
    Fill(*model, 3, 600);
    const std::list<G2BsEntity*> all = model->GetAllElements();
    int i = 0;
    for (G2BsEntity* e : all) {
        if (i++ % 3 == 1) {
            delete model->Remove(e);
        }
    }
    model->Compact();
    i = 0;
    for (G2BsEntity* e : model->GetAllElements()) {
        if (i++ % 7 == 3) {
            delete model->Remove(e);
        }
    }
    return model;
}

const std::vector<ModelRow>& Models()
{
    static const std::vector<ModelRow> rows = {
        {"default", [] { return std::make_unique<UtG2DefaultModel>(); }},
        {"default, edited and compacted", EditedCompactedModel},
        {"indexed", [] { return std::make_unique<UtG2IndexedModel>(); }},
        {"indexed, pick reach 1", [] { return std::make_unique<UtG2IndexedModel>(1.0F); }},
    };
    return rows;
}

TEST(ThreadContractTest, ManyReadersOfOneModelGetTheAnswersOfOne)
{
    for (const ModelRow& row : Models()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<UtG2AbstractModel> model = row.make();
        Fill(*model, 7, kEntities);
        std::vector<std::string> expected;
        for (int r = 0; r < kReaders; ++r) {
            expected.push_back(AskEverything(*model, 100 + r, kRounds));
        }
        std::vector<std::string> answers(kReaders);
        std::atomic<int> ready{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                ++ready;
                while (ready.load() < kReaders) {
                    std::this_thread::yield();  // start together, so the queries overlap
                }
                answers[r] = AskEverything(*model, 100 + r, kRounds);
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        for (int r = 0; r < kReaders; ++r) {
            EXPECT_EQ(answers[r], expected[r]) << "reader " << r;
        }
    }
}

// A query made after a change past the indexed model (a UtG2DefaultModel member called by
// qualified name) must not rebuild the index while other readers are inside it.
TEST(ThreadContractTest, ReadersAfterAChangePastTheIndexChangeNothing)
{
    UtG2IndexedModel model;
    Fill(model, 11, kEntities);
    G2BsEntity* first = model.GetAllElements().front();
    delete model.UtG2DefaultModel::Remove(first);
    const std::string expected = AskEverything(model, 5, kRounds);
    std::vector<std::string> answers(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] { answers[r] = AskEverything(model, 5, kRounds); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_EQ(answers[r], expected) << "reader " << r;
    }
}

// Models share nothing: readers of one model run while another thread changes another one.
TEST(ThreadContractTest, OneModelIsReadWhileAnotherIsChanged)
{
    for (const ModelRow& row : Models()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<UtG2AbstractModel> read = row.make();
        std::unique_ptr<UtG2AbstractModel> written = row.make();
        Fill(*read, 3, kEntities);
        Fill(*written, 4, kEntities);
        const std::string expected = AskEverything(*read, 9, kRounds);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            std::mt19937 random(21);
            std::uniform_real_distribution<float> where(0.0F, 100.0F);
            while (!done.load()) {
                const float x = where(random);
                const float y = where(random);
                for (G2BsEntity* entity : written->Remove(x, y, x + 20, y + 20)) {
                    delete entity;
                }
                Fill(*written, static_cast<unsigned>(x), 20);
                std::stringstream text;
                written->Write(text);
                written->Read(text);
            }
        });
        std::vector<std::string> answers(kReaders);
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] { answers[r] = AskEverything(*read, 9, kRounds); });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        done = true;
        writer.join();
        for (int r = 0; r < kReaders; ++r) {
            EXPECT_EQ(answers[r], expected) << "reader " << r;
        }
    }
}

// The camera's conversions and the state manager's lookups only read: many threads may run
// them on one camera and one manager at once while no thread changes either.
TEST(ThreadContractTest, CameraConversionsAndStateLookupsRunTogether)
{
    UtG2Camera2D camera;
    camera.SetViewport(0, 0, 800, 600);
    camera.SetViewRegion(-10.0, -5.0, 30.0, 25.0);
    UtG2DefaultStateMngr manager;
    manager.RegisitState("select", new ThreadState("select"));
    manager.RegisitState("pan", new ThreadState("pan"));
    manager.ChangeCurrentState("pan");
    auto work = [&camera, &manager](int seed) {
        long sum = 0;
        for (int i = 0; i < 2000; ++i) {
            double nx = 0;
            double ny = 0;
            int px = 0;
            int py = 0;
            camera.VCtoNC((i * seed) % 800, i % 600, nx, ny);
            camera.NCtoVC(nx, ny, px, py);
            sum += px + py;
            sum += manager.GetState(i % 2 == 0 ? "select" : "pan") != nullptr ? 1 : 0;
            sum += manager.GetCurrentState() != nullptr ? 1 : 0;
        }
        return sum;
    };
    std::vector<long> expected;
    for (int r = 0; r < kReaders; ++r) {
        expected.push_back(work(r + 1));
    }
    std::vector<long> sums(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] { sums[r] = work(r + 1); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(sums, expected);
}

// Models are read from text on several threads at once, each its own model from a text of its
// own, the texts naming their classes in different orders: the factory's creation (and the
// name it remembers between creations) is shared by all of them. Each thread writes back
// exactly the text it read.
TEST(ThreadContractTest, ModelsAreReadOnSeveralThreadsAtOnce)
{
    ASSERT_TRUE(RegisterExampleShapes());
    std::vector<std::string> texts;
    for (int r = 0; r < kReaders; ++r) {
        UtG2DefaultModel model;
        for (int i = 0; i < 300; ++i) {
            const auto x = static_cast<float>(i + r);
            switch ((i / (r + 1)) % 3) {  // runs of one class, of a length each thread's own
            case 0:
                model.Add(new ExSegment(x, 1, x + 2, 3, 0.5F));
                break;
            case 1:
                model.Add(new ExRectangle(x, 1, x + 4, 2, 0.5F));
                break;
            default:
                model.Add(new ExCircle(x, 2, 1.5F, 0.5F));
                break;
            }
        }
        std::ostringstream text;
        model.Write(text);
        texts.push_back(text.str());
    }
    std::vector<std::string> written(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            UtG2DefaultModel model;
            for (int round = 0; round < 20; ++round) {
                std::istringstream in(texts[r]);
                model.Read(in);
            }
            std::ostringstream out;
            model.Write(out);
            written[r] = out.str();
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(written, texts);
}

// The indexed model's first visit at a coarse resolution makes a summary of the index that later
// visits read: readers that make that first visit at once, or come once it is made, must each
// get the answers of a single reader on a model built alike (one summary, made once, read by
// all).
TEST(ThreadContractTest, ReadersRacingToTheFirstCoarseVisitGetTheAnswersOfOne)
{
    auto visitAll = [](const UtG2IndexedModel& model, float resolution) {
        ZnMB2DT<float> box;
        box.Extend(-10.0F, -10.0F);
        box.Extend(110.0F, 110.0F);
        std::ostringstream answers;
        model.ForEachAtResolution(
            box, resolution, [&answers](const G2BsEntity* e, const ZnMB2DT<float>& b, bool group) {
                answers << e << '|' << (group ? 'g' : 'a') << b.min.x << ',' << b.min.y << ' ';
            });
        return answers.str();
    };
    auto build = [](UtG2IndexedModel& model) {
        std::mt19937 random(17);
        std::uniform_real_distribution<float> where(0.0F, 100.0F);
        for (int i = 0; i < 6000; ++i) {  // tiny tiles: a summary is worth making
            model.Add(new Tile(where(random), where(random), 0.01F));
        }
    };
    for (const float resolution : {0.5F, 6.0F, 12.0F}) {  // below the summary's sizes, above
        SCOPED_TRACE("resolution " + std::to_string(resolution));
        UtG2IndexedModel one;
        build(one);
        UtG2IndexedModel raced;
        build(raced);
        std::vector<std::string> answers(kReaders);
        std::atomic<int> ready{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                ++ready;
                while (ready.load() < kReaders) {
                    std::this_thread::yield();
                }
                // Later readers first run other queries a while, so that some come after
                // the summary is made without ever waiting for it.
                ZnMB2DT<float> box;
                box.Extend(10.0F, 10.0F);
                box.Extend(30.0F, 30.0F);
                for (int i = 0; i < 10 * r; ++i) {
                    raced.ForEachOverlapedOn(box, [](const G2BsEntity*) {});
                }
                answers[r] = visitAll(raced, resolution);
                EXPECT_EQ(visitAll(raced, resolution), answers[r]);
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        // The entities differ between the models: compare the answers' shape, box by box.
        const std::string expected = visitAll(one, resolution);
        auto shape = [](const std::string& text) {
            std::string out;
            std::istringstream in(text);
            std::string word;
            while (in >> word) {
                out += word.substr(word.find('|')) + ' ';
            }
            return out;
        };
        for (int r = 0; r < kReaders; ++r) {
            EXPECT_EQ(shape(answers[r]), shape(expected)) << "reader " << r;
            EXPECT_EQ(answers[r], answers[0]) << "reader " << r;
        }
    }
}

}  // namespace
