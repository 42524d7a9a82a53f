// SPDX-License-Identifier: MIT
#include "UtG2AbstractModel.h"

#include <algorithm>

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

}  // namespace

UtG2AbstractModel::UtG2AbstractModel() = default;

UtG2AbstractModel::UtG2AbstractModel(const UtG2AbstractModel& other) : ZnSerializableObj(other)
{
    for (UtG2Observer* observer : other.m_Listeners) {
        AddListener(observer);
    }
}

UtG2AbstractModel& UtG2AbstractModel::operator=(const UtG2AbstractModel& other)
{
    if (this != &other) {
        m_Listeners.clear();
        for (UtG2Observer* observer : other.m_Listeners) {
            AddListener(observer);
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
    return Remove(static_cast<float>(region.xMin), static_cast<float>(region.yMax),
                  static_cast<float>(region.xMax), static_cast<float>(region.yMin));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsOverlapedOn(float x1, float y1, float x2,
                                                                 float y2)
{
    return GetElementsOverlapedOn(BoxOfCorners(x1, y1, x2, y2));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsOverlapedOn(const VrRegion2D<double>& region)
{
    return GetElementsOverlapedOn(static_cast<float>(region.xMin), static_cast<float>(region.yMax),
                                  static_cast<float>(region.xMax), static_cast<float>(region.yMin));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsIncludedIn(float x1, float y1, float x2,
                                                                float y2)
{
    return GetElementsIncludedIn(BoxOfCorners(x1, y1, x2, y2));
}

std::list<G2BsEntity*> UtG2AbstractModel::GetElementsIncludedIn(const VrRegion2D<double>& region)
{
    return GetElementsIncludedIn(static_cast<float>(region.xMin), static_cast<float>(region.yMax),
                                 static_cast<float>(region.xMax), static_cast<float>(region.yMin));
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
    m_Listeners.push_back(observer);
}

void UtG2AbstractModel::RemoveListener(UtG2Observer* observer)
{
    const auto it = std::find(m_Listeners.begin(), m_Listeners.end(), observer);
    if (it != m_Listeners.end()) {
        m_Listeners.erase(it);
    }
}

void UtG2AbstractModel::NotityAll(const std::string& message)
{
    // The end is tested afresh at every step: observers registered during the pass are
    // reached in it. List iterators stay valid across insertions and other erasures.
    // NOLINTNEXTLINE(modernize-loop-convert): the explicit loop shows the end is re-read.
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it) {
        (*it)->Update(message);
    }
}
