// SPDX-License-Identifier: MIT
// Test doubles shared by the model tests: an entity that counts its live instances and logs
// its destruction, observers that record what they hear, and models that refuse entities.
#ifndef QRUTGEOM2D_TESTS_MODEL_MODELTESTSUPPORT_H
#define QRUTGEOM2D_TESTS_MODEL_MODELTESTSUPPORT_H

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "G2BsEntity.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

namespace modeltest {

/// Where probes log their destruction; one per test.
struct Ledger {
    std::vector<std::string> destroyed;
};

/// An entity with a name, a box of its own and an optional destruction log. Its pick test is
/// the base's (point inside the box, edges included); each call is counted. A clone carries
/// the source's name with "'" appended. Text: "ModelTestProbe name x1 y1 x2 y2".
class Probe : public G2BsEntity
{
public:
    static constexpr const char* kClassName = "ModelTestProbe";

    Probe() : Probe("", 0, 0, 0, 0) {}
    Probe(std::string name, float x1, float y1, float x2, float y2, Ledger* ledger = nullptr)
        : m_Name(std::move(name)), m_Ledger(ledger)
    {
        SetBox(x1, y1, x2, y2);
        ++LiveCount();
    }
    Probe(const Probe& other)
        : G2BsEntity(other), m_Name(other.m_Name + "'"), m_Ledger(other.m_Ledger)
    {
        ++LiveCount();
    }
    Probe& operator=(const Probe&) = delete;
    ~Probe() override
    {
        --LiveCount();
        if (m_Ledger != nullptr) {
            m_Ledger->destroyed.push_back(m_Name);
        }
    }

    /// Instances alive in the process; tests compare it with the figure they started from.
    static int& LiveCount()
    {
        static int live = 0;
        return live;
    }

    G2BsEntity* Clone() const override { return new Probe(*this); }
    bool IsPicked(const ZnV2DT<float>& point) override
    {
        ++m_PickCalls;
        return G2BsEntity::IsPicked(point);
    }
    void Write(std::ostream& os) override
    {
        os << kClassName << ' ' << m_Name << ' ' << m_BoundingBox.min.x << ' '
           << m_BoundingBox.min.y << ' ' << m_BoundingBox.max.x << ' ' << m_BoundingBox.max.y;
    }
    void Read(std::istream& is) override
    {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (is >> m_Name >> x1 >> y1 >> x2 >> y2) {
            SetBox(x1, y1, x2, y2);
        }
    }

    /// Stores the box exactly as given, even inverted, so tests can feed any box.
    void SetBox(float x1, float y1, float x2, float y2)
    {
        m_BoundingBox.min = ZnV2DT<float>(x1, y1);
        m_BoundingBox.max = ZnV2DT<float>(x2, y2);
        m_BoundingBox.valid = true;
    }
    const std::string& Name() const { return m_Name; }
    int PickCalls() const { return m_PickCalls; }

private:
    std::string m_Name;
    Ledger* m_Ledger;
    int m_PickCalls = 0;
};

/// Registers the probe with the factory (idempotent); true when the name maps to it.
bool RegisterProbe();

/// Names of the probes in `entities`, in order ("?" for anything else).
template <typename Range>
std::vector<std::string> Names(const Range& entities)
{
    std::vector<std::string> names;
    for (G2BsEntity* entity : entities) {
        const auto* probe = dynamic_cast<const Probe*>(entity);
        names.push_back(probe != nullptr ? probe->Name() : "?");
    }
    return names;
}

/// An observer that logs "<name>:<message>" and runs an optional action on each Update.
class RecordingObserver : public UtG2Observer
{
public:
    RecordingObserver(std::string name, std::vector<std::string>* log)
        : m_Name(std::move(name)), m_Log(log)
    {
    }
    void Update(const std::string& message) override
    {
        m_Log->push_back(m_Name + ":" + message);
        if (m_Action) {
            m_Action(message);
        }
    }
    void OnUpdate(std::function<void(const std::string&)> action) { m_Action = std::move(action); }

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
    std::function<void(const std::string&)> m_Action;
};

/// Counts the messages it hears; nothing else.
class CountingObserver : public UtG2Observer
{
public:
    void Update(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

/// A default model whose Add(G2BsEntity*) refuses the probes its predicate rejects.
class RefusingModel : public UtG2DefaultModel
{
public:
    explicit RefusingModel(std::function<bool(const Probe&)> accept) : m_Accept(std::move(accept))
    {
    }
    using UtG2DefaultModel::Add;
    bool Add(G2BsEntity* entity) override
    {
        const auto* probe = dynamic_cast<const Probe*>(entity);
        if (probe == nullptr || !m_Accept(*probe)) {
            return false;
        }
        return UtG2DefaultModel::Add(entity);
    }

private:
    std::function<bool(const Probe&)> m_Accept;
};

}  // namespace modeltest

#endif
