// SPDX-License-Identifier: MIT
// An example shape that counts its live instances in a counter owned by the test, so that a
// test sees a leak or a double delete in the count. Clones count too.
#ifndef QRUTGEOM2D_TESTS_RELIABILITY_COUNTEDSHAPE_H
#define QRUTGEOM2D_TESTS_RELIABILITY_COUNTEDSHAPE_H

#include <utility>

#include "ExShapes.h"

template <typename Shape>
class Counted : public Shape
{
public:
    template <typename... Args>
    explicit Counted(int* live, Args&&... args) : Shape(std::forward<Args>(args)...), m_Live(live)
    {
        ++*m_Live;
    }
    Counted(const Counted& other) : Shape(other), m_Live(other.m_Live) { ++*m_Live; }
    Counted& operator=(const Counted&) = delete;
    ~Counted() override { --*m_Live; }
    G2BsEntity* Clone() const override { return new Counted(*this); }

private:
    int* m_Live;
};

#endif
