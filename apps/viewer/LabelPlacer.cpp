// SPDX-License-Identifier: MIT
#include "LabelPlacer.h"

// Keeps label boxes first come, first served: Begin sets the view size and forgets the last
// frame's boxes, which Offer then tests against. Before Begin the view is 0 x 0 and nothing fits.
void LabelPlacer::Begin(int width, int height)
{
    m_Width = width;
    m_Height = height;
    m_Taken.clear();
}

bool LabelPlacer::Offer(const LabelBox& box)
{
    if (Full() || box.w <= 0 || box.h <= 0 || box.x < 0 || box.y < 0 || box.x + box.w > m_Width ||
        box.y + box.h > m_Height) {
        return false;
    }
    for (const LabelBox& other : m_Taken) {
        // In one row, a box ending at x = 10 blocks a box starting at 11, but not one starting at
        // 12.
        if (box.x < other.x + other.w + Gap && other.x < box.x + box.w + Gap &&
            box.y < other.y + other.h + Gap && other.y < box.y + box.h + Gap) {
            return false;
        }
    }
    m_Taken.push_back(box);
    return true;
}
