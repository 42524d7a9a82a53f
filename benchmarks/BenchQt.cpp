// SPDX-License-Identifier: MIT
// Qt 5's QGraphicsScene as a peer, with NoIndex and with BspTreeIndex. Each entity is an item
// whose bounding rectangle is exactly the entity's box (no pen margin), queried with
// IntersectsItemBoundingRect / ContainsItemBoundingRect in AscendingOrder, which for items
// added in model order is model order: the same answer the models give. Qt sorts the hits by
// stacking order on every query; that is the price of the like-for-like answer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "BenchCommon.h"

#if QRUTGEOM2D_BENCH_HAS_QT

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<QApplication>& App()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

class BoxItem : public QGraphicsItem
{
public:
    BoxItem(const Box& box, std::uint32_t id)
        : m_Rect(box.min.x, box.min.y, box.max.x - box.min.x, box.max.y - box.min.y), m_Id(id)
    {
    }
    QRectF boundingRect() const override { return m_Rect; }
    void paint(QPainter* /*painter*/, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) override {}
    std::uint32_t Id() const { return m_Id; }

private:
    QRectF m_Rect;
    std::uint32_t m_Id;
};

QRectF ToQt(const Box& b)
{
    return QRectF(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
}

// Deleting a scene removes its items one by one from the index; from a BSP tree holding 10^6
// items that takes seconds. Dropping to NoIndex first makes teardown linear.
struct SceneDeleter
{
    void operator()(QGraphicsScene* scene) const
    {
        scene->setItemIndexMethod(QGraphicsScene::NoIndex);
        delete scene;
    }
};
using ScenePtr = std::unique_ptr<QGraphicsScene, SceneDeleter>;

ScenePtr NewScene(bool bsp)
{
    ScenePtr scene(new QGraphicsScene(0.0, 0.0, kExtent, kExtent));
    scene->setItemIndexMethod(bsp ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex);
    return scene;
}

ScenePtr BuildScene(const DataSet& data, bool bsp)
{
    ScenePtr scene = NewScene(bsp);
    for (std::uint32_t i = 0; i < data.n; ++i) {
        scene->addItem(new BoxItem(data.boxes[i], i));
    }
    // Qt finishes adding items in its event loop (polishing, index updates), and builds the
    // BSP index on the first query: run both now. Without the event loop pass, removing the
    // items later costs time quadratic in their number.
    QCoreApplication::processEvents();
    scene->items(QRectF(0, 0, 1, 1), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
    return scene;
}

class SceneSubject : public Subject
{
public:
    SceneSubject(const DataSet& data, bool bsp) : m_Data(data), m_Scene(BuildScene(data, bsp)) {}

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        QList<QGraphicsItem*> items;
        switch (op) {
        case Op::OverlapSmall:
            items = m_Scene->items(ToQt(m_Data.smallWindows[q]), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
            break;
        case Op::OverlapLarge:
            items = m_Scene->items(ToQt(m_Data.largeWindows[q]), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
            break;
        case Op::IncludedIn:
            items = m_Scene->items(ToQt(m_Data.largeWindows[q]), Qt::ContainsItemBoundingRect, Qt::AscendingOrder);
            break;
        case Op::PickedBy:
            break;
        }
        if (answer != nullptr) {
            answer->clear();
            for (QGraphicsItem* item : items) {
                answer->push_back(static_cast<BoxItem*>(item)->Id());
            }
        }
        return static_cast<std::size_t>(items.size());
    }

private:
    const DataSet& m_Data;
    ScenePtr m_Scene;
};

void AddScene(benchmark::State& state, Shape shape, std::size_t n, bool bsp)
{
    const DataSet& data = GetData(shape, n);
    double perEntity = 0;
    double indexBuild = 0;
    for (auto _ : state) {
        const std::size_t heap0 = HeapInUse();
        std::vector<BoxItem*> items;
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            items.push_back(new BoxItem(data.boxes[i], i));
        }
        ScenePtr scene = NewScene(bsp);
        const auto t0 = Clock::now();
        for (BoxItem* item : items) {
            scene->addItem(item);
        }
        // The rest of the work of adding, which Qt defers to its event loop, and the BSP
        // index, which Qt builds on the first query: both are part of making the scene
        // answer, so both are in the figure (the index build also on its own).
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        scene->items(QRectF(0, 0, 1, 1), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        indexBuild = std::chrono::duration<double>(t2 - t1).count();
        // Items, scene and (with BspTreeIndex) the index.
        perEntity = static_cast<double>(HeapInUse() - heap0 - items.capacity() * sizeof(void*)) /
                    static_cast<double>(n);
    }
    state.counters["bytes_per_entity"] = perEntity;
    state.counters["first_query_us"] = indexBuild * 1e6;
}

}  // namespace

void StartQt(int& argc, char** argv)
{
    // No display is needed: the scene is never shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App() = std::make_unique<QApplication>(argc, argv);
}

void StopQt()
{
    App().reset();
}

void AddQtSubjects(std::vector<SubjectKind>& kinds)
{
    const std::vector<Op> boxes = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn};
    kinds.push_back({"QtNoIndex", boxes, true, "DefaultModel", {}, true,
                     [](const DataSet& d) { return std::make_shared<SceneSubject>(d, false); }});
    kinds.push_back({"QtBspTree", boxes, true, "DefaultModel", {}, true,
                     [](const DataSet& d) { return std::make_shared<SceneSubject>(d, true); }});
}

void RegisterQtMutationBenchmarks(Shape shape, std::size_t n)
{
    const std::string tail = std::string("/") + ShapeName(shape) + "/";
    const std::string size = "/" + std::to_string(n);
    for (bool bsp : {false, true}) {
        const std::string impl = bsp ? "QtBspTree" : "QtNoIndex";
        auto* b = benchmark::RegisterBenchmark(("Add" + tail + impl + size).c_str(),
                                     [=](benchmark::State& s) { AddScene(s, shape, n, bsp); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RepeatAtLargeN(b, n, true);
    }
}

}  // namespace bench

#else

namespace bench {
void StartQt(int& /*argc*/, char** /*argv*/) {}
void StopQt() {}
void AddQtSubjects(std::vector<SubjectKind>& /*kinds*/) {}
void RegisterQtMutationBenchmarks(Shape /*shape*/, std::size_t /*n*/) {}
}  // namespace bench

#endif
