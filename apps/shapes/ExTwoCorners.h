// SPDX-License-Identifier: MIT
// The base of the shapes given by two points (a segment's ends, a rectangle's opposite
// corners): the four coordinates, their text "<Name> x1 y1 x2 y2 tolerance", setting and
// moving them. A shape derives as `class ExS : public ExTwoCorners<ExS>` and gives its name
// (`static constexpr const char* TextName`) and its box from the points (`UpdateBox`).
#ifndef QRUTGEOM2D_SHAPES_EXTWOCORNERS_H
#define QRUTGEOM2D_SHAPES_EXTWOCORNERS_H

#include <array>
#include <istream>
#include <ostream>

#include "ExShape.h"

template <typename Shape>
class ExTwoCorners : public ExShapeOf<Shape>
{
public:
    /// Writes "<Name> x1 y1 x2 y2 tolerance".
    void Write(std::ostream& os) override
    {
        ExShape::WriteFields(os, Shape::TextName,
                             std::array<float, 5>{m_X1, m_Y1, m_X2, m_Y2, this->m_Tolerance});
    }
    /// Reads the five numbers after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override
    {
        std::array<float, 5> values = {m_X1, m_Y1, m_X2, m_Y2, this->m_Tolerance};
        if (ExShape::ReadFields(is, values)) {
            this->m_Tolerance = values[4];
            Set(values[0], values[1], values[2], values[3]);
        }
    }
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override { Set(m_X1 + dx, m_Y1 + dy, m_X2 + dx, m_Y2 + dy); }

    /// Moves both points and updates the bounding box.
    void Set(float x1, float y1, float x2, float y2)
    {
        m_X1 = x1;
        m_Y1 = y1;
        m_X2 = x2;
        m_Y2 = y2;
        static_cast<Shape*>(this)->UpdateBox();
    }
    /// (x1, y1).
    ZnV2DT<float> GetStart() const { return {m_X1, m_Y1}; }
    /// (x2, y2).
    ZnV2DT<float> GetEnd() const { return {m_X2, m_Y2}; }

protected:
    ExTwoCorners(float x1, float y1, float x2, float y2, float tolerance)
        : ExShapeOf<Shape>(tolerance), m_X1(x1), m_Y1(y1), m_X2(x2), m_Y2(y2)
    {
    }

    float m_X1, m_Y1, m_X2, m_Y2;
};

#endif
