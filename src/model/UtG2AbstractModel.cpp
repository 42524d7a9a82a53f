// SPDX-License-Identifier: MIT
#include "UtG2AbstractModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "UtG2Observer.h"

namespace {

// The box of two opposite corners, in either order, built from an empty box.
ZnMB2DT<float> BoxOfCorners(float x1, float y1, float x2, float y2)
{
    ZnMB2DT<float> box;
    box.Extend(ZnV2DT<float>(x1, y1));
    box.Extend(ZnV2DT<float>(x2, y2));
    return box;
}

// A region's double narrowed to float, rounding to nearest, without the undefined behaviour of
// a cast beyond the float range: a value that rounds past FLT_MAX is the infinity of its sign,
// as IEEE rounding gives; NaN stays NaN.
float NarrowToFloat(double value)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (std::fabs(value) <= kMax) {
        return static_cast<float>(value);
    }
    // Half a unit in the last place above FLT_MAX (2^128 - 2^103): from there on (ties go to
    // the even neighbour, 2^128) the nearest float is infinity.
    constexpr double kRoundsToMax = 340282356779733661637539395458142568448.0;
    const float limit = std::fabs(value) < kRoundsToMax ? std::numeric_limits<float>::max()
                                                        : std::numeric_limits<float>::infinity();
    return value < 0 ? -limit : limit;
}

// The source's live registrations (a source in a pass may hold null entries for removed ones).
std::list<UtG2Observer*> LiveRegistrations(const std::list<UtG2Observer*>& listeners)
{
    std::list<UtG2Observer*> live;
    for (UtG2Observer* observer : listeners) {
        if (observer != nullptr) {
            live.push_back(observer);
        }
    }
    return live;
}

}  // namespace

UtG2AbstractModel::UtG2AbstractModel() = default;

UtG2AbstractModel::UtG2AbstractModel(const UtG2AbstractModel& other)
    : ZnSerializableObj(other), m_Listeners(LiveRegistrations(other.m_Listeners))
{}

UtG2AbstractModel& UtG2AbstractModel::operator=(const UtG2AbstractModel& other)
{
    if (this != &other) {
        // Built aside first: under std::bad_alloc the target keeps its observers.
        std::list<UtG2Observer*> live = LiveRegistrations(other.m_Listeners);
        if (m_Passes == 0) {
            m_Listeners.swap(live);
        } else {
            // A pass runs on this list: its nodes stay, as removed entries, until it ends.
            for (UtG2Observer*& observer : m_Listeners) {
                observer = nullptr;
            }
            m_Listeners.splice(m_Listeners.end(), live);
        }
    }
    return *this;
}

UtG2AbstractModel::~UtG2AbstractModel()
{
    m_Listeners.clear();
}

std::list<G2BsEntity*> UtG2AbstractModel::Remove(float x1, float y1, float x2, float y2)
{
    return Remove(BoxOfCorners(x1, y1, x2, y2));
}

std::list<G2BsEntity*> UtG2AbstractModel::Remove(const VrRegion2D<double>& region)
{
    return Remove(NarrowToFloat(region.xMin), NarrowToFloat(region.yMax),
                  NarrowToFloat(region.xMax), NarrowToFloat(region.yMin));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsOverlapedOn(float x1, float y1, float x2,
                                                                 float y2)
{
    return GetElementsOverlapedOn(BoxOfCorners(x1, y1, x2, y2));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsOverlapedOn(const VrRegion2D<double>& region)
{
    return GetElementsOverlapedOn(NarrowToFloat(region.xMin), NarrowToFloat(region.yMax),
                                  NarrowToFloat(region.xMax), NarrowToFloat(region.yMin));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsIncludedIn(float x1, float y1, float x2,
                                                                float y2)
{
    return GetElementsIncludedIn(BoxOfCorners(x1, y1, x2, y2));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsIncludedIn(const VrRegion2D<double>& region)
{
    return GetElementsIncludedIn(NarrowToFloat(region.xMin), NarrowToFloat(region.yMax),
                                 NarrowToFloat(region.xMax), NarrowToFloat(region.yMin));
}

G2BsEntity* UtG2AbstractModel::GetElementsPickedBy(float x, float y)
{
    return GetElementsPickedBy(ZnV2DT<float>(x, y));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsCloseTo(float x, float y, float distance)
{
    return GetElementsCloseTo(ZnV2DT<float>(x, y), distance);
}

void UtG2AbstractModel::AddListener(UtG2Observer* observer)
{
    if (observer != nullptr) {
        m_Listeners.push_back(observer);
    }
}

void UtG2AbstractModel::RemoveListener(UtG2Observer* observer)
{
    if (observer == nullptr) {
        return;
    }
    const auto it = std::find(m_Listeners.begin(), m_Listeners.end(), observer);
    if (it == m_Listeners.end()) {
        return;
    }
    if (m_Passes == 0) {
        m_Listeners.erase(it);
    } else {
        *it = nullptr;  // a pass may stand on this node: erased when the outermost pass ends
    }
}

bool UtG2AbstractModel::Refresh(G2BsEntity* entity)
{
    return Exist(entity);
}

void UtG2AbstractModel::HoldAnnouncements()
{
    ++m_Holds;
}

void UtG2AbstractModel::ReleaseAnnouncements() noexcept
{
    --m_Holds;
}

void UtG2AbstractModel::NotityAll(const std::string& message)
{
    // No registration: nothing to call and no null entry to erase (Read announces once an
    // entity, so this is the common case on its way).
    if (m_Holds != 0 || m_Listeners.empty()) {
        return;
    }
    // While any pass runs, no node of m_Listeners is erased (removals leave null entries), so
    // the iterator of every pass, nested ones included, stays valid whatever an Update does to
    // the registrations. The outermost pass erases the null entries when it ends, also when an
    // Update throws.
    struct PassEnd
    {
        explicit PassEnd(UtG2AbstractModel& model_) : model(model_) { ++model.m_Passes; }
        PassEnd(const PassEnd&) = delete;
        PassEnd& operator=(const PassEnd&) = delete;
        ~PassEnd()
        {
            if (--model.m_Passes == 0) {
                model.m_Listeners.remove(nullptr);
            }
        }

        UtG2AbstractModel& model;
    };
    const PassEnd pass(*this);
    // The end is tested afresh at every step: observers registered during the pass are
    // reached in it.
    // NOLINTNEXTLINE(modernize-loop-convert): the explicit loop shows the end is re-read.
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it) {
        if (*it != nullptr) {
            (*it)->Update(message);
        }
    }
}
