// SPDX-License-Identifier: MIT
// Test doubles for the indexed model: an entity with an id, a box stored exactly as given and
// a pick slack, that counts its live instances; an observer that records what it hears and
// what its model answers at that moment; and seeded random boxes on a coarse grid, so that
// touching edges, equal boxes and shared corners are common.
#ifndef QRUTGEOM2D_TESTS_INDEX_INDEXTESTSUPPORT_H
#define QRUTGEOM2D_TESTS_INDEX_INDEXTESTSUPPORT_H

#include <iomanip>
#include <istream>
#include <limits>
#include <list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2AbstractModel.h"
#include "UtG2Observer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace indextest {

/// The heap's bytes in use (small blocks in the arenas, large ones mapped), 0 where the C
/// library does not say.
inline std::size_t HeapBytesInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

/// An entity picked within `slack` of its box. Text: "IndexTestBox id x1 y1 x2 y2 slack".
class TestBox : public G2BsEntity
{
public:
    static constexpr const char* kClassName = "IndexTestBox";

    TestBox() : TestBox(-1, 0, 0, 0, 0) {}
    TestBox(int id, float x1, float y1, float x2, float y2, float slack = 0.0F)
        : m_Id(id), m_Slack(slack)
    {
        SetBox(x1, y1, x2, y2);
        ++LiveCount();
    }
    TestBox(const TestBox& other) : G2BsEntity(other), m_Id(other.m_Id), m_Slack(other.m_Slack)
    {
        ++LiveCount();
    }
    TestBox& operator=(const TestBox&) = delete;
    ~TestBox() override { --LiveCount(); }

    static int& LiveCount()
    {
        static int live = 0;
        return live;
    }

    G2BsEntity* Clone() const override { return new TestBox(*this); }
    bool IsPicked(const ZnV2DT<float>& point) override
    {
        ++m_PickCalls;
        return m_BoundingBox.Includes(point, m_Slack);
    }
    void Write(std::ostream& os) override
    {
        const auto precision = os.precision(9);
        os << kClassName << ' ' << m_Id << ' ' << m_BoundingBox.min.x << ' '
           << m_BoundingBox.min.y << ' ' << m_BoundingBox.max.x << ' ' << m_BoundingBox.max.y
           << ' ' << m_Slack;
        os.precision(precision);
    }
    void Read(std::istream& is) override
    {
        int id = 0;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0, slack = 0;
        if (is >> id >> x1 >> y1 >> x2 >> y2 >> slack) {
            m_Id = id;
            m_Slack = slack;
            SetBox(x1, y1, x2, y2);
        }
    }

    /// Stores the corners exactly as given, even inverted or not finite.
    void SetBox(float x1, float y1, float x2, float y2)
    {
        m_BoundingBox.min = ZnV2DT<float>(x1, y1);
        m_BoundingBox.max = ZnV2DT<float>(x2, y2);
        m_BoundingBox.valid = true;
    }
    int Id() const { return m_Id; }
    int PickCalls() const { return m_PickCalls; }

private:
    int m_Id;
    float m_Slack;
    int m_PickCalls = 0;
};

inline bool RegisterTestBox()
{
    BsRegisterClassName(TestBox::kClassName, [] { return static_cast<G2BsEntity*>(new TestBox); });
    auto* made = static_cast<G2BsEntity*>(BsCreateObjectByClassName(TestBox::kClassName));
    const bool ok = dynamic_cast<TestBox*>(made) != nullptr;
    delete made;
    return ok;
}

/// Ids of the entities in order; -2 for anything that is not a TestBox, -3 for null.
template <typename Range>
std::vector<int> Ids(const Range& entities)
{
    std::vector<int> ids;
    for (const G2BsEntity* entity : entities) {
        const auto* box = dynamic_cast<const TestBox*>(entity);
        ids.push_back(entity == nullptr ? -3 : box != nullptr ? box->Id() : -2);
    }
    return ids;
}

inline int IdOf(G2BsEntity* entity)
{
    return Ids(std::vector<G2BsEntity*>{entity}).front();
}

/// Records each message with the ids its model overlaps on a fixed window at that moment, so
/// that two models' logs also compare what observers see while a model changes.
class Recorder : public UtG2Observer
{
public:
    explicit Recorder(UtG2AbstractModel* model) : m_Model(model) {}
    void Update(const std::string& message) override
    {
        std::string line = message + ":";
        for (int id : Ids(m_Model->GetElementsOverlapedOn(200.0F, 200.0F, 600.0F, 600.0F))) {
            line += " " + std::to_string(id);
        }
        log.push_back(line);
    }
    std::vector<std::string> log;

private:
    UtG2AbstractModel* m_Model;
};

/// Seeded random geometry on a grid of quarter units in [0, 1000]; `odd` of every 1000 boxes
/// are inverted, degenerate or not finite.
class Geometry
{
public:
    explicit Geometry(unsigned seed, int odd = 0) : m_Random(seed), m_Odd(odd) {}

    float Coordinate() { return static_cast<float>(Uniform(0, 4000)) / 4.0F; }
    float Size() { return static_cast<float>(Uniform(0, 200)) / 4.0F; }
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Random); }
    bool Chance(int perThousand) { return Uniform(0, 999) < perThousand; }

    /// x1, y1, x2, y2 of a small box (as entities hold them).
    std::vector<float> EntityBox()
    {
        const float x = Coordinate();
        const float y = Coordinate();
        std::vector<float> box{x, y, x + Size(), y + Size()};
        if (Chance(m_Odd)) {
            const float inf = std::numeric_limits<float>::infinity();
            switch (Uniform(0, 4)) {
            case 0: std::swap(box[0], box[2]); break;                          // inverted
            case 1: box[2] = box[0]; box[3] = box[1]; break;                   // a point
            case 2: box[Uniform(0, 3)] = std::numeric_limits<float>::quiet_NaN(); break;
            case 3: box[0] = -inf; break;
            default: box[3] = inf; break;
            }
        }
        return box;
    }
    /// x1, y1, x2, y2 of a query box from a point up to a third of the extent, corners in
    /// either order.
    std::vector<float> QueryBox()
    {
        const float x = Coordinate();
        const float y = Coordinate();
        const float w = static_cast<float>(Uniform(0, 1300)) / 4.0F;
        const float h = static_cast<float>(Uniform(0, 1300)) / 4.0F;
        std::vector<float> box{x, y, x + w, y + h};
        if (Chance(200)) {
            std::swap(box[1], box[3]);
        }
        return box;
    }

private:
    std::mt19937 m_Random;
    int m_Odd;
};

}  // namespace indextest

#endif
