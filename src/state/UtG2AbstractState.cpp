// SPDX-License-Identifier: MIT
#include "UtG2AbstractState.h"

// Records where the left button went down, where the pointer was last reported and whether the
// button is held, next to pointers to a model and a view. Press, move and release handlers update
// this record in turn; the right-button and double-click handlers leave it alone. All handlers
// return true. The model and view are borrowed: they are set from outside and not deleted here.
UtG2AbstractState::UtG2AbstractState() : UtG2AbstractState(std::string("UnNamed")) {}

UtG2AbstractState::UtG2AbstractState(const std::string& name)
    : m_Name(name), m_LButtonDown(false), m_Model(nullptr), m_View(nullptr)
{}

UtG2AbstractState::UtG2AbstractState(const UtG2AbstractState& other) = default;

UtG2AbstractState& UtG2AbstractState::operator=(const UtG2AbstractState& other)
{
    if (this != &other) {
        m_Name = other.m_Name;
        m_DownPoint = other.m_DownPoint;
        m_CurrentPoint = other.m_CurrentPoint;
        m_LButtonDown = other.m_LButtonDown;
        // Only the pointers are copied, so both states then work on the same model and view.
        m_Model = other.m_Model;
        m_View = other.m_View;
    }
    return *this;
}

UtG2AbstractState::~UtG2AbstractState()
{
    m_Model = nullptr;
    m_View = nullptr;
}

const std::string& UtG2AbstractState::GetName() const
{
    return m_Name;
}

void UtG2AbstractState::SetModel(UtG2AbstractModel* model)
{
    m_Model = model;
}

void UtG2AbstractState::SetView(VrAbstractCubicView* view)
{
    m_View = view;
}

void UtG2AbstractState::SetModelView(UtG2AbstractModel* model, VrAbstractCubicView* view)
{
    m_Model = model;
    m_View = view;
}

// The unsigned coordinates are stored in the int fields as they come: values above INT_MAX
// wrap (well defined since C++20, and what every supported compiler does in C++17).
bool UtG2AbstractState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long)
{
    m_CurrentPoint = VrPoint2D<int>(static_cast<int>(x), static_cast<int>(y));
    // Both points start equal, so a drag begins with zero offset: press at (10, 20), move to (15,
    // 18), and the offset is (5, -2).
    m_DownPoint = m_CurrentPoint;
    m_LButtonDown = true;
    return true;
}

bool UtG2AbstractState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long)
{
    m_CurrentPoint = VrPoint2D<int>(static_cast<int>(x), static_cast<int>(y));
    // m_DownPoint keeps the press position, so the whole drag can still be measured after release.
    m_LButtonDown = false;
    return true;
}

bool UtG2AbstractState::OnMouseMove(unsigned int x, unsigned int y, unsigned long)
{
    // Runs with or without a button held; m_LButtonDown tells a drag from plain movement.
    m_CurrentPoint = VrPoint2D<int>(static_cast<int>(x), static_cast<int>(y));
    return true;
}

bool UtG2AbstractState::OnRButtonDown(unsigned int, unsigned int, unsigned long)
{
    return true;
}

bool UtG2AbstractState::OnRButtonUp(unsigned int, unsigned int, unsigned long)
{
    return true;
}

bool UtG2AbstractState::OnLButtonDblClick(unsigned int, unsigned int, unsigned long)
{
    return true;
}

bool UtG2AbstractState::OnRButtonDblClick(unsigned int, unsigned int, unsigned long)
{
    return true;
}
